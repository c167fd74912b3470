// Clocks, the command runner, the log, and deletion in the program folder.
#include "comm/appfolder.h"
#include "comm/applog.h"
#include "comm/elapsedtimer.h"
#include "comm/runcommand.h"
#include "comm/systemclock.h"
#include "support/mountnamespace.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Removal)

namespace {

// Points the program folder at a test's own folder while it lives.
struct ProgramFolder {
    explicit ProgramFolder(const QString& folder) { qputenv("KORVANET_HOME", QFile::encodeName(folder)); }
    ~ProgramFolder() { qputenv("KORVANET_HOME", old); }
    QByteArray old = qgetenv("KORVANET_HOME");
};

// A test's own folder holding the program folder "home" and, beside it, "out", which no
// removal in the program folder may reach. Each file holds "inside" or "outside".
class HomeAndOut {
public:
    HomeAndOut(const QStringList& inside, const QStringList& outsideFiles, const QStringList& emptyFolders = {})
        : outside(outsideFiles)
    {
        for (const QString& f : inside)
            Write(home + "/" + f, "inside");
        for (const QString& f : outside)
            Write(out + "/" + f, "outside");
        for (const QString& folder : emptyFolders)
            QDir().mkpath(home + "/" + folder);
    }

    // The paths of `gone` are no longer in home, not even as a link; those of `kept` are,
    // and out holds what it held.
    void Verify(const QStringList& gone, const QStringList& kept) const
    {
        for (const QString& f : gone)
            QVERIFY2(!QFileInfo(home + "/" + f).exists() && !QFileInfo(home + "/" + f).isSymLink(), qPrintable(f));
        for (const QString& f : kept)
            QVERIFY2(QFileInfo::exists(home + "/" + f), qPrintable(f));
        for (const QString& f : outside)
            QVERIFY2(ReadFile(out + "/" + f) == "outside", qPrintable(f));
    }

    QTemporaryDir top;
    const QString home = top.filePath("home");
    const QString out = top.filePath("out");
    const QStringList outside;

private:
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteFile(path, bytes);
    }
};

// "prefix 0\r\n" to "prefix <count - 1>\r\n".
QByteArray LogLines(const QByteArray& prefix, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += prefix + ' ' + QByteArray::number(i) + "\r\n";
    return text;
}

} // namespace

class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    void systemClockNeverDecreases()
    {
        const auto first = GetSystemMs();
        QVERIFY(first >= 0);
        QVERIFY(first < 60'000);   // counts from program start
        auto last = first;
        for (int i = 0; i < 10000; ++i) {
            const auto now = GetSystemMs();
            QVERIFY(now >= last);
            last = now;
        }
    }

    void timerStopsAndKeepsItsSpan()
    {
        SystemClock::Timer t;
        QCOMPARE(t.ElapsedMs(), 0);
        t.Start();
        QThread::msleep(30);
        t.Stop();
        const auto span = t.ElapsedMs();
        QVERIFY(span >= 30);
        QThread::msleep(20);
        QCOMPARE(t.ElapsedMs(), span);
    }

    void elapsedTimerIsWallTime()
    {
        // A sleeping thread uses no processor time; a wall-clock stopwatch still advances.
        ElapsedTimer t;
        t.Start();
        QThread::msleep(120);
        QVERIFY(t.ElapsedSeconds() >= 0.119);
        t.Stop();
        QVERIFY(t.accumulated >= 0.119);
        QVERIFY(!t.running);
        QThread::msleep(20);
        QVERIFY(t.ElapsedSeconds() >= 0.139);   // Stop does not freeze the reading
    }

    void runCommandCollectsMergedOutput()
    {
        QByteArray out("before:");
        const int rc = RunCommand("/bin/sh", {"-c", "echo out; echo err 1>&2; exit 3"}, out);
        QCOMPARE(rc, 3);
        QVERIFY(out.startsWith("before:"));
        QVERIFY(out.contains("out\n"));
        QVERIFY(out.contains("err\n"));
    }

    void runCommandKeepsArgumentsWhole()
    {
        QByteArray out;
        QCOMPARE(RunCommand("/bin/echo", {"a b \"c\"", "$HOME;ls"}, out), 0);
        QCOMPARE(out, QByteArray("a b \"c\" $HOME;ls\n"));
    }

    void runCommandWithoutProgram()
    {
        QByteArray out("unchanged");
        QCOMPARE(RunCommand("/nonexistent/program", {}, out), -1);
        QCOMPARE(out, QByteArray("unchanged"));
        QCOMPARE(RunCommand("", {}, out), -1);
    }

    void runCommandKeepsEventsFlowingAndRefusesNesting()
    {
        int ticks = 0;
        int nested = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            QByteArray ignored;
            if (ticks == 1)
                nested = RunCommand("/bin/true", {}, ignored);
        });
        timer.start(10);
        QByteArray out;
        QCOMPARE(RunCommand("/bin/sleep", {"0.3"}, out), 0);
        QVERIFY(ticks >= 5);
        QCOMPARE(nested, -1);
        QVERIFY(!IsCommandRunning());
    }

    void runCommandTimeOutEndsTheChild()
    {
        CommandOptions options;
        options.timeoutSeconds = 0.2;
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(RunCommand("/bin/sleep", {"5"}, options, &out), -1);
        QVERIFY(clock.elapsed() < 3000);
    }

    void runCommandCancelledEndsTheChildAtOnce()
    {
        QTimer::singleShot(100, [] { CancelCommand(); });
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(RunCommand("/bin/sleep", {"5"}, out), -1);
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(!IsCommandRunning());
        // A cancel with nothing running does not reach the next command.
        CancelCommand();
        QCOMPARE(RunCommand("/bin/sh", {"-c", "exit 4"}, out), 4);
    }

    void runCommandInWorkingDirectory()
    {
        QTemporaryDir dir;
        CommandOptions options;
        options.workingDirectory = dir.path();
        QByteArray out;
        QCOMPARE(RunCommand("/bin/pwd", {}, options, &out), 0);
        QCOMPARE(QDir(QString::fromUtf8(out.trimmed())).canonicalPath(), QDir(dir.path()).canonicalPath());
    }

    void logFromOtherThreadsLandsInOrderOnTheGuiThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.log");
        AppLog::Open(path);
        QList<QThread*> seenOn;
        AppLog::SetSink([&](const QByteArray&) { seenOn.append(QThread::currentThread()); });
        AppLog::Write("MAIN - first\r\n");
        std::unique_ptr<QThread> worker(QThread::create([] {
            for (int i = 0; i < 3; ++i)
                AppLog::Write(QByteArray("W ") + QByteArray::number(i) + "\r\n");
        }));
        worker->start();
        worker->wait();
        QCoreApplication::processEvents();
        AppLog::SetSink({});
        AppLog::Flush();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("MAIN - first\r\nW 0\r\nW 1\r\nW 2\r\n"));
        for (QThread* t : seenOn)
            QCOMPARE(t, QCoreApplication::instance()->thread());
    }

    void logIsRecreatedPastItsLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.log");
        AppLog::Open(path);
        const QByteArray chunk(1024 * 1024, 'x');
        for (int i = 0; i < 11; ++i)
            AppLog::Write(chunk);
        AppLog::Write("tail\r\n");
        AppLog::Flush();
        QFileInfo info(path);
        QVERIFY(info.size() <= AppLog::kMaxBytes + chunk.size());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().endsWith("tail\r\n"));
        AppLog::Open(QString());
    }

    void logGoesToTheFileItWasWrittenFor()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("first.log"), second = dir.filePath("second.log");
        AppLog::Open(first);
        const QByteArray early = LogLines("early", 2000);
        AppLog::Write(early);
        AppLog::Open(second);
        const QByteArray late = LogLines("late", 2000);
        AppLog::Write(late);
        AppLog::Close();
        AppLog::Write("after the close\r\n");
        QCOMPARE(ReadFile(first), early);
        QCOMPARE(ReadFile(second), late);
    }

    // The log goes to a pipe that nothing reads for the time being: once the pipe is
    // full the file takes no more, and the lines must wait in the log, not in the code
    // that logs them.
    void loggingNeverWaitsForTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prog.log");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        AppLog::Open(path);
        QByteArray received;
        const auto drain = [&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
                received.append(buffer, n);
        };
        // Should a write wait for the pipe after all, this empties it after a while, so
        // that the test fails instead of hanging.
        std::mutex lock;
        std::condition_variable changed;
        bool logged = false, rescued = false;
        std::thread rescue([&] {
            std::unique_lock guard(lock);
            if (changed.wait_for(guard, std::chrono::seconds(30), [&] { return logged; }))
                return;
            rescued = true;
            while (!logged) {
                guard.unlock();
                drain();
                guard.lock();
                changed.wait_for(guard, std::chrono::milliseconds(10), [&] { return logged; });
            }
        });
        const int count = 20000;   // several times what a pipe holds
        for (int i = 0; i < count; ++i)
            AppLog::Write("MAIN - line " + QByteArray::number(i) + "\r\n");
        const QByteArray lines = LogLines("MAIN - line", count);
        {
            std::lock_guard guard(lock);
            logged = true;
        }
        changed.notify_all();
        rescue.join();
        // Read now, the writer gets everything through, in order.
        QElapsedTimer wait;
        wait.start();
        while (received.size() < lines.size() && wait.elapsed() < 30000) {
            pollfd ready{reader, POLLIN, 0};
            ::poll(&ready, 1, 100);
            drain();
        }
        AppLog::Close();
        drain();
        ::close(reader);
        QVERIFY2(!rescued, "a line waited for the file to take it");
        QCOMPARE(received.size(), lines.size());
        QCOMPARE(received, lines);
    }

    // A program that ends, by returning from main or by exit(), leaves every line it
    // wrote in the log, in order.
    void logIsWholeAfterTheProgramEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("main returns") << "return" << 0;
        QTest::newRow("exit() from inside") << "exit" << 3;
        QTest::newRow("a thread's lines, then the loop quits") << "thread" << 0;
    }

    void logIsWholeAfterTheProgramEnds()
    {
        QFETCH(QString, how);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString path = dir.filePath("child.log");
        const int lines = 50000;   // many gatherings of the writer, the last just before the end
        QByteArray out;
        QCOMPARE(RunCommand(LOGCHILD_PROGRAM, {path, QString::number(lines), how}, out), exitCode);
        const QByteArray content = ReadFile(path);
        QCOMPARE(content.count('\n'), lines);
        QCOMPARE(content, LogLines("MAIN - line", lines));
    }

    // The program folder holds a tree with links inside and around it; "out" is a folder
    // outside the program folder that must survive every case. A refusal says why: in
    // `reason`, %1 stands for the program folder and %2 for the folder holding it.
    void removalNeverFollowsALink_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Removal>("what");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("gone");  // inside the program folder
        QTest::addColumn<QStringList>("kept");
        const QStringList tree{"build/a.bin", "build/sub/deep/b.txt", "build/toOut", "build/toFile"};
        const QString throughALink = "%1/%3 is a link; nothing is deleted through a link.";
        const QString nul = "The path holds a NUL character.";
        const QChar zero(u'\0');
        QTest::newRow("tree with links inside")
            << "build" << Removal::Tree << true << "" << QStringList{"build"} << QStringList{"projects/p/x.nbc"};
        QTest::newRow("trailing separator") << "build/" << Removal::Tree << true << "" << QStringList{"build"}
                                            << QStringList{};
        QTest::newRow("tree that is a link") << "linkedBuild" << Removal::Tree << false
                                             << throughALink.arg("%1", "linkedBuild") << QStringList{}
                                             << QStringList{"linkedBuild"};
        QTest::newRow("files inside") << "build" << Removal::FilesInside << true << ""
                                      << QStringList{"build/a.bin", "build/toOut", "build/toFile"}
                                      << QStringList{"build/sub/deep/b.txt"};
        QTest::newRow("files inside a link") << "linkedBuild" << Removal::FilesInside << false
                                             << throughALink.arg("%1", "linkedBuild") << QStringList{}
                                             << QStringList{"linkedBuild"};
        QTest::newRow("file") << "projects/p/x.nbc" << Removal::File << true << ""
                              << QStringList{"projects/p/x.nbc"} << tree;
        QTest::newRow("link as a file") << "build/toFile" << Removal::File << true << "" << QStringList{"build/toFile"}
                                        << QStringList{"build/a.bin"};
        QTest::newRow("file below a linked folder") << "linkedProject/y.nbc" << Removal::File << false
                                                    << throughALink.arg("%1", "linkedProject") << QStringList{}
                                                    << QStringList{"linkedProject"};
        QTest::newRow("tree below a linked folder") << "linkedBuild/inner" << Removal::Tree << false
                                                    << throughALink.arg("%1", "linkedBuild") << QStringList{}
                                                    << QStringList{};
        QTest::newRow("folder as a file") << "build/sub" << Removal::File << false
                                          << "%1/build/sub is a folder, not a file." << QStringList{} << tree;
        QTest::newRow("missing") << "build/none" << Removal::Tree << true << "" << QStringList{} << tree;
        QTest::newRow("missing folder above") << "none/x" << Removal::File << true << "" << QStringList{} << tree;
        QTest::newRow("outside by dots") << "build/../../out/keep.txt" << Removal::File << false
                                         << "%2/out/keep.txt is not inside the program folder %1." << QStringList{}
                                         << tree;
        QTest::newRow("the program folder") << "." << Removal::Tree << false << "%1 is the program folder itself."
                                            << QStringList{} << tree;
        // The system reads a name only up to a NUL: "..\0x" is no ".." to a check on the
        // text, but ".." to the system.
        QTest::newRow("NUL after dots") << QString("..") + zero + "x/out/keep.txt" << Removal::File << false << nul
                                        << QStringList{} << tree;
        QTest::newRow("NUL after dots, tree") << QString("..") + zero + "/out" << Removal::Tree << false << nul << QStringList{}
                                              << tree;
        QTest::newRow("NUL inside a name") << QString("projects/p/x.nbc") + zero + ".bak" << Removal::File << false << nul
                                           << QStringList{} << QStringList{"projects/p/x.nbc"};
    }
    void removalNeverFollowsALink()
    {
        QFETCH(QString, path);
        QFETCH(Removal, what);
        QFETCH(bool, result);
        QFETCH(QString, reason);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, kept);
        const HomeAndOut folders({"build/a.bin", "build/sub/deep/b.txt", "projects/p/x.nbc"},
                                 {"keep.txt", "inner/deep.txt", "y.nbc"});
        const QString& home = folders.home;
        const QString& out = folders.out;
        QVERIFY(QFile::link(out, home + "/build/toOut"));
        QVERIFY(QFile::link(out + "/keep.txt", home + "/build/toFile"));
        QVERIFY(QFile::link(out, home + "/linkedBuild"));
        QVERIFY(QFile::link(out, home + "/linkedProject"));
        ProgramFolder program(home);

        QString why = "(untouched)";
        QCOMPARE(RemoveInAppFolder(path, what, &why), result);
        QCOMPARE(why, result ? QString("(untouched)")
                             : QString(reason).replace("%1", home).replace("%2", folders.top.path()));
        folders.Verify(gone, kept);
    }

    // A folder mounted inside the program folder is never entered: a tree holding it is
    // removed around it, and a mount point is not removed. Mounting needs privileges, so
    // each case runs in a child in a user and mount namespace of its own (`unshare -rm`),
    // where the mount ends with the child; skipped, with the reason, where no such
    // namespace can be made. The mounted folder "out" lies in this test's own temporary
    // folder, so even a removal that crossed the mount would delete nothing else. Rows
    // for a bind mount of a folder of the same file system (same device, another mount)
    // and of another file system (a tmpfs).
    void removalNeverCrossesAMount_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("reason");  // %1: the program folder
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("kept");
        const QString mountPoint = "%1/build/mnt is a mount point; nothing is deleted beyond it.";
        for (const char* fileSystem : {"same", "tmpfs"}) {
            const QString in = fileSystem == QLatin1String("same") ? ", bind mount" : ", another file system";
            QTest::newRow(qPrintable("tree holding a mount" + in))
                << "build" << "tree" << fileSystem << false << mountPoint
                << QStringList{"build/a.bin", "build/sub", "build/z.bin"} << QStringList{"build/mnt"};
            QTest::newRow(qPrintable("the mount point as a tree" + in))
                << "build/mnt" << "tree" << fileSystem << false << mountPoint << QStringList{}
                << QStringList{"build/a.bin", "build/mnt"};
            QTest::newRow(qPrintable("files beside a mount" + in))
                << "build" << "files" << fileSystem << true << "" << QStringList{"build/a.bin", "build/z.bin"}
                << QStringList{"build/sub/deep/b.txt", "build/mnt"};
        }
    }
    void removalNeverCrossesAMount()
    {
        QFETCH(QString, path);
        QFETCH(QString, what);
        QFETCH(QString, fileSystem);
        QFETCH(bool, result);
        QFETCH(QString, reason);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, kept);
        if (const QString why = MountNamespace::Unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // Entries beside "mnt": the removal goes on around it.
        const HomeAndOut folders({"build/a.bin", "build/z.bin", "build/sub/deep/b.txt"}, {"inner/deep.txt", "keep.txt"},
                                 {"build/mnt"});
        const QString& home = folders.home;

        const MountNamespace::Outcome child = MountNamespace::Run(
            MOUNTED_REMOVAL_PROGRAM, {home, folders.out, home + "/build/mnt", what, path, fileSystem});
        QVERIFY2(child.exitCode == 0, child.errors.constData());
        const QStringList lines = QString::fromLocal8Bit(child.output).split('\n', Qt::SkipEmptyParts);
        QStringList left;
        for (const QString& line : lines)
            if (line.startsWith("left "))
                left << line.mid(5);
        // What the mounted folder held, seen through the mount in the child.
        QCOMPARE(left, folders.outside);
        QCOMPARE(lines.value(0), QString("result %1").arg(result ? 1 : 0));
        QCOMPARE(lines.value(1), "why " + QString(reason).replace("%1", home));
        folders.Verify(gone, kept);
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "test_helpers.moc"

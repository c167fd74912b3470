// Clocks, the command runner and the log.
#include "comm/applog.h"
#include "comm/elapsedtimer.h"
#include "comm/runcommand.h"
#include "comm/systemclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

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
        QFileInfo info(path);
        QVERIFY(info.size() <= AppLog::kMaxBytes + chunk.size());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().endsWith("tail\r\n"));
        AppLog::Open(QString());
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "test_helpers.moc"

// The build from the CODE panel with the shipped preprocessor and compiler: a new
// project built to "Success.", errors marked in their own file, compiler messages
// without a line, the build's edge cases, tools that record what they are given, and a
// tool that sleeps while the window is closed.
#include "appfixture.h"
#include "vmpanelfixture.h"

#include "app/guimain.h"
#include "comm/appfolder.h"
#include "support/logcapture.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

using F = VmPanelFixture;

namespace {

// CRC-16/KERMIT in its least-significant-bit-first table-free form.
quint16 Kermit(const QByteArray& data)
{
    // Zero start value and no inversion at the end, so empty input gives 0. The single byte 0x01
    // becomes 0x8408 after the first shift and 0x1189 after the eighth.
    quint16 crc = 0;
    for (char c : data) {
        // The cast keeps a byte from 0x80 up from being sign-extended where char is signed: 0xE9
        // would otherwise arrive as 0xFFE9 and flip the high half of the checksum too.
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return crc;
}

QString Build(const QString& file)
{
    // Build("") yields the folder with its closing slash, the form the log prints; the
    // working-directory check in toolsGetTheirArgumentsWhole has to chop that slash off.
    return AppFolder() + "/build/" + file;
}

// The order counts: newProjectBuildsToSuccess turns this list into consecutive "Created" lines and
// compares the log exactly. The .crc file has no such line and is checked by itself.
const char* const kOutputs[] = {".ast", ".bin", ".dbg", ".hdr", ".ihx", ".sym", ".nbr", ".nbrprep"};

} // namespace

class TestVmBuild : public QObject {
    Q_OBJECT

    std::unique_ptr<VmPanelFixture> f;

    // Goes through f at each call, so it follows the fixture when a test replaces it halfway.
    VmCodeEditor& P() { return f->Panel(); }
    // The menu's key: it reaches the active window (a dialog may just have been it).
    void PressF7() { f->PressKey(Qt::Key_F7); }
    // The log from the line that begins with this text on, or empty.
    QStringList LogFrom(const QString& start)
    {
        // The first match wins and the rest of the log comes with it, including the empty last
        // line; that is why expected lists end in "". The tests also rely on the log starting
        // afresh with a new build, or an earlier error would be found first.
        const QStringList lines = f->LogLines();
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(start))
                return lines.mid(i);
        return {};
    }

private slots:
    void init()
    {
        // Qt Test calls this before each test function and each data row, so no project, setting
        // or log line carries over.
        f = std::make_unique<VmPanelFixture>();
        F::InstallToolchain();
    }
    // Also runs after a failed check, which leaves the test function early. Resetting an f that a
    // test has already emptied does nothing.
    void cleanup() { f.reset(); }

    void newProjectBuildsToSuccess()
    {
        // One folder and one file are planted in the build folder to see, after the build, which
        // of them its cleaning removes.
        QDir(AppFolder()).mkpath("build/keep");
        WriteFile(Build("stale.txt"), "old");
        f->Start();
        // The driver has to stand ready before the click: the dialog is answered while the click
        // is still being handled.
        DialogDriver dialogs({[](QDialog& d) {
            d.findChild<QLineEdit*>("newProjectName")->setText("blink");
            AppFixture::Screenshot(&d, "dialog-new-project");
            d.accept();
        }});
        QTest::mouseClick(P().Button("addProjectButton"), Qt::LeftButton);
        AppFixture::Screenshot(&f->Window(), "code-project");
        // The log and the output files are read straight after this call, so it must not return
        // before the build has ended.
        PressF7();

        const QString main = F::ProjectFile("blink", "blink.nbc");
        const QByteArray bin = ReadFile(Build("blink.bin"));
        QVERIFY2(!bin.isEmpty(), qPrintable(f->LogLines().join('\n')));
        // An odd-sized program is padded with one zero byte, 5 bytes becoming 6; an even-sized one
        // stays as it is. Size, percentage and checksum are reported for both forms.
        const QByteArray even = bin.size() % 2 ? bin + '\0' : bin;
        // Four lower-case hex digits with leading zeros, so 0x1ab is written 01ab.
        const QString crc = QString("%1").arg(Kermit(even), 4, 16, QChar('0'));
        const QString size = QString::number(bin.size());
        const QString evenSize = QString::number(even.size());
        // The complete log in order. The blank that ends the command line and the empty line after
        // it belong to the comparison.
        QStringList expected = {"Build point is: " + main,
                                "Local preprocess dir is: " + Build(""),
                                "\"" + AppFolder() + "/toolchain/nbrcpp2\" -w -nostdinc -o \"" + Build("blink.nbrprep") +
                                    "\" \"" + main + "\" ",
                                "",
                                Build("blink.nbrprep") + " was generated successfully.",
                                Build("blink.nbr") + " was saved successfully."};
        for (const char* extension : kOutputs)
            expected << "Created " + Build("blink" + QLatin1String(extension)) + " successfully.";
        // Multiplying by 100.0 keeps the division in floating point: 4 bytes of 13312 give 0.03,
        // where integers would give 0.
        const auto percent = [](int n) { return QString::number(n * 100.0 / 13312, 'f', 2); };
        expected << QString(52, '-')
                 << "Even code space utilization: " + evenSize + "/13312 bytes (" + percent(even.size()) + " %)"
                 << "Raw code space utilization: " + size + "/13312 bytes (" + percent(bin.size()) + " %)"
                 << "Even CRC (official): 0x" + crc + ", raw CRC: 0x" +
                        QString("%1").arg(Kermit(bin), 4, 16, QChar('0'))
                 << QString(52, '-') << "Ready to upload." << "Success." << "";
        QCOMPARE(f->LogLines(), expected);
        // The file holds the bare four digits of the padded image's checksum, without 0x or a line
        // end.
        QCOMPARE(ReadFile(Build("blink.crc")), crc.toLatin1());
        AppFixture::Screenshot(&f->Window(), "code-good-build");

        // The build folder was emptied of files, not of folders.
        QVERIFY(!QFile::exists(Build("stale.txt")));
        QVERIFY(QDir(Build("keep")).exists());
        // The compiler's input: markers blanked, shown with their annotations.
        const QByteArray nbr = ReadFile(Build("blink.nbr"));
        QVERIFY(nbr.startsWith("\r\n\r\n"));
        QVERIFY(nbr.contains("function main()\r\n"));
        QCOMPARE(P().PreprocessedEditor()->Annotation(0), "# 0 \"" + main + "\"");
        QVERIFY(P().PreprocessedEditor()->BreakMarks().isEmpty());
        // The program is in the assembler view's state, its image the even one.
        QCOMPARE(P().asmView.Core().Image(), bin);
        QCOMPARE(P().asmView.GetMainEntry(), 0);
        // The two images differ just when the program has an odd size; the assembler view holds
        // the unpadded bytes.
        QCOMPARE(P().LastBuild().Image().image, even);
        QVERIFY(!P().IsBusy());
        QVERIFY(P().Button("btnCompile")->isEnabled());
    }

    void errorsAreMarkedInTheirOwnFile()
    {
        F::MakeProject("p", {{"p.nbc", "#include \"lib.nbi\"\r\n\r\nfunction main()\r\n{\r\n\tlocal x;\r\n\tx = ;\r\n}\r\n"},
                             {"lib.nbi", "function helper()\r\n{\r\n\treturn 1;\r\n}\r\n"}});
        f->Start();
        P().OpenProject("p");
        PressF7();
        const QString main = F::ProjectFile("p", "p.nbc");
        QCOMPARE(LogFrom("Parser error"),
                 (QStringList{"Parser error in file \"" + main + "\", line 6: syntax error", ""}));
        QCOMPARE(P().Tabs()->currentIndex(), 0);
        QCOMPARE(f->Editor().BreakMarks(), QList<int>{5});
        QCOMPARE(f->Editor().CursorLine(), 5);
        QCOMPARE(P().PreprocessedEditor()->BreakMarks().size(), 1);
        QVERIFY(LogFrom("Error: some files").isEmpty());
        AppFixture::Screenshot(&f->Window(), "code-marked-error");
        AppFixture::Screenshot(P().PreprocessorWindow(), "code-preprocessed-error");

        // An error in the included file: its own tab, marked there and nowhere else.
        f->Editor().GoToLine(5);
        // End puts the cursor behind the semicolon and Left in front of it, so the typed 1 turns
        // "x = ;" into "x = 1;".
        QTest::keyClick(f->Editor().TextArea(), Qt::Key_End);
        QTest::keyClick(f->Editor().TextArea(), Qt::Key_Left);
        f->Type("1");
        P().Tabs()->setCurrentIndex(1);
        f->Editor().GoToLine(2);
        f->Type("return = ");
        // Back to the main source before building, so that finding tab 1 active afterwards is the
        // build's doing.
        P().Tabs()->setCurrentIndex(0);
        PressF7();
        // Nothing here saved the files; the build did so before running the tools, with the CRLF
        // line ends kept.
        QCOMPARE(ReadFile(main), QByteArray("#include \"lib.nbi\"\r\n\r\nfunction main()\r\n{\r\n\tlocal x;\r\n\tx = 1;\r\n}\r\n"));
        const QString lib = F::ProjectFile("p", "lib.nbi");
        QCOMPARE(LogFrom("Parser error"), (QStringList{"Parser error in file \"" + lib + "\", line 3: syntax error", ""}));
        QCOMPARE(P().Tabs()->currentIndex(), 1);
        QCOMPARE(f->Editor().BreakMarks(), QList<int>{2});

        // Double-clicking the message goes to the error again.
        P().Tabs()->setCurrentIndex(0);
        QPlainTextEdit* log = P().debug;
        // The log ends in an empty block, so the message is the last but one: with 20 blocks it is
        // number 18.
        const QTextBlock message = log->document()->findBlockByNumber(log->document()->blockCount() - 2);
        QVERIFY(message.text().startsWith("Parser error in file"));
        QTextCursor at(message);
        log->setTextCursor(at);
        // cursorRect answers in viewport coordinates, which is why the double click goes to the
        // viewport and not to the log widget.
        QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, log->cursorRect(at).center());
        QCOMPARE(P().Tabs()->currentIndex(), 1);
        QCOMPARE(f->Editor().CursorLine(), 2);
    }

    void messagesWithoutALine()
    {
        // Both variables are placed at 0x10, which the compiler reports without naming a file or
        // line.
        F::MakeProject("d", {{"d.nbc", "$memaddr 0x10\r\nglobal8u a = 1;\r\n$memaddr 0x10\r\nglobal8u b = 2;\r\n"
                                       "function main() { }\r\n"}});
        F::MakeProject("m", {{"m.nbc", "#include \"nope.nbi\"\r\nfunction main() { }\r\n"}});
        f->Start();
        P().OpenProject("d");
        PressF7();
        QCOMPARE(LogFrom("Created " + Build("d.sym")),
                 (QStringList{"Created " + Build("d.sym") + " successfully.",
                              "Created " + Build("d.nbr") + " successfully.",
                              "Created " + Build("d.nbrprep") + " successfully.",
                              "Error: some files needing to be built are missing.",
                              "Double-write on memory cell 0x0010!", ""}));
        QVERIFY(f->LogLines().contains("Error: Creation of " + Build("d.hdr") + " failed."));
        QVERIFY(f->LogLines().contains("Error: Creation of " + Build("d.ihx") + " failed."));
        QVERIFY(!QFile::exists(Build("d.crc")));

        // A missing include stops before the compiler, after the preprocessor's words.
        P().OpenProject("m");
        PressF7();
        const QStringList tail = LogFrom("Error: Preprocessed file at");
        QCOMPARE(tail, (QStringList{"Error: Preprocessed file at " + Build("m.nbrprep") + " not found.", ""}));
        // The wording is the preprocessor's own, so the check asks just that the missing file is
        // named.
        QVERIFY(f->LogLines().filter("nope.nbi").size() >= 1);
        QVERIFY(!QFile::exists(Build("m.nbr")));
    }

    void edgesOfTheBuild()
    {
        F::MakeProject("p", {{"p.nbc", "function main()\r\n{\r\n\tlocal x;\r\n\tx = 0;\r\n}\r\n"}});
        f->Start();
        // No project.
        PressF7();
        QCOMPARE(f->LogLines(), (QStringList{"No source file is selected", ""}));
        P().OpenProject("p");
        // A program size of 0 stands for 65536.
        P().target.pgmSize = 0;
        PressF7();
        // 4 * 100 / 65536 is 0.006, shown as 0.01; the default size of 13312 would show 0.03.
        QVERIFY2(!LogFrom("Even code space utilization: 4/65536 bytes (0.01 %)").isEmpty(),
                 qPrintable(f->LogLines().join('\n')));
        // A tool that is not there is named.
        P().settings.preprocessorRelPath = "toolchain/none";
        PressF7();
        QCOMPARE(LogFrom("Error"), (QStringList{"Error: could not start " + AppFolder() + "/toolchain/none", ""}));
        // Put back so that the next failure comes from the link alone.
        P().settings.preprocessorRelPath = "toolchain/nbrcpp2";
        // A build folder that is a link is not emptied through it.
        QTemporaryDir elsewhere;
        WriteFile(elsewhere.filePath("precious.txt"), "p");
        // The real folder must go first, as a link cannot be created under a name already taken.
        QDir(Build("")).removeRecursively();
        QVERIFY(QFile::link(elsewhere.path(), AppFolder() + "/build"));
        PressF7();
        QVERIFY(QFile::exists(elsewhere.filePath("precious.txt")));
        QCOMPARE(LogFrom("Error"), (QStringList{"Error: Could not clean " + Build("") + "!",
                                                AppFolder() + "/build is a link; nothing is deleted through a link.",
                                                ""}));
    }

    // A main source without code: said in the log, no box.
    void programsWithoutCode_data()
    {
        // The test below runs once for each row, with init and cleanup around it.
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("comments only") << QByteArray("// nothing yet\r\n/* still\r\n nothing */\r\n");
        QTest::newRow("blank lines") << QByteArray("\r\n\r\n\t\r\n");
    }
    void programsWithoutCode()
    {
        QFETCH(QByteArray, source);
        F::MakeProject("p", {{"p.nbc", source}});
        f->Start();
        QVERIFY(f->Choose("File/Projects/p"));
        PressF7();
        QCOMPARE(f->prompts->asked, QStringList());
        QCOMPARE(LogFrom("Error"), (QStringList{"Error: The program has no code: nothing was compiled from " +
                                                    F::ProjectFile("p", "p.nbc") + ".",
                                                ""}));
        QVERIFY(!f->LogLines().contains("Success."));
    }

    void toolsGetTheirArgumentsWhole()
    {
        // A program folder and a project whose names hold blanks, quotes and non-ASCII.
        QTemporaryDir top;
        struct Home {
            QByteArray old = qgetenv("KORVANET_HOME");
            // A destructor restores the variable even when a failed check returns early, so later
            // tests do not inherit this folder.
            ~Home() { qputenv("KORVANET_HOME", old); }
        } restore;
        qputenv("KORVANET_HOME", QFile::encodeName(top.filePath("Korva \"net\" é")));
        f = std::make_unique<VmPanelFixture>();
        // The stand-ins note what they get beside themselves, then run the real tools.
        const QByteArray run = qgetenv("KORVANET_RUN");
        F::FakeTool("nbrcpp2", "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                               "exec '" + run + "/toolchain/nbrcpp2' \"$@\"\n");
        F::FakeTool("nbrcomp2", "printf '%s\\n' \"$@\" > \"$0.args\"\npwd > \"$0.cwd\"\n"
                                "exec '" + run + "/toolchain/nbrcomp2' \"$@\"\n");
        const QString name = "my \"p\" é";
        F::MakeProject(name, {{name + ".nbc", "function main() { }\r\n"}});
        f->Start();
        P().OpenProject(name);
        const QString cwd = QDir::currentPath();
        PressF7();
        QCOMPARE(f->LogLines().mid(f->LogLines().size() - 2), (QStringList{"Success.", ""}));
        QCOMPARE(QString::fromUtf8(ReadFile(AppPath("toolchain/nbrcpp2.args"))),
                 "-w\n-nostdinc\n-o\n" + Build(name + ".nbrprep") + "\n" + F::ProjectFile(name, name + ".nbc") + "\n");
        // The bare file name is enough because the compiler is started inside the build folder, as
        // the next check confirms.
        QCOMPARE(QString::fromUtf8(ReadFile(AppPath("toolchain/nbrcomp2.args"))), name + ".nbr\n");
        QCOMPARE(QString::fromUtf8(ReadFile(AppPath("toolchain/nbrcomp2.cwd"))), Build("").chopped(1) + "\n");
        // The tool's working directory is set for the tool; the program's own must stay put.
        QCOMPARE(QDir::currentPath(), cwd);
        // Ended here while the temporary folder and the changed variable still stand; both are
        // undone on return, before cleanup runs.
        f.reset();
    }

    void sleepingToolKeepsTheWindowAliveAndEndsWithIt()
    {
        const QString count = AppFolder() + "/starts";
        // Each start adds a line to the count file. exec makes the sleep the very process that was
        // started, so ending that process leaves no sleep behind.
        F::FakeTool("nbrcpp2", "echo started >> \"" + QFile::encodeName(count) + "\"\nexec sleep 30\n");
        F::FakeTool("nbrcomp2", "exit 0\n");
        F::MakeProject("p", {{"p.nbc", "function main() { }\r\n"}});
        LogCapture log;
        int ticks = 0;
        bool disabled = false;
        QElapsedTimer closing;
        // GuiMain returns after the window has closed, so the locals captured by reference outlive
        // the timers that use them.
        const int result = GuiMain(*qApp, [&](KorvanetGUI& w) {
            VmCodeEditor& panel = w.CodeEditor();
            w.ShowCodeTab();
            panel.OpenProject("p");
            auto* tick = new QTimer(&w);
            connect(tick, &QTimer::timeout, &w, [&ticks] { ++ticks; });
            tick->start(10);
            // Queued, so the build begins from the event loop after this callback has returned.
            QTimer::singleShot(0, &w, [&panel] { panel.Compile(); });
            // While the first tool still sleeps, a second build is tried by key and by direct
            // call; the count file must show that neither started a tool.
            QTimer::singleShot(300, &w, [&w, &panel, &disabled] {
                disabled = panel.IsBusy() && !panel.Button("btnCompile")->isEnabled();
                w.activateWindow();
                QTest::keyClick(&w, Qt::Key_F7);
                panel.Compile();
            });
            QTimer::singleShot(500, &w, [&w, &closing] {
                closing.start();
                w.close();
            });
        });
        QCOMPARE(result, 0);
        QVERIFY(disabled);
        // Half a second at 10 ms allows about 50 ticks; 20 leaves room for a slow machine, while a
        // blocked event loop would stay far below.
        QVERIFY2(ticks >= 20, QByteArray::number(ticks));
        QCOMPARE(ReadFile(count), QByteArray("started\n"));
        // The sleep had more than 29 seconds left at closing, so a short time shows that the exit
        // did not wait for it.
        QVERIFY2(closing.elapsed() < 3000, QByteArray::number(closing.elapsed()));
        QCOMPARE(log.lines.last(), QByteArray("MAIN - Program quit nicely.\r\n"));
    }
};

// Supplies main() and the application object that GuiMain receives as *qApp. The .moc include is
// needed because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestVmBuild)
#include "test_vmbuild.moc"

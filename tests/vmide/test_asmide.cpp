// The assembler view shown headless: a header loaded as a build loads it, edits and
// their status, the two cursors following each other, every File command with its
// dialogs and failures, the questions before unsaved text is dropped, the upload's
// main entry, the simulation window's buttons, grid and console, its "Scripts" menu, and
// Escape ending a script that runs or waits.
#include "appfixture.h"
#include "vmide/asmide.h"
#include "vmide/codeeditorwidget.h"
#include "vmide/headerfile.h"

#include "comm/runcommand.h"
#include "comm/scriptedprompts.h"
#include "support/ptypeer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray kHeader = "#define NIMBREL_SYM__end 0x0004\n"
                           "#define NIMBREL_SYM_helper 0x0000\n"
                           "#define NIMBREL_SYM_main 0x0002\n"
                           "#define NIMBREL_SECT_SRAM_BEGIN 0x0000\n"
                           "#define NIMBREL_SECT_SRAM_END 0xffff\n"
                           "#define NIMBREL_SECT_SRAM_DATA 144,156,240,156\n";

} // namespace

class TestAsmIde : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString Write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        WriteFile(path, text);
        return path;
    }

    static CodeEditorWidget* Editor(AsmIDE& v) { return v.findChild<CodeEditorWidget*>("editor"); }
    static QString Label(AsmIDE& v, const char* name) { return v.findChild<QLabel*>(name)->text(); }
    static QTableView* Listing(AsmIDE& v) { return v.findChild<QTableView*>("binTable"); }
    static QString Cell(QTableView* t, int row, int column)
    {
        return t->model()->index(row, column).data().toString();
    }
    // Triggers a menu entry by its text.
    static void Command(AsmIDE& v, const QString& text)
    {
        for (QAction* a : v.findChildren<QAction*>())
            if (a->text() == text) {
                a->trigger();
                return;
            }
        QFAIL(qPrintable("no command " + text));
    }
    // Opens the simulation window's "Scripts" menu with the mouse, as the user does.
    static QMenu* OpenScripts(AsmIDE& v)
    {
        auto* bar = v.SimulationWindow()->findChild<QMenuBar*>("menuBar");
        auto* menu = v.SimulationWindow()->findChild<QMenu*>("scriptsMenu");
        if (!bar->isVisible() || !menu)
            return nullptr;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        return menu->isVisible() ? menu : nullptr;
    }
    // The labels of a menu's entries, "-" for a separator.
    static QStringList Entries(const QMenu* menu)
    {
        QStringList labels;
        for (const QAction* a : menu->actions())
            labels << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return labels;
    }
    // Clicks the entry of an open menu; returns what it printed into the console.
    static QString Choose(AsmIDE& v, QMenu* menu, const QString& label)
    {
        auto* msg = v.SimulationWindow()->findChild<QPlainTextEdit*>("msg");
        const qsizetype before = msg->toPlainText().size();
        for (QAction* a : menu->actions())
            if (a->text() == label) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return msg->toPlainText().mid(before);
            }
        return "no entry " + label;
    }
    static void Type(AsmIDE& v, const QString& text)
    {
        Editor(v)->TextArea()->setFocus();
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(Editor(v)->TextArea(), Qt::Key_Return);
            QTest::keyClicks(Editor(v)->TextArea(), lines[i]);
        }
    }

private slots:
    void buildLoadShowsTheProgram()
    {
        ScriptedPrompts prompts;
        AsmIDE view;
        view.show();
        QVERIFY(view.LoadProgram(Write("p.hdr", kHeader)));
        QVERIFY(Editor(view)->Text().contains("$symbol main"));
        QCOMPARE(Label(view, "isDirty"), "MODIF");
        QCOMPARE(Label(view, "status"), "CODE OK");
        QCOMPARE(view.windowTitle(), "Nimbrel ASM Editor");
        QCOMPARE(Listing(view)->model()->rowCount(), 4);
        QCOMPARE(Cell(Listing(view), 2, 1), "0002");
        QCOMPARE(Cell(Listing(view), 2, 2), "F0");
        QCOMPARE(view.GetMainEntry(), 2);
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(!view.findChild<QPushButton*>("debug")->isVisible());

        // An edit: the status follows, the upload's entry stays the build's.
        Editor(view)->GoToLine(0);
        Type(view, "foo\n");
        QCOMPARE(Label(view, "status"), "Error at line 1: No matching opcode!");
        QCOMPARE(view.GetMainEntry(), 2);
        Editor(view)->GoToLine(1);
        QTRY_COMPARE(Label(view, "cursorLocation"), " Ln 2, Col 1");
    }

    // What a loaded program shows in colour: every mnemonic but "RESERVED" as a keyword,
    // "$symbol" as a name, an operand as a number.
    void loadedProgramIsHighlighted()
    {
        ScriptedPrompts prompts;
        AsmIDE view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // push16s 4660, RESERVED, ret
        QVERIFY(view.LoadProgram(Write("h.hdr", "#define NIMBREL_SYM__end 0x0005\n"
                                                "#define NIMBREL_SYM_main 0x0000\n"
                                                "#define NIMBREL_SECT_SRAM_DATA 154,18,52,143,156\n")));
        CodeEditorWidget* editor = Editor(view);
        QCOMPARE(editor->Text(), QString("$symbol main\r\npush16s 4660\r\nRESERVED\r\nret\r\n"));
        using Ink = CodeEditorWidget::Ink;
        const struct {
            int line, column;
            Ink ink;
        } expected[] = {{0, 0, Ink::Name},    {0, 6, Ink::Name},   {0, 8, Ink::Normal}, {1, 0, Ink::Keyword},
                        {1, 6, Ink::Keyword}, {1, 8, Ink::Number}, {2, 0, Ink::Normal}, {2, 7, Ink::Normal},
                        {3, 0, Ink::Keyword}};
        for (const auto& e : expected)
            QVERIFY2(editor->InkAt(e.line, e.column) == e.ink,
                     qPrintable(QString("line %1 column %2: ink %3").arg(e.line).arg(e.column)
                                    .arg(int(editor->InkAt(e.line, e.column)))));
        AppFixture::Screenshot(&view, "asm-view-highlighting");
    }

    // A header as the compiler writes it, run to its user function in the simulator.
    void compiledHeader()
    {
        QTemporaryDir build;
        QFile source(build.filePath("t.nbr"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("function main() {\n  local a;\n  a = 40;\n  $uf5(a + 2, -1);\n}\n");
        source.close();
        CommandOptions options;
        options.workingDirectory = build.path();
        options.timeoutSeconds = 60;
        QByteArray output;
        QCOMPARE(RunCommand(QStringLiteral(NBRCOMP2_PATH), {"t.nbr"}, options, &output), 0);
        ScriptedPrompts prompts;
        AsmIDE view;
        view.show();
        QVERIFY(view.LoadProgram(build.filePath("t.hdr")));
        QCOMPARE(Label(view, "status"), "CODE OK");
        QCOMPARE(Label(view, "isDirty"), "MODIF");
        QVERIFY(Editor(view)->Text().contains("$symbol main"));
        QVERIFY(Listing(view)->model()->rowCount() > 3);
        QCOMPARE(view.GetMainEntry(), view.Sim().MainEntry());
        auto* msg = view.SimulationWindow()->findChild<QPlainTextEdit*>("msg");
        for (int i = 0; i < 200 && view.Sim().Vm().ip != 0xFFFF; ++i)
            view.Sim().Step();
        QVERIFY2(msg->toPlainText().contains("($fn 5 call, 2 args: 0x002A, 0xFFFF)\n(no ESC script defined)\n"),
                 qPrintable(msg->toPlainText()));
        QVERIFY(prompts.asked.isEmpty());
    }

    void cursorsFollowEachOther()
    {
        ScriptedPrompts prompts;
        AsmIDE view;
        view.show();
        QVERIFY(view.LoadProgram(Write("p.hdr", kHeader)));
        const QString text = Editor(view)->Text();
        // The listing's row 2 is the instruction after "$symbol main".
        const int line = Cell(Listing(view), 2, 3).toInt() - 1;
        Listing(view)->setCurrentIndex(Listing(view)->model()->index(2, 1));
        QCOMPARE(Editor(view)->CursorLine(), line);
        // The instruction at or above the cursor; above the first one the row stays.
        Editor(view)->GoToLine(Editor(view)->LineCount() - 1);
        QTRY_COMPARE(Listing(view)->currentIndex().row(), 3);
        Editor(view)->GoToLine(0);
        QTest::qWait(50);
        QCOMPARE(Listing(view)->currentIndex().row(), 3);
        QCOMPARE(Editor(view)->Text(), text);
    }

    void fileCommands()
    {
        ScriptedPrompts prompts;
        AsmIDE view;
        view.show();
        const QString asmPath = dir.filePath("a.nbasm");
        const QString folder = QDir::currentPath();
        // New, then typing, then Save writes the text and clears the marks.
        prompts.answers << asmPath;
        Command(view, "New");
        QCOMPARE(prompts.asked.takeFirst(), QString("file 1 New Nimbrel asm file... in '%1' [Nimbrel asm (*.nbasm)|All files (*)]").arg(folder));
        QCOMPARE(view.CurrentFile(), asmPath);
        QCOMPARE(Label(view, "status"), "Error at line 1: No $symbol main found!");
        Type(view, "$symbol main\nret\n");
        QCOMPARE(Label(view, "status"), "CODE OK");
        QCOMPARE(view.windowTitle(), "Nimbrel ASM Editor - a.nbasm*");
        Command(view, "Save");
        QCOMPARE(view.windowTitle(), "Nimbrel ASM Editor - a.nbasm");
        QCOMPARE(Label(view, "isDirty"), "");
        QFile saved(asmPath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray typed = Editor(view)->Text().toUtf8();
        QVERIFY(typed.startsWith("$symbol main"));
        QCOMPARE(saved.readAll(), typed);

        // Export, then import of the export gives the same header.
        const QString hdr = dir.filePath("e.hdr");
        prompts.answers << hdr;
        Command(view, "Export..");
        QCOMPARE(prompts.asked.takeFirst(), QString("file 1 Export Nimbrel bin hdr file... in '%1' [Nimbrel bin hdr (*.hdr)|All files (*)]").arg(dir.path()));
        prompts.answers << hdr;
        Command(view, "Import..");
        QCOMPARE(prompts.asked.takeFirst(), QString("file 0 Import Nimbrel bin hdr file... in '%1' [Nimbrel bin hdr (*.hdr)|All files (*)]").arg(dir.path()));
        QFile exported(hdr);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(ExportHdr(view.Core().Image(), view.Core().Symbols()).toUtf8(), exported.readAll());
        QCOMPARE(view.CurrentFile(), QString());
        QCOMPARE(view.GetMainEntry(), 0);  // an import is no build

        // Open, and failures.
        prompts.answers << asmPath;
        Command(view, "Open");
        QCOMPARE(Editor(view)->Text().toUtf8(), typed);
        prompts.asked.clear();
        prompts.answers << dir.filePath("missing.nbasm") << dir.filePath("missing.hdr") << dir.filePath("no/such/x.hdr")
                        << dir.filePath("no/such/x.nbasm");
        Command(view, "Open");
        Command(view, "Import..");
        Command(view, "Export..");
        Command(view, "Save as..");
        QCOMPARE(prompts.asked.filter("message"),
                 (QStringList{"message 1: Error: Could not open file!", "message 1: Error: could not open import file!",
                              "message 1: Error: could not export to selected file!",
                              "message 1: Error: could not save file!"}));
        QCOMPARE(Editor(view)->Text().toUtf8(), typed);
    }

    // Only a file that was read moves the folder that the next file dialog opens in: a
    // missing file leaves it where it was, a file read takes it to its own folder.
    void onlyAReadFileMovesTheFolder_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::newRow("Open") << "Open" << "x.nbasm";
        QTest::newRow("Import") << "Import.." << "x.hdr";
    }
    void onlyAReadFileMovesTheFolder()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        ScriptedPrompts prompts;
        AsmIDE view;
        view.show();
        QTemporaryDir other, readable;
        WriteFile(readable.filePath(file), kHeader);
        const QString start = QDir::currentPath();
        prompts.answers << other.filePath(file) << readable.filePath(file);
        Command(view, command);
        Command(view, command);
        Command(view, command);
        const QStringList folders = prompts.asked.filter(QRegularExpression("^file ")).replaceInStrings(
            QRegularExpression("^.* in '(.*)' .*$"), "\\1");
        QCOMPARE(folders, (QStringList{start, start, readable.path()}));
        QCOMPARE(prompts.asked.filter("message").size(), 1);
    }

    void unsavedTextIsAskedFor_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("New") << "New";
        QTest::newRow("Open") << "Open";
        QTest::newRow("Import") << "Import..";
        QTest::newRow("Close") << "Close";
        QTest::newRow("Exit") << "Exit";
    }

    void unsavedTextIsAskedFor()
    {
        QFETCH(QString, command);
        ScriptedPrompts prompts;
        AsmIDE view;
        view.show();
        QVERIFY(view.LoadProgram(Write("p.hdr", kHeader)));
        Type(view, "ret\n");
        const QString text = Editor(view)->Text();
        prompts.answers << false;  // Cancel
        Command(view, command);
        QCOMPARE(prompts.asked,
                 QStringList{"okCancel: The assembler text has changes that are not saved. Discard them?"});
        QCOMPARE(Editor(view)->Text(), text);
        QVERIFY(view.isVisible());
        // A build's load never asks.
        QVERIFY(view.LoadProgram(Write("p.hdr", kHeader)));
        QCOMPARE(prompts.asked.size(), 1);
        // Once saved, nothing is asked.
        prompts.answers << true;
        Type(view, "ret\n");
        Command(view, "Close");
        QCOMPARE(Editor(view)->Text(), QString());
        QCOMPARE(view.GetMainEntry(), 2);
    }

    // Scripts set the bar in per cent of their total, clamped, in 64 bits.
    void progressBarClamps()
    {
        AsmIDE view;
        view.Sim().SetScriptPath(dir.filePath("p.esc"));
        auto* bar = view.SimulationWindow()->findChild<QProgressBar*>("progress");
        const QList<std::pair<QByteArray, int>> cases = {
            {"1, 4", 25}, {"5, 0", 0}, {"300, 100", 100}, {"-1, 1", 0}, {"2147483647, 2147483647", 100}, {"3, -2", 0}};
        for (const auto& [args, percent] : cases) {
            Write("p.esc", "p() { ProgressBar(" + args + "); }\n");
            view.Sim().RunScriptFunction("p");
            QCOMPARE(bar->value(), percent);
        }
    }

    // The "Scripts" menu as the user opens it: the script fills it at every opening and
    // an entry's lines reach the console. Escape, pressed in the view, ends a runaway
    // entry and an endless serial wait, and the view goes on working.
    void scriptsMenuAndEscape()
    {
        ScriptedPrompts prompts;
        PtyPeer peer(dir.filePath("port"));
        AsmIDE view;
        view.show();
        view.Sim().SetScriptPath(Write("m.esc", "menu() { AddMenuItem(\"Gr\xc3\xbc\xc3\x9f" "e\", \"greet\");\n"
                                                "  AddMenuSeparator(); AddMenuItem(\"Loop\", \"spin\"); AddMenuItem(\"Wait\", \"wait\"); }\n"
                                                "greet() { Print(\"hello\"); Print(42); }\n"
                                                "spin() { while (1) {} }\n"
                                                "wait() { Print(SerialWaitLine(0)); }\n"));
        QVERIFY(view.LoadProgram(Write("p.hdr", kHeader)));
        Command(view, "Simulation window");
        const QStringList entries{"Gr\u00fc\u00dfe", "-", "Loop", "Wait"};
        QMenu* menu = OpenScripts(view);
        QVERIFY(menu);
        QCOMPARE(Entries(menu), entries);
        QCOMPARE(Choose(view, menu, "Gr\u00fc\u00dfe"), "(ESC script function call: greet)\nhello42(end function)\n");
        QVERIFY(!menu->isVisible());
        // Filled anew, not added to, at the next opening.
        menu = OpenScripts(view);
        QVERIFY(menu);
        QCOMPARE(Entries(menu), entries);
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY(!menu->isVisible());

        QCOMPARE(view.ScriptState().port.Connect(peer.Link(), 115200, 0, 8, false), 0);
        // The entry, its function and the line where the stop reached it.
        const QList<std::tuple<QString, QString, int>> runaways{{"Loop", "spin", 4}, {"Wait", "wait", 5}};
        for (const auto& [label, function, line] : runaways) {
            menu = OpenScripts(view);
            QVERIFY(menu);
            bool wasRunning = false;
            bool forced = false;
            // The menu opened meanwhile cannot ask the script, so it stays empty; the
            // running entry's own action goes with the old entries.
            QStringList entriesMeanwhile{"not opened"};
            QTimer::singleShot(150, &view, [&] {
                if (QMenu* again = OpenScripts(view)) {
                    entriesMeanwhile = Entries(again);
                    again->hide();
                }
            });
            QTimer::singleShot(300, &view, [&] {
                wasRunning = view.Sim().InScriptCall();
                QTest::keyClick(Editor(view)->TextArea(), Qt::Key_Escape);
            });
            // Should Escape fail, the test ends instead of hanging.
            QTimer::singleShot(5000, &view, [&] {
                forced = view.Sim().InScriptCall();
                view.Sim().RequestStop();
            });
            QCOMPARE(Choose(view, menu, label),
                     QString("(ESC script function call: %1)\n"
                             "(Warning: ESC script reported error: m.esc:%2: stopped by user)\n(end function)\n")
                         .arg(function)
                         .arg(line));
            QVERIFY(wasRunning);
            QVERIFY(!forced);
            QCOMPARE(entriesMeanwhile, QStringList());
        }
        // Usable after the stops: the menu, the editor, a step; Escape with nothing
        // running stops nothing later.
        QTest::keyClick(Editor(view)->TextArea(), Qt::Key_Escape);
        menu = OpenScripts(view);
        QVERIFY(menu);
        QCOMPARE(Choose(view, menu, "Gr\u00fc\u00dfe"), "(ESC script function call: greet)\nhello42(end function)\n");
        Editor(view)->GoToLine(0);
        Type(view, "ret\n");
        QCOMPARE(Label(view, "status"), "CODE OK");
        auto* step = view.SimulationWindow()->findChild<QPushButton*>("step");
        step->click();
        QCOMPARE(view.SimulationWindow()->findChild<QLineEdit*>("simulCount")->text(), "1");
        QVERIFY(view.ScriptState().port.IsConnected());
    }

    void closingTheViewClosesTheScriptPort()
    {
        PtyPeer peer(dir.filePath("port"));
        AsmIDE view;
        view.show();
        QCOMPARE(view.ScriptState().port.Connect(peer.Link(), 115200, 0, 8, false), 0);
        view.close();
        QVERIFY(!view.ScriptState().port.IsConnected());
    }

    void simulationWindow()
    {
        ScriptedPrompts prompts;
        AsmIDE view;
        TargetDefinition target;
        target.ramSize = 65535;
        view.SetTarget(target);
        view.show();
        QVERIFY(view.LoadProgram(Write("p.hdr", kHeader)));
        Command(view, "Simulation window");
        QWidget* sim = view.SimulationWindow();
        QVERIFY(sim->isVisible());
        auto* stack = sim->findChild<QTableView*>("stack");
        QCOMPARE(stack->model()->rowCount(), 65535);
        QCOMPARE(stack->model()->index(2, 2).data().toString(), "0002");
        QCOMPARE(stack->model()->index(2, 3).data().toString(), "240");
        QCOMPARE(stack->model()->index(2, 4).data().toString(), "-16");
        QCOMPARE(stack->model()->index(2, 5).data().toString(), "240");
        QCOMPARE(stack->model()->index(2, 6).data().toString(), "F0");
        QCOMPARE(sim->findChild<QLineEdit*>("ip")->text(), "0x0002");
        QCOMPARE(sim->findChild<QLineEdit*>("sp")->text(), "0xFFFB");
        QCOMPARE(sim->findChild<QLineEdit*>("mainEntryPt")->text(), "0x0002");
        QVERIFY(sim->findChild<QPlainTextEdit*>("msg")->toPlainText().startsWith("(Program started.)\n"));
        auto* step = sim->findChild<QPushButton*>("step");
        QVERIFY(step->isVisible());
        step->click();
        step->click();
        QCOMPARE(sim->findChild<QLineEdit*>("simulCount")->text(), "2");
        QCOMPARE(sim->findChild<QLineEdit*>("simulIter")->text(), "0");
        QCOMPARE(sim->findChild<QLineEdit*>("ip")->text(), "0xFFFF");
        QApplication::processEvents();  // the layouts follow the texts just set
        AppFixture::Screenshot(&view, "asm-view-mid-run");
        AppFixture::Screenshot(sim, "asm-simulation-mid-run");
        step->click();
        QCOMPARE(sim->findChild<QLineEdit*>("simulIter")->text(), "1");
        QVERIFY(!step->isEnabled());
        QVERIFY(sim->findChild<QPlainTextEdit*>("msg")->toPlainText().endsWith("(Program stopped.)\n"));
        // Closing the view closes the simulation window.
        view.close();
        QVERIFY(!sim->isVisible());
    }
};

QTEST_MAIN(TestAsmIde)
#include "test_asmide.moc"

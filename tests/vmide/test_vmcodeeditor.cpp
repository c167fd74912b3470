// The CODE panel as a user meets it inside the main window: the settings file, projects
// made, opened and chosen, tabs and their marks, saving, files added and deleted, the
// radio selection, names that cannot be paths, menus and the font size.
#include "appfixture.h"
#include "vmpanelfixture.h"

#include "app/context/radiolist.h"
#include "comm/appfolder.h"
#include "vmide/mainsourcetemplate.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using F = VmPanelFixture;

namespace {

QAction* MenuEntry(KorvanetGUI& w, const QString& menu, const QString& entry)
{
    for (QAction* bar : w.findChild<QMenuBar*>("menu")->actions()) {
        if (bar->text() != menu)
            continue;
        emit bar->menu()->aboutToShow();
        for (QAction* a : bar->menu()->actions()) {
            if (a->text() == entry)
                return a;
            if (a->menu())
                for (QAction* sub : a->menu()->actions())
                    if (a->text() + '/' + sub->text() == entry)
                        return sub;
        }
    }
    return nullptr;
}

// Fills a dialog's line edit and presses OK (or Cancel).
DialogDriver::Step Fill(const char* field, const QString& text, bool ok = true, QString* seen = nullptr)
{
    return [=](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QLatin1String(field));
        if (!edit)
            qFatal("no field %s", field);
        edit->setText(text);
        if (seen) {
            *seen = d.findChild<QLabel*>("fileNameResult")->text();
            AppFixture::Screenshot(&d, "dialog-new-tab");
        }
        ok ? d.accept() : d.reject();
    };
}

// The program's own file dialog: the name typed as a user types it, into the field that
// has the focus, and Return.
DialogDriver::Step TypeFileName(const QString& typed, QPointer<QDialog>* shown = nullptr)
{
    return [=](QDialog& d) {
        if (shown)
            *shown = &d;
        auto* name = d.findChild<QLineEdit*>("fileNameEdit");
        if (!qobject_cast<QFileDialog*>(&d) || !name)
            qFatal("not the program's own file dialog");
        if (!QTest::qWaitForWindowActive(&d) || !QTest::qWaitFor([name] { return name->hasFocus(); }))
            qFatal("the file name field has no focus");
        QTest::keyClicks(name, typed);
        AppFixture::Screenshot(&d, "dialog-save-as");
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// A question box answered with a mouse click on its button; its text goes to `questions`.
DialogDriver::Step Answer(QMessageBox::StandardButton button, QStringList* questions, const QString& screenshot = {})
{
    return [=](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        if (!box)
            qFatal("no question");
        *questions << box->text();
        if (!screenshot.isEmpty())
            AppFixture::Screenshot(&d, screenshot);
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    };
}

} // namespace

class TestVmCodeEditor : public QObject {
    Q_OBJECT

    std::unique_ptr<VmPanelFixture> f;

    VmCodeEditor& P() { return f->Panel(); }
    void NewProject(const QString& name)
    {
        DialogDriver dialogs({Fill("newProjectName", name)});
        QTest::mouseClick(P().Button("addProjectButton"), Qt::LeftButton);
        QCOMPARE(dialogs.Remaining(), 0);
    }

private slots:
    void init() { f = std::make_unique<VmPanelFixture>(); }
    void cleanup() { f.reset(); }

    void missingTargetDefinitionIsSaidAndDefaultsStand()
    {
        QFile::remove(AppPath("libs/refdes.nbrprj"));
        f->Start();
        QCOMPARE(f->prompts->asked.size(), 1);
        QVERIFY(f->prompts->asked[0].startsWith("message 1: Error: could not open libs file!\n"));
        QCOMPARE(P().target.pgmSize, 13312);
        QVERIFY(P().target.keywords.isEmpty());
        // The shipped definition's words are the editor's keyword set.
        f->Stop();
        f = std::make_unique<VmPanelFixture>();
        f->Start();
        QVERIFY(P().target.keywords.contains("REFDES_PGM_SIZE"));
        f->Editor().SetText("x = REFDES_PGM_SIZE;");
        QCOMPARE(f->Editor().InkAt(0, 5), CodeEditorWidget::Ink::Macro);
    }

    void newProjectFromTheTemplate()
    {
        // A folder that already holds its own refdes.nbi keeps it.
        F::MakeProject("blink", {{"refdes.nbi", "/* mine */\r\n"}, {"zeta.nbc", "z"}, {"alpha.nbc", "a"}});
        f->Start({F::Radio(1, "meter"), F::Radio(2, "")});
        f->SelectRow(0);
        QCOMPARE(P().projectName, QString("meter"));
        NewProject("blink");
        QCOMPARE(ReadFile(F::ProjectFile("blink", "blink.nbc")),
                 QByteArray(kMainSourceTemplate.data(), kMainSourceTemplate.size()));
        QCOMPARE(ReadFile(F::ProjectFile("blink", "refdes.nbi")), QByteArray("/* mine */\r\n"));
        QCOMPARE(ReadFile(F::ProjectFile("blink", "refdes_trx.nbi")), ReadFile(AppPath("libs/refdes_trx.nbi")));
        // Main source, the other sources, the include files; each group in name order.
        QCOMPARE(f->TabTitles(), (QStringList{"blink.nbc", "alpha.nbc", "zeta.nbc", "refdes.nbi", "refdes_trx.nbi"}));
        QCOMPARE(P().Tabs()->currentIndex(), 0);
        QCOMPARE(P().buildPoint, F::ProjectFile("blink", "blink.nbc"));
        QCOMPARE(P().currentProject, QString("blink"));
        QCOMPARE(f->Editor().Text(), QString::fromLatin1(kMainSourceTemplate.data(), kMainSourceTemplate.size()));
        // The selected radio's row names the project; the database does not.
        QCOMPARE(f->Window().Context().radioList->Project(0), QString("blink"));
        QCOMPARE(AppFixture::Radios(AppPath("database.db")).first(), QString("1 radio1 0.0.0.1 GATEWAY meter REMOTE"));

        // New Project on a main source that exists opens it as it is.
        WriteFile(F::ProjectFile("blink", "blink.nbc"), "function main() { }\r\n");
        NewProject("blink");
        QCOMPARE(ReadFile(F::ProjectFile("blink", "blink.nbc")), QByteArray("function main() { }\r\n"));
        QCOMPARE(f->Editor().Text(), QString("function main() { }\r\n"));
        QVERIFY(f->prompts->asked.isEmpty());
    }

    void namesThatCannotBePaths_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"", ".", "..", "a/b", "../x", "a\\b", "-x", "tab\there"})
            QTest::newRow(name) << QString(name);
    }
    void namesThatCannotBePaths()
    {
        QFETCH(QString, name);
        F::MakeProject("meter", {{"meter.nbc", "m"}});
        f->Start();
        P().OpenProject("meter");
        const QStringList before = QDir(AppFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        NewProject(name);
        {
            DialogDriver dialogs({Fill("newFileName", name)});
            QTest::mouseClick(P().Button("addFileButton"), Qt::LeftButton);
        }
        QCOMPARE(f->prompts->asked.size(), name.isEmpty() ? 1 : 2);
        QVERIFY2(f->prompts->asked.first().startsWith("message 1: Invalid name \"" + name + "\""),
                 qPrintable(f->prompts->asked.first()));
        QCOMPARE(QDir(AppFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(AppPath("projects")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"meter"});
        QCOMPARE(f->TabTitles(), QStringList{"meter.nbc"});
        // The radio list's project column is refused as well: the project closes.
        P().OpenProject(name);
        QVERIFY(!P().IsProjectOpen());
        QCOMPARE(P().buildPoint, QString());
        QCOMPARE(f->TabTitles(), QStringList{""});
        QCOMPARE(P().currentProject, QString("meter"));
    }

    // A name the file system refuses (longer than a file name may be, for the folder or
    // for its main source) is refused with the system's reason, typed into the dialog as
    // a user types: no folder stays, and the open project, the radio's row and the
    // panel's label keep what they had; the next save goes to the project still open.
    void newProjectNameTheFileSystemRefuses_data()
    {
        QTest::addColumn<int>("length");
        for (int length : {256, 300, 252, 255})
            QTest::addRow("%d characters", length) << length;
    }
    void newProjectNameTheFileSystemRefuses()
    {
        QFETCH(int, length);
        F::MakeProject("meter", {{"meter.nbc", "m\r\n"}});
        f->Start({F::Radio(1, "meter")});
        f->ClickRow(0);
        QCOMPARE(f->TabTitles(), QStringList{"meter.nbc"});
        auto* label = P().findChild<QLabel*>("projectLabel");
        QCOMPARE(label->text(), QString("meter"));

        const QString name(length, 'p');
        DialogDriver dialogs({[&](QDialog& d) {
            auto* field = d.findChild<QLineEdit*>("newProjectName");
            QTest::keyClicks(field, name);
            AppFixture::Screenshot(&d, "dialog-new-project-long-name");
            QTest::mouseClick(d.findChild<QPushButton*>("ok"), Qt::LeftButton);
        }});
        QTest::mouseClick(P().Button("addProjectButton"), Qt::LeftButton);
        QCOMPARE(dialogs.Remaining(), 0);

        const QString folder = AppPath("projects/" + name);
        const QString refused = length > 255 ? folder : folder + '/' + name + ".nbc";
        QCOMPARE(f->prompts->asked, QStringList{"message 1: Could not create " + refused + "\nFile name too long"});
        QCOMPARE(QDir(AppPath("projects")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"meter"});
        QCOMPARE(f->TabTitles(), QStringList{"meter.nbc"});
        QCOMPARE(f->Editor().Text(), QString("m\r\n"));
        QCOMPARE(f->Window().Context().radioList->Project(0), QString("meter"));
        QCOMPARE(label->text(), QString("meter"));
        QCOMPARE(P().buildPoint, F::ProjectFile("meter", "meter.nbc"));
        AppFixture::Screenshot(&f->Window(), "code-new-project-refused");
        f->Type("k");
        f->PressKey(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadFile(F::ProjectFile("meter", "meter.nbc")), QByteArray("km\r\n"));
        QCOMPARE(f->TabTitles(), QStringList{"meter.nbc"});
    }

    void tabsMarksAndEnabledCommands()
    {
        QString big;
        for (int i = 0; i < 300; ++i)
            big += QStringLiteral("// line %1 of a file long enough to scroll, and wide enough to scroll sideways\r\n").arg(i);
        F::MakeProject("meter", {{"meter.nbc", "function main() { }\r\n"}, {"util.nbc", big.toUtf8()}, {"io.nbi", "#define IO 1\r\n"}});
        f->Start();
        // Typing with no project open marks nothing and builds no tab.
        f->Type("x");
        QCOMPARE(f->TabTitles(), QStringList{""});
        QVERIFY(!MenuEntry(f->Window(), "File", "New File")->isEnabled());
        QVERIFY(!MenuEntry(f->Window(), "File", "Save All Files")->isEnabled());
        P().OpenProject("meter");
        QCOMPARE(f->TabTitles(), (QStringList{"meter.nbc", "util.nbc", "io.nbi"}));
        // The Delete File command: only on a further source.
        const auto deletable = [&] {
            const bool button = P().Button("deleteFileButton")->isEnabled();
            if (button != MenuEntry(f->Window(), "File", "Delete Tab")->isEnabled())
                qFatal("button and menu entry disagree");
            return button;
        };
        QVERIFY(!deletable());
        P().Tabs()->setCurrentIndex(2);
        QVERIFY(!deletable());
        P().Tabs()->setCurrentIndex(1);
        QVERIFY(deletable());

        // A mark on the first edit, once; the text, cursor and scroll of each file are
        // kept while another is shown.
        QVERIFY(!MenuEntry(f->Window(), "File", "Save File")->isEnabled());
        f->Editor().GoToLine(200);
        f->Type("AB");
        f->Type("C");
        QCOMPARE(f->TabTitles(), (QStringList{"meter.nbc", "util.nbc*", "io.nbi"}));
        QVERIFY(MenuEntry(f->Window(), "File", "Save File")->isEnabled());
        const QString edited = f->Editor().Text();
        const int cursor = f->Editor().CursorPosition();
        const QPoint scroll = f->Editor().ScrollPosition();
        QVERIFY(scroll.y() > 0);
        P().Tabs()->setCurrentIndex(0);
        QCOMPARE(f->Editor().Text(), QString("function main() { }\r\n"));
        QVERIFY(!MenuEntry(f->Window(), "File", "Save File")->isEnabled());
        // Loading the other file is nothing to undo.
        MenuEntry(f->Window(), "Edit", "Undo")->trigger();
        QCOMPARE(f->Editor().Text(), QString("function main() { }\r\n"));
        P().Tabs()->setCurrentIndex(1);
        QCOMPARE(f->Editor().Text(), edited);
        QCOMPARE(f->Editor().CursorPosition(), cursor);
        QCOMPARE(f->Editor().ScrollPosition(), scroll);
        QCOMPARE(f->TabTitles()[1], QString("util.nbc*"));
        QVERIFY(ReadFile(F::ProjectFile("meter", "util.nbc")) == big.toUtf8());

        // The Edit menu waits for text.
        f->Editor().SetText({});
        for (const char* entry : {"Undo", "Redo", "Cut", "Copy", "Paste", "Find..", "Replace..", "Find Next",
                                  "Find Previous", "Set Editor Police/10", "Set Editor Police/18"})
            QVERIFY2(!MenuEntry(f->Window(), "Edit", entry)->isEnabled(), entry);
        f->Type("q");
        QVERIFY(MenuEntry(f->Window(), "Edit", "Paste")->isEnabled());
        QVERIFY(MenuEntry(f->Window(), "Edit", "Set Editor Police/12")->isEnabled());
    }

    void savingKeepsBytesAndSaysWhatFailed()
    {
        // Latin-1 with CRLF: one letter typed, and the file differs only there.
        const QByteArray original = "// caf\xe9\r\nfunction main()\r\n{\r\n}\r\n";
        F::MakeProject("meter", {{"meter.nbc", original}, {"lf.nbc", "a\nb\n"}});
        f->Start();
        P().OpenProject("meter");
        f->Editor().SetCursorPosition(0);
        f->Type("é");
        MenuEntry(f->Window(), "File", "Save File")->trigger();
        QCOMPARE(ReadFile(F::ProjectFile("meter", "meter.nbc")), "\xe9" + original);
        QCOMPARE(f->TabTitles()[0], QString("meter.nbc"));
        QVERIFY(!f->Editor().IsModified());
        // A new line gets the file's own line end.
        P().Tabs()->setCurrentIndex(1);
        f->Editor().SetCursorPosition(1);
        f->Type("\nc");
        QVERIFY(P().SaveAllFiles());
        QCOMPARE(ReadFile(F::ProjectFile("meter", "lf.nbc")), QByteArray("a\nc\nb\n"));

        // A file that went away is not written, keeps its mark, and the user is told.
        f->Type("d");
        QFile::remove(F::ProjectFile("meter", "lf.nbc"));
        QVERIFY(!P().SaveFile());
        QVERIFY(!P().SaveAllFiles());
        QCOMPARE(f->TabTitles()[1], QString("lf.nbc*"));
        QVERIFY(!QFile::exists(F::ProjectFile("meter", "lf.nbc")));
        const QString lost = "message 1: Could not save " + F::ProjectFile("meter", "lf.nbc") + "\nNo such file or directory";
        QCOMPARE(f->prompts->asked, (QStringList{lost, lost}));

        // Save File as: the status only after a write.
        f->prompts->asked.clear();
        f->prompts->answers = {AppPath("nowhere/copy.nbc"), AppPath("copy.nbc")};
        MenuEntry(f->Window(), "File", "Save File as")->trigger();
        QCOMPARE(f->prompts->asked.last(),
                 "message 1: Could not save " + AppPath("nowhere/copy.nbc") + "\nNo such file or directory");
        QVERIFY(!f->Status().contains("is saved"));
        MenuEntry(f->Window(), "File", "Save File as")->trigger();
        QCOMPARE(ReadFile(AppPath("copy.nbc")), QByteArray("a\ncd\nb\n"));
        QCOMPARE(f->Status(), "File " + AppPath("copy.nbc") + " is saved.");
        QCOMPARE(f->TabTitles()[1], QString("lf.nbc*"));
    }

    // A save that fails says why on a second line (the log does, for a build), and the
    // status of an earlier "Save File as" goes: it would read as news of this save. The
    // file keeps its mark. Conditions that stop root too.
    void failedSaveSaysWhyAndTakesBackSaved_data()
    {
        QTest::addColumn<QString>("command");  // a key, a menu entry
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Ctrl+S, file deleted") << "Ctrl+S" << "deleted" << "No such file or directory";
        QTest::newRow("Ctrl+S, a file in the project folder's place") << "Ctrl+S" << "folder is a file" << "Not a directory";
        QTest::newRow("Ctrl+S, a folder in the file's place") << "Ctrl+S" << "file is a folder" << "Is a directory";
        QTest::newRow("Save All Files, file deleted") << "File/Save All Files" << "deleted" << "No such file or directory";
        QTest::newRow("Save File as, name too long") << "File/Save File as" << "long name" << "File name too long";
        QTest::newRow("Save File as, a file as folder") << "File/Save File as" << "folder is a file" << "Not a directory";
        QTest::newRow("F7, file deleted") << "F7" << "deleted" << "No such file or directory";
    }
    void failedSaveSaysWhyAndTakesBackSaved()
    {
        QFETCH(QString, command);
        QFETCH(QString, condition);
        QFETCH(QString, reason);
        F::MakeProject("meter", {{"meter.nbc", "m\r\n"}, {"lf.nbc", "a\r\n"}});
        f->Start();
        QVERIFY(f->Choose("File/Projects/meter"));
        f->ClickTab(1);
        f->Type("x");
        f->prompts->answers = {AppPath("copy.nbc")};
        QVERIFY(f->Choose("File/Save File as"));
        QCOMPARE(f->Status(), "File " + AppPath("copy.nbc") + " is saved.");
        f->Type("y");
        f->prompts->asked.clear();

        QString path = F::ProjectFile("meter", "lf.nbc");
        if (command == "File/Save File as") {
            path = condition == "long name" ? F::ProjectFile("meter", QString(300, 'n') + ".nbc") : AppPath("plain/copy.nbc");
            WriteFile(AppPath("plain"), "a file");
            f->prompts->answers = {path};
        } else if (condition == "deleted") {
            QVERIFY(QFile::remove(path));
        } else if (condition == "folder is a file") {
            QVERIFY(QDir().rename(AppPath("projects/meter"), AppPath("projects/moved")));
            WriteFile(AppPath("projects/meter"), "a file");
        } else {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        }
        if (command == "Ctrl+S")
            f->PressKey(Qt::Key_S, Qt::ControlModifier);
        else if (command == "F7")
            f->PressKey(Qt::Key_F7);
        else
            QVERIFY(f->Choose(command));

        if (command == "F7") {
            QCOMPARE(f->LogLines(),
                     (QStringList{"Error: Could not save " + path + "!", reason,
                                  "Error: Nothing was built: the build would take the old text of what could not be saved.",
                                  ""}));
            QCOMPARE(f->prompts->asked, QStringList());
            AppFixture::Screenshot(&f->Window(), "code-build-unsaved-file-why");
        } else {
            const QStringList asked = f->prompts->asked.filter("message");
            QCOMPARE(asked, QStringList{"message 1: Could not save " + path + '\n' + reason});
        }
        QCOMPARE(f->Status(), QString());
        QCOMPARE(f->TabTitles(), (QStringList{"meter.nbc", "lf.nbc*"}));
        QVERIFY(!QFileInfo::exists(path) || QFileInfo(path).isDir());
    }

    // "Save File as" through the program's own file dialog, a name typed and Return: a file
    // that exists under the name written to is never replaced unasked, however the name
    // was typed. "No" keeps its bytes, "Yes" replaces them.
    void saveAsAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("written");  // the file the text goes to, under projects/
        const QString absolute = AppPath("projects/projB/projB");
        for (bool yes : {false, true}) {
            const char* answer = yes ? "yes" : "no";
            QTest::addRow("other folder, no extension, %s", answer) << "../projB/projB" << yes << "projB/projB.nbc";
            QTest::addRow("other folder, .nbc, %s", answer) << "../projB/projB.nbc" << yes << "projB/projB.nbc";
            QTest::addRow("full path, no extension, %s", answer) << absolute << yes << "projB/projB.nbc";
            QTest::addRow("own folder, no extension, %s", answer) << "util" << yes << "projA/util.nbc";
        }
        QTest::newRow("a new name") << "../projB/fresh" << false << "projB/fresh.nbc";
    }
    void saveAsAsksBeforeReplacing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, yes);
        QFETCH(QString, written);
        F::MakeProject("projA", {{"projA.nbc", "// A\r\n"}, {"util.nbc", "// util\r\n"}});
        F::MakeProject("projB", {{"projB.nbc", "// B, keep me\r\n"}});
        f->Start();
        QVERIFY(f->Choose("File/Projects/projA"));
        f->Type("edit ");
        const QString target = AppPath("projects/" + written);
        const bool existed = QFile::exists(target);
        const QByteArray before = existed ? ReadFile(target) : QByteArray();
        const QByteArray hash = QCryptographicHash::hash(before, QCryptographicHash::Sha256);

        // The Qt dialogs, not the test's answers.
        Prompts::install(nullptr);
        QStringList questions;
        QPointer<QDialog> fileDialog;
        DialogDriver dialogs({TypeFileName(typed, &fileDialog)});
        if (existed) {
            dialogs.Add([&](QDialog& d) {
                Answer(yes ? QMessageBox::Yes : QMessageBox::No, &questions, "dialog-save-as-replace")(d);
                // A "No" to the file dialog's own question leaves the dialog open.
                if (QPointer<QDialog> open = fileDialog)
                    QTimer::singleShot(0, open, [open] {
                        if (open->isVisible())
                            open->reject();
                    });
            });
        }
        const bool chosen = f->Choose("File/Save File as");
        Prompts::install(f->prompts.get());
        QVERIFY(chosen);
        QCOMPARE(dialogs.Remaining(), 0);
        QCOMPARE(dialogs.unexpected, 0);

        const QString name = QFileInfo(target).fileName();
        QCOMPARE(questions.size(), existed ? 1 : 0);
        if (existed)
            QVERIFY2(questions.first().contains(name + " already exists.\nDo you want to replace it?"),
                     qPrintable(questions.first()));
        if (existed && !yes) {
            QCOMPARE(QCryptographicHash::hash(ReadFile(target), QCryptographicHash::Sha256), hash);
            QVERIFY(!f->Status().contains("is saved"));
        } else {
            QCOMPARE(ReadFile(target), QByteArray("edit // A\r\n"));
            QCOMPARE(QDir::cleanPath(f->Status()), QDir::cleanPath("File " + target + " is saved."));
        }
        // Nothing but the file named was written.
        QCOMPARE(ReadFile(F::ProjectFile("projA", "projA.nbc")), QByteArray("// A\r\n"));
        const QStringList inB = written == "projB/fresh.nbc" ? QStringList{"fresh.nbc", "projB.nbc"} : QStringList{"projB.nbc"};
        QCOMPARE(QDir(AppPath("projects/projB")).entryList(QDir::Files), inB);
        QCOMPARE(QDir(AppPath("projects/projA")).entryList(QDir::Files), (QStringList{"projA.nbc", "util.nbc"}));
    }

    // "Save File as" onto a file that another tab holds: that tab shows the text written,
    // so that its next save (Ctrl+S) builds on it instead of writing its older copy back
    // over it. Edits not yet saved in that tab are asked about first; "No" writes nothing.
    void saveAsOntoAFileOpenInATab_data()
    {
        QTest::addColumn<int>("from");       // the tab saved as
        QTest::addColumn<int>("onto");       // the tab of the file written
        QTest::addColumn<bool>("edited");    // that tab has unsaved edits
        QTest::addColumn<bool>("replace");   // the answer to the question about them
        QTest::newRow("main source onto a further source") << 0 << 1 << false << false;
        QTest::newRow("further source onto the main source") << 1 << 0 << false << false;
        QTest::newRow("onto a tab with edits, Yes") << 0 << 1 << true << true;
        QTest::newRow("onto a tab with edits, No") << 0 << 1 << true << false;
    }
    void saveAsOntoAFileOpenInATab()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(bool, edited);
        QFETCH(bool, replace);
        F::MakeProject("projA", {{"projA.nbc", "// A\r\n"}, {"extra.nbc", "// extra\r\n"}});
        f->Start();
        QVERIFY(f->Choose("File/Projects/projA"));
        const QStringList names{"projA.nbc", "extra.nbc"};
        const QString target = F::ProjectFile("projA", names[onto]);
        const QByteArray before = ReadFile(target);
        if (edited) {
            f->ClickTab(onto);
            f->Type("mine ");
        }
        f->ClickTab(from);
        f->Type("new ");
        const QString saved = f->Editor().Text();

        Prompts::install(nullptr);
        QStringList questions;
        DialogDriver dialogs({TypeFileName(QFileInfo(names[onto]).completeBaseName()),
                              Answer(QMessageBox::Yes, &questions)});
        if (edited)
            dialogs.Add(Answer(replace ? QMessageBox::Yes : QMessageBox::No, &questions, "dialog-save-as-open-tab"));
        const bool chosen = f->Choose("File/Save File as");
        Prompts::install(f->prompts.get());
        QVERIFY(chosen);
        QCOMPARE(dialogs.Remaining(), 0);
        QCOMPARE(dialogs.unexpected, 0);
        QCOMPARE(questions.size(), edited ? 2 : 1);
        if (edited)
            QCOMPARE(questions.last(), target + " is open in the tab " + names[onto] +
                                           ", with changes that are not saved.\nReplace them with this text?");

        QStringList titles = names;
        titles[from] += '*';
        if (edited && !replace) {
            // Nothing written; the tab keeps its edits, and its save writes them.
            QCOMPARE(ReadFile(target), before);
            QVERIFY(!f->Status().contains("is saved"));
            titles[onto] += '*';
            QCOMPARE(f->TabTitles(), titles);
            f->ClickTab(onto);
            QCOMPARE(f->Editor().Text(), "mine " + QString::fromUtf8(before));
            f->PressKey(Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(ReadFile(target), "mine " + before);
            return;
        }
        QCOMPARE(ReadFile(target), saved.toUtf8());
        QCOMPARE(f->Status(), "File " + target + " is saved.");
        QCOMPARE(f->TabTitles(), titles);
        f->ClickTab(onto);
        QCOMPARE(f->Editor().Text(), saved);
        AppFixture::Screenshot(&f->Window(), "code-save-as-open-tab");
        // Typed there and saved with the key: the text saved as stays, with the line typed.
        QTest::keyClick(f->Editor().TextArea(), Qt::Key_Home, Qt::ControlModifier);
        f->Type("// more\n");
        f->PressKey(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadFile(target), "// more\r\n" + saved.toUtf8());
        titles[onto] = names[onto];
        QCOMPARE(f->TabTitles(), titles);
        QCOMPARE(f->prompts->asked, QStringList());
    }

    void filesAddedAndDeleted()
    {
        F::MakeProject("meter", {{"meter.nbc", "m"}, {"old.nbc", "o"}});
        F::MakeProject("other", {{"other.nbc", "x"}, {"gone.nbc", "g"}});
        f->Start();
        P().OpenProject("meter");
        f->Type("edit ");   // an unsaved edit in the main source survives what follows
        QString live;
        {
            DialogDriver dialogs({Fill("newFileName", "util", true, &live)});
            QTest::mouseClick(P().Button("addFileButton"), Qt::LeftButton);
            QCOMPARE(dialogs.Remaining(), 0);
        }
        QCOMPARE(live, QString("util.nbc"));
        QCOMPARE(ReadFile(F::ProjectFile("meter", "util.nbc")), QByteArray());
        QCOMPARE(f->TabTitles(), (QStringList{"meter.nbc*", "old.nbc", "util.nbc"}));
        QCOMPARE(P().buildPoint, F::ProjectFile("meter", "meter.nbc"));
        QCOMPARE(f->Editor().Text(), QString("edit m"));
        // An existing name is refused, an empty one creates nothing.
        WriteFile(F::ProjectFile("meter", "old.nbc"), "keep");
        {
            DialogDriver dialogs({Fill("newFileName", "old"), Fill("newFileName", "")});
            MenuEntry(f->Window(), "File", "New File")->trigger();
            MenuEntry(f->Window(), "File", "New File")->trigger();
        }
        QCOMPARE(ReadFile(F::ProjectFile("meter", "old.nbc")), QByteArray("keep"));
        QCOMPARE(f->prompts->asked, QStringList{"message 1: The file already exists: " + F::ProjectFile("meter", "old.nbc")});

        // Delete, after the user agrees; it reopens the project open now.
        f->prompts->asked.clear();
        P().OpenProjectByName("other", false);   // no question: the edits are dropped here
        P().Tabs()->setCurrentIndex(1);
        f->prompts->answers = {false, true};
        QTest::mouseClick(P().Button("deleteFileButton"), Qt::LeftButton);
        QVERIFY(QFile::exists(F::ProjectFile("other", "gone.nbc")));
        QTest::mouseClick(P().Button("deleteFileButton"), Qt::LeftButton);
        QCOMPARE(f->prompts->asked, (QStringList{"okCancel: Proceed to delete: gone.nbc", "okCancel: Proceed to delete: gone.nbc"}));
        QVERIFY(!QFile::exists(F::ProjectFile("other", "gone.nbc")));
        QCOMPARE(f->TabTitles(), QStringList{"other.nbc"});
        QCOMPARE(P().currentProject, QString("other"));
        // A file that cannot go.
        F::MakeProject("other", {{"stuck.nbc", "s"}});
        P().OpenProject("other");
        P().Tabs()->setCurrentIndex(1);
        QFile::remove(F::ProjectFile("other", "stuck.nbc"));
        f->prompts->answers = {true};
        P().DeleteFile();
        QCOMPARE(f->prompts->asked.last(), "message 0: Failed to delete " + F::ProjectFile("other", "stuck.nbc"));
    }

    // Delete File never reaches through a link. In a project folder that is a link to a
    // folder elsewhere it refuses and says why; a source that is itself a link goes as a
    // link. The file elsewhere stays either way.
    void deleteNeverReachesThroughALink_data()
    {
        QTest::addColumn<bool>("folderIsTheLink");
        QTest::newRow("project folder is a link") << true;
        QTest::newRow("source is a link") << false;
    }
    void deleteNeverReachesThroughALink()
    {
        QFETCH(bool, folderIsTheLink);
        QTemporaryDir elsewhere;
        WriteFile(elsewhere.filePath("shared.nbc"), "function main() { }\r\n");
        WriteFile(elsewhere.filePath("extra.nbc"), "x");
        if (folderIsTheLink) {
            QDir(AppFolder()).mkpath("projects");
            QVERIFY(QFile::link(elsewhere.path(), AppPath("projects/shared")));
        } else {
            F::MakeProject("shared", {{"shared.nbc", "function main() { }\r\n"}});
            QVERIFY(QFile::link(elsewhere.filePath("extra.nbc"), F::ProjectFile("shared", "extra.nbc")));
        }
        f->Start();
        P().OpenProject("shared");
        QCOMPARE(f->TabTitles(), (QStringList{"shared.nbc", "extra.nbc"}));
        f->ClickTab(1);
        QCOMPARE(P().Tabs()->currentIndex(), 1);
        f->prompts->answers = {true};
        QTest::mouseClick(P().Button("deleteFileButton"), Qt::LeftButton);
        if (folderIsTheLink) {
            QCOMPARE(f->prompts->asked, (QStringList{"okCancel: Proceed to delete: extra.nbc",
                                                     "message 0: Failed to delete " + F::ProjectFile("shared", "extra.nbc") +
                                                         "\n" + AppPath("projects/shared") +
                                                         " is a link; nothing is deleted through a link."}));
            QCOMPARE(f->TabTitles(), (QStringList{"shared.nbc", "extra.nbc"}));
        } else {
            QCOMPARE(f->prompts->asked, QStringList{"okCancel: Proceed to delete: extra.nbc"});
            QVERIFY(!QFileInfo(F::ProjectFile("shared", "extra.nbc")).isSymLink());
            QCOMPARE(f->TabTitles(), QStringList{"shared.nbc"});
        }
        QCOMPARE(ReadFile(elsewhere.filePath("extra.nbc")), QByteArray("x"));
    }

    void openingAndChoosingProjects()
    {
        F::MakeProject("meter", {{"meter.nbc", "m"}});
        F::MakeProject("blink", {{"blink.nbc", "b"}});
        F::MakeProject("-opt", {{"-opt.nbc", "o"}});
        f->Start();
        P().OpenProject("meter");
        // A cancelled selector changes nothing.
        MenuEntry(f->Window(), "File", "Open Project")->trigger();
        QCOMPARE(f->prompts->asked, QStringList{"file 0 Open Nimbrel code file... in '" + AppFolder() +
                                                "/projects/' [Nimbrel code (*.nbc)]"});
        QCOMPARE(P().buildPoint, F::ProjectFile("meter", "meter.nbc"));
        // A file outside the projects folder is no project.
        WriteFile(AppPath("libs/stray.nbc"), "s");
        f->prompts->answers = {AppPath("libs/stray.nbc")};
        P().OpenProjectDialog();
        QVERIFY(f->prompts->asked.last().startsWith("message 1: Not a project file: " + AppPath("libs/stray.nbc")));
        QCOMPARE(P().currentProject, QString("meter"));
        QVERIFY(!QDir(AppPath("projects/libs")).exists());
        // A file of a project opens that project.
        f->prompts->answers = {F::ProjectFile("blink", "blink.nbc")};
        P().OpenProjectDialog();
        QCOMPARE(P().currentProject, QString("blink"));
        QCOMPARE(P().projectName, QString("blink"));

        // With edits: No keeps everything, Yes goes on.
        f->Type("x");
        f->prompts->asked.clear();
        f->prompts->answers = {false, true, AppPath("projects/meter/meter.nbc")};
        P().OpenProjectDialog();
        QCOMPARE(P().currentProject, QString("blink"));
        P().OpenProjectDialog();
        QCOMPARE(P().currentProject, QString("meter"));
        QCOMPARE(f->prompts->asked.mid(0, 2), (QStringList{"yesNo: Discard changes to current files?",
                                                           "yesNo: Discard changes to current files?"}));
        // The Projects submenu: the folders with plain names; it asks as well.
        QStringList listed;
        for (QAction* a : MenuEntry(f->Window(), "File", "Projects")->menu()->actions())
            listed << a->text();
        QCOMPARE(listed, (QStringList{"blink", "meter"}));
        f->Type("y");
        f->prompts->asked.clear();
        f->prompts->answers = {false, true};
        MenuEntry(f->Window(), "File", "Projects/blink")->trigger();
        QCOMPARE(P().currentProject, QString("meter"));
        MenuEntry(f->Window(), "File", "Projects/blink")->trigger();
        QCOMPARE(P().currentProject, QString("blink"));
        QCOMPARE(f->prompts->asked.size(), 2);
        // New Project asks too, and No stops before the dialog.
        f->Type("z");
        f->prompts->answers = {false};
        DialogDriver none;
        QTest::mouseClick(P().Button("addProjectButton"), Qt::LeftButton);
        QCOMPARE(none.shown, 0);
    }

    void radioSelection()
    {
        F::MakeProject("meter", {{"meter.nbc", "m"}});
        F::MakeProject("blink", {{"blink.nbc", "b"}});
        f->Start({F::Radio(1, "meter", "LOCAL"), F::Radio(2, "blink"), F::Radio(3, "meter"), F::Radio(4, "../x"),
                  F::Radio(5, "")});
        const auto label = [&](const char* name) { return P().findChild<QLabel*>(name)->text(); };
        f->SelectRow(0);
        QCOMPARE(label("cfgRadioNameStaticText"), QString("radio1"));
        QCOMPARE(label("cfgAddressStateStaticText"), QString("0.0.0.1"));
        QCOMPARE(label("cfgLocationStateStaticText"), QString("LOCAL"));
        QCOMPARE(label("projectLabel"), QString("meter"));
        QCOMPARE(P().currentProject, QString("meter"));
        // The same project: labels and radio only, edits stay, nothing asked.
        f->Type("edit ");
        f->SelectRow(2);
        QCOMPARE(P().radioId, 3);
        QCOMPARE(f->Editor().Text(), QString("edit m"));
        QVERIFY(f->prompts->asked.isEmpty());
        // Another project with edits pending: Cancel keeps the previous radio selected.
        f->prompts->answers = {-1};
        f->SelectRow(1);
        QTRY_COMPARE(f->Window().Context().radioList->CursorRow(), 2);
        QCOMPARE(P().radioId, 3);
        QCOMPARE(P().currentProject, QString("meter"));
        QCOMPARE(f->Editor().Text(), QString("edit m"));
        // Yes saves them first.
        f->prompts->answers = {1};
        f->SelectRow(1);
        QCOMPARE(P().currentProject, QString("blink"));
        QCOMPARE(ReadFile(F::ProjectFile("meter", "meter.nbc")), QByteArray("edit m"));
        QCOMPARE(f->prompts->asked.size(), 2);
        // After a radio was edited, the main window opens its project: the one open keeps
        // its unsaved edits.
        f->Type("more ");
        P().OpenProject("blink");
        QCOMPARE(f->Editor().Text(), QString("more b"));
        QCOMPARE(f->TabTitles(), QStringList{"blink.nbc*"});
        // A project column that is no plain name, or empty, closes the project (No: the
        // edits are dropped).
        f->prompts->answers = {0};
        f->SelectRow(3);
        QVERIFY(!P().IsProjectOpen());
        QCOMPARE(P().buildPoint, QString());
        QCOMPARE(label("projectLabel"), QString("../x"));
        f->SelectRow(1);
        QVERIFY(P().IsProjectOpen());
        f->SelectRow(4);
        QVERIFY(!P().IsProjectOpen());
        QVERIFY(!QFile::exists(AppPath("projects/.nbc")));
        QVERIFY(!QFile::exists(AppPath("projects/x")));
    }

    // Delete File is offered only while a further source is the active tab, whatever
    // made the tab active: a deletion, another project, a new project.
    void deleteFileFollowsTheActiveTab()
    {
        const QByteArray mainCode = "function main() { }\r\n";
        F::MakeProject("meter", {{"meter.nbc", mainCode}, {"old.nbc", "o"}, {"util.nbc", "u"}, {"io.nbi", "i"}});
        F::MakeProject("blink", {{"blink.nbc", "b"}, {"extra.nbc", "e"}});
        f->Start();
        QVERIFY(f->Choose("File/Projects/meter"));
        QCOMPARE(f->TabTitles(), (QStringList{"meter.nbc", "old.nbc", "util.nbc", "io.nbi"}));
        QToolButton* button = P().Button("deleteFileButton");
        const auto offered = [&] {
            const bool entry = f->IsEnabled("File/Delete Tab");
            if (entry != button->isEnabled())
                qFatal("the button and the menu entry disagree");
            return entry;
        };
        QVERIFY(!offered());
        f->ClickTab(3);
        QVERIFY(!offered());
        f->ClickTab(1);
        QVERIFY(offered());
        f->prompts->answers = {true};
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(f->prompts->asked, QStringList{"okCancel: Proceed to delete: old.nbc"});
        QVERIFY(!QFile::exists(F::ProjectFile("meter", "old.nbc")));
        QCOMPARE(f->TabTitles(), (QStringList{"meter.nbc", "util.nbc", "io.nbi"}));
        QCOMPARE(P().Tabs()->currentIndex(), 0);
        // The main source is active now: nothing offers to delete it.
        QVERIFY(!offered());
        f->prompts->answers = {true};
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!f->Choose("File/Delete Tab"));
        QCOMPARE(f->prompts->asked.size(), 1);
        QCOMPARE(ReadFile(F::ProjectFile("meter", "meter.nbc")), mainCode);

        // Another project from the menu, from a further source's tab.
        f->ClickTab(1);
        QVERIFY(offered());
        QVERIFY(f->Choose("File/Projects/blink"));
        QCOMPARE(P().currentProject, QString("blink"));
        QVERIFY(!offered());
        // A new project, from a further source's tab.
        f->ClickTab(1);
        QVERIFY(offered());
        DialogDriver dialogs({Fill("newProjectName", "fresh")});
        QTest::mouseClick(P().Button("addProjectButton"), Qt::LeftButton);
        QCOMPARE(P().currentProject, QString("fresh"));
        QVERIFY(!offered());
        QCOMPARE(f->prompts->asked.size(), 1);
    }

    // Typed, built (F7 saves), undone: the tab is marked, Save File is offered and the next
    // build takes the undone text.
    void undoAfterASaveMarksTheTab()
    {
        F::InstallToolchain();
        const QByteArray original = "function main()\r\n{\r\n}\r\n";
        F::MakeProject("p", {{"p.nbc", original}});
        f->Start();
        QVERIFY(f->Choose("File/Projects/p"));
        QWidget* text = f->Editor().TextArea();
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        f->Type("// note");
        f->PressKey(Qt::Key_F7);
        QCOMPARE(ReadFile(F::ProjectFile("p", "p.nbc")), original + "// note");
        QCOMPARE(f->TabTitles(), QStringList{"p.nbc"});
        for (int i = 0; i < 10 && f->Editor().Text() != QString::fromLatin1(original); ++i)
            QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f->Editor().Text(), QString::fromLatin1(original));
        QCOMPARE(f->TabTitles(), QStringList{"p.nbc*"});
        QVERIFY(f->IsEnabled("File/Save File"));
        f->PressKey(Qt::Key_F7);
        QCOMPARE(ReadFile(F::ProjectFile("p", "p.nbc")), original);
        QCOMPARE(f->LogLines().mid(f->LogLines().size() - 2), (QStringList{"Success.", ""}));
        QCOMPARE(f->TabTitles(), QStringList{"p.nbc"});
    }

    // The radio's project changed in "Edit radio..": with edits pending the same question as
    // a radio switch; Cancel keeps the edits, the open project and the radio as stored (the
    // label, the stored project and the open project agree), Yes saves them first.
    void editingTheRadiosProjectAsksFirst()
    {
        F::MakeProject("meter", {{"meter.nbc", "m"}});
        F::MakeProject("blink", {{"blink.nbc", "b"}});
        f->Start({F::Radio(1, "meter", "LOCAL"), F::Radio(2, "meter")});
        f->ClickRow(1);
        QCOMPARE(P().currentProject, QString("meter"));
        f->Type("edit ");
        const auto editProject = [&](const QString& project) {
            DialogDriver dialogs({[project](QDialog& d) {
                F::ChooseInDropList(d.findChild<QComboBox*>("script"), project);
                QTest::mouseClick(d.findChild<QPushButton*>("ok"), Qt::LeftButton);
            }});
            QVERIFY(f->Choose("Radio/Edit radio.."));
            QCOMPARE(dialogs.Remaining(), 0);
        };
        const QString question = "yesNoCancel: The radio you choose doesn't have the same project as the one you are "
                                 "currently. Do you wish to save modification of the current project?";
        RadioList* list = f->Window().Context().radioList;
        const auto agree = [&](const QString& project) {
            QCOMPARE(AppFixture::Radios(AppPath("database.db"))[1], "2 radio2 0.0.0.2 NODE " + project + " REMOTE");
            QCOMPARE(list->Project(1), project);
            QCOMPARE(P().findChild<QLabel*>("projectLabel")->text(), project);
            QCOMPARE(P().currentProject, project);
        };
        f->prompts->answers = {-1};
        editProject("blink");
        QCOMPARE(f->prompts->asked, QStringList{question});
        agree("meter");
        QCOMPARE(f->Editor().Text(), QString("edit m"));
        QCOMPARE(f->TabTitles(), QStringList{"meter.nbc*"});
        QCOMPARE(ReadFile(F::ProjectFile("meter", "meter.nbc")), QByteArray("m"));
        // The radio clicked again is the one shown: nothing to ask, nothing changes.
        f->ClickRow(0);
        f->ClickRow(1);
        QCOMPARE(f->prompts->asked, QStringList{question});
        agree("meter");

        f->prompts->asked.clear();
        f->prompts->answers = {1};
        editProject("blink");
        QCOMPARE(f->prompts->asked, QStringList{question});
        QCOMPARE(ReadFile(F::ProjectFile("meter", "meter.nbc")), QByteArray("edit m"));
        agree("blink");
        QCOMPARE(f->TabTitles(), QStringList{"blink.nbc"});
    }

    // Closing the window with unsaved edits asks: Yes saves and closes, No closes, Cancel
    // keeps the window and the edits. Without edits it closes at once.
    void closingWithUnsavedEditsAsks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("nothing typed") << QString() << -2 << true << QByteArray("m");
        QTest::newRow("yes") << "edit " << 1 << true << QByteArray("edit m");
        QTest::newRow("no") << "edit " << 0 << true << QByteArray("m");
        QTest::newRow("cancel") << "edit " << -1 << false << QByteArray("m");
    }
    void closingWithUnsavedEditsAsks()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QByteArray, saved);
        F::MakeProject("meter", {{"meter.nbc", "m"}, {"util.nbc", "u"}});
        f->Start();
        QVERIFY(f->Choose("File/Projects/meter"));
        f->Type(typed);
        f->ClickTab(1);
        if (answer > -2)
            f->prompts->answers = {answer};
        QCOMPARE(f->Window().close(), closed);
        QCOMPARE(f->prompts->asked,
                 answer > -2 ? QStringList{"yesNoCancel: Some files have changes that are not saved. Do you wish to "
                                           "save them before closing?"}
                             : QStringList());
        QCOMPARE(f->Window().isVisible(), !closed);
        QCOMPARE(ReadFile(F::ProjectFile("meter", "meter.nbc")), saved);
        if (!closed) {
            QCOMPARE(f->TabTitles(), (QStringList{"meter.nbc*", "util.nbc"}));
            f->ClickTab(0);
            QCOMPARE(f->Editor().Text(), QString("edit m"));
        }
    }

    // Cancel in the radio-switch question puts the highlight back on the panel's radio, so
    // that a click on it asks nothing.
    void cancelledRadioSwitchPutsTheCursorBack()
    {
        F::MakeProject("meter", {{"meter.nbc", "m"}});
        F::MakeProject("blink", {{"blink.nbc", "b"}});
        f->Start({F::Radio(1, "meter", "LOCAL"), F::Radio(2, "blink"), F::Radio(3, "meter")});
        RadioList* list = f->Window().Context().radioList;
        const auto highlighted = [list] {
            QList<int> rows;
            for (const QModelIndex& index : list->selectionModel()->selectedRows())
                rows << index.row();
            return rows;
        };
        f->ClickRow(2);
        QCOMPARE(P().radioId, 3);
        f->Type("edit ");
        f->prompts->answers = {-1};
        f->ClickRow(1);
        QCOMPARE(f->prompts->asked.size(), 1);
        QTRY_COMPARE(list->CursorRow(), 2);
        QCOMPARE(highlighted(), QList<int>{2});
        AppFixture::Screenshot(&f->Window(), "code-radio-switch-cancelled");
        QCOMPARE(P().radioId, 3);
        QCOMPARE(P().findChild<QLabel*>("cfgRadioNameStaticText")->text(), QString("radio3"));
        QCOMPARE(f->Editor().Text(), QString("edit m"));
        f->ClickRow(2);
        QTest::qWait(50);
        QCOMPARE(f->prompts->asked.size(), 1);
        // The other row, clicked again, asks again.
        f->prompts->answers = {-1};
        f->ClickRow(1);
        QCOMPARE(f->prompts->asked.size(), 2);
        QTRY_COMPARE(highlighted(), QList<int>{2});
    }

    // Text typed before any project is open is not dropped unasked when one opens, and
    // "Save File as" keeps it; a name without an extension gets ".nbc".
    void textTypedWithoutAProject()
    {
        F::MakeProject("meter", {{"meter.nbc", "m"}});
        f->Start({F::Radio(1, "meter", "LOCAL")});
        f->Type("loose");
        QVERIFY(f->IsEnabled("File/Save File as"));
        // Cancel keeps the text, and no project opens.
        f->prompts->answers = {-1};
        f->ClickRow(0);
        QCOMPARE(f->Editor().Text(), QString("loose"));
        QVERIFY(!P().IsProjectOpen());
        // Yes saves it through "Save File as" before the radio's project opens.
        f->prompts->asked.clear();
        QTRY_COMPARE(f->Window().Context().radioList->CursorRow(), -1);
        f->prompts->answers = {1, AppPath("projects/copy")};
        f->ClickRow(0);
        QCOMPARE(f->prompts->asked.size(), 2);
        QVERIFY(f->prompts->asked[1].startsWith("file 1 Save file as... in '" + AppPath("projects/") + "'"));
        QCOMPARE(ReadFile(AppPath("projects/copy.nbc")), QByteArray("loose"));
        QVERIFY(!QFile::exists(AppPath("projects/copy")));
        QCOMPARE(P().currentProject, QString("meter"));
        QCOMPARE(f->Editor().Text(), QString("m"));
    }

    // Every ink of the highlighting in the shown panel, and the read-only paper of the
    // preprocessed source (looked at in the screenshots).
    void highlightedSource()
    {
        F::MakeProject("inks", {{"inks.nbc",
                                 "#include \"refdes_trx.nbi\"\r\n"
                                 "#define LIMIT 0x1F   // hexadecimal\r\n"
                                 "#if 0\r\nold = 017;   /* left out */\r\n#endif\r\n"
                                 "#ifdef NOT_DEFINED\r\nalso_gone();\r\n#endif\r\n"
                                 "global8u table = 12;\r\n"
                                 "function main()\r\n{\r\n\tlocal x;\r\n"
                                 "\tx = $uf3(REFDES_PGM_SIZE, \"text\\t\\n\", 1.5e3);\r\n"
                                 "\tif ((x + 2) * 3 > LIMIT) { x = ~x; }\r\n"
                                 "\treturn x;\r\n}\r\n"}});
        f->Start();
        QVERIFY(f->Choose("File/Projects/inks"));
        f->Window().resize(1000, 700);
        f->Editor().GoToLine(13);
        QTest::keyClick(f->Editor().TextArea(), Qt::Key_End);
        QTest::keyClick(f->Editor().TextArea(), Qt::Key_Left);
        AppFixture::Screenshot(&f->Window(), "code-highlighting");
        QCOMPARE(f->Editor().InkAt(3, 0), CodeEditorWidget::Ink::Inactive);
        QCOMPARE(f->Editor().InkAt(12, 5), CodeEditorWidget::Ink::Name);
        QCOMPARE(f->Editor().InkAt(12, 10), CodeEditorWidget::Ink::Macro);
        QCOMPARE(f->Editor().InkAt(12, 32), CodeEditorWidget::Ink::StringOperator);
        CodeEditorWidget* preprocessed = P().PreprocessedEditor();
        preprocessed->SetText(f->Editor().Text());
        P().PreprocessorWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(P().PreprocessorWindow()));
        AppFixture::Screenshot(P().PreprocessorWindow(), "code-preprocessed-readonly");
        QCOMPARE(preprocessed->PaperAt(10, 0), QColor(240, 240, 240));
        const QImage shown = preprocessed->TextArea()->grab().toImage();
        QCOMPARE(shown.pixelColor(shown.width() - 30, shown.height() - 30), QColor(240, 240, 240));
    }

    void settingsFileFirstWrittenThenRewritten()
    {
        WriteFile(AppPath("KorvanetGUI.ini"), {});
        QFile::remove(AppPath("KorvanetGUI.ini"));
        f->Start();
        const QString projects = AppFolder() + "/projects/";
        QCOMPARE(ReadFile(AppPath("KorvanetGUI.ini")), ("CURRENTDIR = " + projects + "\r\n"
                                                        "WINDOW_WIDTH = 696\r\nWINDOW_HEIGHT = 692\r\n"
                                                        "WINDOW_X = 0\r\nWINDOW_Y = 0\r\n"
                                                        "PREPROCESSOR_RELATIVE_FP = toolchain/nbrcpp2\r\n"
                                                        "COMPILER_RELATIVE_FP = toolchain/nbrcomp2\r\n"
                                                        "TEMP_FOLDER_RELATIVE_FP = temp/\r\n"
                                                        "VM_DIR = VM/\r\nBUILD_DIR = build/\r\nFONT_SIZE = 12\r\n")
                                                           .toUtf8());
        QVERIFY(f->prompts->asked.isEmpty());
        QCOMPARE(P().findChild<QLabel*>("cfgRadioNameStaticText")->text(), QString("(Select a radio)"));
        // The font menu sets the editor's and the log's size; the exit keeps it and the
        // last project, and puts the panel's place.
        F::MakeProject("meter", {{"meter.nbc", "x"}});
        P().OpenProject("meter");
        MenuEntry(f->Window(), "Edit", "Set Editor Police/16")->trigger();
        QCOMPARE(f->Editor().FontSize(), 16);
        QCOMPARE(P().debug->font().pixelSize(), 16);
        const QRect place = P().geometry();
        f->Stop();
        const QByteArray ini = ReadFile(AppPath("KorvanetGUI.ini"));
        QVERIFY2(ini.startsWith("CURRENTDIR = meter\r\nWINDOW_WIDTH = " + QByteArray::number(place.width())), ini);
        QVERIFY(ini.contains("WINDOW_X = " + QByteArray::number(place.x()) + "\r\n"));
        QVERIFY(ini.endsWith("VM_DIR = VM/\r\nBUILD_DIR = build/\r\nFONT_SIZE = 16\r\n"));
    }
};

QTEST_MAIN(TestVmCodeEditor)
#include "test_vmcodeeditor.moc"

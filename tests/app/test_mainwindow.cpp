// The main window as a user meets it: start-up on an empty folder and with saved values,
// tabs, menus and button styles, the hint over the radio list and its timer, the admin
// levels, the greeting page, and a whole run ended with a connected link.
#include "app/adminpassword.h"
#include "app/guimain.h"
#include "app/korvanetgui.h"
#include "app/radiodatabase.h"
#include "app/radioinfo.h"
#include "app/context/radiolist.h"
#include "app/widgets/buttonstyles.h"
#include "app/widgets/elidedlabel.h"
#include "app/widgets/layoutswitcherctrl.h"
#include "appfixture.h"
#include "comm/appfolder.h"
#include "comm/scriptedprompts.h"
#include "radiotools/regconfig/registergrid.h"
#include "support/logcapture.h"
#include "tools/radiosim/radiosim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <memory>

using AppFixture::FillRadio;
using AppFixture::ShownText;

namespace {

// The bar is looked up anew on each call, as the window rebuilds it when the panel changes. A
// QMenuBar or menu kept from before a tab change may already be deleted.
QStringList MenuTitles(const KorvanetGUI& w)
{
    QStringList titles;
    for (QAction* a : w.findChild<QMenuBar*>("menu")->actions())
        titles << a->text();
    return titles;
}

// The result is valid until the bar is next rebuilt. It is null if no menu has exactly this title,
// as with "Tool" outside the console.
QMenu* BarMenu(const KorvanetGUI& w, const QString& title)
{
    for (QAction* a : w.findChild<QMenuBar*>("menu")->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

// Texts are compared whole, dots included, so "Greating.." must be written as the menu shows it.
// Callers use the result without a check, so a changed text stops the test at that call.
QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A radio's name of this many characters, in words as a user would write it.
QString LongName(int length)
{
    // Each round adds 29 characters while n has one digit. For 142, five rounds give 145 and the
    // last three are cut; for 312, the tenth and eleventh rounds add 30 each, 9 * 29 + 60 = 321,
    // cut to 312.
    QString name;
    for (int n = 1; name.size() < length; ++n)
        name += QStringLiteral("Pumping station %1 north bank ").arg(n);
    name.truncate(length);
    return name;
}

// The widget's rectangle in the coordinates of the window.
QRect InWindow(const QWidget* w, const QWidget* window)
{
    // mapTo() needs window to be an ancestor of w, which holds for the panels' controls used here.
    return {w->mapTo(window, QPoint(0, 0)), w->size()};
}

// A radio whose name follows from its id, "r4" for 4, with no script. The designated fields must
// keep the order in which RadioRecord declares them.
RadioRecord R(int id, const char* mac, const char* state, const char* location)
{
    return {.id = id, .name = QStringLiteral("r%1").arg(id), .mac = mac, .state = state, .script = {}, .location = location};
}

} // namespace

// init() prepares the folder but builds no window, because most of these tests first lay out a
// database, settings or project folder that StartUp() is to find. They then call Start() and drive
// the window through its buttons, menus and panels.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedPrompts> prompts;
    // Stays empty in tests that have not called Start(), and in
    // wholeRunEndsNicelyWithAConnectedLink(), where GuiMain() builds its own window.
    std::unique_ptr<KorvanetGUI> window;

    // Files that the start is meant to read have to be in place before this call. It waits until
    // the window is exposed, since mouse clicks and visibility checks need it on the screen.
    void Start()
    {
        window = std::make_unique<KorvanetGUI>();
        window->StartUp();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QPushButton* Button(const char* name) { return window->findChild<QPushButton*>(QLatin1String(name)); }
    QLabel* Banner() { return window->Context().banner; }
    // The panel's number in the switcher, comparable with KorvanetGUI::Panel after a cast to int.
    int Shown() { return window->findChild<LayoutSwitcherCtrl*>("switcher")->current; }
    // The names stand in the order of the Panel values, because tests index the result with a
    // panel. A reordered enum or list would make the wrong tab look active.
    QStringList TabStyles()
    {
        QStringList out;
        for (const char* name : {"configButton", "terminalButton", "vmCodeEditorButton", "dynParametersButton"})
            out << (Button(name)->styleSheet() == ActiveTabStyle() ? "active" : "inactive");
        return out;
    }

private slots:
    void init()
    {
        AppFixture::CleanHome();
        prompts = std::make_unique<ScriptedPrompts>();
    }

    // The window is destroyed while the prompts still exist, so a question asked during closing is
    // still recorded and answered.
    void cleanup()
    {
        window.reset();
        prompts.reset();
    }

    void startUpOnAnEmptyFolder()
    {
        Start();
        QCOMPARE(window->windowTitle(), QString("Korvanet IDE 1.0.4"));
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->Context().statusBar->text(), QString("initialisation of interface"));
        QCOMPARE(Shown(), int(KorvanetGUI::GreetingPanel));
        QVERIFY(window->GreetingPage().isVisible());
        QVERIFY(!window->ConfigRadio().isVisible());
        QCOMPARE(window->Context().radioList->rowCount(), 0);
        QCOMPARE(window->Context().radioList->columnCount(), 0);
        // With no database open there is nothing to export;
        // startUpRestoresSavedValuesThenForcesItsOwn() checks the enabled side.
        QVERIFY(!window->findChild<QToolButton*>("exportDatabaseButton")->isEnabled());
        QCOMPARE(ShownText(window->findChild<QLabel*>("infoSerial")), QString("DISCONNECTED "));
        QCOMPARE(window->findChild<QLabel*>("infoSerial")->palette().color(QPalette::Window), QColor(224, 224, 224));
        QCOMPARE(Button("connectBtn")->text(), QString("CONNECT"));
        QCOMPARE(MenuTitles(*window), (QStringList{"Radio", "About"}));
        QCOMPARE(TabStyles(), (QStringList{"inactive", "inactive", "inactive", "inactive"}));
        QVERIFY(Banner()->isHidden());
        const IdeContext& c = window->Context();
        QCOMPARE(c.linkMode, QString("API"));
        QCOMPARE(c.linkModes, (QStringList{"API", "TRANSPARENT", "MODBUS"}));
        QCOMPARE(c.adminLevel, 0);
        // -1 stands for no radio chosen, as ids come from the database.
        QCOMPARE(c.radioId, -1);
        QCOMPARE(c.databasePath, QString());
        QVERIFY(!c.session.IsOpen());
        // Starting must not create the working database, or the next start would find one and open
        // it.
        QVERIFY(!QFile::exists(RadioDatabase::WorkingFile()));
        // An ordinary start asks and reports nothing, even without a database.
        QVERIFY(prompts->asked.isEmpty());
        AppFixture::Screenshot(window.get(), QStringLiteral("main-greeting"));
    }

    void startUpInAFolderNobodyFilled()
    {
        // KORVANET_HOME naming a folder made but never filled: the one box says what was
        // looked for, where, and what the folder must hold.
        QDir home(AppFolder());
        // init() has just filled the folder through CleanHome(); it is emptied again and made
        // anew, so the path exists but holds nothing.
        QVERIFY(home.removeRecursively());
        QVERIFY(home.mkpath("."));
        Start();
        // arg() replaces each occurrence of %1 in one call, so the folder appears in both places
        // of the text.
        const QString expected = QString("message 1: Error: could not open libs file!\n\n"
                                         "The target definition %1/libs/refdes.nbrprj is missing or cannot be read.\n"
                                         "The program folder %1 (named by KORVANET_HOME) must hold what the program "
                                         "ships with: libs/ (refdes.nbrprj, refdes.nbi, refdes_trx.nbi, template.nbc), "
                                         "SQL/restore.db, settings.ini and toolchain/.")
                                     .arg(home.absolutePath());
        // Comparing the whole list also proves that there was a single box, and not one for each
        // missing file.
        QCOMPARE(prompts->asked, QStringList{expected});
        QCOMPARE(Shown(), int(KorvanetGUI::GreetingPanel));
    }

    void startUpRestoresSavedValuesThenForcesItsOwn()
    {
        {
            // Never started or shown; it serves to write a values file with contents that differ
            // from what a start sets. Its block ends before the second window is built.
            KorvanetGUI first;
            first.Console().autoAddCrLfOption->setChecked(false);
            first.CodeEditor().debug->setPlainText(QStringLiteral("old build output"));
            QVERIFY(first.StoreControlValues());
        }
        // Checked on disk first, so that a later failure points to restoring and not to saving.
        const QByteArray saved = ReadFile(KorvanetGUI::ControlValuesFile());
        QVERIFY2(saved.contains("autoAddCrLfOption=false"), saved.constData());
        QVERIFY(saved.contains("old build output"));

        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), {R(2, "0.0.0.2", "GATEWAY", "LOCAL")});
        LogCapture log;
        window = std::make_unique<KorvanetGUI>();
        // Connected between construction and StartUp(), so each change that StartUp() makes is
        // counted. A restore that sent signals would bring the count to 2: off, then on.
        int toggles = 0;
        connect(window->Console().autoAddCrLfOption, &QCheckBox::toggled, [&] { ++toggles; });
        window->StartUp();
        // Restored quietly as saved (off), then switched on: one change seen.
        QCOMPARE(toggles, 1);
        QVERIFY(window->Console().autoAddCrLfOption->isChecked());
        // The old build output was in the saved file, as checked above, and is still dropped at
        // start.
        QCOMPARE(window->CodeEditor().debug->toPlainText(), QString());
        QCOMPARE(window->Context().linkMode, QString("API"));
        QCOMPARE(window->Context().statusBar->text(), QString("initialisation of interface"));
        // A working database left in the folder is opened without asking, which also enables the
        // export button.
        QCOMPARE(window->Context().databasePath, RadioDatabase::WorkingFile());
        QVERIFY(window->findChild<QToolButton*>("exportDatabaseButton")->isEnabled());
        QCOMPARE(window->Context().radioList->rowCount(), 1);
        QCOMPARE(log.Count("MAIN - Database imported sucessfully. " + RadioDatabase::WorkingFile().toUtf8() + "\r\n"),
                 1);
    }

    void tabsSwitchPanelsMenusAndStyles()
    {
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(),
                                 {R(1, "0.0.0.1", "GATEWAY", "LOCAL"), R(4, "0.0.0.4", "NODE", "REMOTE")});
        Start();
        // Rows count from 0, so this is the second radio, id 4, whose id the panels are expected
        // to have further down.
        window->Context().radioList->SetCursorRow(1);
        struct Tab {
            const char* button;
            KorvanetGUI::Panel panel;
            QStringList menus;
            const char* shot;
        };
        // The menus listed are the complete bar for each panel, in order. "Radio" and "About"
        // frame the entries that belong to one panel.
        const Tab tabs[] = {
            {"configButton", KorvanetGUI::ConfigPanel, {"Radio", "About"}, "main-config"},
            {"terminalButton", KorvanetGUI::ConsolePanel, {"Radio", "Tool", "About"}, "main-console"},
            {"vmCodeEditorButton", KorvanetGUI::CodePanel, {"Radio", "File", "Edit", "Virtual Machine", "About"},
             "main-code"},
            {"dynParametersButton", KorvanetGUI::DynPanel, {"Radio", "About"}, "main-dyn"},
        };
        for (const Tab& tab : tabs) {
            QTest::mouseClick(Button(tab.button), Qt::LeftButton);
            QCOMPARE(Shown(), int(tab.panel));
            QCOMPARE(MenuTitles(*window), tab.menus);
            // Four times "inactive", of which the clicked one is replaced. The Panel value serves
            // as index, so the four tabs must be 0 to 3.
            QStringList styles(4, "inactive");
            styles[tab.panel] = "active";
            QCOMPARE(TabStyles(), styles);
            // In the order of the Panel values with the greeting page as number 4, so the loop can
            // compare its index with tab.panel and prove that the other four panels are hidden.
            QWidget* panels[] = {&window->ConfigRadio(), &window->Console(), &window->CodeEditor(),
                                 &window->DynParams(), &window->GreetingPage()};
            for (int i = 0; i < 5; ++i)
                QCOMPARE(panels[i]->isVisible(), i == tab.panel);
            AppFixture::Screenshot(window.get(), QLatin1String(tab.shot));
        }
        // Showing a panel hands it the selected radio.
        QCOMPARE(window->CodeEditor().radioId, 4);
        QCOMPARE(window->ConfigRadio().radioId, 4);
        auto* filter = window->ConfigRadio().findChild<QComboBox*>("filterRadioConfigDroplist");
        // This count belongs to admin level 0; adminLevels() shows that the last entry of the list
        // changes with the level.
        QCOMPARE(filter->count(), 9);

        // "Greating.." rebuilds the very menu bar it is on.
        QMenu* about = BarMenu(*window, "About");
        // The entry's menu is deleted while its own action may still be running, so the deletion
        // comes later through the event loop. QPointer turns null at that moment and QTRY_VERIFY
        // waits for it; the plain pointer must not be used after the trigger.
        QPointer<QMenu> old(about);
        Entry(about, "Greating..")->trigger();
        QCOMPARE(Shown(), int(KorvanetGUI::GreetingPanel));
        QCOMPARE(MenuTitles(*window), (QStringList{"Radio", "About"}));
        QCOMPARE(TabStyles(), (QStringList{"inactive", "inactive", "inactive", "inactive"}));
        QTRY_VERIFY(old.isNull());
        // The record's copies of the tab actions do the same as the buttons.
        window->Context().onShowConsole();
        QCOMPARE(Shown(), int(KorvanetGUI::ConsolePanel));
        // Index 1 is terminalButton in TabStyles(). The context's action must style the tab as
        // well as change the panel.
        QCOMPARE(TabStyles()[1], QString("active"));
    }

    void radioMenusFollowTheCursor()
    {
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), {R(4, "0.0.0.4", "NODE", "REMOTE")});
        Start();
        QMenu* radio = BarMenu(*window, "Radio");
        // Collects the texts of the entries a user could choose, leaving out separators, which are
        // actions too.
        const auto enabled = [](QMenu* m) {
            QStringList out;
            for (QAction* a : m->actions())
                if (!a->isSeparator() && a->isEnabled())
                    out << a->text();
            return out;
        };
        // The entries are enabled just before the menu opens. Emitting the signal runs that step
        // without opening the menu, which would block the test.
        emit radio->aboutToShow();
        QCOMPARE(enabled(radio), (QStringList{"New radio..", "Import Database..", "Export Database.."}));
        window->Context().radioList->SetCursorRow(1);
        emit radio->aboutToShow();
        QCOMPARE(enabled(radio).size(), 7);
        // The list's context menu is the same menu.
        QStringList popup;
        // An open context menu runs its own event loop, so the emit below does not return until
        // the menu closes. The timer fires inside that loop, reads the entries and closes the
        // menu; it has to be started before the emit.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                popup = enabled(menu);
                menu->close();
            }
        });
        RadioList* list = window->Context().radioList;
        emit list->customContextMenuRequested(list->visualRect(list->model()->index(1, 1)).center());
        // popup is still empty if no menu opened, which fails here because the bar's menu has
        // enabled entries.
        QCOMPARE(popup, enabled(radio));
    }

    void hintOverTheListAndItsTimer()
    {
        Start();
        QTimer& timer = window->BannerTimer();
        // The list is empty, so there is no local radio either, and the hint asks for that before
        // it asks for a gateway.
        QVERIFY(!window->CheckGatewayRadio());
        QVERIFY(Banner()->isVisible());
        QCOMPARE(ShownText(Banner()), QString("Please identify a radio as local \n\nDouble click or Radio Menu bar "));
        QCOMPARE(Banner()->palette().color(QPalette::Window), QColor(255, 255, 192));
        // Single-shot, so the hint is hidden once per start of the timer and a new failure can
        // simply start it again.
        QVERIFY(timer.isActive() && timer.isSingleShot());
        QCOMPARE(timer.interval(), 6000);
        AppFixture::Screenshot(window.get(), QStringLiteral("main-hint"));
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(1000);
        // A second failure restarts the 6 s.
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), {R(3, "0.0.0.3", "NODE", "LOCAL")});
        // The file was replaced beneath the window, which keeps its old contents until the
        // database is opened again.
        window->Database().OpenDatabase(RadioDatabase::WorkingFile());
        QVERIFY(window->CheckLocalRadio());
        // A radio marked LOCAL now exists, but its state is NODE, so the check gets past its first
        // condition and fails on the second with another text.
        QVERIFY(!window->CheckGatewayRadio());
        // Read after the check has restarted the timer, so the measured time can come out slightly
        // shorter than 6000 ms but not longer by that difference.
        const qint64 restarted = clock.elapsed();
        QCOMPARE(ShownText(Banner()), QString("Please identify a radio as a Gateway \n\nDouble click or Radio Menu bar "));
        // Hidden 6 s after the second failure, not after the first: however late the
        // hide is seen, it is never earlier than that.
        QTRY_VERIFY_WITH_TIMEOUT(Banner()->isHidden(), 15000);
        // If the first timer had run on, the hint would have gone about 6000 - 1000 = 5000 ms
        // after the second failure and missed the 5900 ms. The 100 ms below 6000 allow for the
        // late reading of the clock and for timer tolerance.
        QVERIFY2(clock.elapsed() - restarted >= 5900, qPrintable(QString::number(clock.elapsed() - restarted)));

        // The local radio is still a NODE and the gateway is REMOTE, so the two conditions may be
        // met by different radios.
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(),
                                 {R(3, "0.0.0.3", "NODE", "LOCAL"), R(5, "0.0.0.5", "GATEWAY", "REMOTE")});
        window->Database().OpenDatabase(RadioDatabase::WorkingFile());
        QVERIFY(window->CheckGatewayRadio());
        QVERIFY(window->ConfigRadio().WhenCheckGateway());
        QVERIFY(Banner()->isHidden());
    }

    // Each entry of typed is one opening of the dialog, and the same place in levels is the admin
    // level afterwards. For settings, an empty array keeps the file from CleanHome(), "-" removes
    // it, and other text replaces it.
    void adminLevels_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("typed");   // "<cancel>" cancels the dialog
        QTest::addColumn<QList<int>>("levels");
        // Both passwords differ from each other in more than case, and one contains a space, so
        // the comparison is tested on whole values.
        const QByteArray own = "ADMIN_LEVEL1_PASSWORD = alpha-1\r\nADMIN_LEVEL2_PASSWORD = beta 2\r\n";
        // In turn: level 1, level 2, a wrong entry back to 0, level 2 again, cancelled and so
        // still 2, then 0 for the wrong case and 0 for a trailing space. A wrong password thus
        // takes away a level already reached, while cancelling keeps it.
        QTest::newRow("own passwords")
            << own << QStringList{"alpha-1", "beta 2", "wrong", "beta 2", "<cancel>", "BETA 2", "alpha-1 "}
            << QList<int>{1, 2, 0, 2, 2, 0, 0};
        QTest::newRow("shipped settings") << QByteArray() << QStringList{"plovendu7086", "plovendu5920"}
                                          << QList<int>{2, 1};
        // Without a settings file there is no valid password, and an empty entry must not match
        // the missing one.
        QTest::newRow("no settings file") << QByteArray("-") << QStringList{"", "plovendu5920"} << QList<int>{0, 0};
        // An empty setting does not turn an empty entry into a password.
        QTest::newRow("empty setting") << QByteArray("ADMIN_LEVEL1_PASSWORD = \r\n") << QStringList{""}
                                       << QList<int>{0};
    }

    void adminLevels()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, typed);
        QFETCH(QList<int>, levels);
        const QString file = AppPath("settings.ini");
        // The file is put in place before the window starts, so the test holds whether it is read
        // at the start or when the dialog is used.
        if (settings == "-")
            QFile::remove(file);
        else if (!settings.isEmpty())
            WriteFile(file, settings);
        Start();
        LogCapture log;
        // Indexed by admin level: the last group of the register filter shows that the level
        // really reached the panel and not just the context.
        const char* lastGroup[] = {"Virtual Machine", "RADIO low level setting", "FCC"};
        auto* filter = window->ConfigRadio().findChild<QComboBox*>("filterRadioConfigDroplist");
        for (int i = 0; i < typed.size(); ++i) {
            // A new driver for each entry, set up before the menu action, because the action
            // returns once the dialog has closed.
            DialogDriver dialogs({[&](QDialog& d) {
                if (i == 0 && QTest::currentDataTag() == QLatin1String("own passwords"))
                    AppFixture::Screenshot(&d, QStringLiteral("dialog-admin"));
                if (typed[i] == "<cancel>") {
                    QTest::mouseClick(d.findChild<QPushButton*>("cancel"), Qt::LeftButton);
                    return;
                }
                auto& admin = static_cast<AdminPassword&>(d);
                QCOMPARE(admin.Password()->echoMode(), QLineEdit::Password);
                QTest::keyClicks(admin.Password(), typed[i]);
                QTest::mouseClick(d.findChild<QPushButton*>("ok"), Qt::LeftButton);
            }});
            Entry(BarMenu(*window, "About"), "Admin mode")->trigger();
            QCOMPARE(dialogs.Remaining(), 0);
            QCOMPARE(window->Context().adminLevel, levels[i]);
            // Skipped after a cancel, where nothing was decided; the line above has already
            // checked that the level stayed.
            if (typed[i] != "<cancel>")
                QCOMPARE(filter->itemText(filter->count() - 1), QLatin1String(lastGroup[levels[i]]));
        }
        // No typed password may appear in the log. Entries shorter than three characters are left
        // out, since an empty one is contained in each line and would fail the check.
        for (const QByteArray& line : log.lines)
            for (const QString& t : typed)
                QVERIFY2(t.size() < 3 || !line.contains(t.toUtf8()), line.constData());
        // A refused password changes the level without a message box.
        QVERIFY(prompts->asked.isEmpty());
    }

    void greetingButtonsLeadToTheCommands()
    {
        Start();
        Greeting& page = window->GreetingPage();
        AppFixture::Screenshot(&page, QStringLiteral("greeting-page"));
        const std::pair<const char*, KorvanetGUI::Panel> buttons[] = {
            {"btnConfiguration", KorvanetGUI::ConfigPanel},
            {"btnConsole", KorvanetGUI::ConsolePanel},
            {"btnVMCodeEditor", KorvanetGUI::CodePanel},
            {"btnDynamicParamters", KorvanetGUI::DynPanel},
        };
        for (const auto& [name, panel] : buttons) {
            // The click of the round before has left the greeting page, and its buttons can be
            // clicked only while it shows.
            window->ShowGreetingTab();
            QTest::mouseClick(page.findChild<QPushButton*>(name), Qt::LeftButton);
            QCOMPARE(Shown(), int(panel));
            QCOMPARE(TabStyles()[panel], QString("active"));
        }
        window->ShowGreetingTab();
        // The spaces around the caption are part of the text and are compared too.
        QCOMPARE(page.findChild<QPushButton*>("btnAddRadio")->text(), QString(" ADD RADIO             "));
        QCOMPARE(page.findChild<QLabel*>("datasheetsText")->text(),
                 QString("Open datasheet of the radio. A PDF reader is required."));
        // ADD RADIO is the add command.
        DialogDriver dialogs({[](QDialog& d) {
            auto& info = static_cast<RadioInfo&>(d);
            QCOMPARE(info.windowTitle(), QString("Radio Information"));
            info.Name()->setText("new radio");
            info.Mac()->setText("0.10.200.255");
            AppFixture::Screenshot(&d, QStringLiteral("dialog-add-radio"));
            d.reject();
        }});
        QTest::mouseClick(page.findChild<QPushButton*>("btnAddRadio"), Qt::LeftButton);
        QCOMPARE(dialogs.Remaining(), 0);
        QCOMPARE(dialogs.shown, 1);
    }

    void datasheetsOpensEveryPdf()
    {
        Start();
        QPushButton* datasheets = window->GreetingPage().findChild<QPushButton*>("btnDatasheets");
        // Without a doc folder the click does nothing: no file is opened and no error is shown.
        QTest::mouseClick(datasheets, Qt::LeftButton);   // no doc folder
        QVERIFY(prompts->asked.isEmpty());
        QDir home(AppFolder());
        // A folder whose name ends in .pdf, to show that just files are opened.
        home.mkpath("doc/folder.pdf");
        for (const char* name : {"doc/a.pdf", "doc/B.PDF", "doc/notes.txt", "doc/pdf", "doc/c.pdf.txt"})
            WriteFile(home.filePath(name), "x");
        QTest::mouseClick(datasheets, Qt::LeftButton);
        // The ending is matched without regard to case, but the order is by character code: "B"
        // (0x42) comes before "a" (0x61). notes.txt, a file called pdf without a dot, and
        // c.pdf.txt are left out.
        QCOMPARE(prompts->asked, (QStringList{"open " + home.filePath("doc/B.PDF"), "open " + home.filePath("doc/a.pdf")}));
    }

    void longRadioNamesNeverWidenTheWindow_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("142 characters") << 142;
        QTest::newRow("312 characters") << 312;
    }

    // Radios named in "Radio Information", then chosen in the list with the mouse: the
    // panels show the name cut, its whole text in the tool tip, and the window keeps its
    // size with every control on a 1280 px screen; a short name afterwards shows whole.
    void longRadioNamesNeverWidenTheWindow()
    {
        QFETCH(int, length);
        // A project name uses the same generator, with its spaces turned into hyphens; its 120
        // characters are too long for the project label.
        const QString longName = LongName(length);
        // A project whose folder name is long too, holding its main source.
        const QString project = LongName(120).trimmed().replace(u' ', u'-');
        QVERIFY(QDir(AppFolder()).mkpath("projects/" + project));
        WriteFile(AppPath("projects/" + project + "/" + project + ".nbc"), "void main() {}\n");
        Start();
        // At the corner of the screen, so that the comparison with the 1280 by 1024 rectangle
        // below judges the window's size and not where the desktop happened to place it.
        window->move(0, 0);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const QSize size = window->size();
        QCOMPARE(size, QSize(1144, 668));

        // The two steps are used in order, one for each of the two clicks on the add button: first
        // the short name, then the long one with the project.
        DialogDriver dialogs({FillRadio("Tank 7", "0.0.0.1", "GATEWAY", "LOCAL"), FillRadio(longName, "0.0.0.2", "NODE", "REMOTE", project)});
        QTest::mouseClick(window->findChild<QToolButton*>("addRadioButton"), Qt::LeftButton);
        QTest::mouseClick(window->findChild<QToolButton*>("addRadioButton"), Qt::LeftButton);
        QCOMPARE(dialogs.Remaining(), 0);
        QCOMPARE(dialogs.unexpected, 0);
        RadioList* list = window->Context().radioList;
        // Looks the radio up by name, so the test does not depend on the order of the list. It
        // returns false when there is no such row, and the callers check that.
        const auto click = [list](const QString& name) {
            for (int row = 0; row < list->rowCount(); ++row)
                if (list->Name(row) == name) {
                    const QRect cell = list->visualRect(list->model()->index(row, RadioList::NameColumn));
                    // The name cell can be wider than the visible list. The centre of its visible
                    // part is clicked, as the centre of the whole cell might lie outside.
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.intersected(list->viewport()->rect()).center());
                    return true;
                }
            return false;
        };
        // The tool tip a user gets by resting the mouse on the widget.
        const auto hover = [this](QWidget* w) {
            // The dialogs took the focus; tool tips are for the active window.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            // A tip still open from the widget before would otherwise satisfy a wait for the same
            // text.
            QToolTip::hideText();
            QTest::mouseMove(w, QPoint(w->width() / 2, w->height() / 2));
        };
        // text() gives the whole name even when it is cut, so the drawn text is asked from
        // ElidedLabel. For another kind of label the result is empty and the check for the
        // ellipsis fails.
        const auto shown = [](QWidget* w) { return qobject_cast<ElidedLabel*>(w) ? qobject_cast<ElidedLabel*>(w)->ShownText() : QString(); };
        // The window as it was, and every control the user works with inside it.
        const auto onScreen = [&](QWidget* root, const QStringList& names) {
            // The layouts asked to be redone by the new texts are redone first.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(window->size(), size);
            // The present size alone proves little, since a layout can ask for more than it has.
            // The minimum it asks for must also stay within the size.
            QVERIFY2(window->minimumSizeHint().width() <= size.width(), QByteArray::number(window->minimumSizeHint().width()));
            QVERIFY(window->minimumWidth() <= size.width());
            // A fixed rectangle and not the real screen, so the result is the same on any desktop.
            const QRect screen(0, 0, 1280, 1024);
            QVERIFY(screen.contains(window->geometry()));
            QVERIFY(window->rect().contains(InWindow(Button("connectBtn"), window.get())));
            for (const QString& name : names) {
                // Searched from the panel and not from the window, because the register panel and
                // the code panel both have a label named cfgRadioNameStaticText.
                QWidget* w = root->findChild<QWidget*>(name);
                QVERIFY2(w && w->isVisible(), qPrintable(name));
                QVERIFY2(window->rect().contains(InWindow(w, window.get())), qPrintable(name));
            }
            // Covers the visible buttons and drop-down lists that the caller did not name, so a
            // control pushed out of the window is found wherever it is.
            for (QWidget* w : window->findChildren<QWidget*>())
                if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) && w->isVisible())
                    QVERIFY2(window->rect().contains(InWindow(w, window.get())), qPrintable(w->objectName()));
        };
        const QString status = QStringLiteral("Radio ") + longName + QStringLiteral(" selected.");

        // The register window.
        QTest::mouseClick(Button("configButton"), Qt::LeftButton);
        QVERIFY(click(longName));
        QLabel* statusBar = window->Context().statusBar;
        // The choice reaches the status text through the event loop, so it is waited for; after it
        // the panel's label is compared directly.
        QTRY_COMPARE(statusBar->text(), status);
        auto* name = window->ConfigRadio().findChild<QLabel*>("cfgRadioNameStaticText");
        QCOMPARE(name->text(), longName);
        onScreen(&window->ConfigRadio(), {"lblFilter", "lblMemoryLocation", "filterRadioConfigDroplist", "memoryReadLocationDroplist",
                  "regArray", "transfertBtn", "memoryLocationDroplist", "softwareResetBtn", "cfgRadioNameStaticText"});
        if (QTest::currentTestFailed())
            return;
        // The name stops before "Filter :".
        auto* filter = window->ConfigRadio().findChild<QLabel*>("lblFilter");
        // The label keeps to its own space and does not run beneath the filter's caption next to
        // it.
        QVERIFY(InWindow(name, window.get()).right() < InWindow(filter, window.get()).left());
        QVERIFY(shown(name).endsWith(QChar(0x2026)));
        // chopped(1) takes off the ellipsis; what remains must be the beginning of the name, so
        // the cut is at the end.
        QVERIFY(longName.startsWith(shown(name).chopped(1)));
        // The value, write and read cells of the grid are inside it.
        auto* grid = window->ConfigRadio().findChild<RegisterGrid*>("regArray");
        // Guards the checks below: with no rows the cells would be empty rectangles that say
        // nothing about the columns.
        QVERIFY(grid->rowCount() > 0);
        for (int column : {RegisterGrid::ValueColumn, RegisterGrid::WriteColumn, RegisterGrid::ReadColumn}) {
            const QRect cell = grid->visualRect(grid->model()->index(0, column));
            QVERIFY2(grid->viewport()->rect().contains(cell), qPrintable(QString::number(column)));
        }
        hover(name);
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), longName, 10000);
        // The status text shows whole where it fits; else it is cut, and whole in its tip.
        if (shown(statusBar) != status) {
            // The same two proofs as for the name: an ellipsis where the text was cut, and the
            // complete text in the tip.
            QVERIFY(shown(statusBar).endsWith(QChar(0x2026)));
            hover(statusBar);
            QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), status, 10000);
        }
        AppFixture::Screenshot(window.get(), QStringLiteral("main-long-name-%1-config").arg(length));

        // The console and the code panel show the same radio; the DYN panel none.
        const struct {
            const char* tab;
            QWidget* panel;
            const char* label;
        } panels[] = {{"terminalButton", &window->Console(), "conRadioNameStaticText"},
                      {"vmCodeEditorButton", &window->CodeEditor(), "cfgRadioNameStaticText"},
                      {"dynParametersButton", &window->DynParams(), nullptr}};
        for (const auto& p : panels) {
            QTest::mouseClick(Button(p.tab), Qt::LeftButton);
            // The panels are switched without choosing the radio again, so each must take over the
            // name of the one already selected.
            QTRY_VERIFY(p.panel->isVisible());
            if (!p.label) {   // the DYN panel shows no name; its controls stay on screen
                onScreen(p.panel, {});
                if (QTest::currentTestFailed())
                    return;
                continue;
            }
            auto* label = p.panel->findChild<QLabel*>(p.label);
            QCOMPARE(label->text(), longName);
            onScreen(p.panel, {p.label});
            if (QTest::currentTestFailed())
                return;
            QVERIFY(shown(label).endsWith(QChar(0x2026)));
            hover(label);
            QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), longName, 10000);
            AppFixture::Screenshot(window.get(), QStringLiteral("main-long-name-%1-%2").arg(length).arg(p.tab));
        }
        // The CODE panel's project label, the same way.
        QTest::mouseClick(Button("vmCodeEditorButton"), Qt::LeftButton);
        auto* projectLabel = window->CodeEditor().findChild<QLabel*>("projectLabel");
        // The project comes from the radio's record through its folder in projects/, so this also
        // needs the main source file written at the top.
        QTRY_COMPARE(projectLabel->text(), project);
        QVERIFY(shown(projectLabel).endsWith(QChar(0x2026)));
        hover(projectLabel);
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), project, 10000);
        onScreen(&window->CodeEditor(), {"projectLabel", "fileTabs"});
        if (QTest::currentTestFailed())
            return;

        // A short name afterwards shows whole, in the window as it was.
        QTest::mouseClick(Button("configButton"), Qt::LeftButton);
        // The way back matters as well: a label that had grown, or kept its cut text, would show
        // up here.
        QVERIFY(click("Tank 7"));
        QTRY_COMPARE(statusBar->text(), QString("Radio Tank 7 selected."));
        QCOMPARE(name->text(), QString("Tank 7"));
        // Equal to the plain name, so no ellipsis is left once the text fits.
        QCOMPARE(shown(name), QString("Tank 7"));
        QCOMPARE(shown(statusBar), QString("Radio Tank 7 selected."));
        onScreen(&window->ConfigRadio(), {"lblFilter", "memoryReadLocationDroplist", "transfertBtn", "memoryLocationDroplist"});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(prompts->asked.isEmpty());
    }

    void wholeRunEndsNicelyWithAConnectedLink()
    {
        // Declared before the radio, so the folder is removed after the radio has gone.
        QTemporaryDir simDir;
        radiosim::RadioSim::Options options;
        options.linkPath = simDir.filePath("radio").toStdString();
        radiosim::RadioSim sim(options);
        QVERIFY(sim.Start());
        // With a local gateway in the database, the start meets a normal folder and not an empty
        // one.
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), {R(1, "0.0.0.1", "GATEWAY", "LOCAL")});
        LogCapture log;
        bool greenBeforeClose = false;
        QElapsedTimer closing;
        // GuiMain() returns after the window has closed. The function given to it gets the window,
        // starts the connection and a polling timer, and returns, so the rest happens in the
        // program's own event loop.
        const int result = GuiMain(*qApp, [&](KorvanetGUI& w) {
            w.Context().linkMode = "API";
            w.ApplySerialSettings(simDir.filePath("radio"), 115200, 1000, true);
            // A child of the window, so it is deleted with it and cannot fire on a window that is
            // gone.
            auto* poll = new QTimer(&w);
            QElapsedTimer started;
            started.start();
            // started is copied, because it is local to the outer function, which has returned by
            // the time the timer fires. The captured references are to the test's variables, which
            // outlive GuiMain(), and to the window that is the connection's context.
            connect(poll, &QTimer::timeout, &w, [&w, &greenBeforeClose, &closing, started] {
                const bool green = w.findChild<QLabel*>("infoSerial")->palette().color(QPalette::Window) ==
                                   QColor(0, 255, 0);
                // Keeps polling until the box is green. After 15 s it goes on regardless, so a
                // link that never gets its answer ends in a failed check and not in an endless
                // run.
                if (!green && started.elapsed() < 15000)
                    return;
                greenBeforeClose = green;
                closing.start();
                w.close();
            });
            poll->start(20);
        });
        QCOMPARE(result, 0);
        QVERIFY(greenBeforeClose);
        // Measured from just before close(): the link's thread and its port must not hold up the
        // end of the program, although a link is open.
        QVERIFY2(closing.elapsed() < 2000, QByteArray::number(closing.elapsed()));
        // The log is framed by these two lines, so nothing may be written before the first or
        // after the last, not even by the link while it shuts down.
        QCOMPARE(log.lines.first(), QByteArray("\r\n\r\n-------------------- New session -----------------.\r\n"));
        QCOMPARE(log.lines.last(), QByteArray("MAIN - Program quit nicely.\r\n"));
        // Greater than 0, since the line that opens the session holds position 0.
        QVERIFY(log.IndexOf("MAIN - Serial port in command mode.\r\n") > 0);
        // Closing the window stores the control values without being asked.
        QVERIFY(QFile::exists(KorvanetGUI::ControlValuesFile()));
        // The port is free again: another link can open it.
        SerialUpp other;
        // 0 means that the port opened. Had the program left its handle open or the port locked,
        // this second open is where it would show.
        QCOMPARE(other.Connect(simDir.filePath("radio"), 115200, 0, 8, false), 0);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated code has to be
// included below, after the class.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"

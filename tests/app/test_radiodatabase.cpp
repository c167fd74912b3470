// The radio table as the main window keeps it: the list and its rows, the MAC rules, the
// five radio commands with their rules and refusals, the working database made from the
// template, import and export. Real widgets and real SQLite files in the program folder.
#include "app/korvanetgui.h"
#include "app/context/macaddress.h"
#include "app/radiodatabase.h"
#include "app/radioinfo.h"
#include "app/context/radiolist.h"
#include "app/widgets/paintedbutton.h"
#include "appfixture.h"
#include "comm/appfolder.h"
#include "comm/scriptedprompts.h"
#include "support/logcapture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <memory>

#include <sys/stat.h>

using AppFixture::FillRadio;
using AppFixture::Radios;
using AppFixture::Seen;

namespace {

// Argument order differs from the rows Radios() gives back: location comes before script here, so
// script can default to empty, while a Radios() row reads id, name, MAC, state, script, location.
RadioRecord R(int id, const char* name, const char* mac, const char* state, const char* location,
              const char* script = "")
{
    // Designated initializers have to follow the order in which RadioRecord declares its fields,
    // so script stands before location although the parameters come the other way round.
    return {.id = id, .name = name, .mac = mac, .state = state, .script = script, .location = location};
}

QString Working()
{
    return RadioDatabase::WorkingFile();
}

// The list as rows of "MAC location-tag role-tag key".
QStringList Shown(const RadioList* list)
{
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r)
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(list->Mac(r), list->Tag(r, RadioList::LocationColumn), list->Tag(r, RadioList::RoleColumn),
                         list->KeyText(r));
    return rows;
}

// Fills a throwaway menu through RadioMenu and never opens it, so nothing blocks on a popup. Each
// action becomes its text, with " (off)" added when disabled; separators are skipped so that
// expected lists hold real actions alone.
QStringList MenuState(KorvanetGUI& w)
{
    QMenu menu;
    w.RadioMenu(&menu);
    QStringList out;
    for (QAction* a : menu.actions())
        if (!a->isSeparator())
            out << a->text() + (a->isEnabled() ? "" : " (off)");
    return out;
}

void DoubleClick(RadioList* list, int row)
{
    AppFixture::DoubleClick(list, list->model()->index(row, RadioList::NameColumn));
}

// Changes a database file behind the window's back, over a connection of its own named "poke".
// Tests use it for triggers, dropped tables and rows that the window itself would not make.
void ExecOn(const QString& path, const QString& sql)
{
    {
        // The inner block ends the query and the connection object before removeDatabase runs. Qt
        // warns that a connection is still in use when handles to it are alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("poke"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("poke"));
}

} // namespace

// Each test runs against a real window on a freshly prepared program folder. What the window would
// ask in a message box or file selector goes to the scripted prompts, which record it in "asked"
// and take replies from "answers"; modal dialogs are worked by a DialogDriver, which has to exist
// before the call that opens the dialog.
class TestRadioDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedPrompts> prompts;
    // Declared after the prompts so that it is destroyed before them, the same order that
    // cleanup() keeps.
    std::unique_ptr<KorvanetGUI> window;

    // Reads through the window, so one of the Start() functions has to run first.
    RadioList* List() { return window->Context().radioList; }
    QLabel* Status() { return window->Context().statusBar; }

    // A window started on the program folder as it is now.
    void Start()
    {
        window = std::make_unique<KorvanetGUI>();
        window->StartUp();
        window->show();
    }
    // The file has to be complete before the window exists, because StartUp() reads it. An empty
    // list still writes a database with an empty table, which is a different case from Start()
    // without arguments, where no file is made.
    void Start(const QList<RadioRecord>& radios)
    {
        AppFixture::MakeDatabase(Working(), radios);
        Start();
    }
    // Moving the cursor publishes the row's radio in the context as a click does, and the commands
    // on the window then act on that radio. Rows are list rows, not ids: row 0 is the gateway
    // slot, so without a gateway the first node is in row 1.
    void SelectRow(int row) { List()->SetCursorRow(row); }

private slots:
    // Runs before each test and before each data row of a test. The two folders made here are the
    // projects the radio dialog offers, which is why "blink" and "meter" turn up in expected
    // values, with "blink" preselected for a new radio.
    void init()
    {
        AppFixture::CleanHome();
        QDir(AppFolder()).mkpath(QStringLiteral("projects/blink"));
        QDir(AppFolder()).mkpath(QStringLiteral("projects/meter"));
        prompts = std::make_unique<ScriptedPrompts>();
    }

    // The window goes first, so the prompts outlive anything it still does while it is being
    // destroyed.
    void cleanup()
    {
        window.reset();
        prompts.reset();
    }

    // The rules are tried in a fixed order: empty text, then the number of pieces, then the value
    // of each piece. "stored" is the normalised spelling and stays empty in rows that are refused.
    void macRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        const QString count = "There must be 4 number in MAC Address. Ex: 0.0.10.20";
        const QString range = "MAC address number must be between 0 and 255 Ex: 0.100.200.255";
        QTest::newRow("empty") << "" << "You must specified a mac address." << "";
        QTest::newRow("three") << "1.2.3" << count << "";
        QTest::newRow("five") << "1.2.3.4.5" << count << "";
        // Splitting at the dots gives five pieces here, one of them empty, so the count message
        // wins over the range message. The trailing dot in the next row makes a fifth, empty piece
        // in the same way.
        QTest::newRow("empty piece") << "1..2.3.4" << count << "";
        QTest::newRow("trailing dot") << "1.2.3.4." << count << "";
        QTest::newRow("256") << "1.2.3.256" << range << "";
        QTest::newRow("sign") << "-1.2.3.4" << range << "";
        // 4294967296 is 2 to the power of 32. A conversion that wrapped at 32 bits would read it
        // as 0 and let the address pass.
        QTest::newRow("beyond 32 bits") << "4294967296.1.1.1" << range << "";
        QTest::newRow("letters") << "a.b.c.d" << range << "";
        QTest::newRow("blank") << " 1.2.3.4" << range << "";
        QTest::newRow("edges") << "0.10.200.255" << "" << "0.10.200.255";
        QTest::newRow("leading zeros") << "001.02.3.040" << "" << "1.2.3.40";
        // The value decides, not the number of digits: "0010" is 10 and passes, while "0256" in
        // the next row is 256 and is refused.
        QTest::newRow("four digits, value 10") << "0010.1.1.1" << "" << "10.1.1.1";
        QTest::newRow("four digits, value 256") << "0256.1.1.1" << range << "";
        QTest::newRow("all zeros") << "000.0.0.1" << "" << "0.0.0.1";
        // Any number of leading zeros is dropped before the value is judged, leaving 7. The next
        // row puts a 1 in front of the zeros, so they count and the value is far out of range.
        QTest::newRow("many leading zeros") << "00000000000000000007.1.1.1" << "" << "7.1.1.1";
        QTest::newRow("long number") << "10000000000000000007.1.1.1" << range << "";
    }

    void macRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QCOMPARE(MacRuleMessage(text), message);
        // CanonicalMac is asked just for text the rules accept; for refused text no result is laid
        // down.
        if (message.isEmpty())
            QCOMPARE(CanonicalMac(text), stored);
    }

    // Row 0 of the list belongs to the gateway. Without one it is a blank slot with key -1, so
    // even an empty table shows one row.
    void listRows_data()
    {
        QTest::addColumn<QList<RadioRecord>>("radios");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty table") << QList<RadioRecord>{} << QStringList{"   -1"};
        QTest::newRow("nodes only") << QList<RadioRecord>{R(4, "a", "0.0.0.4", "NODE", "REMOTE"),
                                                          R(9, "b", "0.0.0.9", "NODE", "LOCAL")}
                                    << QStringList{"   -1", "0.0.0.4 REMOTE NODE 4", "0.0.0.9 LOCAL NODE 9"};
        // The gateway is stored last but shown first, and the nodes keep their table order behind
        // it.
        QTest::newRow("gateway third") << QList<RadioRecord>{R(1, "a", "0.0.0.1", "NODE", "REMOTE"),
                                                             R(2, "b", "0.0.0.2", "NODE", "REMOTE"),
                                                             R(3, "g", "0.0.0.3", "GATEWAY", "LOCAL")}
                                       << QStringList{"0.0.0.3 LOCAL GATEWAY 3", "0.0.0.1 REMOTE NODE 1",
                                                      "0.0.0.2 REMOTE NODE 2"};
        // Values are matched exactly. "ROUTER" is no known role and lower case "local" no known
        // location, so both tags are empty; the radio is still listed, and row 0 stays blank
        // because it is no gateway.
        QTest::newRow("unknown values") << QList<RadioRecord>{R(5, "x", "0.0.0.5", "ROUTER", "local")}
                                        << QStringList{"   -1", "0.0.0.5   5"};
    }

    void listRows()
    {
        QFETCH(QList<RadioRecord>, radios);
        QFETCH(QStringList, rows);
        LogCapture log;
        Start(radios);
        QCOMPARE(Shown(List()), rows);
        QCOMPARE(List()->columnCount(), 5);
        QCOMPARE(List()->horizontalHeaderItem(1)->text(), QString("Name"));
        QCOMPARE(List()->horizontalHeaderItem(4)->text(), QString("PROJECT"));
        // Exactly one select: starting the window reads the table once, with no second refresh.
        QVERIFY(log.Count("CONFIG - SQL CMD: select * from TABLE_RADIO \r\n") == 1);
        QVERIFY(log.Count("MAIN - Database imported sucessfully. " + Working().toUtf8() + "\r\n") == 1);
        // Of the data rows, just "gateway third" has three radios. It is the one with a filled row
        // 0, so the mark image, the first node's name and the screenshot are checked there.
        if (radios.size() == 3) {
            QVERIFY(!List()->Mark(0, RadioList::LocationColumn)->Image().isNull());
            QCOMPARE(List()->Name(1), QString("a"));
            AppFixture::Screenshot(window.get(), QStringLiteral("main-radio-list"));
        }
        QVERIFY(prompts->asked.isEmpty());
    }

    // Checks the tip of each mark with the real mouse path: the pointer rests on a cell, and Qt
    // asks the widget below it for a tip after its own delay.
    void marksShowTheirTipsWhereTheMouseRests()
    {
        Start({R(1, "gw", "0.0.0.1", "GATEWAY", "LOCAL"), R(2, "n", "0.0.0.2", "NODE", "REMOTE"),
               R(3, "odd", "0.0.0.3", "ROUTER", "REMOTE")});
        window->activateWindow();
        // Qt by default shows tooltips only for widgets in an active window, so hovering before
        // activation would wait in vain.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // visualRect gives viewport coordinates, so the mouse is moved relative to the viewport
        // and not to the list with its header.
        const auto hover = [this](int row, RadioList::Column column) {
            QTest::mouseMove(List()->viewport(), List()->visualRect(List()->model()->index(row, column)).center());
        };
        const struct {
            int row;
            RadioList::Column column;
            const char* tip;
        } marks[] = {{0, RadioList::LocationColumn, "Local Radio"},
                     {0, RadioList::RoleColumn, "Gateway"},
                     {1, RadioList::LocationColumn, "Remote Radio"},
                     {1, RadioList::RoleColumn, "Node"}};
        for (const auto& m : marks) {
            hover(m.row, m.column);
            // The tip comes after a delay and replaces the one before it, so its text is polled
            // for up to ten seconds. The four texts all differ, so a tip left over from the
            // previous cell can't satisfy the check.
            QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QString(m.tip), 10000);
            QVERIFY(QToolTip::isVisible());
            // The tip is a top-level window of Qt's internal class QTipLabel, for which there is
            // no public type, so it is found by class name.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    AppFixture::Screenshot(top, QStringLiteral("radio-list-tip-%1").arg(m.tip).replace(' ', '-'));
        }
        // An unknown role has no mark, so no tip: the tip goes away there.
        hover(2, RadioList::RoleColumn);
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 10000);
        QVERIFY(prompts->asked.isEmpty());
    }

    // Selecting a row copies the radio's fields into the context, which the rest of the window
    // reads. The code editor follows as well once its tab is shown.
    void selectionPublishesTheRadio()
    {
        Start({R(3, "gw", "0.0.0.3", "GATEWAY", "REMOTE", "meter"), R(7, "local", "10.0.0.7", "NODE", "LOCAL")});
        IdeContext& c = window->Context();
        // Row 1 is radio 7, because the gateway with id 3 takes row 0.
        SelectRow(1);
        QCOMPARE(c.radioName, QString("local"));
        QCOMPARE(c.radioMac, QString("10.0.0.7"));
        QCOMPARE(c.radioLocation, QString("LOCAL"));
        QCOMPARE(c.radioState, QString("NODE"));
        QCOMPARE(c.radioId, 7);
        // On the code tab the panel takes the radio over as well.
        window->ShowCodeTab();
        SelectRow(0);
        QCOMPARE(c.radioId, 3);
        QCOMPARE(window->CodeEditor().radioId, 3);
        QCOMPARE(window->CodeEditor().projectName, QString("meter"));
        // Clicking a mark selects its row like any cell.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                          List()->visualRect(List()->model()->index(1, RadioList::LocationColumn)).center());
        QCOMPARE(c.radioId, 7);
        // Selecting only reads: both radios are still stored.
        QCOMPARE(Radios(Working()).size(), 2);
    }

    // The blank gateway slot can hold the cursor but stands for no radio. The context keeps the
    // radio selected before, so each command has to look at the row under the cursor and not only
    // at the context.
    void blankGatewaySlotIsNoRadio()
    {
        Start({R(7, "local", "10.0.0.7", "NODE", "LOCAL")});
        IdeContext& c = window->Context();
        SelectRow(1);
        QCOMPARE(c.radioId, 7);
        SelectRow(0);
        QCOMPARE(c.radioId, 7);   // unchanged
        QCOMPARE(c.radioMac, QString("10.0.0.7"));
        // New, import and export need no selected radio and stay enabled; the four commands that
        // act on one are off.
        QCOMPARE(MenuState(*window), (QStringList{"New radio..", "Edit radio.. (off)", "Delete radio.. (off)",
                                                  "Set as gateway.. (off)", "Set as local radio.. (off)",
                                                  "Import Database..", "Export Database.."}));
        // Neither the tool button nor a double click acts on it.
        DialogDriver dialogs;
        QTest::mouseClick(window->findChild<QToolButton*>("deleteRadioButton"), Qt::LeftButton);
        // Called directly, past the disabled menu actions: the commands themselves have to refuse
        // the blank slot. The context still names radio 7, so a command that went by it would
        // change that radio.
        window->SetGatewayRadio();
        window->SetLocalRadio();
        DoubleClick(List(), 0);
        QCOMPARE(dialogs.shown, 0);
        QVERIFY(prompts->asked.isEmpty());
        QCOMPARE(Radios(Working()), QStringList{"7 local 10.0.0.7 NODE  LOCAL"});
        SelectRow(1);
        // The counterpart: with a real radio under the cursor no entry is disabled.
        QVERIFY(!MenuState(*window).join(',').contains("(off)"));
    }

    // With no working database the first added radio creates it from the template. Export is off
    // until then and on afterwards.
    void firstRadioMakesTheWorkingDatabase()
    {
        LogCapture log;
        Start();
        QVERIFY(!QFile::exists(Working()));
        QVERIFY(!window->findChild<QToolButton*>("exportDatabaseButton")->isEnabled());
        Seen seen;
        // Seen records what the dialog held before the step filled it in. That is why seen.script
        // is the preselected "blink" although this step chooses "meter".
        DialogDriver dialogs({FillRadio("first", "10.20.30.40", "GATEWAY", "LOCAL", "meter", &seen)});
        QTest::mouseClick(window->findChild<QToolButton*>("addRadioButton"), Qt::LeftButton);
        QCOMPARE(dialogs.Remaining(), 0);
        // With no radios stored yet, both roles and both locations are free, so the dialog offers
        // all of them.
        QCOMPARE(seen.states, (QStringList{"GATEWAY", "NODE"}));
        QCOMPARE(seen.locations, (QStringList{"LOCAL", "REMOTE"}));
        QCOMPARE(seen.scripts, (QStringList{"blink", "meter"}));
        QCOMPARE(seen.script, QString("blink"));
        // The template holds no radios, so the first one gets id 1.
        QCOMPARE(Radios(Working()), QStringList{"1 first 10.20.30.40 GATEWAY meter LOCAL"});
        QCOMPARE(window->Context().databasePath, Working());
        QVERIFY(window->findChild<QToolButton*>("exportDatabaseButton")->isEnabled());
        QCOMPARE(Shown(List()), QStringList{"10.20.30.40 LOCAL GATEWAY 1"});
        QCOMPARE(List()->CursorRow(), -1);   // a gateway lands in row 0, where the cursor is not put
        // Nothing of the insert reaches the log.
        for (const QByteArray& line : log.lines)
            QVERIFY2(!line.contains("insert"), line.constData());
        QVERIFY(prompts->asked.isEmpty());
    }

    // A refused entry brings the dialog back with its contents, so one NewRadio() call runs
    // through all four steps. The first three are refused and the fourth is stored.
    void addRadioKeepsTheRules()
    {
        Start({R(1, "gw", "0.0.0.1", "GATEWAY", "LOCAL")});
        Seen seen;
        Seen again;
        // Held by pointer so that this driver can be ended before the next one is set up further
        // down. An empty argument to FillRadio leaves that field as the dialog shows it, so the
        // later steps change just the MAC.
        auto dialogs = std::make_unique<DialogDriver>(QList<DialogDriver::Step>{
            FillRadio("n", "1.2.3", {}, {}, {}, &seen),            // rule broken
            FillRadio({}, "0.0.0.1", {}, {}, {}, &again),          // a duplicate
            FillRadio({}, "0.0.0.01"),                             // the same address, written otherwise
            FillRadio({}, "0.0.0.2"),
        });
        window->NewRadio();
        QCOMPARE(dialogs->Remaining(), 0);
        dialogs.reset();
        // Gateway and local radio both exist already, so a new radio can only be a remote node. In
        // an empty table the same dialog offers both choices.
        QCOMPARE(seen.states, QStringList{"NODE"});
        QCOMPARE(seen.locations, QStringList{"REMOTE"});
        QCOMPARE(again.name, QString("n"));   // the dialog comes back as it was left
        QCOMPARE(again.mac, QString("1.2.3"));
        QCOMPARE(prompts->asked, (QStringList{"message 1: There must be 4 number in MAC Address. Ex: 0.0.10.20",
                                              "message 1: MAC address is already in the list!",
                                              "message 1: MAC address is already in the list!"}));
        QCOMPARE(Radios(Working()), (QStringList{"1 gw 0.0.0.1 GATEWAY  LOCAL", "2 n 0.0.0.2 NODE blink REMOTE"}));
        // A new node gets the cursor, and with it the context is republished, as the next check
        // shows.
        QCOMPARE(List()->CursorRow(), 1);
        QCOMPARE(window->Context().radioMac, QString("0.0.0.2"));

        // Cancel stores nothing, also after a refusal.
        prompts->asked.clear();
        // The duplicate MAC reopens the dialog, so a second step is needed to close it. Without
        // the rejection the call would have no way to return.
        DialogDriver cancel({FillRadio("x", "0.0.0.1"), DialogDriver::Reject()});
        window->NewRadio();
        QCOMPARE(cancel.Remaining(), 0);
        QCOMPARE(Radios(Working()).size(), 2);
    }

    // Characters other than digits and dots don't get into the MAC field. From "1a.2b.3+c-" it
    // keeps "1.2.3", which the rules then refuse for having three numbers.
    void addRadioFieldTakesDigitsAndDots()
    {
        Start({});
        Seen seen;
        DialogDriver dialogs({FillRadio("n", "1a.2b.3+c-"), FillRadio({}, "1.2.3.4", {}, {}, {}, &seen)});
        window->NewRadio();
        QCOMPARE(seen.mac, QString("1.2.3"));
        QCOMPARE(prompts->asked, QStringList{"message 1: There must be 4 number in MAC Address. Ex: 0.0.10.20"});
        // The step named no role, location or project, so the radio gets the dialog's first
        // choices, and in an empty table these are gateway and local.
        QCOMPARE(Radios(Working()), QStringList{"1 n 1.2.3.4 GATEWAY blink LOCAL"});
    }

    // Making a radio the gateway and the local one through the edit dialog takes both from the
    // radio that had them, so at most one radio holds each.
    void editKeepsOneGatewayAndOneLocal()
    {
        Start({R(1, "gw", "0.0.0.1", "GATEWAY", "LOCAL", "blink"), R(2, "n2", "0.0.0.2", "NODE", "REMOTE", "meter")});
        LogCapture log;
        SelectRow(1);
        Seen seen;
        // Kept in a variable so that the step below can take a screenshot of the untouched dialog
        // first and then run the fill.
        const DialogDriver::Step fill = FillRadio("n2b", {}, "GATEWAY", "LOCAL", {}, &seen);
        DialogDriver dialogs({[&](QDialog& d) {
            AppFixture::Screenshot(&d, QStringLiteral("dialog-edit-radio"));
            fill(d);
        }});
        DoubleClick(List(), 1);
        QCOMPARE(dialogs.Remaining(), 0);
        // The dialog opens with the stored values of radio 2, and the empty MAC and project
        // arguments leave two of them as they are.
        QCOMPARE(seen.mac, QString("0.0.0.2"));
        QCOMPARE(seen.state, QString("NODE"));
        QCOMPARE(seen.location, QString("REMOTE"));
        QCOMPARE(seen.script, QString("meter"));
        // Unlike for a new radio, both roles are offered although a gateway exists, because an
        // edit may move the role.
        QCOMPARE(seen.states, (QStringList{"GATEWAY", "NODE"}));
        // Radio 1 was not edited itself, yet it is now a remote node: the edit moved both
        // properties in one go.
        QCOMPARE(Radios(Working()),
                 (QStringList{"1 gw 0.0.0.1 NODE blink REMOTE", "2 n2b 0.0.0.2 GATEWAY meter LOCAL"}));
        QCOMPARE(log.Count("RADIO - SQL CMD: select * from TABLE_RADIO where TABLE_RADIO.ID = 2;\r\n"), 1);
        // The log shows the statement with its bound values written in, so it can be matched as
        // plain text.
        QCOMPARE(log.Count("RadioInfo - SQL CMD: update TABLE_RADIO set R_NAME='n2b', MAC='0.0.0.2', STATE='GATEWAY', "
                           "SCRIPT='meter', LOCATION='LOCAL' where ID=2;\r\n"),
                 1);
        QCOMPARE(window->CodeEditor().currentProject, QString("meter"));
        QCOMPARE(Shown(List()).first(), QString("0.0.0.2 LOCAL GATEWAY 2"));
        // The new gateway moved to row 0, where the cursor is not put: the row under the
        // cursor is published again.
        QCOMPARE(List()->CursorRow(), 1);
        // Radio 2 left row 1 for the gateway slot and radio 1 took its place, so the cursor, still
        // on row 1, now stands for radio 1.
        QCOMPARE(window->Context().radioId, 1);
    }

    // A refused edit must leave the whole table as it was, including the radios that would have
    // lost the gateway role or the local mark to the edited one.
    void refusedEditChangesNothing()
    {
        Start({R(1, "gw", "0.0.0.1", "GATEWAY", "LOCAL"), R(2, "n2", "0.0.0.2", "NODE", "REMOTE"),
               R(3, "n3", "0.0.0.3", "NODE", "REMOTE")});
        const QStringList before = Radios(Working());
        // Row 2 is radio 3: the gateway is in row 0 and radio 2 in row 1.
        SelectRow(2);
        // Made gateway and local with the gateway's MAC: refused as a whole, twice, then
        // cancelled.
        {
            // The second step changes only the spelling of the MAC, so role, location and project
            // from the first step are still in the dialog when it is refused again.
            DialogDriver dialogs({FillRadio({}, "0.0.0.1", "GATEWAY", "LOCAL", "meter"), FillRadio({}, "0.0.0.01"),
                                  DialogDriver::Reject()});
            window->EditRadio();
            QCOMPARE(dialogs.Remaining(), 0);
        }
        QCOMPARE(prompts->asked, (QStringList{"message 1: MAC address is already in the list!",
                                              "message 1: MAC address is already in the list!"}));
        // The radio keeps its stored project, so the code panel opens none of the refused one.
        QVERIFY(!window->CodeEditor().IsProjectOpen());
        QCOMPARE(Radios(Working()), before);

        // Any other refusal of the statement is shown too, and rolls back as well.
        ExecOn(Working(), "CREATE TRIGGER refuse BEFORE UPDATE OF R_NAME ON TABLE_RADIO WHEN NEW.R_NAME = 'bad' "
                          "BEGIN SELECT RAISE(ABORT, 'name refused'); END;");
        prompts->asked.clear();
        // The trigger fires for the name 'bad' alone. In SQLite, RAISE(ABORT) undoes just the
        // failing statement, so earlier changes in the same transaction come back only through a
        // rollback.
        DialogDriver refused({FillRadio("bad", {}, "GATEWAY"), DialogDriver::Reject()});
        window->EditRadio();
        QCOMPARE(refused.Remaining(), 0);
        QCOMPARE(prompts->asked.size(), 1);
        // The message carries SQLite's own text and then the statement that failed. Only its
        // beginning is compared, up to the new name.
        QVERIFY2(prompts->asked[0].startsWith("message 1: SQL ERROR: name refused With following command   <--   "
                                              "update TABLE_RADIO set R_NAME='bad'"),
                 qPrintable(prompts->asked[0]));
        QCOMPARE(Radios(Working()), before);
    }

    // A stored project is offered in the dialog even when its folder is gone, as long as it is a
    // plain folder name. A path is not offered, and nothing is preselected for it.
    void editOffersTheStoredProjectOnlyAsAFolderName()
    {
        Start({R(1, "a", "0.0.0.1", "NODE", "REMOTE", "old"), R(2, "b", "0.0.0.2", "NODE", "REMOTE", "../../etc"),
               R(3, "c", "0.0.0.3", "NODE", "REMOTE", "")});
        Seen kept, unsafe, none;
        // Steps with nothing to fill accept the dialog as it opened, so what is stored afterwards
        // is exactly what the dialog made of the old value.
        DialogDriver dialogs({FillRadio({}, {}, {}, {}, {}, &kept), FillRadio({}, {}, {}, {}, {}, &unsafe),
                              FillRadio({}, {}, {}, {}, {}, &none)});
        SelectRow(1);
        window->EditRadio();
        // "old" has no folder under projects; it is in the list because radio 1 has it stored.
        QCOMPARE(kept.scripts, (QStringList{"blink", "meter", "old"}));
        QCOMPARE(kept.script, QString("old"));
        SelectRow(2);
        window->EditRadio();
        QCOMPARE(unsafe.scripts, (QStringList{"blink", "meter"}));
        QCOMPARE(unsafe.script, QString());
        SelectRow(3);
        window->EditRadio();
        QCOMPARE(none.script, QString());
        // Accepting the dialog wrote its empty choice back, so the path stored for radio 2 is
        // gone, while "old" survives for radio 1.
        QCOMPARE(Radios(Working()), (QStringList{"1 a 0.0.0.1 NODE old REMOTE", "2 b 0.0.0.2 NODE  REMOTE",
                                                 "3 c 0.0.0.3 NODE  REMOTE"}));
        // Only plain folder names ever reach the code editor.
        QCOMPARE(window->CodeEditor().currentProject, QString("old"));
    }

    // Deleting a node takes one confirmation and deleting the gateway two. A "no" to the last
    // question keeps the radio.
    void deleteAsks_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<QVariant>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("node, yes") << 1 << QList<QVariant>{true} << 1 << true;
        QTest::newRow("node, no") << 1 << QList<QVariant>{false} << 1 << false;
        QTest::newRow("gateway, yes yes") << 0 << QList<QVariant>{true, true} << 2 << true;
        QTest::newRow("gateway, yes no") << 0 << QList<QVariant>{true, false} << 2 << false;
    }

    void deleteAsks()
    {
        QFETCH(int, row);
        QFETCH(QList<QVariant>, answers);
        QFETCH(int, questions);
        QFETCH(bool, deleted);
        Start({R(1, "gw", "0.0.0.1", "GATEWAY", "LOCAL"), R(2, "n", "0.0.0.2", "NODE", "REMOTE")});
        LogCapture log;
        SelectRow(row);
        // Answers are used up in order, one for each question. Each data row supplies as many as
        // it expects questions.
        prompts->answers = answers;
        window->DeleteRadio();
        QCOMPARE(prompts->asked.size(), questions);
        QCOMPARE(prompts->asked[0], QString("yesNo: Delete the radio entry from the list?"));
        QCOMPARE(Radios(Working()).size(), deleted ? 1 : 2);
        const int id = row == 0 ? 1 : 2;
        // The log check ties the delete to the id of the selected radio: row 0 is radio 1, row 1
        // is radio 2. A refused delete must not run any such statement.
        QCOMPARE(log.Count("MAIN - SQL CMD: delete from TABLE_RADIO where ID=" + QByteArray::number(id) + ";\r\n"),
                 deleted ? 1 : 0);
    }

    // The location and role marks stand out from the highlight of the selected row as
    // they do from a plain row.
    void marksShowInTheHighlightedRow()
    {
        // Radios 2 and 3 are both remote nodes and so carry the same marks. Row 2 stays unselected
        // and serves as the measure for the highlighted row 1.
        Start({R(1, "gw", "0.0.0.1", "GATEWAY", "LOCAL"), R(2, "far", "10.20.30.40", "NODE", "REMOTE"),
               R(3, "near", "10.1.2.3", "NODE", "REMOTE")});
        RadioList* list = List();
        const QModelIndex name = list->model()->index(1, RadioList::NameColumn);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(name).center());
        QCOMPARE(list->CursorRow(), 1);
        AppFixture::Screenshot(list, "radio-list-remote-highlighted");
        // The viewport is grabbed, not the whole list, so pixel positions match the rectangles
        // that visualRect returns.
        const QImage shown = list->viewport()->grab().toImage();
        // How many pixels of the cell differ clearly from its background (its corner).
        const auto markPixels = [&](int row, RadioList::Column column) {
            const QRect cell = list->visualRect(list->model()->index(row, column));
            // One pixel in from the corner, away from the cell's edge, where the background shows
            // and not the mark.
            const QColor ground = shown.pixelColor(cell.topLeft() + QPoint(1, 1));
            int count = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    const int d = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                                  std::abs(c.blue() - ground.blue());
                    // The sum of the three channel differences runs from 0 to 765, and the
                    // comparison adds 1 or 0. A grey of 200 on white differs by 3 times 55, that
                    // is 165, and counts; a grey of 220 gives 105 and does not, so faint edge
                    // smoothing is left out.
                    count += d > 120;
                }
            return count;
        };
        for (RadioList::Column column : {RadioList::LocationColumn, RadioList::RoleColumn}) {
            const int plain = markPixels(2, column);
            // Without this lower bound the next check would mean nothing: with no mark drawn at
            // all, 0 would be compared with 0 and pass.
            QVERIFY(plain > 20);
            // Half is enough, since the edges of a mark blend differently into another background
            // and the counts can't be equal.
            QVERIFY2(markPixels(1, column) >= plain / 2,
                     qPrintable(QString("column %1: %2 of %3").arg(column).arg(markPixels(1, column)).arg(plain)));
        }
    }

    // The list is the blank slot and two nodes. Deleting row 2 leaves rows 0 and 1, and the cursor
    // moves to the new last row.
    void deletingTheLastRowMovesTheCursorUp()
    {
        Start({R(1, "a", "0.0.0.1", "NODE", "REMOTE"), R(2, "b", "0.0.0.2", "NODE", "REMOTE")});
        SelectRow(2);
        prompts->answers = {true};
        window->DeleteRadio();
        QCOMPARE(List()->rowCount(), 2);
        QCOMPARE(List()->CursorRow(), 1);
        QCOMPARE(window->Context().radioId, 2);   // not republished
    }

    // SetGatewayRadio and SetLocalRadio each move one property. The other one stays where it was,
    // so gateway and local radio may be different radios.
    void gatewayAndLocalAreExclusive()
    {
        Start({R(1, "a", "0.0.0.1", "GATEWAY", "LOCAL"), R(2, "b", "0.0.0.2", "NODE", "REMOTE"),
               R(3, "c", "0.0.0.3", "NODE", "REMOTE")});
        LogCapture log;
        SelectRow(2);
        window->SetGatewayRadio();
        QCOMPARE(Radios(Working()), (QStringList{"1 a 0.0.0.1 NODE  LOCAL", "2 b 0.0.0.2 NODE  REMOTE",
                                                 "3 c 0.0.0.3 GATEWAY  REMOTE"}));
        // All radios are made nodes first and the chosen one gateway after that. The transaction
        // around the two statements keeps a failure between them from leaving the table without a
        // gateway.
        QCOMPARE(log.lines.mid(0, 4), (QByteArrayList{"MAIN - SQL CMD: BEGIN TRANSACTION;\r\n",
                                                      "MAIN - SQL CMD: update TABLE_RADIO set STATE='NODE';\r\n",
                                                      "MAIN - SQL CMD: update TABLE_RADIO set STATE='GATEWAY' where ID=3;\r\n",
                                                      "MAIN - SQL CMD: COMMIT;\r\n"}));
        QCOMPARE(Shown(List()).first(), QString("0.0.0.3 REMOTE GATEWAY 3"));
        // The refresh has moved radio 3 to row 0, so that is where it has to be selected for the
        // second command.
        SelectRow(0);
        window->SetLocalRadio();
        QCOMPARE(Radios(Working()), (QStringList{"1 a 0.0.0.1 NODE  REMOTE", "2 b 0.0.0.2 NODE  REMOTE",
                                                 "3 c 0.0.0.3 GATEWAY  LOCAL"}));
        QVERIFY(prompts->asked.isEmpty());
    }

    void failedGatewayOrLocalChangeRollsBack()
    {
        Start({R(1, "a", "0.0.0.1", "GATEWAY", "LOCAL"), R(2, "b", "0.0.0.2", "NODE", "REMOTE")});
        // The trigger refuses only to make radio 2 gateway or local. The first statement, which
        // takes the property from all radios, passes, and the second fails, so the old state
        // returns only if the first is rolled back as well.
        ExecOn(Working(), "CREATE TRIGGER refuse BEFORE UPDATE ON TABLE_RADIO WHEN NEW.ID = 2 AND "
                          "(NEW.STATE = 'GATEWAY' OR NEW.LOCATION = 'LOCAL') BEGIN SELECT RAISE(ABORT, 'no'); END;");
        const QStringList before = Radios(Working());
        LogCapture log;
        SelectRow(1);
        window->SetGatewayRadio();
        // Selected again so that the second command doesn't depend on where the first one left the
        // cursor.
        SelectRow(1);
        window->SetLocalRadio();
        QCOMPARE(Radios(Working()), before);
        QCOMPARE(prompts->asked.size(), 2);
        QVERIFY(prompts->asked[0].startsWith(
            "message 1: SQL ERROR: no With following command   <--   update TABLE_RADIO set STATE='GATEWAY' where ID=2;"));
        QCOMPARE(log.Count("Error in the last SQL command: no\r\n"), 2);
        QCOMPARE(log.Count("MAIN - SQL CMD: ROLLBACK;\r\n"), 2);
        // The session is usable afterwards.
        SelectRow(1);
        prompts->answers = {true};
        // Would fail or stay uncommitted if a transaction were still open after the two refusals.
        // The trigger watches updates and does not stand in the way of a delete.
        window->DeleteRadio();
        QCOMPARE(Radios(Working()).size(), 1);
    }

    // Importing makes the chosen file the open database; nothing is copied into database.db,
    // whatever the wording of the question suggests.
    void importUsesTheChosenFileInPlace()
    {
        const QString other = AppPath("other.db");
        AppFixture::MakeDatabase(other, {R(5, "far", "9.9.9.9", "NODE", "REMOTE")});
        Start({R(1, "a", "0.0.0.1", "NODE", "LOCAL")});
        // The raw bytes are kept, not the rows, so that any write to the file would show at the
        // end.
        const QByteArray working = ReadFile(Working());
        LogCapture log;
        // Cancelled selector, then a refused question: nothing changes.
        prompts->answers = {QString()};
        // An empty file name stands for a cancelled selector. It ends the import before the
        // overwrite question, so the two attempts together leave three prompts and not four.
        window->ImportDatabase();
        prompts->answers = {other, false};
        window->ImportDatabase();
        QCOMPARE(window->Context().databasePath, Working());
        QCOMPARE(prompts->asked,
                 (QStringList{"file 0 Open Nimbrel code file... in '" + QDir::currentPath() +
                                  "' [Database (*.db)|All files (*)]",
                              "file 0 Open Nimbrel code file... in '" + QDir::currentPath() +
                                  "' [Database (*.db)|All files (*)]",
                              "okCancel: Do you wish to overwrite the current database?"}));
        prompts->answers = {other, true};
        window->ImportDatabase();
        QCOMPARE(window->Context().databasePath, other);
        // Radio 5 is a node, so the gateway slot of the newly shown list is blank.
        QCOMPARE(Shown(List()), (QStringList{"   -1", "9.9.9.9 REMOTE NODE 5"}));
        QCOMPARE(Status()->text(), "Database is opened. " + other);
        QCOMPARE(log.Count("MAIN - Database is overwritten: " + other.toUtf8() + "\r\n"), 1);
        QCOMPARE(log.Count("MAIN - Database is opened: " + other.toUtf8() + "\r\n"), 1);
        // Work goes to the chosen file; database.db stays as it was.
        SelectRow(1);
        window->SetGatewayRadio();
        QCOMPARE(Radios(other), QStringList{"5 far 9.9.9.9 GATEWAY  REMOTE"});
        QCOMPARE(ReadFile(Working()), working);
    }

    // With no database open there is nothing to overwrite, so the file selector is the only prompt
    // and one answer is enough.
    void importWithoutWorkingDatabaseAsksNothing()
    {
        const QString other = AppPath("other.db");
        AppFixture::MakeDatabase(other, {});
        Start();
        prompts->answers = {other};
        window->ImportDatabase();
        QCOMPARE(prompts->asked.size(), 1);
        QVERIFY(window->findChild<QToolButton*>("exportDatabaseButton")->isEnabled());
        QCOMPARE(Shown(List()), QStringList{"   -1"});
    }

    // Adding the first radio to an open database without radios starts it afresh from the
    // template, at the path that is open. After an import that is the imported file and not
    // database.db.
    void firstRadioOfAnImportedFileLeavesDatabaseDbAlone()
    {
        const QString other = AppPath("other.db");
        AppFixture::MakeDatabase(other, {});
        // A register row as a marker: it shows at the end whether the file was merely added to or
        // replaced.
        ExecOn(other, "INSERT INTO TABLE_REGISTER VALUES (1, '07', 3, 4)");
        Start({R(1, "a", "0.0.0.1", "NODE", "LOCAL")});
        const QByteArray working = ReadFile(Working());
        prompts->answers = {other, true};
        window->ImportDatabase();
        DialogDriver dialogs({FillRadio("new", "1.1.1.1")});
        window->NewRadio();
        QCOMPARE(dialogs.Remaining(), 0);
        QCOMPARE(ReadFile(Working()), working);
        QCOMPARE(window->Context().databasePath, other);
        // The step gave just a name and a MAC; the table was empty, so the dialog's first choices
        // made it gateway and local.
        QCOMPARE(Radios(other), QStringList{"1 new 1.1.1.1 GATEWAY blink LOCAL"});
        // The imported file was replaced by the template: its old register values are gone.
        {
            // A connection separate from the window's, again in a block of its own so that its
            // handles are gone before removeDatabase.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
            db.setDatabaseName(other);
            QVERIFY(db.open());
            QSqlQuery q("select count(*) from TABLE_REGISTER", db);
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        QSqlDatabase::removeDatabase("count");
    }

    // A working file that is not a radio database leaves none open, and says so; adding
    // a radio then goes the way it goes without a working database: "database.db" is
    // opened, or made from the template when missing, and one that is no radio database
    // itself is left alone with the reason shown.
    void notARadioDatabase_data()
    {
        QTest::addColumn<QString>("working");   // "radios", "none" or "damaged"
        QTest::addColumn<QString>("bad");       // the file that is not a radio database
        QTest::addColumn<QStringList>("stored");

        const QString notes = AppPath("notes.db");
        QTest::newRow("text file imported, no database.db")
            << "none" << notes << QStringList{"1 new 1.1.1.1 GATEWAY blink LOCAL"};
        // Adding falls back to database.db with its radio "a". That one is already local, so the
        // new radio becomes the gateway but stays remote.
        QTest::newRow("text file imported over database.db")
            << "radios" << notes << QStringList{"1 a 0.0.0.1 NODE  LOCAL", "2 new 1.1.1.1 GATEWAY blink REMOTE"};
        // A proper SQLite file that lacks TABLE_RADIO. It opens without trouble, so it takes a
        // look for the table to refuse it, while the text files are no SQLite databases at all.
        QTest::newRow("database without the radio table imported")
            << "none" << AppPath("other.db") << QStringList{"1 new 1.1.1.1 GATEWAY blink LOCAL"};
        // The empty list is not compared: this case returns before the stored radios are looked
        // at.
        QTest::newRow("damaged database.db at start") << "damaged" << Working() << QStringList{};
    }

    void notARadioDatabase()
    {
        QFETCH(QString, working);
        QFETCH(QString, bad);
        QFETCH(QStringList, stored);
        // In the "damaged" case the bad file is database.db itself, so it has to be written before
        // the window starts.
        if (bad.endsWith("other.db")) {
            AppFixture::MakeDatabase(bad, {});
            ExecOn(bad, "DROP TABLE TABLE_RADIO");
        } else {
            WriteFile(bad, "TEMP=21.5C\r\nshopping: milk, eggs\r\n");
        }
        const auto exportButton = [this] { return window->findChild<QToolButton*>("exportDatabaseButton"); };
        const QString noDatabase = "No radio database is open: " + bad + " is not a radio database.";
        LogCapture log;
        if (working == "radios")
            Start({R(1, "a", "0.0.0.1", "NODE", "LOCAL")});
        else
            Start();
        // The damaged working file has already been refused at start, so that case needs no
        // import.
        if (working != "damaged") {
            QVERIFY(exportButton()->isEnabled() == (working == "radios"));
            prompts->answers = {bad};
            if (working == "radios")
                prompts->answers << true;   // overwrite the current database? yes
            QTest::mouseClick(window->findChild<QToolButton*>("importDatabaseButton"), Qt::LeftButton);
        }
        const QByteArray workingBytes = ReadFile(Working());
        // The prompts are the file selector, the overwrite question and the error: all three with
        // a database open, two without one, and just the error when the start itself fails.
        QCOMPARE(prompts->asked.size(), working == "radios" ? 3 : working == "none" ? 2 : 1);
        QVERIFY2(prompts->asked.last().startsWith("message 1: SQL ERROR: "), qPrintable(prompts->asked.last()));
        QCOMPARE(Status()->text(), noDatabase);
        QVERIFY(!window->Context().session.IsOpen());
        QVERIFY(!exportButton()->isEnabled());
        // No rows at all, not even the blank gateway slot. That distinguishes a closed database
        // from an open one with an empty table.
        QCOMPARE(List()->rowCount(), 0);
        QCOMPARE(log.Count("MAIN - Database imported sucessfully. " + bad.toUtf8() + "\r\n"), 0);
        QCOMPARE(log.Count("MAIN - Not a radio database: " + bad.toUtf8() + "\r\n"), 1);
        AppFixture::Screenshot(window.get(), "not-a-radio-database-" + working);

        // Visiting the register panel asks no database for anything.
        prompts->asked.clear();
        QTest::mouseClick(window->findChild<QPushButton*>("configButton"), Qt::LeftButton);
        QTest::mouseClick(window->findChild<QPushButton*>("configButton"), Qt::LeftButton);
        QCOMPARE(prompts->asked, QStringList{});
        QVERIFY2(Status()->text().startsWith("No radio database is open"), qPrintable(Status()->text()));

        DialogDriver dialogs({FillRadio("new", "1.1.1.1", "GATEWAY")});
        QTest::mouseClick(window->findChild<QToolButton*>("addRadioButton"), Qt::LeftButton);
        if (working == "damaged") {
            // Not overwritten: the box says why nothing can be added.
            QCOMPARE(dialogs.shown, 0);
            QCOMPARE(prompts->asked.size(), 1);
            QVERIFY2(prompts->asked.last().startsWith("message 1: SQL ERROR: "), qPrintable(prompts->asked.last()));
            QCOMPARE(ReadFile(Working()), workingBytes);
            QCOMPARE(Status()->text(), noDatabase);
            QVERIFY(!window->Context().session.IsOpen());
            QVERIFY(!exportButton()->isEnabled());
            return;
        }
        QCOMPARE(dialogs.Remaining(), 0);
        QCOMPARE(prompts->asked, QStringList{});
        // The bad file is no longer involved: the radio went into database.db, which was made from
        // the template or, in the "radios" case, opened again with its old radio.
        QCOMPARE(Radios(Working()), stored);
        QCOMPARE(Status()->text(), "Database is opened. " + Working());
        QVERIFY(window->Context().session.IsOpen());
        QVERIFY(exportButton()->isEnabled());
        // The new radio was entered as gateway, so it is in row 0.
        QCOMPARE(List()->FindMac("1.1.1.1"), 0);
        AppFixture::Screenshot(window.get(), "not-a-radio-database-added-" + working);
    }

    // Without the template no first database can be made. This is found out before the dialog
    // opens, so nobody fills in a radio that can't be stored, and no partial database.db is left
    // behind.
    void missingTemplateIsReported()
    {
        QFile::remove(RadioDatabase::TemplateFile());
        Start();
        DialogDriver dialogs;
        window->NewRadio();
        QCOMPARE(dialogs.shown, 0);
        QCOMPARE(prompts->asked,
                 QStringList{"message 1: The database template is missing: " + RadioDatabase::TemplateFile()});
        QVERIFY(!QFile::exists(Working()));
        QVERIFY(!window->findChild<QToolButton*>("exportDatabaseButton")->isEnabled());
    }

    // An export replaces whatever the target held and leaves no temporary file. A cancelled one
    // touches neither file nor status.
    void exportWritesAConsistentCopy()
    {
        Start({R(1, "a", "0.0.0.1", "GATEWAY", "LOCAL"), R(2, "b", "0.0.0.2", "NODE", "REMOTE")});
        const QString target = AppPath("copy.db");
        WriteFile(target, "old contents");
        prompts->answers = {target};
        QTest::mouseClick(window->findChild<QToolButton*>("exportDatabaseButton"), Qt::LeftButton);
        QCOMPARE(prompts->asked, QStringList{"file 1 Export database to in '" + QDir::currentPath() +
                                             "' [Database (*.db)|All files (*)]"});
        QCOMPARE(Status()->text(), "Database exported to " + target);
        QCOMPARE(Radios(target), Radios(Working()));
        // Names that begin with a dot count as hidden, so without QDir::Hidden the list would be
        // empty even with a temporary file left over.
        QCOMPARE(QDir(AppFolder()).entryList({".export-*"}, QDir::Hidden | QDir::Files), QStringList{});

        // Cancelled: nothing written, the status as it was.
        Status()->setText("before");
        prompts->answers = {QString()};
        window->ExportDatabase();
        QCOMPARE(Status()->text(), QString("before"));
    }

    // An export is meant to be shared: it gets what any newly written file gets under
    // the umask, not the owner-only permissions of a temporary file.
    void exportHasTheModeOfANewFile_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("mode");
        // The modes are octal text. A new file asks for 666 and the umask takes bits away: 022
        // leaves 644, 002 leaves 664 and 077 leaves 600.
        QTest::newRow("umask 022") << 022 << false << "644";
        QTest::newRow("umask 002") << 002 << false << "664";
        QTest::newRow("umask 077") << 077 << false << "600";
        // The old target has mode 600. Keeping its permissions would give "600", so this row shows
        // that the export doesn't take them over.
        QTest::newRow("umask 022, over an owner-only file") << 022 << true << "644";
    }

    void exportHasTheModeOfANewFile()
    {
        QFETCH(int, mask);
        QFETCH(bool, targetExists);
        QFETCH(QString, mode);
        const mode_t before = ::umask(static_cast<mode_t>(mask));
        // The umask belongs to the whole process, so it has to be restored even when a failing
        // check returns early; otherwise the tests after this one would run under it.
        const auto restore = qScopeGuard([before] { ::umask(before); });
        Start({R(1, "a", "0.0.0.1", "GATEWAY", "LOCAL")});
        const QString target = AppPath("shared copy.db");
        if (targetExists) {
            WriteFile(target, "old contents");
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        }
        prompts->answers = {target};
        QTest::mouseClick(window->findChild<QToolButton*>("exportDatabaseButton"), Qt::LeftButton);
        QCOMPARE(Status()->text(), "Database exported to " + target);
        QCOMPARE(Radios(target), Radios(Working()));
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            // st_mode also holds the file type; masking with 07777 keeps the permission bits, so a
            // regular file with 0100644 gives "644".
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8)
                                                                          : QString("(missing)");
        };
        QCOMPARE(modeOf(target), mode);
        WriteFile(AppPath("plain.txt"), "x");   // any newly written file
        // Compared with a file really created under the same umask, so the check doesn't rest on
        // the expected column alone.
        QCOMPARE(modeOf(target), modeOf(AppPath("plain.txt")));
    }

    // Each failure shows one message and leaves the working file, the status line and the folder
    // as they were.
    void exportFailuresAreReported()
    {
        Start({R(1, "a", "0.0.0.1", "GATEWAY", "LOCAL")});
        const QByteArray working = ReadFile(Working());
        // A known text in the status line, to show at the end that no failed export reported
        // success there.
        Status()->setText("before");
        // Onto the working file itself, under another spelling of its path.
        window->Database().ExportDatabaseTo(AppPath("./database.db"));
        // The two paths are recognised as the same file although their texts differ, and the
        // message shows the path as it was given.
        QCOMPARE(prompts->asked.last(), "message 1: The database can't be exported onto itself: " + AppPath("./database.db"));
        QCOMPARE(ReadFile(Working()), working);
        // Into a folder that is not there.
        window->Database().ExportDatabaseTo(AppPath("missing/copy.db"));
        QVERIFY2(prompts->asked.last().startsWith("message 1: Database export failed: "), qPrintable(prompts->asked.last()));
        // Onto a folder.
        QDir().mkpath(AppPath("folder.db"));
        window->Database().ExportDatabaseTo(AppPath("folder.db"));
        QVERIFY2(prompts->asked.last().startsWith("message 1: Database export failed: "), qPrintable(prompts->asked.last()));
        QCOMPARE(prompts->asked.size(), 3);
        QCOMPARE(QDir(AppFolder()).entryList({".export-*"}, QDir::Hidden | QDir::Files), QStringList{});
        QCOMPARE(Status()->text(), QString("before"));
    }

    // The command is refused before the file selector opens, so the message is the only prompt.
    // The function that writes the file, called directly, makes none either.
    void exportWithoutDatabaseIsRefused()
    {
        Start();
        window->ExportDatabase();
        QCOMPARE(prompts->asked, QStringList{"message 1: There is no database to export."});
        window->Database().ExportDatabaseTo(AppPath("copy.db"));
        QVERIFY(!QFile::exists(AppPath("copy.db")));
    }

    void sqlErrorsAreLoggedAndShown()
    {
        Start({});
        LogCapture log;
        // The statement fails because the table doesn't exist. The bound 5 replaces the question
        // mark both in the log line and in the message.
        QVERIFY(!window->Database().ExecSql("update NO_SUCH_TABLE set X=?;", {5}));
        QCOMPARE(log.lines, (QByteArrayList{"MAIN - SQL CMD: update NO_SUCH_TABLE set X=5;\r\n",
                                            "Error in the last SQL command: no such table: NO_SUCH_TABLE\r\n"}));
        QCOMPARE(prompts->asked, QStringList{"message 1: SQL ERROR: no such table: NO_SUCH_TABLE With following "
                                             "command   <--   update NO_SUCH_TABLE set X=5;"});
        // A list refresh that fails keeps the rows.
        ExecOn(Working(), "ALTER TABLE TABLE_RADIO RENAME TO OLD_RADIO");
        window->Database().RefreshRadioList();
        // The one row is the blank gateway slot from the start. A list cleared before the failing
        // select would have none.
        QCOMPARE(List()->rowCount(), 1);
    }

    void openFailureLeavesNoDatabase()
    {
        // The path exists but is a directory, so SQLite can't open it. This fails at opening,
        // whereas a text file in its place fails only when it is read.
        QDir().mkpath(Working());   // a folder where the file should be
        LogCapture log;
        Start();
        QCOMPARE(prompts->asked, QStringList{"message 1: Can't create or open database file\n"});
        QCOMPARE(log.Count("MAIN - Can't create or open database file\r\n"), 1);
        QVERIFY(!window->Context().session.IsOpen());
        QVERIFY(!window->findChild<QToolButton*>("exportDatabaseButton")->isEnabled());
        // As with a file that is no radio database, the list has no rows, not even the gateway
        // slot.
        QCOMPARE(List()->rowCount(), 0);
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestRadioDatabase)
#include "test_radiodatabase.moc"

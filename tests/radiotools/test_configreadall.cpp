// The register window's read of all registers and its stored values, against the
// simulated radio network: one read per register, paced; a silent register, a radio
// that falls silent, a chain ended by another radio, category, admin level or a link
// that went down (other requesters' entries and pending writes live on); a new start;
// the values stored with and without "Auto Save Database", loaded with their statuses,
// a failed save; no database; screenshots with every lamp.
#include "app/controlvalues.h"
#include "app/radiodatabase.h"
#include "app/context/radiolist.h"
#include "appfixture.h"
#include "comm/appfolder.h"
#include "comm/scriptedprompts.h"
#include "configharness.h"
#include "radiotools/regconfig/registergrid.h"
#include "support/logcapture.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

QString Lamp(ConfigHarness& h, const QString& label)
{
    return h.Panel().regArray->Lamp(h.Row(label));
}

QString State(ConfigHarness& h, const QString& label)
{
    return h.Panel().regArray->Status(h.Row(label));
}

// The simulated radio's times of the frames it received that begin as given.
QList<double> Received(ConfigHarness& h, const QByteArray& hexStart)
{
    QList<double> out;
    for (const radiosim::LogEntry& e : h.Sim().Log())
        if (e.direction == radiosim::LogEntry::Rx && QByteArray::fromStdString(e.bytes).toHex().startsWith(hexStart))
            out << e.ms;
    return out;
}

// The values of the grid's rows read, as they are stored: "TEMPLATE_ID=R_VALUE/3".
QStringList ReadValues(ConfigHarness& h)
{
    QStringList out;
    const QList<RegisterTemplate>& rows = h.Panel().Templates();
    for (int row = 0; row < rows.size(); ++row)
        if (h.Panel().regArray->Status(row) == "UPDATED")
            out << QString("%1=%2/3").arg(rows[row].id).arg(h.EditorText(row));
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return a.section('=', 0, 0).toInt() < b.section('=', 0, 0).toInt();
    });
    return out;
}

// How many read-all steps the simulated network received.
qsizetype Steps(ConfigHarness& h, const QByteArray& prefix)
{
    const QByteArrayList got = h.Received();
    return std::count_if(got.begin(), got.end(), [&](const QByteArray& p) { return p.startsWith(prefix); });
}

QByteArray Sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The ways a read-all ends before its last register, with the status line each leaves;
// a radio falling silent only where the test makes it so.
void ChainEndings(bool silentRadio)
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("status");
    if (silentRadio)
        QTest::newRow("falls silent") << "silent" << "READ ALL FAILED: 3 registers in a row did not answer.";
    QTest::newRow("another radio") << "radio" << "Radio node selected. Stop reading all registers.";
    QTest::newRow("category") << "category" << "Stop reading all registers.";
    QTest::newRow("admin level") << "level" << "Stop reading all registers.";
    QTest::newRow("link down") << "link" << "Serial port must be connected first.";
}

} // namespace

class TestConfigReadAll : public QObject {
    Q_OBJECT

    ConfigHarness h;

    void StartReadAll() { QTest::mouseClick(h.Panel().cfgReadAllBtn, Qt::LeftButton); }
    // Ends a running chain as a row of ChainEndings says; a silent radio ends it by itself.
    void EndChain(const QString& change)
    {
        if (change == "radio")
            h.ClickRadio(ConfigHarness::Node);
        else if (change == "category")
            h.SetCategory("GPIO");
        else if (change == "level")
            h.SetAdminLevel(1);
        else if (change == "link")
            h.Window().Serial().activated = false;
    }

private slots:
    void cleanup() { h.Stop(); }

    void readsEachRegisterOnce_data()
    {
        QTest::addColumn<int>("radio");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("local") << int(ConfigHarness::Local) << QByteArray("03");
        QTest::newRow("remote") << int(ConfigHarness::Gateway) << QByteArray("0c0003281e14");
    }
    void readsEachRegisterOnce()
    {
        QFETCH(int, radio);
        QFETCH(QByteArray, prefix);
        h.Start();
        h.Poke(radio, 2, 48, QByteArray::fromHex("80250000060001"));
        h.Select(radio);
        h.SetCategory("Peripherals");
        LogCapture log;
        StartReadAll();
        QProgressBar* bar = h.Panel().progressBar;
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 5);
        QCOMPARE(h.Status(), QString("Read all command."));
        QTRY_COMPARE(h.Status(), QString("All registers have been reed."));
        QVERIFY(bar->isHidden());
        QVERIFY(!h.Panel().ReadAllRunning());
        // Register 52 has four rows, the reserved byte among them: read once.
        QCOMPARE(h.Received(), (QByteArrayList{prefix + "023004", prefix + "023403"}));
        const double firstReply = [&] {
            for (const radiosim::LogEntry& e : h.Sim().Log())
                if (e.direction == radiosim::LogEntry::Tx)
                    return e.ms;
            return -1.0;
        }();
        QVERIFY(Received(h, (prefix.size() == 2 ? "fb0400" : "fb0900") + prefix + "023403").first() - firstReply >= 190);
        for (const auto& [label, raw] : {std::pair{"48.0.0", "9600"}, {"52.0.0", "2"}, {"52.0.2", "1"}, {"52.2.0", "1"}}) {
            QCOMPARE(h.EditorText(h.Row(label)), QString(raw));
            QCOMPARE(State(h, label), QString("UPDATED"));
            QCOMPARE(Lamp(h, label), QString("GreenLed"));
        }
        QCOMPARE(State(h, "52.1.0"), QString("UNKNOWN"));
        QCOMPARE(h.Stored(radio), (QStringList{"24=9600/3", "25=2/3", "26=1/3", "27=0/3", "28=1/3"}));
        QCOMPARE(log.Count("CONFIG - Read All pressed.\r\n"), 1);
        QCOMPARE(log.Count("CONFIG - All registers have been reed.\r\n"), 1);
        QCOMPARE(h.Window().Serial().PendingExpectations(), std::size_t(0));
    }

    // A register that does not answer: its rows turn red, its later rows are not asked
    // again, the chain goes on and ends "READ ALL FAILED".
    void aSilentRegister()
    {
        h.Start(300);
        h.Select(ConfigHarness::Local);
        h.SetCategory("GPIO");
        LogCapture log;
        StartReadAll();
        QTRY_COMPARE(State(h, "27.0.0"), QString("UPDATED"));
        h.Sim().AddFault({.command = 0x03, .times = 1, .noReply = true});
        QTRY_COMPARE(h.Status(), QString("READ ALL FAILED"));
        QVERIFY(h.Panel().ReadAllRunning());
        QTRY_VERIFY(!h.Panel().ReadAllRunning());
        QCOMPARE(h.Status(), QString("READ ALL FAILED"));
        QVERIFY(h.Panel().progressBar->isHidden());
        QCOMPARE(h.Received(), (QByteArrayList{"03021b01", "03021c01", "03021d01", "03021e01"}));
        for (const char* label : {"28.0.0", "28.0.4"}) {
            QCOMPARE(State(h, label), QString("ERROR"));
            QCOMPARE(Lamp(h, label), QString("RedLed"));
        }
        for (const char* label : {"27.0.4", "29.0.0", "30.0.4"})
            QCOMPARE(State(h, label), QString("UPDATED"));
        QCOMPARE(log.Count("CONFIG - All registers have been reed.\r\n"), 0);
        QVERIFY(log.Count("CONFIG - READ ALL FAILED.\r\n") >= 1);
        // What was read is stored all the same; the factory GPIO 0 (0x0a) shows as mode 2.
        QCOMPARE(h.Stored(ConfigHarness::Local).size(), 6);
        QCOMPARE(h.EditorText(h.Row("27.0.0")), QString("2"));
        QCOMPARE(h.Stored(ConfigHarness::Local).first(), QString("14=10/3"));
    }

    void aRadioFallingSilentStopsTheChain()
    {
        h.Start(300);
        h.Select(ConfigHarness::Local);
        StartReadAll();
        QTRY_COMPARE(State(h, "0.0.0"), QString("UPDATED"));
        h.Sim().AddFault({.command = -1, .times = -1, .noReply = true});
        QTRY_VERIFY_WITH_TIMEOUT(!h.Panel().ReadAllRunning(), 3000);
        QCOMPARE(h.Status(), QString("READ ALL FAILED: 3 registers in a row did not answer."));
        QVERIFY(h.Panel().progressBar->isHidden());
        QCOMPARE(h.Received().size(), 4);
        QTest::qWait(400);
        QCOMPARE(h.Received().size(), 4);
        for (const char* label : {"2.0.0", "8.0.0", "12.2.0"})
            QCOMPARE(State(h, label), QString("ERROR"));
        QCOMPARE(State(h, "16.0.0"), QString("UNKNOWN"));
    }

    // Another radio, category or admin level, or the link going down: the chain ends,
    // says so and hides its bar; the window's reads are withdrawn, other requesters'
    // entries stay and a write already sent is still reported.
    void aChainEndedMidway_data() { ChainEndings(false); }
    void aChainEndedMidway()
    {
        QFETCH(QString, change);
        QFETCH(QString, status);
        h.Start();
        h.Select(ConfigHarness::Local);
        EventDrivenSerialIface& serial = h.Window().Serial();
        QObject other;
        bool otherTimedOut = false;
        GenericMessage waiting("another_panel");
        waiting.SetContext(&other);
        GenericMessage late = waiting;
        late.SetReply([&](const GenericMessage&) { otherTimedOut = true; });
        serial.Expect("^\\x99", 1500, waiting, late);
        // The baud rate chosen, so that its register can be written unread.
        const bool link = change == "link";
        if (!link)
            h.ChooseInList(h.Row("48.0.0"), "9600");
        LogCapture log;
        StartReadAll();
        QTRY_COMPARE(State(h, "0.0.0"), QString("UPDATED"));
        // A write goes out, its reply slowed down, and a single read waits behind it.
        if (!link) {
            h.Sim().AddFault({.command = 0x04, .delayMs = 300});
            h.ClickWrite(h.Row("48.0.0"));
            h.Panel().memoryReadLocationDroplist->setCurrentIndex(1);   // RAM: told apart from the steps
            h.ClickRead(h.Row("17.0.0"));
        }
        EndChain(change);
        QTRY_VERIFY_WITH_TIMEOUT(!h.Panel().ReadAllRunning(), 3000);
        QTRY_COMPARE(h.Status(), status);
        QVERIFY(h.Panel().progressBar->isHidden());
        QVERIFY(log.Count(("CONFIG - " + status.split(". ").last() + "\r\n").toUtf8()) == 1);
        const auto steps = [&] {
            const QByteArrayList got = h.Received();
            return std::count_if(got.begin(), got.end(), [](const QByteArray& p) { return p.startsWith("0302"); });
        };
        const auto sent = steps();
        QTest::qWait(500);
        QCOMPARE(steps(), sent);
        if (link)
            return;
        QTRY_COMPARE(log.Count("CONFIG - Write to radio 1 register:48 succeded. \r\n"), 1);
        QTRY_COMPARE(serial.PendingExpectations(), std::size_t(1));   // the other requester's
        const bool readsWithdrawn = change == "radio";
        QCOMPARE(log.Count("CONFIG - Read to radio 1 register:17 succeded. \r\n"), readsWithdrawn ? 0 : 1);
        QTRY_VERIFY(otherTimedOut);
    }

    // However a chain ends, what it read is stored as a whole chain would store it: a
    // radio falling silent after two registers, another radio, category or admin level,
    // the link going down.
    void aStoppedChainStoresWhatItRead_data() { ChainEndings(true); }
    void aStoppedChainStoresWhatItRead()
    {
        QFETCH(QString, change);
        QFETCH(QString, status);
        h.Start(300);
        h.ClickRadio(ConfigHarness::Local);
        if (change == "silent")
            h.Sim().AddFault({.command = -1, .times = -1, .noReply = true, .after = 2});
        StartReadAll();
        QTRY_COMPARE(State(h, "2.0.0"), QString("UPDATED"));
        const auto read = [&] { return ReadValues(h); };
        QStringList stored;
        if (change == "radio" || change == "category" || change == "level")
            stored = read();   // before the grid is built anew
        EndChain(change);
        QTRY_VERIFY_WITH_TIMEOUT(!h.Panel().ReadAllRunning(), 3000);
        QTRY_COMPARE(h.Status(), status);
        if (stored.isEmpty())
            stored = read();
        QVERIFY(stored.size() >= 6);   // registers 0 and 2 at least
        if (change == "silent")
            QCOMPARE(stored.size(), 6);
        QCOMPARE(h.Stored(ConfigHarness::Local), stored);
    }

    // A file that is no radio database, imported while a remote radio's read-all waits for
    // its slow replies: the values read so far are stored in the working database before
    // it closes; the imported file is left byte for byte as it was, whatever comes while
    // its error box is up; one box, no hint about a local radio.
    void aForeignFileImportedMidChain_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("template without TABLE_RADIO") << "template";
        QTest::newRow("text file named .db") << "text";
    }
    void aForeignFileImportedMidChain()
    {
        QFETCH(QString, kind);
        h.Start(2000);
        const QString foreign = AppPath(kind == "text" ? "x.db" : "no radios.db");
        if (kind == "text") {
            QFile text(foreign);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("frequency plan, not a database\n");
        } else {
            QVERIFY(QFile::copy(AppPath("SQL/restore.db"), foreign));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
                db.setDatabaseName(foreign);
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec("drop table TABLE_RADIO"));
                db.close();
            }
            QSqlDatabase::removeDatabase("foreign");
        }
        const QByteArray before = Sha256(foreign);

        h.ClickRadio(ConfigHarness::Node);
        h.Sim().AddFault({.command = 0x03, .times = -1, .delayMs = 150});
        StartReadAll();
        QTRY_COMPARE(State(h, "2.0.0"), QString("UPDATED"));
        const QStringList read = ReadValues(h);
        // The user reads the box for a while; the link goes on meanwhile.
        h.Prompts().boxMs = 1500;
        h.ImportDatabase(foreign);
        h.Prompts().boxMs = 0;
        QVERIFY(!h.Panel().ReadAllRunning());
        const qsizetype sent = Steps(h, "0c0003030201");
        QTest::qWait(500);
        QCOMPARE(Steps(h, "0c0003030201"), sent);

        QCOMPARE(Sha256(foreign), before);
        QCOMPARE(h.Stored(ConfigHarness::Node, RadioDatabase::WorkingFile()), read);
        const QStringList boxes = h.Prompts().asked.filter(QRegularExpression("^message"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith("message 1: SQL ERROR: "), qPrintable(boxes[0]));
        QCOMPARE(h.Prompts().mostOpen, 1);
        QVERIFY(h.Window().Context().banner->isHidden());
        QVERIFY(h.Status().endsWith(" is not a radio database."));
    }

    // "Set as local radio.." on the remote radio whose read-all runs: the chain ends as at
    // a radio switch, what it read over the remote path is stored, and the grid shows the
    // stored values, none as read; the next read goes the local way.
    void aRoleChangeEndsTheChain()
    {
        h.Start(2000);
        h.ClickRadio(ConfigHarness::Node);
        h.Sim().AddFault({.command = 0x03, .times = -1, .delayMs = 150});
        StartReadAll();
        QTRY_COMPARE(State(h, "2.0.0"), QString("UPDATED"));
        const QStringList read = ReadValues(h);
        QVERIFY(AppFixture::ChooseMenu(&h.Window(), "Radio/Set as local radio.."));
        QVERIFY(!h.Panel().ReadAllRunning());
        QCOMPARE(h.Status(), QString("Stop reading all registers."));
        QCOMPARE(h.Panel().cfgLocationStateStaticText->text(), QString("LOCAL"));
        QCOMPARE(h.Stored(ConfigHarness::Node), read);
        QCOMPARE(ReadValues(h), QStringList());
        QCOMPARE(State(h, "2.0.0"), QString("RECORDED"));
        QCOMPARE(State(h, "48.0.0"), QString("UNKNOWN"));
        AppFixture::Screenshot(&h.Window(), "config-set-local-mid-chain");
        const qsizetype sent = Steps(h, "0c0003030201");
        QTest::qWait(500);
        QCOMPARE(Steps(h, "0c0003030201"), sent);

        h.Sim().ClearFaults();
        h.ClearReceived();
        h.ClickRead(h.Row("48.0.0"));
        QVERIFY(h.WaitReceived("03023004"));
        QTRY_COMPARE(State(h, "48.0.0"), QString("UPDATED"));
    }

    void aNewStartEndsTheOldChain()
    {
        h.Start();
        h.Select(ConfigHarness::Local);
        h.SetCategory("GPIO");
        LogCapture log;
        StartReadAll();
        QVERIFY(h.WaitReceived("03021c01"));
        StartReadAll();
        QTRY_COMPARE(h.Status(), QString("All registers have been reed."));
        QTest::qWait(300);
        QCOMPARE(h.Received(), (QByteArrayList{"03021b01", "03021c01", "03021b01", "03021c01", "03021d01", "03021e01"}));
        QCOMPARE(log.Count("CONFIG - Read All pressed.\r\n"), 2);
        QCOMPARE(log.Count("CONFIG - All registers have been reed.\r\n"), 1);
        QCOMPARE(h.Window().Serial().PendingExpectations(), std::size_t(0));
    }

    void storedValues()
    {
        h.Start();
        h.Poke(ConfigHarness::Local, 2, 48, QByteArray::fromHex("80250000060001"));
        h.Select(ConfigHarness::Local);
        QCheckBox* autoSave = h.Panel().autoSaveOption;
        autoSave->setChecked(false);
        // Without auto-save, only a "TMP -> EEPROM" reply stores, and only the last read.
        h.ClickRead(h.Row("48.0.0"));
        QTRY_COMPARE(State(h, "48.0.0"), QString("UPDATED"));
        h.ClickRead(h.Row("52.0.0"));
        QTRY_COMPARE(State(h, "52.2.0"), QString("UPDATED"));
        QVERIFY(h.Stored(ConfigHarness::Local).isEmpty());
        QTest::mouseClick(h.Panel().transfertBtn, Qt::LeftButton);
        QTRY_COMPARE(h.Status(), QString("Transfer config successfull: TMP -> ERPROM"));
        QCOMPARE(h.Stored(ConfigHarness::Local), (QStringList{"25=2/3", "26=1/3", "27=0/3", "28=1/3"}));
        QCOMPARE(State(h, "52.0.0"), QString("UPDATED"));   // a save leaves the statuses

        // With it, each read stores at once; reading again replaces the value.
        autoSave->setChecked(true);
        h.ClickRead(h.Row("48.0.0"));
        QTRY_COMPARE(h.Stored(ConfigHarness::Local).size(), 5);
        h.Poke(ConfigHarness::Local, 2, 48, QByteArray::fromHex("00e10000"));
        h.ClickRead(h.Row("48.0.0"));
        QTRY_COMPARE(h.Stored(ConfigHarness::Local).first(), QString("24=57600/3"));
        QCOMPARE(h.Stored(ConfigHarness::Local).size(), 5);

        // Loaded at the next selection, with the lamp of their status.
        h.ExecSql("insert into TABLE_STATUS (ID, STATUS) values (7, 'ARCHIVED')");
        h.ExecSql("update TABLE_REGISTER set STATUS_ID = 1 where TEMPLATE_ID = 25");
        h.ExecSql("update TABLE_REGISTER set STATUS_ID = 7 where TEMPLATE_ID = 26");
        h.ExecSql("update TABLE_REGISTER set R_VALUE = '1234' where TEMPLATE_ID = 28");
        h.ExecSql("insert into TABLE_REGISTER values (1, '15', 3, 15)");   // GPIO 1: 15 is its mode 7
        h.ExecSql("insert into TABLE_REGISTER values (1, '77', 3, 11)");   // admin level 2 only
        h.ExecSql("insert into TABLE_REGISTER values (1, '1234', 3, 10)");   // transmit power, not read
        h.Select(ConfigHarness::Node);
        QCOMPARE(State(h, "48.0.0"), QString("UNKNOWN"));
        h.Select(ConfigHarness::Local);
        const struct {
            const char* label;
            const char* status;
            const char* lamp;
            const char* value;
        } rows[] = {
            {"48.0.0", "RECORDED", "BlueLed", "57600"},
            {"52.0.0", "CURRENT SESSION", "GreenLed", "2"},
            {"52.0.2", "ARCHIVED", "WhiteLed", "1"},
            // 1234 is no item: the value read on this link shows, as it was read.
            {"52.2.0", "UPDATED", "GreenLed", "1"},
            // 1234 is no item, and the register was not read: the default stays.
            {"12.2.0", "RECORDED", "BlueLed", "0"},
            {"27.0.4", "RECORDED", "BlueLed", "7"},
            {"28.0.0", "UNKNOWN", "WhiteLed", "0"},
        };
        for (const auto& r : rows) {
            QVERIFY2(State(h, r.label) == r.status, r.label);
            QVERIFY2(Lamp(h, r.label) == r.lamp, r.label);
            QVERIFY2(h.EditorText(h.Row(r.label)) == r.value, r.label);
        }
        QCOMPARE(State(h, "52.1.0"), QString());   // a reserved row's status is blanked
        h.SetAdminLevel(2);
        QCOMPARE(h.EditorText(h.Row("12.3.0")), QString("77"));
        QCOMPARE(State(h, "12.3.0"), QString("RECORDED"));
        h.SetCategory("GPIO");
        QCOMPARE(State(h, "27.0.4"), QString("RECORDED"));

        // "Auto Save Database" is not shown and is kept with the control values.
        QVERIFY(autoSave->isHidden());
        autoSave->setChecked(false);
        QVERIFY(h.Window().StoreControlValues());
        KorvanetGUI again;
        ControlValues::Restore(&again, KorvanetGUI::ControlValuesFile());
        QVERIFY(!again.ConfigRadio().autoSaveOption->isChecked());
    }

    void aFailedSaveKeepsEverything()
    {
        h.Start();
        h.Select(ConfigHarness::Local);
        h.ClickRead(h.Row("48.0.0"));
        QTRY_COMPARE(h.Stored(ConfigHarness::Local), QStringList{"24=115200/3"});
        h.ExecSql("create trigger refuse before insert on TABLE_REGISTER when NEW.TEMPLATE_ID = 26 "
                  "begin select raise(abort, 'refused by test'); end");
        h.Poke(ConfigHarness::Local, 2, 48, QByteArray::fromHex("80250000060001"));
        h.SetCategory("Peripherals");
        LogCapture log;
        StartReadAll();
        QTRY_VERIFY(!h.Panel().ReadAllRunning());
        QCOMPARE(h.Prompts().asked,
                 QStringList{"message 1: CONFIG - SQL ERROR: refused by test With following command   <--   insert into "
                             "TABLE_REGISTER (RADIO_ID, R_VALUE, STATUS_ID, TEMPLATE_ID) values(1, '1', 3, 26);"});
        QCOMPARE(log.Count("Config Error in the last SQL command: refused by test\r\n"), 1);
        QCOMPARE(log.Count("CONFIG - SQL CMD: ROLLBACK;\r\n"), 1);
        QCOMPARE(log.Count("CONFIG - List of element are sync into database.\r\n"), 0);
        QCOMPARE(h.Stored(ConfigHarness::Local), QStringList{"24=115200/3"});   // rolled back whole
        QCOMPARE(h.Panel().PendingValues().size(), 5);
        // Once the database takes them, the values kept are stored.
        h.ExecSql("drop trigger refuse");
        QTest::mouseClick(h.Panel().transfertBtn, Qt::LeftButton);
        QTRY_COMPARE(h.Stored(ConfigHarness::Local),
                     (QStringList{"24=9600/3", "25=2/3", "26=1/3", "27=0/3", "28=1/3"}));
        QVERIFY(h.Panel().PendingValues().isEmpty());
    }

    // A save that fails shows its one box after the rollback. Replies that come while
    // the box is up (its event loop runs) store nothing of their own and start no second
    // box: their values wait with the failed ones for the next save that works.
    void aFailedSaveWhileRepliesArrive()
    {
        h.Start();
        h.ClickRadio(ConfigHarness::Local);
        h.ExecSql("create trigger refuse before insert on TABLE_REGISTER when NEW.TEMPLATE_ID = 24 "
                  "begin select raise(abort, 'refused by test'); end");
        LogCapture log;
        const auto answered = [&](int offset) {
            return log.Count(QString("CONFIG - Read to radio 1 register:%1 succeded. \r\n").arg(offset).toUtf8());
        };
        // A message box as the user has it: modal, its event loop running until it is
        // closed, here once the two other replies were handled.
        struct ModalBox : ScriptedPrompts {
            std::function<bool()> closeWhen;
            DbSession* session = nullptr;
            int shownInTransaction = 0;
            void message(Box box, const QString& text) override
            {
                ScriptedPrompts::message(box, text);
                QSqlQuery probe(session->Database());
                if (probe.exec("BEGIN TRANSACTION;"))
                    probe.exec("ROLLBACK;");
                else
                    ++shownInTransaction;
                QVERIFY(QTest::qWaitFor(closeWhen, 5000));
            }
        } box;
        box.session = &h.Window().Context().session;
        box.closeWhen = [&] { return answered(52) == 1 && answered(2) == 1; };
        h.ClickRead(h.Row("48.0.0"));   // its save fails
        h.ClickRead(h.Row("52.0.0"));
        h.ClickRead(h.Row("2.0.0"));
        QTRY_COMPARE(answered(48), 1);
        QTRY_VERIFY(box.closeWhen());
        QCOMPARE(box.asked, QStringList{"message 1: CONFIG - SQL ERROR: refused by test With following command   <--   "
                                        "insert into TABLE_REGISTER (RADIO_ID, R_VALUE, STATUS_ID, TEMPLATE_ID) "
                                        "values(1, '115200', 3, 24);"});
        QCOMPARE(box.shownInTransaction, 0);
        QCOMPARE(log.Count("CONFIG - SQL CMD: BEGIN TRANSACTION;\r\n"), 1);
        QCOMPARE(log.Count("CONFIG - SQL CMD: ROLLBACK;\r\n"), 1);
        QVERIFY(h.Stored(ConfigHarness::Local).isEmpty());
        QCOMPARE(h.Panel().PendingValues().size(), 1 + 4 + 5);   // registers 48, 52 and 2
        // Once the database takes them, the next save stores them all.
        h.ExecSql("drop trigger refuse");
        h.ClickRead(h.Row("8.0.0"));
        QTRY_COMPARE(h.Stored(ConfigHarness::Local).size(), 1 + 4 + 5 + 1);
        QVERIFY(h.Panel().PendingValues().isEmpty());
        QCOMPARE(box.asked.size(), 1);
    }

    void withoutAWorkingDatabase()
    {
        h.Start(400, {}, false);
        QCOMPARE(h.Panel().regArray->rowCount(), 0);
        QCOMPARE(h.Status(), QString("No radio database is open: add a radio or import a database to list its registers."));
        QVERIFY(h.Prompts().asked.isEmpty());
        // The first radio added makes the working database: the grid shows its map at
        // once, before any radio is clicked.
        {
            DialogDriver dialogs({AppFixture::FillRadio("first", "0.0.0.1", {}, "LOCAL")});
            QTest::mouseClick(h.Window().findChild<QToolButton*>("addRadioButton"), Qt::LeftButton);
            QCOMPARE(dialogs.Remaining(), 0);
        }
        QCOMPARE(h.Window().Context().radioList->CursorRow(), -1);   // a gateway, in row 0
        QCOMPARE(h.Panel().regArray->rowCount(), 29);
        QCOMPARE(h.Panel().cfgRadioNameStaticText->text(), QString("(Select a radio)"));
        QCOMPARE(State(h, "48.0.0"), QString("UNKNOWN"));
        h.Stop();

        // A database without the register map: the error is shown, the grid stays empty.
        h.Start(400, ConfigHarness::DefaultRadios(), false);
        h.ExecSql("drop table TABLE_TEMPLATE");
        LogCapture log;
        h.Select(ConfigHarness::Local);
        QCOMPARE(h.Panel().regArray->rowCount(), 0);
        QCOMPARE(h.Prompts().asked,
                 QStringList{"message 1: SQL ERROR: no such table: TABLE_TEMPLATE With following command   <--   "
                             "select * from TABLE_TEMPLATE;"});
        QCOMPARE(log.Count("Error in the last SQL command: no such table: TABLE_TEMPLATE\r\n"), 1);
    }

    // Every lamp at admin level 0, then level 2 in the middle of a read of all registers.
    void screenshots()
    {
        h.Start(300);
        h.Poke(ConfigHarness::Local, 2, 48, QByteArray::fromHex("80250000"));
        h.Select(ConfigHarness::Local);
        h.ClickRead(h.Row("48.0.0"));
        QTRY_COMPARE(State(h, "48.0.0"), QString("UPDATED"));
        h.ClickRead(h.Row("2.0.0"));
        QTRY_COMPARE(State(h, "2.5.0"), QString("UPDATED"));
        h.Select(ConfigHarness::Node);
        h.Select(ConfigHarness::Local);   // stored: blue
        h.ClickRead(h.Row("0.0.0"));
        QTRY_COMPARE(State(h, "0.0.0"), QString("UPDATED"));
        h.Sim().AddFault({.command = 0x03, .times = 1, .noReply = true});
        h.ClickRead(h.Row("17.0.0"));
        QTRY_COMPARE(State(h, "17.0.0"), QString("ERROR"));
        h.SetEditor(h.Row("16.0.0"), "1");
        QSet<QString> lamps;
        for (int row = 0; row < h.Panel().regArray->rowCount(); ++row)
            lamps << h.Panel().regArray->Lamp(row);
        QCOMPARE(lamps, (QSet<QString>{"WhiteLed", "GreenLed", "RedLed", "YellowLed", "BlueLed", ""}));
        AppFixture::Screenshot(&h.Window(), "config-admin0-lamps");

        h.SetAdminLevel(2);
        StartReadAll();
        QTRY_COMPARE(State(h, "12.3.0"), QString("UPDATED"));
        QVERIFY(h.Panel().ReadAllRunning() && h.Panel().progressBar->isVisible());
        AppFixture::Screenshot(&h.Window(), "config-admin2-readall");
    }
};

QTEST_MAIN(TestConfigReadAll)
#include "test_configreadall.moc"

// The Modbus tester in the main window, polling the simulated slave over a pseudo-terminal:
// the cycle over the rows on the wire, stopping mid-wait, the window closed while polling,
// rows deleted while polling, the port pulled and put back, the refusal outside the
// MODBUS mode, and a soak with random faults where every request is counted once.
#include "appfixture.h"
#include "consolerig.h"
#include "radiotools/console/modbusrequest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

using ConsoleTest::Click;

namespace {

// A request as the slave logs it, from its first six bytes (slave, function, start,
// quantity): CRC added, as hexadecimal text.
QByteArray Request(const char* sixBytes)
{
    const QByteArray body = QByteArray::fromHex(sixBytes);
    return (body + ModbusCrc16(body)).toHex();
}

void Type(QSpinBox* spin, int value)
{
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Tab);
    if (spin->value() != value)
        qFatal("%s did not take %d", qPrintable(spin->objectName()), value);
}

} // namespace

class TestModbusTester : public QObject {
    Q_OBJECT

    std::unique_ptr<ConsoleRig> rig;

    ModbusPollingTestDialog& Tester() { return rig->Console().ModbusTester(); }
    ModbusRequestTable& Rows() { return rig->Console().Modbus().Requests(); }

    void Start(radiosim::RadioSim::Options options = {}, const char* mode = "MODBUS")
    {
        if (QLatin1String(mode) == QLatin1String("MODBUS"))
            options.mode = radiosim::LinkMode::Modbus;
        rig = std::make_unique<ConsoleRig>();
        rig->StartSim(std::move(options));
        QVERIFY(rig->Connect(mode));
        rig->ShowConsole();
        rig->Select("0.0.0.1");
        // The tester through its menu entry, as a user opens it.
        QAction* entry = nullptr;
        for (QAction* a : rig->Window().findChildren<QAction*>())
            if (a->text() == QLatin1String("Modbus Tester"))
                entry = a;
        QVERIFY(entry && entry->isEnabled());
        entry->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&Tester()));
        QCOMPARE(Tester().windowTitle(), QString("Modbus Tester"));
    }
    // Adds a request through the fields, as a user does.
    void AddRow(int slave, int function, int start, int quantity)
    {
        Type(Tester().SlaveAddress(), slave);
        QComboBox* functions = Tester().Function();
        ConsoleTest::Choose(functions, functions->findData(function));
        Type(Tester().StartAddress(), start);
        Type(Tester().Quantity(), quantity);
        Click(Tester().AddButton());
    }
    void SetTimeout(int ms) { Type(Tester().Timeout(), ms); }
    QByteArrayList Received() const { return rig->Received(); }
    qsizetype ReceivedCount() const { return rig->Sim().Frames(radiosim::LogEntry::Rx).size(); }
    int Sum(ModbusRequestTable::Column c)
    {
        int n = 0;
        for (int r = 0; r < Rows().rowCount(); ++r)
            n += Rows().Counter(r, c);
        return n;
    }
    QPushButton* PollingButton() { return Tester().PollingButton(); }
    int TextLines(const QString& prefix)
    {
        int n = 0;
        for (const TrafficView::Entry& e : rig->Traffic().Entries())
            n += e.kind == TrafficView::Text && e.data.startsWith(prefix.toUtf8()) ? 1 : 0;
        return n;
    }

private slots:
    void cleanup() { rig.reset(); }

    void pollsTheRowsInTurn()
    {
        Start();
        AddRow(1, 0x03, 0, 10);
        AddRow(1, 0x01, 0x13, 10);
        AddRow(1, 0x06, 5, 0x1234);
        QCOMPARE(Rows().data(Rows().index(0, 0), Qt::DisplayRole).toString(), QString("01030000000ac5cd"));
        Click(Tester().PrintRxFrame());
        Click(PollingButton());
        QCOMPARE(PollingButton()->text(), QString("Stop Polling"));
        QTRY_VERIFY(ReceivedCount() >= 4);
        // The reply to the fourth request, the first row's second, counted before the stop.
        QTRY_VERIFY(Rows().Counter(0, ModbusRequestTable::PacketColumn) >= 2);
        Click(PollingButton());
        QCOMPARE(PollingButton()->text(), QString("Start Polling"));
        const QByteArrayList wire = Received().mid(0, 4);
        QCOMPARE(wire, (QByteArrayList{Request("01030000000a"), Request("01010013000a"), Request("010600051234"),
                                       Request("01030000000a")}));
        QCOMPARE(Sum(ModbusRequestTable::ErrorColumn), 0);
        // Replies show as received entries, and sent requests not at all without "Print Tx Frame".
        rig->Traffic().Flush();
        QVERIFY(rig->Traffic().ShownText().startsWith("in  :0x01 0x03 0x14 0x00 0x00"));
        QVERIFY(!rig->Traffic().ShownText().contains("out :"));
    }

    // Each function of the list, clicked in its popup, is the function byte of the row added.
    void functionListChosenWithTheMouse()
    {
        Start();
        const QByteArrayList functions = {"01", "02", "03", "04", "05", "06", "0f", "10"};
        for (int i = 0; i < functions.size(); ++i) {
            const QString failure = ConsoleTest::ClickEntry(Tester().Function(), i);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            Click(Tester().AddButton());
            const QString row = Rows().data(Rows().index(i, 0), Qt::DisplayRole).toString();
            QCOMPARE(row.toLatin1(), Request("01" + functions[i] + "0000000a"));
        }
    }

    // MODBUS chosen in the console on a link that speaks API: the link cuts raw bytes at
    // once, as a connect in MODBUS does, and nothing is sent; back in API a console read
    // gets its reply in the view.
    void modbusChosenInTheConsoleOnAnApiLink()
    {
        Start({}, "API");
        AddRow(1, 0x03, 0, 10);
        rig->Sim().ClearLog();
        rig->ChooseMode("MODBUS");
        QCOMPARE(rig->Context().linkMode, QString("MODBUS"));
        rig->Sim().SetMode(radiosim::LinkMode::Modbus);
        QTest::qWait(100);
        QCOMPARE(ReceivedCount(), 0);
        Click(PollingButton());
        QTRY_VERIFY(Rows().Counter(0, ModbusRequestTable::PacketColumn) >= 3);
        Click(PollingButton());
        QCOMPARE(Rows().Counter(0, ModbusRequestTable::ErrorColumn), 0);
        QCOMPARE(TextLines("timeout request id:"), 0);
        QTest::qWait(100);   // the last reply arrives while nothing is polled

        rig->Sim().SetMode(radiosim::LinkMode::Api);
        rig->ChooseMode("API");
        QTRY_COMPARE(rig->Status(), QString("Protocol is now in API mode."));
        rig->Sim().WithNetwork(
            [](radiosim::RadioNetwork& n) { n.Local().Poke(radiosim::kRam, 0x11, ConsoleTest::SimBytes("2a")); });
        rig->ChooseFrameType(ConsoleLayout::ReadCommand);
        ConsoleTest::Choose(rig->FindIn<QComboBox>("DeviceLayout", "conRegisterTypeDropList"), 1);
        ConsoleTest::TypeOver(rig->FindIn<QLineEdit>("DeviceLayout", "conRegisterInfoLineEdit"), "0x11 0x01");
        Click(rig->Find<QPushButton>("conSendFrameBtn"));
        QTRY_COMPARE(Received().last(), QByteArray("fb0400030111" "01"));
        QTRY_VERIFY(rig->Traffic().DisplayText().endsWith("in  :0xfb 0x05 0x00 0x13 0x01 0x11 0x01 0x2a"));
    }

    // Standard write replies, eight bytes each, pass; the bare multiple writes that a
    // standard slave refuses end in its exception.
    void writeFunctions()
    {
        Start();
        AddRow(1, 0x05, 2, 0xff00);
        AddRow(1, 0x06, 5, 0x0a0b);
        AddRow(1, 0x0f, 0x13, 10);
        AddRow(1, 0x10, 0x10, 2);
        Click(PollingButton());
        QTRY_VERIFY(Rows().Counter(3, ModbusRequestTable::ErrorColumn) >= 2);
        Click(PollingButton());
        QCOMPARE(Rows().Counter(0, ModbusRequestTable::ErrorColumn), 0);
        QCOMPARE(Rows().Counter(1, ModbusRequestTable::ErrorColumn), 0);
        QVERIFY(Rows().Counter(2, ModbusRequestTable::ErrorColumn) >= 2);
        QVERIFY(TextLines("Exception error no: 03") >= 4);

        QTest::qWait(100);   // the reply to the last request comes while nothing is polled
        rig->Sim().WithModbus([](radiosim::ModbusSlave& m) { m.bareWrites = true; });
        Click(Tester().ClearButton());
        Click(PollingButton());
        QTRY_VERIFY(Rows().Counter(0, ModbusRequestTable::PacketColumn) >= 3);
        Click(PollingButton());
        QCOMPARE(Sum(ModbusRequestTable::ErrorColumn), 0);
        QVERIFY(Rows().Counter(3, ModbusRequestTable::PacketColumn) >= 2);
    }

    // Stopping while a request waits for its reply: no time-out is reported later and
    // nothing more is sent, while the console's EOB check goes on.
    void stopWhileWaiting()
    {
        Start();
        SetTimeout(200);
        AddRow(7, 0x03, 0, 1);   // a slave that is not there
        int checks = 0;
        EobWatch& eob = rig->Console().EobPresence();
        const auto up = eob.linkUp;
        eob.linkUp = [&checks, up] {
            ++checks;
            return up();
        };
        eob.SetCheckPeriod(50);
        Click(PollingButton());
        QTRY_COMPARE(ReceivedCount(), qsizetype(1));
        Click(PollingButton());
        const int before = checks;
        QTest::qWait(400);
        QCOMPARE(ReceivedCount(), qsizetype(1));
        QCOMPARE(TextLines("timeout"), 0);
        QCOMPARE(Sum(ModbusRequestTable::ErrorColumn), 0);
        QVERIFY(checks >= before + 4);
        eob.linkUp = up;   // the count dies with this function
    }

    void closingTheWindowKeepsPolling()
    {
        Start();
        AddRow(1, 0x04, 0, 2);
        Click(PollingButton());
        QTRY_VERIFY(ReceivedCount() >= 1);
        Tester().close();
        QVERIFY(!Tester().isVisible());
        const qsizetype closed = ReceivedCount();
        QTRY_VERIFY(ReceivedCount() > closed + 10);
        QVERIFY(rig->Console().Modbus().Polling());
    }

    // Rows deleted while a request waits: its reply lands on no other row, the cycle goes
    // on after it, and with no row left polling stops with a message.
    void rowsDeletedWhilePolling()
    {
        Start();
        AddRow(1, 0x03, 0, 1);
        AddRow(1, 0x03, 1, 1);
        AddRow(1, 0x03, 2, 1);
        rig->Sim().AddFault({.times = -1, .delayMs = 200});
        Click(PollingButton());
        QTRY_COMPARE(ReceivedCount(), qsizetype(2));   // the second row waits
        QTableView* grid = Tester().Grid();
        grid->setCurrentIndex(Rows().index(1, 0));
        Click(Tester().DeleteButton());
        QCOMPARE(Rows().rowCount(), 2);
        QTRY_COMPARE(ReceivedCount(), qsizetype(3));
        QCOMPARE(Received().at(2), Request("010300020001"));
        QCOMPARE(Rows().Counter(1, ModbusRequestTable::PacketColumn), 0);
        QCOMPARE(Tester().IndexPolled()->text(), QString("1"));

        for (int n = 0; n < 2; ++n) {
            grid->setCurrentIndex(Rows().index(0, 0));
            Click(Tester().DeleteButton());
        }
        QTRY_COMPARE(PollingButton()->text(), QString("Start Polling"));
        QCOMPARE(rig->Status(), QString("Polling stopped: the request list is empty."));
        const qsizetype sent = ReceivedCount();
        QTest::qWait(300);
        QCOMPARE(ReceivedCount(), sent);
        // Starting with no row is refused the same way, with nothing sent.
        Click(PollingButton());
        QCOMPARE(PollingButton()->text(), QString("Start Polling"));
        QCOMPARE(rig->Status(), QString("Polling not started: the request list is empty."));
    }

    // With the port gone every request meets its time-out; once it is back the requests
    // go out one at a time again, never several without a reply between them.
    void unplugAndReplug()
    {
        Start();
        SetTimeout(200);
        AddRow(1, 0x03, 0, 1);
        Click(PollingButton());
        QTRY_VERIFY(ReceivedCount() >= 5);
        rig->Sim().Unplug();
        QTest::qWait(700);
        const qsizetype unplugged = ReceivedCount();
        QVERIFY(rig->Sim().Plug());
        QTRY_VERIFY_WITH_TIMEOUT(ReceivedCount() > unplugged + 5, 5000);
        Click(PollingButton());
        QTest::qWait(100);
        const std::vector<radiosim::LogEntry> log = rig->Sim().Log();
        double lastRequest = -1e9;
        bool replied = true;
        for (const radiosim::LogEntry& e : log) {
            if (e.direction == radiosim::LogEntry::Tx) {
                replied = true;
                continue;
            }
            if (!replied)
                QVERIFY2(e.ms - lastRequest >= 150, qPrintable(QString::number(e.ms)));
            replied = false;
            lastRequest = e.ms;
        }
        QVERIFY(Sum(ModbusRequestTable::ErrorColumn) >= 2);
    }

    void onlyInTheModbusMode()
    {
        Start({}, "API");
        AddRow(1, 0x03, 0, 1);
        const qsizetype before = ReceivedCount();
        Click(PollingButton());
        QCOMPARE(PollingButton()->text(), QString("Start Polling"));
        QCOMPARE(rig->Status(), QString("Polling not started: the link is not in MODBUS mode."));
        QTest::qWait(100);
        QCOMPARE(ReceivedCount(), before);
        rig.reset();

        // Leaving the mode stops polling.
        Start();
        AddRow(1, 0x03, 0, 1);
        Click(PollingButton());
        QTRY_VERIFY(ReceivedCount() >= 2);
        rig->ChooseMode("API");
        QCOMPARE(PollingButton()->text(), QString("Start Polling"));
        QCOMPARE(rig->Status(), QString("Polling stopped: the link left the MODBUS mode."));
        QVERIFY(!rig->Console().Modbus().Polling());
    }

    // Random faults on every kind of reply: each request the slave saw ends in exactly one
    // packet or error (a CRC error in both), but for the one in flight when polling stops.
    // KORVA_MODBUS_SOAK_MS sets a longer run.
    void soakWithRandomFaults()
    {
        const int runMs = qEnvironmentVariableIsSet("KORVA_MODBUS_SOAK_MS") ? qEnvironmentVariableIntValue("KORVA_MODBUS_SOAK_MS")
                                                                          : 2000;
        Start();
        SetTimeout(150);
        AddRow(1, 0x03, 0, 4);
        AddRow(1, 0x01, 3, 20);
        AddRow(1, 0x06, 9, 0x0102);
        AddRow(1, 0x05, 1, 10);  // refused: a coil value that is neither on nor off
        Click(Tester().PrintRxFrame());
        Click(Tester().PrintTxFrame());
        QRandomGenerator random(qEnvironmentVariableIntValue("KORVA_MODBUS_SOAK_SEED") + 1);
        const auto addFaults = [&] {
            // About one reply in three gets a fault.
            for (int i = 0; i < 10; ++i) {
                radiosim::ReplyFault f;
                // Faults that end in a frame error cost a second each, so they are rarer.
                switch (random.bounded(40)) {
                case 0: case 1: f.noReply = true; break;
                case 2: case 3: case 4: f.wrongCrc = true; break;
                case 5: f.wrongCode = true; break;
                case 6: case 7: f.byteGapMs = 2; break;
                case 8: case 9: f.splitPauseMs = 30; break;
                case 10: case 11: f.delayMs = 100; break;
                case 12: f.delayMs = 200; break;   // past the time-out: the reply meets the next request
                case 13: f.noise = ConsoleTest::SimBytes("01"); break;
                default: break;
                }
                rig->Sim().AddFault(f);
            }
        };
        Click(PollingButton());
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < runMs) {
            addFaults();
            QTest::qWait(300);
        }
        Click(PollingButton());
        const int crcErrors = TextLines("CRC error    calc: ");
        const int counted = Sum(ModbusRequestTable::PacketColumn) + Sum(ModbusRequestTable::ErrorColumn) - crcErrors;
        // The last request, the one the stop withdrew, reaches the slave in its time.
        QTRY_COMPARE(ReceivedCount(), qsizetype(counted + 1));
        QTest::qWait(300);
        QCOMPARE(ReceivedCount(), qsizetype(counted + 1));   // and nothing after it
        QVERIFY(Sum(ModbusRequestTable::PacketColumn) > 0);
        QVERIFY(Sum(ModbusRequestTable::ErrorColumn) > 0);

        Tester().resize(Tester().sizeHint().expandedTo(QSize(416, 424)));
        QTest::qWait(50);
        AppFixture::Screenshot(&Tester(), QStringLiteral("modbus-tester-after-faults"));
        rig->Traffic().Flush();
        AppFixture::Screenshot(&rig->Window(), QStringLiteral("modbus-console-traffic"));
    }
};

QTEST_MAIN(TestModbusTester)
#include "test_modbustester.moc"

// The serial link against the simulated radio over real pseudo-terminals: its settings,
// callbacks, counters and log lines, the API-mode entry byte for byte, unplugging, and
// shutting down while the radio is silent or has stopped reading.
#include "comm/eventdrivenserialiface.h"
#include "support/logcapture.h"
#include "tools/radiosim/radiosim.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// The conversion goes by length and not by a terminating zero, so frames containing 00 bytes
// arrive whole in the comparisons.
QByteArray Q(const radiosim::Bytes& b)
{
    return QByteArray::fromStdString(b);
}

// Counts what the link reports about its port.
struct Events {
    // The handlers store a pointer to this object, so the counts go to this instance and not to a
    // copy of it. Installing them replaces whatever callbacks the link had before, so a test sets
    // them up ahead of activating the link to catch its first connection.
    explicit Events(ThreadedIfaceSerial& link)
    {
        link.WhenSerialConnected = [this] { ++connected; };
        link.WhenSerialDisconnected = [this] { ++disconnected; };
        link.WhenSerialConnectionError = [this] { ++errors; };
    }
    int connected = 0;
    int disconnected = 0;
    int errors = 0;
};

} // namespace

// Each test builds its own radio and link and shares only the temporary folder and the name
// counter. Where a test holds a simulator, it is declared before the link, so the link is
// destroyed while the radio still exists.
class TestSerialLink : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Raised before use, so the radios are named radio1, radio2 and so on, and no two tests share
    // a path in the folder.
    int sims = 0;

    // The caller owns the radio and has to keep it for as long as the link uses its path. A failed
    // start ends the whole run through qFatal, because a helper returning a value cannot use the
    // QVERIFY family.
    std::unique_ptr<radiosim::RadioSim> StartSim()
    {
        radiosim::RadioSim::Options options;
        options.linkPath = dir.filePath(QStringLiteral("radio%1").arg(++sims)).toStdString();
        // This remote is the one the register test addresses: its requests carry 28 1e 14, which
        // is 40, 30, 20, the last three address bytes in reverse.
        options.remotes.push_back({.mac = {10, 20, 30, 40}});
        auto sim = std::make_unique<radiosim::RadioSim>(options);
        std::string error;
        if (!sim->Start(&error))
            qFatal("simulated radio: %s", error.c_str());
        return sim;
    }

    // The API-mode entry as the main window makes it; true when the radio answered.
    static bool EnterApiMode(EventDrivenSerialIface& link)
    {
        // Three states: 0 while waiting, 1 when the pattern matched, -1 when the expectation ran
        // out.
        int answered = 0;
        // The expectation is registered before the frame is written, so even an immediate answer
        // finds it in place.
        link.Expect(R"(^\x10)", 1000, GenericMessage("command_mode").SetReply([&](const GenericMessage&) { answered = 1; }),
                    GenericMessage("command_mode").SetReply([&](const GenericMessage&) { answered = -1; }));
        link.WriteFrame("DNTCFG\r\n");
        // Waiting 2000 ms outlasts the 1000 ms expectation, which leaves time for one of the two
        // replies to run while the captured local still exists.
        return QTest::qWaitFor([&] { return answered != 0; }, 2000) && answered == 1;
    }

private slots:
    void settingsAndTheirDefaults()
    {
        LogCapture log;
        {
            ThreadedIfaceSerial bare;
            QCOMPARE(bare.Name(), QString("ThreadedIfaceSerial"));
            QCOMPARE(bare.GetPort(), QString("COM1"));
            QCOMPARE(bare.GetBaudRate(), 115200);
            QCOMPARE(bare.GetParity(), 0);
            QCOMPARE(bare.GetCts(), true);
            QCOMPARE(bare.GetExtra(), 200);
        }
        // This link is never activated, which is what produces the log line awaited at the end.
        EventDrivenSerialIface link;
        QCOMPARE(link.GetPort(), QString());
        QCOMPARE(link.GetBaudRate(), 9600);
        QCOMPARE(link.GetParity(), 0);
        QCOMPARE(link.GetCts(), false);
        QCOMPARE(link.GetExtra(), 200);
        // Flow control comes before parity here, so true is read back from GetCts and 2 from
        // GetParity. SerialUpp::Connect takes them in a different order.
        link.SetPortConfig("ttyUSB1", 57600, true, 2);
        QCOMPARE(link.GetPort(), QString("ttyUSB1"));
        QCOMPARE(link.GetBaudRate(), 57600);
        QCOMPARE(link.GetParity(), 2);
        QCOMPARE(link.GetCts(), true);
        QTRY_VERIFY(log.Count("EventDrivenSerialIface not activated. Do nothing.\r\n") >= 1);
    }

    void apiEntryByteForByteAndBinaryRegisters()
    {
        LogCapture log;
        auto sim = StartSim();
        EventDrivenSerialIface link;
        Events events(link);
        link.SetPortConfig(QString::fromStdString(sim->LinkPath()), 115200, true, 0);
        link.activated = true;
        QTRY_COMPARE(events.connected, 1);
        QCOMPARE(link.openAttempts.load(), 1);
        QCOMPARE(log.Count("EventDrivenSerialIface serial connect yields return code: 0\r\n"), 1);
        QVERIFY(EnterApiMode(link));
        QCOMPARE(link.connectedState, 1);
        // The directions are the radio's: Rx holds what the link sent, Tx what the radio answered.
        const auto rx = sim->Frames(radiosim::LogEntry::Rx), tx = sim->Frames(radiosim::LogEntry::Tx);
        QCOMPARE(rx.size(), 1u);
        // After fb come the length bytes 08 00 and then the payload, the six letters of DNTCFG
        // plus CR and LF, eight in all.
        QCOMPARE(Q(rx[0]), QByteArray::fromHex("fb0800444e544346470d0a"));
        QCOMPARE(tx.size(), 1u);
        QCOMPARE(Q(tx[0]), QByteArray::fromHex("fb010010"));

        // Bytes a terminal likes to translate or swallow go into a remote radio's
        // register and come back untouched.
        const QByteArray binary("\x00\x0d\x0a\x11\x13\x7f\xff", 7);
        QByteArray reply;
        // The timeout message has no reply attached, so on silence the text "none" stays and the
        // wait fails. That failure only leaves the lambda; the comparison after each call then
        // fails as well.
        const auto request = [&](const QByteArray& payload, const QByteArray& pattern) {
            reply = "none";
            link.Expect(pattern, 1000, GenericMessage("m").SetReply([&](const GenericMessage& m) { reply = m.buffer; }),
                        GenericMessage("t"));
            link.WriteFrame(payload);
            QTRY_VERIFY(reply != "none");
        };
        // The tail 00 40 07 matches the check below, which reads seven bytes from offset 0x40;
        // fromHex skips the spaces.
        request(QByteArray::fromHex("0c000428 1e14 004007") + binary, R"(^\x2d\x00\xe1\x14)");
        QCOMPARE(reply, QByteArray::fromHex("2d00e114"));
        // Looking into the simulated memory proves the write by itself, without relying on the
        // read request that follows.
        QCOMPARE(Q(sim->WithNetwork([](radiosim::RadioNetwork& n) {
                     return n.Remote({10, 20, 30, 40})->Memory(radiosim::kTmp).substr(0x40, 7);
                 })),
                 binary);
        request(QByteArray::fromHex("0c000328 1e14 004007"), R"(^\x2d\x00\xe1\x13\x00\x40\x07[\x00-\xFF]{7,7})");
        QCOMPARE(reply, QByteArray::fromHex("2d00e1 13004007") + binary);
    }

    void missingPortCountsFailedOpens()
    {
        LogCapture log;
        EventDrivenSerialIface link;
        Events events(link);
        link.SetPortConfig(dir.filePath("nothing-here"), 115200, true, 0);
        QByteArrayList failedWrites;
        link.WhenTxError = [&](const QByteArray& b) { failedWrites << b; };
        // The bytes come back through WhenTxError before WriteRaw returns, so no waiting is
        // needed.
        link.WriteRaw("x");   // before any open
        QCOMPARE(failedWrites, QByteArrayList{"x"});
        link.activated = true;
        QTest::qWait(700);
        // Once a tick, not in a tight loop.
        QVERIFY2(events.errors >= 2 && events.errors <= 5, QByteArray::number(events.errors));
        QCOMPARE(link.openAttempts.load(), events.errors);
        QCOMPARE(log.Count("EventDrivenSerialIface serial connect yields return code: 1\r\n"), events.errors);
        QCOMPARE(events.connected, 0);
        QCOMPARE(events.disconnected, 0);   // never open, never closed
        // A stop closes even a port that never opened, and says so.
        link.Stop();
        QTRY_COMPARE(events.disconnected, 1);
    }

    void unplugAndReplugRecover()
    {
        auto sim = StartSim();
        EventDrivenSerialIface link;
        Events events(link);
        link.SetPortConfig(QString::fromStdString(sim->LinkPath()), 115200, true, 0);
        link.activated = true;
        QTRY_COMPARE(events.connected, 1);
        QVERIFY(EnterApiMode(link));

        sim->Unplug();
        QTRY_COMPARE(events.disconnected, 1);
        // Losing the port also drops the API mode, so it has to be entered again after the
        // reconnect.
        QCOMPARE(link.connectedState, 0);
        QTRY_COMPARE(events.errors, 1);   // the link is gone, so reopening fails...
        QTest::qWait(500);
        QVERIFY2(events.errors <= 5, QByteArray::number(events.errors));   // ...once a tick
        QVERIFY(sim->Plug());
        QTRY_COMPARE(events.connected, 2);
        QVERIFY(EnterApiMode(link));
        QCOMPARE(link.connectedState, 1);
    }

    void shutdownWhileThePeerStoppedReading()
    {
        auto sim = StartSim();
        EventDrivenSerialIface link;
        Events events(link);
        link.SetPortConfig(QString::fromStdString(sim->LinkPath()), 115200, true, 0);
        link.activated = true;
        QTRY_COMPARE(events.connected, 1);
        sim->SetReading(false);
        // This queues 32 times 64 KiB, 2 MiB in all, far beyond what a pseudo-terminal buffers.
        for (int i = 0; i < 32; ++i)
            link.WriteRaw(QByteArray(64 * 1024, 'x'));
        // Gives the worker time to get stuck in a write before the shutdown is measured.
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        link.Shutdown();
        // Waiting for the stuck writes would take for ever; a loaded machine takes a while.
        QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
    }

    void shutdownWhileOpeningLeavesThePortFree()
    {
        // The stop comes after the worker started and before it took the port: the close
        // has run by the time the worker would open, so it must not open at all.
        class SlowToOpen : public EventDrivenSerialIface {
        public:
            int delayMs = 0;

        protected:
            bool OpenLink() override
            {
                // Sleeping ahead of the real open widens the gap between the worker's start and
                // its taking the port.
                QThread::msleep(static_cast<unsigned long>(delayMs));
                return EventDrivenSerialIface::OpenLink();
            }
        };
        auto sim = StartSim();
        const QString port = QString::fromStdString(sim->LinkPath());
        // With 150 ms the stop lands inside the sleep, so no connection may be reported. With 0
        // either side can win, so only the freed port is checked.
        for (int delay : {150, 0}) {
            SlowToOpen link;
            Events events(link);
            // Set before activation, because the worker reads it as soon as it opens.
            link.delayMs = delay;
            link.SetPortConfig(port, 115200, true, 0);
            link.activated = true;
            QTRY_VERIFY_WITH_TIMEOUT(link.WorkerCount() == 1, 1000);
            link.Shutdown();
            QTRY_COMPARE(events.disconnected, 1);
            if (delay)
                QCOMPARE(events.connected, 0);
            // Opening is exclusive, so a return of 0 here shows that the link no longer holds the
            // port.
            SerialUpp other;
            QCOMPARE(other.Connect(port, 115200, 0, 8, false), 0);
        }
    }

    void theSimulatorAsAChildProcess()
    {
        QProcess sim;
        sim.start(QStringLiteral(RADIOSIM_PROGRAM),
                  {"--link", dir.filePath("child"), "--remote", "10.1.2.3", "--log", dir.filePath("child.log")});
        QVERIFY(sim.waitForStarted());
        QVERIFY(sim.waitForReadyRead(3000));
        // The child announces its link on standard output; waiting for that line ensures the path
        // exists before it is opened.
        const QByteArray first = sim.readLine().trimmed();
        QCOMPARE(first, "LINK " + dir.filePath("child").toLocal8Bit());
        {
            EventDrivenSerialIface link;
            Events events(link);
            link.SetPortConfig(dir.filePath("child"), 115200, true, 0);
            link.activated = true;
            QTRY_COMPARE(events.connected, 1);
            QVERIFY(EnterApiMode(link));
            link.Shutdown();
        }
        sim.write("quit\n");
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(dir.filePath("child")));
        // Read only after the child has exited, so the log is complete.
        QFile log(dir.filePath("child.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains(" RX fb 08 00 44 4e 54 43 46 47 0d 0a\n") && text.contains(" TX fb 01 00 10\n"),
                 text.constData());
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "test_seriallink.moc"

// The serial port on its own, against real pseudo-terminals: time-outs, device names,
// the receive ring, exclusive opening, writes, hang-ups and the port list.
#include "comm/serialupp.h"
#include "support/ptypeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

class TestSerialPort : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString Link(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

private slots:
    void timeoutsFollowTheBaudRate_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("multiplier");
        // One character: (parity bit + data bits + 2) bit times.
        QTest::newRow("9600 8N") << 9600 << 8 << 0 << 10 << 3;          // t = 1.04 ms
        QTest::newRow("115200 8N") << 115200 << 8 << 0 << 10 << 1;      // t = 0.087 ms
        QTest::newRow("2400 8E") << 2400 << 8 << 2 << 14 << 10;         // t = 4.58 ms
        QTest::newRow("300 7O") << 300 << 7 << 1 << 100 << 67;          // t = 33.3 ms
    }
    void timeoutsFollowTheBaudRate()
    {
        QFETCH(int, baud);
        QFETCH(int, byteSize);
        QFETCH(int, parity);
        QFETCH(int, interval);
        QFETCH(int, multiplier);
        const SerialTimeouts t = ComputeTimeouts(baud, byteSize, parity, SerialUpp::kMinReadInterval);
        QCOMPARE(t.readInterval, interval);
        QCOMPARE(t.readTotalMultiplier, multiplier);
        QCOMPARE(t.writeTotalMultiplier, multiplier);
        QCOMPARE(t.readTotalConstant, 10);
        QCOMPARE(t.writeTotalConstant, 10);
    }

    void portNamesAreDevicePaths()
    {
        QCOMPARE(SerialUpp::DevicePath("ttyUSB0"), QString("/dev/ttyUSB0"));
        QCOMPARE(SerialUpp::DevicePath("com3"), QString("/dev/com3"));   // never case-folded
        QCOMPARE(SerialUpp::DevicePath("/tmp/sims/radio0"), QString("/tmp/sims/radio0"));
        QCOMPARE(SerialUpp::DevicePath("sims/radio0"), QString("sims/radio0"));
    }

    void ringKeeps1024AndDropsTheNewest()
    {
        SerialUpp port;
        QVERIFY(!port.IsRx());
        QCOMPARE(port.ReadByte(), '\0');
        for (int i = 0; i < 1025; ++i)
            port.PushRx(static_cast<char>(i % 251));
        const QByteArray got = port.TakeRx();
        QCOMPARE(got.size(), 1024);
        QCOMPARE(static_cast<unsigned char>(got.back()), static_cast<unsigned char>(1023 % 251));
        // It wraps around: the ring works on after having been full.
        port.PushRx('a');
        port.PushRx('b');
        QCOMPARE(port.ReadByte(), 'a');
        QVERIFY(port.IsRx());
        port.ClearRx();
        QVERIFY(!port.IsRx());
    }

    void bytesPassUnchangedBothWays()
    {
        PtyPeer peer(Link("a"));
        SerialUpp port;
        QCOMPARE(port.Connect(peer.Link(), 115200, 0, 8, true), 0);
        QVERIFY(port.IsConnected());
        const QByteArray binary("\x00\x0d\x0a\x11\x13\x7f\xff", 7);
        QVERIFY(port.Write(binary));
        QVERIFY(port.IsTx());
        QCOMPARE(peer.Receive(7, 1000), binary);
        QTRY_VERIFY(!port.IsTx());
        QVERIFY(port.Write(QByteArray()));   // nothing to send leaves it unchanged
        QVERIFY(!port.IsTx());

        peer.Send(binary);
        QByteArray got;
        QTRY_COMPARE(got.append(port.TakeRx()), binary);
    }

    void aReaderThatFallsBehindLosesNothing()
    {
        // Many times the ring arrives while nobody takes from it for a while: the port
        // holds its reading instead of dropping what does not fit.
        PtyPeer peer(Link("full"));
        SerialUpp port;
        QCOMPARE(port.Connect(peer.Link(), 1000000, 0, 8, false), 0);
        QByteArray sent;
        for (int i = 0; i < 16 * SerialUpp::kRingSize; ++i)
            sent.append(static_cast<char>(i * 7 % 253));
        // Sent from a thread of its own: should the pseudo-terminal take less than all of
        // it at once, the sending must not keep the reader below from starting.
        std::thread sender([&] { peer.Send(sent); });
        QTest::qWait(50);
        // From here on a steady reader, which the port's hold on a full ring waits for.
        QByteArray got;
        QElapsedTimer reading;
        reading.start();
        while (got.size() < sent.size() && reading.elapsed() < 10000) {
            port.WaitRx(20);
            got.append(port.TakeRx());
        }
        sender.join();
        QCOMPARE(got, sent);
        // A reader gone for good does not hold up a disconnect.
        peer.Send(QByteArray(4 * SerialUpp::kRingSize, 'x'));
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        port.Disconnect();
        QVERIFY(clock.elapsed() < SerialUpp::kFullRingWaitMs);
    }

    void openIsExclusiveAndSecondConnectRefused()
    {
        PtyPeer peer(Link("b"));
        SerialUpp port, other;
        QCOMPARE(port.Connect(peer.Link(), 9600, 2, 7, false), 0);
        QCOMPARE(port.Connect(peer.Link(), 9600, 0, 8, false), 1);   // its thread runs
        QCOMPARE(other.Connect(peer.Link(), 9600, 0, 8, false), 1);  // held by the first
        port.Disconnect();
        QCOMPARE(other.Connect(peer.Link(), 9600, 0, 8, false), 0);
        QCOMPARE(port.Connect(Link("missing"), 9600, 0, 8, false), 1);
        QFile plain(Link("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        QCOMPARE(port.Connect(plain.fileName(), 9600, 0, 8, false), 1);   // no terminal
    }

    void writeOnAClosedPortFails()
    {
        SerialUpp port;
        QVERIFY(!port.Write("abc"));
        QVERIFY(!port.IsTx());
        port.Disconnect();   // not connected: nothing happens
        QVERIFY(!port.IsConnected());
    }

    void disconnectDropsQueuedBytesAndNeverHangs()
    {
        // The peer stops reading: the pseudo-terminal fills, the write under way waits
        // and more stays queued. Disconnect must return at once and forget it all.
        PtyPeer peer(Link("c"));
        SerialUpp port;
        QCOMPARE(port.Connect(peer.Link(), 115200, 0, 8, false), 0);
        QVERIFY(port.Write(QByteArray(1024 * 1024, 'x')));
        QTest::qWait(100);   // the thread is now stuck writing that
        QVERIFY(port.Write("stale"));
        QVERIFY(port.IsTx());
        QElapsedTimer clock;
        clock.start();
        port.Disconnect();
        // Waiting for the stuck write would take for ever; a loaded machine takes a while.
        QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
        QVERIFY(!port.IsTx());

        peer.ReceiveAll(200);   // what did get through before the disconnect
        QCOMPARE(port.Connect(peer.Link(), 115200, 0, 8, false), 0);
        QVERIFY(port.Write("new"));
        QCOMPARE(peer.ReceiveAll(300), QByteArray("new"));
    }

    void hangUpEndsTheConnection()
    {
        PtyPeer peer(Link("d"));
        SerialUpp port;
        QCOMPARE(port.Connect(peer.Link(), 115200, 0, 8, false), 0);
        peer.Send("late");
        QVERIFY(port.WaitRx(1000));
        peer.Unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!port.IsConnected(), 500);
        QVERIFY(!port.Write("x"));
        QCOMPARE(port.TakeRx(), QByteArray("late"));   // received bytes outlive the port
        // A new device behind the same name: the stale connection is replaced.
        QVERIFY(peer.Replug());
        QCOMPARE(port.Connect(peer.Link(), 115200, 0, 8, false), 0);
        QVERIFY(port.Write("ok"));
        QCOMPARE(peer.Receive(2, 1000), QByteArray("ok"));
    }

    void silenceRunsTheTimeout()
    {
        PtyPeer peer(Link("e"));
        SerialUpp port;
        std::atomic<int> fired{0};
        QCOMPARE(port.Connect(peer.Link(), 115200, 0, 8, false), 0);
        port.SetTimeout(0.1);
        QTRY_VERIFY_WITH_TIMEOUT(port.TimeoutFlag(), 1000);
        // Traffic every 40 ms for three times the time-out keeps it from firing; the
        // time-out is long enough that a loaded machine does not leave such a gap.
        port.SetTimeout(1.0, [&] { ++fired; });
        QElapsedTimer traffic;
        traffic.start();
        while (traffic.elapsed() < 3000) {
            QTest::qWait(40);
            peer.Send("z");
        }
        QCOMPARE(fired.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(fired.load() >= 1, 10000);
    }

    void listsSimulatedRadios()
    {
        const QString folder = dir.filePath("sims");
        qputenv("KORVANET_RADIOSIM_DIR", folder.toLocal8Bit());
        QCOMPARE(SerialUpp::SimulatedPortFolder(), folder);
        PtyPeer b(folder + "/radio-b"), a(folder + "/radio-a");
        QVERIFY(QFile::link("/nonexistent/pts", folder + "/radio-gone"));
        const QStringList ports = SerialUpp::ListSerialPorts();
        const qsizetype ia = ports.indexOf(a.Link()), ib = ports.indexOf(b.Link());
        QVERIFY2(ia >= 0 && ib == ia + 1, qPrintable(ports.join(' ')));
        QVERIFY(!ports.contains(folder + "/radio-gone"));
        QStringList sorted = ports;
        sorted.sort();
        QCOMPARE(ports, sorted);
        qunsetenv("KORVANET_RADIOSIM_DIR");
    }

    // The simulator's folder also holds its logs; of all its entries only the link to a
    // terminal can be opened as a port.
    void listsOnlyWhatCanBeAPort()
    {
        const QString folder = dir.filePath("mixed");
        qputenv("KORVANET_RADIOSIM_DIR", folder.toLocal8Bit());
        PtyPeer radio(folder + "/radio0");
        QFile log(folder + "/a.log");
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("frames\n");
        log.close();
        QVERIFY(QDir(folder).mkdir("sub"));
        QVERIFY(QFile::link("/nonexistent/pts", folder + "/gone"));
        QVERIFY(QFile::link(log.fileName(), folder + "/to-log"));
        QVERIFY(QFile::link(folder + "/sub", folder + "/to-sub"));
        QStringList listed;
        for (const QString& port : SerialUpp::ListSerialPorts())
            if (port.startsWith(folder + '/'))
                listed << port;
        QCOMPARE(listed.join(" "), radio.Link());
        qunsetenv("KORVANET_RADIOSIM_DIR");
    }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serialport.moc"

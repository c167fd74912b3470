// The script port of the assembler view on a pseudo-terminal: the bytes of the send
// forms, and waits for lines and frames against what the far end sends before and
// during them, silence, a trickle and a vanished port. Every wait here returns.
#include "vmide/asmesclibrary.h"
#include "vmide/simulator.h"

#include "support/ptypeer.h"
#include "support/testfiles.h"
#include "tools/radiosim/radiosim.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Runs short scripts in the simulator against the far end of a pseudo-terminal and compares what
// they print with what is expected. Run wraps a body into a script file, executes it and returns
// the text gathered in console; peer plays the other side, from a second thread where something
// must happen while Run blocks. The port stays open from one Run to the next, so the tests share
// it and depend on the order of their declaration. A test that closes or loses the port opens it
// again, except for the last one.
class TestAsmScriptSerial : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    AsmScriptState state;
    Simulator sim;
    QString console;
    // Declared after dir and so destroyed before it, while the folder that its path lies in still
    // exists.
    std::unique_ptr<PtyPeer> peer;

    // What the script printed, or its warning.
    QString Run(const QByteArray& body)
    {
        const QString path = dir.filePath("t.esc");
        // The body becomes the function t. The helper hex prints an array as two-digit hex numbers
        // with a blank after each, so the bytes 0x10 and 0x20 come out as "10 20 " and an empty
        // array prints nothing.
        WriteFile(path, "t() {\n" + body + "\n}\n"
                        "hex(a) { for (i = 0; i < count(a); i = i + 1) Print(to_string_hex(a[i], 2) + \" \"); }\n");
        sim.SetScriptPath(path);
        console.clear();
        sim.RunScriptFunction("t");
        // The simulator's own lines around a call are cut out, so an expected value holds just the
        // script's output.
        return console.remove("(ESC script function call: t)\r\n").remove("(end function)\r\n");
    }

    QString Open()
    {
        return Run("Print(SerialOpen(\"" + peer->Link().toUtf8() + "\", 115200, 0, 8, 0));");
    }

private slots:
    void initTestCase()
    {
        sim.SetSinks({[this](const QString& t) { console += t; }, {}, {}});
        sim.SetLibrary([this](esc::Globals& g) { AsmEscLibrary(g, state, sim); });
        state.poll = [this] { return sim.Poll(); };
        peer = std::make_unique<PtyPeer>(dir.filePath("port"));
        QVERIFY(peer->IsPlugged());
        QCOMPARE(Open(), "1");
        QCOMPARE(Open(), "0");  // already open
        QCOMPARE(Run("Print(IsSerialOpen());"), "1");
    }

    void sendForms_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("write") << QByteArray("SerialWrite(\"hi\")") << QByteArray("hi");
        // The length byte 3 stands between start and payload and counts the payload alone.
        QTest::newRow("frame8") << QByteArray("SerialSendFrame8(\"AB\", \"xyz\")") << QByteArray("AB\x03xyz");
        QTest::newRow("frame8BE") << QByteArray("SerialSendFrame8BE(\"\", \"z\")") << QByteArray("\x01z");
        // The size 7 is given because the text holds a zero byte, at which a plain C string would
        // end.
        QTest::newRow("frame16") << QByteArray("SerialSendFrame16(\"AB\", \"xyz\")") << QByteArray("AB\x03\x00xyz", 7);
        QTest::newRow("frame16BE") << QByteArray("SerialSendFrame16BE(\"AB\", \"xyz\")") << QByteArray("AB\x00\x03xyz", 7);
        // 300 is 0x012c; one length byte holds just 0x2c, yet all 300 payload bytes follow it.
        QTest::newRow("frame8 of 300") << QByteArray("SerialSendFrame8(\"S\", \"q\" * 300)")
                                       << QByteArray("S\x2c") + QByteArray(300, 'q');
    }

    void sendForms()
    {
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, bytes);
        // "1" is the result of the send and "0" that of IsSerialTx, printed with nothing between
        // them.
        QCOMPARE(Run("Print(" + call + "); Print(IsSerialTx());"), "10");
        QCOMPARE(peer->Receive(bytes.size(), 2000), bytes);
    }

    void waits_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QList<QByteArray>>("during");  // 30 ms apart
        QTest::addColumn<QString>("result");
        using L = QList<QByteArray>;
        const auto f8 = QByteArray("SerialWaitFrame8(\"AB\", 1)");
        QTest::newRow("whole frame before") << f8 << QByteArray("AB\x02\x10\x20") << L{} << "10 20 ";
        // The frame arrives in four pieces; the last one, a blank, is the payload byte 0x20.
        QTest::newRow("split frame") << f8 << QByteArray() << L{"A", "B\x02", "\x10", " "} << "10 20 ";
        // The second A breaks the match and is not tried as a new start, so the B after it does
        // not complete "AB" and the byte 0x55 is passed over. The frame sent during the wait gives
        // 66.
        QTest::newRow("41 41 42 keeps waiting") << f8 << QByteArray("AAB\x01\x55") << L{"AB\x01\x66"} << "66 ";
        QTest::newRow("16 low first") << QByteArray("SerialWaitFrame16(\"AB\", 1)") << QByteArray("AB\x02\x00\x01\x02", 6)
                                      << L{} << "01 02 ";
        QTest::newRow("16 high first") << QByteArray("SerialWaitFrame16BE(\"AB\", 1)") << QByteArray("AB\x00\x01\xff", 5)
                                       << L{} << "ff ";
        // With a time-out of 0 the wait has no limit, so the empty result can come just from the
        // finished frame of length 0.
        QTest::newRow("zero length, no limit") << QByteArray("SerialWaitFrame8(\"AB\", 0)") << QByteArray("AB\x00", 3)
                                               << L{} << "";
        QTest::newRow("empty start") << QByteArray("SerialWaitFrame8BE(\"\", 0)") << QByteArray("\x01\x07") << L{} << "07 ";
        // The frame announces 5 payload bytes and 1 arrives: after the time-out the result is
        // empty, not the part received.
        QTest::newRow("silence") << QByteArray("SerialWaitFrame8(\"AB\", 0.2)") << QByteArray("AB\x05\x01") << L{} << "";
        // The line ends with its line feed, which is part of the result; "cd" behind it is not.
        QTest::newRow("line") << QByteArray("SerialWaitLine(1)") << QByteArray("ab\r\ncd") << L{} << "61 62 0d 0a ";
        // Sends nothing itself. When the rows run in order, a "cd" left from the row before has no
        // line end and must not be returned, nor show up ahead of the next row's bytes.
        QTest::newRow("partial line, silence") << QByteArray("SerialWaitLine(0.2)") << QByteArray() << L{} << "";
        // Each byte restarts the wait: 30 bytes 30 ms apart outlast the 0.5 s time-out,
        // which no gap comes near, however loaded the machine.
        QTest::newRow("trickle") << QByteArray("SerialWaitLine(0.5)") << QByteArray()
                                 << L(29, "x") + L{"\n"} << QString("78 ").repeated(29) + "0a ";
        // SerialRead gives a signed value: 0xff is -1 and prints as ffffffff. With the input used
        // up, IsSerialRx gives 0 and so does a further read, which alone could not be told from a
        // received zero byte.
        QTest::newRow("read signed") << QByteArray("[SerialRead(), SerialRead(), IsSerialRx(), SerialRead()]")
                                     << QByteArray("\xff\x41") << L{} << "ffffffff 41 00 00 ";
    }

    void waits()
    {
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, before);
        QFETCH(QList<QByteArray>, during);
        if (!before.isEmpty()) {
            peer->Send(before);
            // Repeats the script until the first byte has come in. The pause after it leaves time
            // for the rest, since IsSerialRx does not tell how many bytes there are.
            QTRY_VERIFY(Run("Print(IsSerialRx());") == "1");
            QTest::qWait(50);
        }
        // Run blocks this thread until the script returns, so what arrives during the wait has to
        // be sent from another one.
        std::thread sender([&] {
            for (const QByteArray& chunk : during) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                peer->Send(chunk);
            }
        });
        const QString got = Run("hex(" + call + ");");
        // Joined before the comparison: QTEST leaves the function on a mismatch, and destroying a
        // thread that was not joined ends the whole program.
        sender.join();
        QTEST(got, "result");
    }

    // Last: these close the port.
    void stopEndsAnEndlessWait()
    {
        // The wait below has no time-out. The timer belongs to this same thread, so it can fire
        // just because events are handled while the script waits.
        QTimer::singleShot(150, &sim, [this] { sim.RequestStop(); });
        QVERIFY(Run("hex(SerialWaitLine(0));").endsWith("stopped by user)\r\n"));
        QCOMPARE(Run("Print(IsSerialOpen());"), "1");
    }

    void simulatedRadio()
    {
        radiosim::RadioSim::Options options;
        options.linkPath = dir.filePath("radio").toStdString();
        radiosim::RadioSim radio(options);
        QVERIFY(radio.Start());
        // Closing comes first, since a second SerialOpen on an open port gives 0.
        QCOMPARE(Run("SerialClose(); Print(SerialOpen(\"" + dir.filePath("radio").toUtf8() + "\", 115200, 0, 8, 0));"), "1");
        // "1" is the result of the send and "10" the first byte of the reply in hex; the rest of
        // the reply is cut off and not compared.
        QCOMPARE(Run("Print(SerialSendFrame16(Chr(0xFB), \"DNTCFG\\r\\n\")); hex(SerialWaitFrame16(Chr(0xFB), 2));")
                     .left(3),
                 "110");
        Run("SerialClose();");
        QCOMPARE(Open(), "1");
    }

    // A block that the port drops is no success: output held (as a device under flow
    // control holds it) past the write time-out, or the device gone while the script
    // waits for the write, gives 0, and nothing reaches the far end.
    void droppedBlocksGiveZero_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<bool>("unplug");
        QTest::newRow("write time-out") << QByteArray("SerialWrite(\"hi\")") << false;
        QTest::newRow("frame, write time-out") << QByteArray("SerialSendFrame16(\"AB\", \"xyz\")") << false;
        QTest::newRow("device gone") << QByteArray("SerialWrite(\"q\" * 20000)") << true;
        QTest::newRow("frame, device gone") << QByteArray("SerialSendFrame8(\"S\", \"q\" * 20000)") << true;
    }
    void droppedBlocksGiveZero()
    {
        QFETCH(QByteArray, call);
        QFETCH(bool, unplug);
        // The port's own terminal, held here to stop its output.
        const int tty = ::open(QFile::encodeName(peer->Link()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(tty >= 0);
        Run("SerialClose();");
        QCOMPARE(Open(), "1");
        // Suspending output acts on the terminal, not on this one descriptor, so it holds back the
        // script's writes as well.
        QCOMPARE(::tcflow(tty, TCOOFF), 0);
        std::thread unplugging([&] {
            if (!unplug)
                return;
            // Gives the script time to be inside its write before the device goes.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            peer->Unplug();
        });
        // The result is kept and compared later, so that the thread is joined, the output resumed
        // and the descriptor closed before a failed check can leave the function.
        const QString result = Run("Print(" + call + ");");
        unplugging.join();
        ::tcflow(tty, TCOON);
        ::close(tty);
        QCOMPARE(result, "0");
        if (unplug) {
            QVERIFY(peer->Replug());
            Run("SerialClose();");
            QCOMPARE(Open(), "1");
        } else {
            // Output is running again by now, so silence here shows that the held block was
            // discarded and not merely late.
            QCOMPARE(peer->ReceiveAll(200), QByteArray());
            // The port goes on: the next block is written.
            QCOMPARE(Run("Print(SerialWrite(\"ok\"));"), "1");
            QCOMPARE(peer->Receive(2, 2000), QByteArray("ok"));
        }
    }

    void closedAndVanishedPorts()
    {
        std::thread unplug([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            peer->Unplug();
        });
        // The endless wait ends with the port: an empty result and no warning.
        QCOMPARE(Run("hex(SerialWaitLine(0));"), "");
        unplug.join();
        QCOMPARE(Run("Print(IsSerialOpen());"), "0");
        QVERIFY(peer->Replug());
        // Succeeds without a SerialClose before it, because the vanished port already counts as
        // closed.
        QCOMPARE(Open(), "1");
        // A second SerialClose does no harm and prints nothing. The three zeros are IsSerialOpen,
        // the plain write and the frame on the closed port.
        QCOMPARE(Run("SerialClose(); SerialClose(); Print(IsSerialOpen()); Print(SerialWrite(\"x\")); "
                     "Print(SerialSendFrame8(\"A\", \"b\"));"),
                 "000");
        QCOMPARE(peer->ReceiveAll(100), QByteArray());
    }
};

// No widgets are needed, but the timer and the waits of these tests need the event loop of the
// application object made here.
QTEST_GUILESS_MAIN(TestAsmScriptSerial)
#include "test_asmscriptserial.moc"

// What every link does, whatever carries its bytes: one suite, run against the in-memory
// fake and against the serial link on a pseudo-terminal.
#include "comm/eventdrivenserialiface.h"
#include "support/fakelink.h"
#include "support/ptypeer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A link with a hand on its far end.
class LinkUnderTest {
public:
    // Make hands out the concrete kinds as pointers to this base, so deleting through it needs a
    // virtual destructor.
    virtual ~LinkUnderTest() = default;
    virtual ThreadedIfaceExt& Link() = 0;
    virtual int Opens() = 0;
    virtual int Closes() = 0;
    virtual void PeerSend(const QByteArray& bytes) = 0;
    // What the link wrote to the far end, waiting up to ms for n bytes.
    virtual QByteArray PeerReceive(qsizetype n, int ms) = 0;
    virtual void Unplug() = 0;
    virtual void Replug() = 0;
    virtual void ChangeSettings() = 0;
};

class FakeUnderTest : public LinkUnderTest {
public:
    ThreadedIfaceExt& Link() override { return link; }
    int Opens() override { return link.opens.load(); }
    int Closes() override { return link.closes.load(); }
    void PeerSend(const QByteArray& bytes) override { link.Inject(bytes); }
    // Collects until n bytes are there or the time is up, so the result may be shorter than n, or
    // longer if more had been written. The qWait keeps this thread's events running between looks.
    QByteArray PeerReceive(qsizetype n, int ms) override
    {
        QElapsedTimer clock;
        clock.start();
        while (written.size() < n && clock.elapsed() < ms) {
            written.append(link.TakeWritten());
            QTest::qWait(5);
        }
        // Hands over the bytes and empties the buffer, so the next call starts from nothing.
        return std::exchange(written, {});
    }
    void Unplug() override { link.Unplug(); }
    // Nothing to do: the fake opens again by itself after an unplug.
    void Replug() override {}
    void ChangeSettings() override { ++link.setting; }

private:
    FakeLink link;
    QByteArray written;
};

class SerialUnderTest : public LinkUnderTest {
public:
    // The peer is declared before the link, so it is built first and destroyed last; the link
    // never outlives its far end.
    explicit SerialUnderTest(const QString& path) : peer(path)
    {
        link.SetPortConfig(path, 115200, false, 0);
        link.WhenSerialConnected = [this] { ++opens; };
        link.WhenSerialDisconnected = [this] { ++closes; };
    }
    ThreadedIfaceExt& Link() override { return link; }
    int Opens() override { return opens; }
    int Closes() override { return closes; }
    void PeerSend(const QByteArray& bytes) override { peer.Send(bytes); }
    QByteArray PeerReceive(qsizetype n, int ms) override { return peer.Receive(n, ms); }
    void Unplug() override { peer.Unplug(); }
    void Replug() override { QVERIFY(peer.Replug()); }
    // Switches between two rates so that every call is a real change: 115200 becomes 57600, and
    // the next call goes back.
    void ChangeSettings() override { link.SetPortConfig(peer.Link(), link.GetBaudRate() == 115200 ? 57600 : 115200, false, 0); }

private:
    PtyPeer peer;
    EventDrivenSerialIface link;
    int opens = 0;
    int closes = 0;
};

// Includes bytes that a terminal's line handling could translate or swallow, such as CR, LF and
// the flow control characters 0x11 and 0x13. The length is given because the first byte is zero.
const QByteArray kBinary("\x00\x0d\x0a\x11\x13\x7f\xff", 7);

} // namespace

// Each test has a _data slot that calls Kinds, so its body runs once for the fake and once for the
// serial link. A test builds its link with Make, sets the callbacks it needs and then calls
// Connect.
class TestLinkContract : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Numbers the paths, radio1, radio2 and so on, so that no two serial links in this run share
    // one in the common folder.
    int serials = 0;

    // Kept out of the slots section, since Qt Test would run a private slot as a test of its own.
    static void Kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fake") << QStringLiteral("fake");
        QTest::newRow("serial") << QStringLiteral("serial");
    }
    // QFETCH reads the current row, so this works only inside a test whose _data slot called
    // Kinds.
    std::unique_ptr<LinkUnderTest> Make()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("fake"))
            return std::make_unique<FakeUnderTest>();
        return std::make_unique<SerialUnderTest>(dir.filePath(QStringLiteral("radio%1").arg(++serials)));
    }
    // Activation just sets a flag; the open follows later, so this waits for it. It returns void
    // because the QTRY macros leave the function with a bare return.
    static void Connect(LinkUnderTest& t)
    {
        t.Link().activated = true;
        QTRY_COMPARE(t.Opens(), 1);
    }

private slots:
    void framesArriveWhateverTheChunks_data() { Kinds(); }
    void framesArriveWhateverTheChunks()
    {
        auto t = Make();
        QByteArrayList payloads;
        t->Link().WhenRxPayload = [&](const QByteArray& p) { payloads << p; };
        Connect(*t);
        QCOMPARE(t->Link().connectedState, -1);   // open is not yet connected
        t->PeerSend(QByteArray("\x55\xfb\x01", 3));   // noise, then half a frame
        // Gives the first piece time to be read by itself, so that the frame really is split
        // inside its header.
        QTest::qWait(60);
        // A frame is 0xfb, a two-byte length with the low byte first, then the payload. The first
        // two bytes here complete fb 01 00 10, payload 10; fb 00 00 is an empty frame; fb 07 00
        // announces the seven bytes of kBinary.
        t->PeerSend(QByteArray("\x00\x10\xfb\x00\x00\xfb\x07\x00", 8) + kBinary);
        QTRY_COMPARE(payloads.size(), 3);
        QCOMPARE(payloads, (QByteArrayList{QByteArray("\x10"), QByteArray(), kBinary}));
        QCOMPARE(t->Link().connectedState, 1);
    }

    void writesReachThePeerUnchanged_data() { Kinds(); }
    void writesReachThePeerUnchanged()
    {
        auto t = Make();
        QByteArrayList sent, failed;
        t->Link().WhenTx = [&](const QByteArray& b) { sent << b; };
        t->Link().WhenTxError = [&](const QByteArray& b) { failed << b; };
        t->Link().WriteFrame(kBinary);   // not open yet
        // Checked without waiting, so the error callback must run inside WriteFrame. It gets the
        // whole frame, header included.
        QCOMPARE(failed, QByteArrayList{QByteArray("\xfb\x07\x00", 3) + kBinary});
        Connect(*t);
        t->Link().WriteFrame(kBinary);
        t->Link().WriteRaw(kBinary);
        // WriteFrame puts the three header bytes in front and WriteRaw adds nothing: 3 + 7 + 7 =
        // 17 bytes.
        const QByteArray expected = QByteArray("\xfb\x07\x00", 3) + kBinary + kBinary;
        QCOMPARE(t->PeerReceive(expected.size(), 1000), expected);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(failed.size(), 1);
    }

    void settingsChangeReopensOnce_data() { Kinds(); }
    void settingsChangeReopensOnce()
    {
        auto t = Make();
        Connect(*t);
        QTest::qWait(250);   // unchanged settings: no restart (a tick has passed)
        QCOMPARE(t->Opens(), 1);
        t->ChangeSettings();
        QTRY_COMPARE(t->Opens(), 2);
        // Leaves time for a further tick, which would show a second restart if the new settings
        // still counted as changed.
        QTest::qWait(250);
        QCOMPARE(t->Opens(), 2);
        QCOMPARE(t->Closes(), 1);
    }

    void deactivationCloses_data() { Kinds(); }
    void deactivationCloses()
    {
        auto t = Make();
        Connect(*t);
        // An empty frame is enough to make the link count as connected.
        t->PeerSend(QByteArray("\xfb\x00\x00", 3));
        QTRY_COMPARE(t->Link().connectedState, 1);
        t->Link().activated = false;
        QTRY_COMPARE(t->Closes(), 1);
        QTRY_COMPARE(t->Link().WorkerCount(), 0);
        QCOMPARE(t->Link().connectedState, 0);
        // After another tick the count must still be 1: a link switched off does not reopen.
        QTest::qWait(250);
        QCOMPARE(t->Opens(), 1);
    }

    void unplugIsNoticedAndRecovered_data() { Kinds(); }
    void unplugIsNoticedAndRecovered()
    {
        auto t = Make();
        QByteArrayList payloads;
        t->Link().WhenRxPayload = [&](const QByteArray& p) { payloads << p; };
        Connect(*t);
        t->PeerSend(QByteArray("\xfb\x01\x00\x10", 4));
        QTRY_COMPARE(t->Link().connectedState, 1);
        t->Unplug();
        QTRY_COMPARE(t->Closes(), 1);   // the owner hears of it
        QCOMPARE(t->Link().connectedState, 0);
        t->Replug();
        // The serial link needs the Replug above to open again. The next frame waits for this
        // second open, so that it is not sent while the link is down.
        QTRY_COMPARE(t->Opens(), 2);
        t->PeerSend(QByteArray("\xfb\x01\x00\x11", 4));
        // The list spans both connections: 0x10 from before the unplug and 0x11 from after it.
        QTRY_COMPARE(payloads.size(), 2);
        QCOMPARE(payloads.back(), QByteArray("\x11"));
    }

    void shutdownIsPrompt_data() { Kinds(); }
    void shutdownIsPrompt()
    {
        auto t = Make();
        Connect(*t);
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        t->Link().Shutdown();
        // Far below the watchdog's 25 s and any read that waited for bytes, far above what
        // a loaded machine needs.
        QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()));
        QCOMPARE(t->Link().WorkerCount(), 0);
        // The worker is gone when Shutdown returns, but the owner's callback may still be waiting
        // in the event loop, hence the retrying compare.
        QTRY_COMPARE(t->Closes(), 1);
    }
};

// The links and the QTRY waits need an event loop but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestLinkContract)
#include "test_linkcontract.moc"

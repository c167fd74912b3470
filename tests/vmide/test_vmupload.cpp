// The upload object on an in-memory link: the request table, the paced sequence, what
// ends an upload and what must never pass for an acknowledgement.
#include "vmide/vmupload.h"

#include "comm/scriptedprompts.h"
#include "support/bytes.h"
#include "support/fakelink.h"
#include "support/logcapture.h"
#include "vmide/crc.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Stands in for the window. Texts, icons and progress are kept in order, so a test can check the
// history as well as the last state.
struct Recorder : VmUploadPanel {
    QString log;
    QString status;
    QStringList statuses;
    QStringList icons;
    QList<QPair<int, int>> progress;
    // The current state, unlike the progress list: on after ShowProgress, off after HideProgress.
    bool progressShown = false;
    QList<int> selects;
    void Log(const QString& text) override { log += text; }
    void SetStatus(const QString& text) override
    {
        status = text;
        statuses << text;
    }
    void SetUploadIcon(const QString& image) override { icons << image; }
    void ShowProgress(int value, int total) override
    {
        progress << qMakePair(value, total);
        progressShown = true;
    }
    void HideProgress() override { progressShown = false; }
    void SelectRadioRow(int id) override { selects << id; }
};

// Puts FB and the payload length, low byte first, ahead of the payload. A two-byte payload gets FB
// 02 00.
QByteArray Frame(const QByteArray& payload)
{
    return B({0xFB, int(payload.size() & 0xff), int(payload.size() >> 8)}) + payload;
}

// A radio in the test: answers each written frame (a turn of the event loop later) with
// what answer returns; an empty answer is silence.
struct Bench {
    // The link and the panel are declared before upload, so they are destroyed after it and are
    // still there while its destructor runs.
    FakeLink link;
    Recorder panel;
    VmUpload upload{panel};
    // This list and the next one grow together: at[i] is the time of frames[i].
    QList<QByteArray> frames;  // payloads written, in order
    QList<qint64> at;          // when, ms since the bench was built
    QElapsedTimer clock;
    std::function<QList<QByteArray>(const QByteArray&)> answer;

    Bench()
    {
        clock.start();
        link.activated = true;
        upload.SetLink(&link);
        // The hook captures this, so a Bench must stay where it was built.
        link.WhenTx = [this](const QByteArray& frame) {
            // Drops the three header bytes that Frame puts on in the other direction.
            const QByteArray payload = frame.mid(3);
            frames << payload;
            at << clock.elapsed();
            if (!answer)
                return;
            // The answer is worked out at once, so a Store changes as soon as the frame is
            // written; only the delivery waits. With the link as the timer's context, replies
            // still waiting are dropped when the link is destroyed.
            const QList<QByteArray> replies = answer(payload);
            QTimer::singleShot(0, &link, [this, replies] {
                for (const QByteArray& r : replies)
                    link.ProcessFrame(Frame(r));
            });
        };
    }
};

// The simulated radio's part, local or relayed: stores packets and reports their CRC.
struct Store {
    QByteArray received;
    bool remote = false;
    // Called for each written payload. A remote request is first brought into the local form, so
    // that one set of comparisons serves both, and the replies get the relay prefix.
    QList<QByteArray> operator()(const QByteArray& request)
    {
        QByteArray p = request;
        QByteArray prefix;
        if (remote) {
            // A local request sent to the remote radio gets silence, so the wrong wrapper shows up
            // as a time-out.
            if (!p.startsWith(B({0x0C, 0x00})))
                return {};
            // Keeps the command byte, skips the three address bytes and takes the rest: 0C 00 0D
            // 03 02 01 01 09 becomes 0D 01 09.
            p = p.mid(2, 1) + p.mid(6);
            prefix = B({0x2D, 0x00, 0xE1});
        }
        if (p == B({0x0D, 0x00})) {
            // A start empties the store, so the same radio can take a second upload after a failed
            // one.
            received.clear();
            return {prefix + B({0x1D, 0x00})};
        }
        if (p.startsWith(B({0x0D, 0x01}))) {
            received += p.mid(2);
            return {prefix + B({0x1D, 0x01})};
        }
        if (p.startsWith(B({0x0D, 0x02}))) {
            // The reply carries the length and the CRC of what really arrived, both low byte
            // first, and then echoes the two bytes sent with the stop. A lost or repeated packet
            // would therefore change it.
            const std::uint16_t crc = Crc16RfModule(received);
            return {prefix + B({0x1D, 0x02, int(received.size() & 0xff), int(received.size() >> 8), crc & 0xff,
                                crc >> 8}) +
                    p.mid(2, 2)};
        }
        // The reset ends up here too: it gets no reply and the upload must not wait for one.
        return {};
    }
};

// The bytes count up from 0x30, so a packet out of place is noticed. The image can be longer than
// size, because an odd length is filled up to an even one; tests compare with image.image for that
// reason. The last field is the main entry point.
UploadImage Image(int size)
{
    QByteArray bin;
    for (int i = 0; i < size; ++i)
        bin.append(char(0x30 + i));
    const ImageCrc crc = ComputeImageCrc(bin);
    return {crc.image, crc.evenCrc, 0x0123};
}

// The optional is dereferenced unchecked, which is allowed since Resolve accepts these arguments;
// the refusals test covers those it does not.
UploadRadio Local(int id = 7)
{
    return *VmUpload::Resolve(id, "LOCAL", "", nullptr);
}

UploadRadio To(bool remote)
{
    return *VmUpload::Resolve(5, remote ? "REMOTE" : "LOCAL", "10.1.2.3", nullptr);
}

} // namespace

class TestVmUpload : public QObject {
    Q_OBJECT

    template <class Case>
    void CheckUpload(Case& c)
    {
        Bench& bench = c.bench;
        const UploadImage image = Image(c.size);
        const UploadRadio to = To(c.remote);
        // Rounded up: 20 bytes make 3 packets, of 8, 8 and 4 bytes, and an empty image makes none.
        const int packets = int((image.image.size() + 7) / 8);
        // Start, the packets, stop and reset. A failing check leaves just this function, so the
        // caller has to look at currentTestFailed itself.
        QTRY_COMPARE_WITH_TIMEOUT(bench.frames.size(), packets + 3, 5000);
        QVERIFY(!bench.upload.IsRunning());
        QCOMPARE(c.radio.received, image.image);
        QCOMPARE(bench.panel.selects, QList<int>{5});

        const UploadRadio& r = to;
        using R = VmUploadTable::Request;
        QCOMPARE(bench.frames.first(), VmUploadTable::Payload(R::Start, r));
        QString expectedLog = "Connection established with device\r\n";
        for (int k = 0; k < packets; ++k) {
            // Frame 0 is the start, so packet k is frame 1 + k.
            QCOMPARE(bench.frames[1 + k], VmUploadTable::Payload(R::Data, r, image.image.mid(8 * k, 8)));
            // The last packet may be short: for k = 2 of 20 bytes the count is 20 and not 24.
            const int sent = std::min(8 * k + 8, int(image.image.size()));
            expectedLog += QString("Byte count sent: %1 of %2\r\n").arg(sent).arg(image.image.size());
            // Pauses are lower bounds: 100 ms before the first packet, 200 ms after an ack.
            QVERIFY(bench.at[1 + k] - bench.at[k] >= (k == 0 ? 100 : 200) - 1);
        }
        // The stop carries the entry point 0x0123 low byte first.
        QCOMPARE(bench.frames[packets + 1], VmUploadTable::Payload(R::Stop, r, B({0x23, 0x01})));
        // After a packet the stop waits for 300 ms; without packets it follows the start after 200
        // ms. The 1 taken off allows for times cut to whole milliseconds.
        QVERIFY(bench.at[packets + 1] - bench.at[packets] >= (packets == 0 ? 200 : 300) - 1);
        QCOMPARE(bench.frames[packets + 2], VmUploadTable::Payload(R::Reset, r));
        QVERIFY(bench.at[packets + 2] - bench.at[packets + 1] >= 100 - 1);
        expectedLog += "Verify CRC...\r\n-----------------------------------------\r\n";
        // This is the length of the filled-up image, so 9 bytes are logged as 0x000A. The 0x stays
        // outside toUpper to keep its small x.
        expectedLog += "Program length: 0x" + QString("%1").arg(image.image.size(), 4, 16, QChar('0')).toUpper() + ";\r\n";
        expectedLog += "CRC:            0x" + QString("%1").arg(image.evenCrc, 4, 16, QChar('0')).toUpper() + ";\r\n";
        expectedLog += "Main entry pt:  0x0123;\r\n\r\nCRC match. Upload successfull\r\nProceed to reset of the node\r\n";
        QCOMPARE(bench.panel.log, expectedLog);
        // The uploading status grows by one dot per packet, so its final form has as many dots as
        // packets.
        QCOMPARE(bench.panel.statuses.mid(bench.panel.statuses.size() - 2),
                 (QStringList{"Radio uploading..." + QString(packets, '.'), "Radio upload successfull"}));
        QCOMPARE(bench.panel.progress.last(), qMakePair(int(image.image.size()), int(image.image.size())));
        QVERIFY(!bench.panel.progressShown);
        // A good upload shows clear once and never red.
        QCOMPARE(bench.panel.icons, QStringList{"upload_clear"});
        // No awaited reply may be left registered on the link.
        QCOMPARE(bench.link.PendingExpectations(), std::size_t(0));
    }

private slots:
    void table_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("pattern");
        using R = VmUploadTable::Request;
        QTest::newRow("start local") << int(R::Start) << "LOCAL" << QByteArray() << B({0x0D, 0x00})
                                     << QByteArray("^\\x1D\\x00");
        QTest::newRow("start remote") << int(R::Start) << "REMOTE" << QByteArray()
                                      << B({0x0C, 0x00, 0x0D, 0x03, 0x02, 0x01, 0x00})
                                      << QByteArray("^\\x2d\\x00\\xe1\\x1D\\x00");
        QTest::newRow("data local") << int(R::Data) << "LOCAL" << B({1, 2, 3}) << B({0x0D, 0x01, 1, 2, 3})
                                    << QByteArray("^\\x1D\\x01");
        QTest::newRow("data remote") << int(R::Data) << "REMOTE" << B({9})
                                     << B({0x0C, 0x00, 0x0D, 0x03, 0x02, 0x01, 0x01, 9})
                                     << QByteArray("^\\x2d\\x00\\xe1\\x1D\\x01");
        QTest::newRow("stop local") << int(R::Stop) << "LOCAL" << B({0x34, 0x12}) << B({0x0D, 0x02, 0x34, 0x12})
                                    << QByteArray("^\\x1D\\x02");
        // An empty pattern stands for a request that has no reply to wait for.
        QTest::newRow("reset local") << int(R::Reset) << "LOCAL" << QByteArray() << B({0x02, 0x00}) << QByteArray();
        QTest::newRow("reset remote") << int(R::Reset) << "REMOTE" << QByteArray()
                                      << B({0x0C, 0x00, 0x02, 0x03, 0x02, 0x01, 0x00}) << QByteArray();
    }
    void table()
    {
        QFETCH(int, request);
        QFETCH(QString, location);
        QFETCH(QByteArray, arguments);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, pattern);
        // The address is passed for LOCAL as well and must leave no trace in the payload.
        const UploadRadio radio = *VmUpload::Resolve(3, location, "10.1.2.3", nullptr);
        const auto r = VmUploadTable::Request(request);
        QCOMPARE(VmUploadTable::Payload(r, radio, arguments), payload);
        QCOMPARE(VmUploadTable::Pattern(r, bool(radio.remote)), pattern);
    }

    void names()
    {
        using R = VmUploadTable::Request;
        // Each number is filled with zeros to five digits and put straight after the name: 12 and
        // 16 give 0001200016. A longer number is not cut, as 123456 below shows, and a number left
        // out adds nothing.
        QCOMPARE(VmUploadTable::MessageName(R::Data, 12, 16), QString("radio_upload_vm_data0001200016"));
        QCOMPARE(VmUploadTable::MessageName(R::Start, 12), QString("radio_upload_vm_start00012"));
        QCOMPARE(VmUploadTable::MessageName(R::Stop, 123456, 8), QString("radio_upload_vm_stop12345600008"));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("local") << 1 << "LOCAL" << "" << true;
        QTest::newRow("remote") << 1 << "REMOTE" << "10.1.2.3" << true;
        // A negative id is refused even though the location is good.
        QTest::newRow("no radio") << -1 << "LOCAL" << "" << false;
        QTest::newRow("other location") << 1 << "GATEWAY" << "10.1.2.3" << false;
        QTest::newRow("empty location") << 1 << "" << "" << false;
        QTest::newRow("mac over 255") << 1 << "REMOTE" << "10.1.2.300" << false;
        QTest::newRow("mac three parts") << 1 << "REMOTE" << "1.2.3" << false;
        QTest::newRow("mac not numbers") << 1 << "REMOTE" << "a.b.c.d" << false;
    }
    void refusals()
    {
        QFETCH(int, id);
        QFETCH(QString, location);
        QFETCH(QString, mac);
        QFETCH(bool, accepted);
        QString why;
        QCOMPARE(VmUpload::Resolve(id, location, mac, &why).has_value(), accepted);
        // A reason is given exactly when the radio is refused.
        QCOMPARE(why.isEmpty(), accepted);
    }

    // The paced sequence, local and remote, for the sizes around a packet's 8 bytes. The
    // uploads run side by side, each on a link of its own, so that their pauses overlap.
    void upload()
    {
        // Catches the diagnostic lines of all the uploads below, which are counted together at the
        // end.
        LogCapture diag;
        struct Case {
            int size;
            bool remote;
            Bench bench;
            Store radio;
        };
        std::vector<std::unique_ptr<Case>> cases;
        for (int size : {0, 1, 8, 9, 20})
            for (bool remote : {false, true}) {
                // Each case is held by pointer so that it stays put while the vector grows; the
                // bench's hook and the reference to its radio both point into it.
                cases.push_back(std::make_unique<Case>(size, remote));
                Case& c = *cases.back();
                c.radio.remote = remote;
                // Passed by reference: a copy of the store would collect the packets, and
                // c.radio.received would stay empty.
                c.bench.answer = std::ref(c.radio);
            }
        // The links must be open before the first upload starts.
        for (const auto& c : cases)
            QTRY_VERIFY(c->bench.link.IsOpen());
        for (const auto& c : cases)
            c->bench.upload.Upload(To(c->remote), Image(c->size), 1000);
        int packetsSent = 0;
        for (const auto& c : cases) {
            CheckUpload(*c);
            // Stops at the first bad case and names it, as the checks in CheckUpload know nothing
            // of size and mode in their messages.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QString("upload of %1 bytes, %2").arg(c->size).arg(c->remote ? "remote" : "local")));
            // The same rounding as for the image, first to an even length and then to whole
            // packets. The sizes give 0, 1, 1, 2 and 3 packets, so 14 over both modes.
            packetsSent += int((c->size + 1) / 2 * 2 + 7) / 8;
        }
        QCOMPARE(diag.Count("VM EDITOR - Code packet sent.\r\n"), packetsSent);
        QCOMPARE(diag.Count("VM EDITOR - Reset command.\r\n"), int(cases.size()));
    }

    void crcBytesLowFirst()
    {
        Bench bench;
        QTRY_VERIFY(bench.link.IsOpen());
        UploadImage image = Image(2);
        // Replaces the computed value with one whose two bytes differ. The canned reply has 34 12
        // in the CRC's place, which matches only when read low byte first.
        image.evenCrc = 0x1234;
        bench.answer = [](const QByteArray& p) -> QList<QByteArray> {
            if (p.startsWith(B({0x0D, 0x02})))
                return {B({0x1D, 0x02, 0x02, 0x00, 0x34, 0x12, 0x00, 0x00})};
            // Acknowledges any other request by repeating its second byte after 1D.
            return {B({0x1D, p.at(1)})};
        };
        bench.upload.Upload(Local(), image, 1000);
        // Start, one packet for the two bytes, stop and reset.
        QTRY_COMPARE(bench.frames.size(), 4);
        QVERIFY(bench.panel.log.contains("CRC:            0x1234;\r\n"));
        QCOMPARE(bench.panel.status, QString("Radio upload successfull"));
    }

    // Every failure: its status, texts and box, red then clear, nothing sent after it. The
    // cases run side by side, each on a link of its own, so that their waits overlap.
    void failures()
    {
        struct Case {
            const char* name;
            int silentFrom;        // the request left unanswered (-1: none)
            QByteArray stopReply;  // replaces the radio's stop reply
            QString status;
            QString logEnd;
            Bench bench;
            Store radio;
            // Counts the requests written so far. With 20 bytes, 0 is the start, 1 to 3 are the
            // packets and 4 is the stop, which is what silentFrom refers to.
            int request = 0;
            int written = 0;
        };
        const QString failed = "Upload VM code failed";
        const QString mismatch = "\r\nUpload failed, CRC received do not match the calculated one.\r\n";
        std::vector<std::unique_ptr<Case>> cases;
        cases.push_back(std::make_unique<Case>(
            "start unanswered", 0, QByteArray(), failed,
            "Upload VM code failed. Unable to establish communication with the node."));
        // Request 2 is the second packet, counted from 0 in the name. The byte count is logged on
        // sending, so 16 of 20 is there although the packet was never acknowledged.
        cases.push_back(std::make_unique<Case>(
            "packet 1 unanswered", 2, QByteArray(), failed,
            "Byte count sent: 16 of 20\r\nUpload VM code failed during transmission. Try again or check your connection."));
        cases.push_back(std::make_unique<Case>("stop unanswered", 4, QByteArray(), failed, "Verify CRC...\r\n"));
        // Length 20 and entry point are right and the CRC is zero, so the CRC alone decides.
        cases.push_back(std::make_unique<Case>(
            "wrong crc", -1, B({0x1D, 0x02, 0x14, 0x00, 0x00, 0x00, 0x23, 0x01}), "Radio upload failed", mismatch));
        // Ends after the length, before any CRC; that has to count as a mismatch and not as a
        // match.
        cases.push_back(
            std::make_unique<Case>("short stop reply", -1, B({0x1D, 0x02, 0x14, 0x00}), "Radio upload failed", mismatch));

        // Answers the message box, which would otherwise block the event loop that the other cases
        // share.
        ScriptedPrompts prompts;
        for (const auto& p : cases) {
            Case& c = *p;
            c.bench.answer = [&c](const QByteArray& payload) -> QList<QByteArray> {
                if (c.request++ == c.silentFrom)
                    return {};
                if (!c.stopReply.isEmpty() && payload.startsWith(B({0x0D, 0x02})))
                    return {c.stopReply};
                return c.radio(payload);
            };
        }
        for (const auto& c : cases)
            QTRY_VERIFY(c->bench.link.IsOpen());
        for (const auto& c : cases)
            c->bench.upload.Upload(Local(), Image(20), 200);
        for (const auto& p : cases) {
            Case& c = *p;
            QTRY_VERIFY2_WITH_TIMEOUT(!c.bench.upload.IsRunning(), c.name, 5000);
            QVERIFY2(c.bench.panel.status.startsWith(c.status), c.name);
            QVERIFY2(c.bench.panel.log.endsWith(c.logEnd), qPrintable(c.bench.panel.log));
            QVERIFY2(!c.bench.panel.progressShown, c.name);
        }
        // The one box: the stop's time-out.
        QCOMPARE(prompts.asked, QStringList{"message 1: There was an error during the upload data procedure. Please "
                                            "check your setting and try again."});
        // Taken after the end of each upload, to be compared once more time has passed.
        for (const auto& c : cases)
            c->written = int(c->bench.frames.size());
        // No reset, nothing after the end; the icon turns clear after 2 s, unless the
        // stop reply came (which clears it at once and shows no red).
        QTest::qWait(400);
        for (const auto& p : cases) {
            Case& c = *p;
            QVERIFY2(int(c.bench.frames.size()) == c.written, c.name);
            // 02 00 is the local reset; a node whose upload failed must not be restarted.
            QVERIFY2(!c.bench.frames.contains(B({0x02, 0x00})), c.name);
            QCOMPARE(c.bench.panel.icons, c.stopReply.isEmpty() ? QStringList{"upload_red"} : QStringList{"upload_clear"});
        }
        for (const auto& p : cases)
            if (p->stopReply.isEmpty())
                QTRY_COMPARE_WITH_TIMEOUT(p->bench.panel.icons, (QStringList{"upload_red", "upload_clear"}), 2500);

        // The same link takes the next upload.
        for (const auto& p : cases) {
            Case& c = *p;
            // Makes the radio answer normally again. Its store needs no care, because the new
            // start empties it.
            c.silentFrom = -1;
            c.stopReply.clear();
            c.bench.panel.log.clear();
            c.bench.upload.Upload(Local(), Image(20), 200);
        }
        for (const auto& c : cases)
            QTRY_VERIFY2_WITH_TIMEOUT(c->bench.panel.log.endsWith("Proceed to reset of the node\r\n"), c->name, 5000);
    }

    // Frames that are no answer to the outstanding request never move the upload on.
    void noise()
    {
        Bench bench;
        QTRY_VERIFY(bench.link.IsOpen());
        Store radio;
        radio.remote = true;
        // Sends the noise ahead of the real reply and the real reply twice, for each request. The
        // stale data ack thus arrives while the start or the stop is outstanding, where it must be
        // passed over.
        bench.answer = [&](const QByteArray& p) {
            QList<QByteArray> replies{B({0x26, 0xFF, 0x00, 1, 2}), B({0x1C, 0x00}),  // EOB, local ack of the wrapper
                                      B({0x2D, 0x00, 0xE1, 0x1D, 0x01})};             // a stale data ack
            const QList<QByteArray> real = radio(p);
            replies += real;
            replies += real;  // duplicated
            return replies;
        };
        const UploadImage image = Image(20);
        bench.upload.Upload(*VmUpload::Resolve(5, "REMOTE", "10.1.2.3", nullptr), image, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!bench.upload.IsRunning(), 5000);
        QCOMPARE(radio.received, image.image);
        // Start, stop and reset plus three packets: a doubled ack must not push out an extra
        // packet.
        QCOMPARE(bench.frames.size(), 3 + 3);
        QVERIFY(bench.panel.log.endsWith("Proceed to reset of the node\r\n"));

        // A wrong relay prefix is no answer: the start times out.
        bench.answer = [](const QByteArray&) { return QList<QByteArray>{B({0x2D, 0x00, 0xE2, 0x1D, 0x00})}; };
        // Differs from a good start reply in the prefix's last byte only, E2 for E1, and the short
        // time-out of 100 ms ends the wait.
        bench.upload.Upload(*VmUpload::Resolve(5, "REMOTE", "10.1.2.3", nullptr), image, 100);
        QTRY_VERIFY(!bench.upload.IsRunning());
        QCOMPARE(bench.panel.status, QString("Upload VM code failed"));
    }

    void erase()
    {
        Bench bench;
        QTRY_VERIFY(bench.link.IsOpen());
        Store radio;
        bench.answer = std::ref(radio);
        bench.upload.Erase(Local(), 1000);
        QTRY_COMPARE(bench.panel.status, QString("NBR have been erased."));
        // Erasing is the start request by itself, with no stop or reset after it.
        QCOMPARE(bench.frames, QList<QByteArray>{B({0x0D, 0x00})});
        QCOMPARE(bench.panel.log, QString("NBR have been erased.\r\n"));

        // Without an answer function the bench stays silent, so this erase runs into its 100 ms
        // time-out.
        bench.answer = nullptr;
        bench.upload.Erase(Local(), 100);
        QTRY_COMPARE(bench.panel.status, QString("Upload VM code failed"));
        QVERIFY(bench.panel.log.endsWith("Unable to clear NBR.\r\n"));
        // Neither the good nor the failed erase touches the upload icon.
        QVERIFY(bench.panel.icons.isEmpty());
    }

    // A failure's pending clear never overrides the next upload's icon; a destroyed
    // upload leaves nothing behind on the link.
    void lifecycle()
    {
        Bench bench;
        QTRY_VERIFY(bench.link.IsOpen());
        // Shows red and leaves a clear pending, which is what the next upload has to cancel.
        bench.upload.BuildFailed();
        QCOMPARE(bench.panel.icons, QStringList{"upload_red"});
        bench.panel.icons.clear();
        // The bench has no answer function, so the start stays unanswered, and 60 s keeps the
        // upload waiting for the whole test.
        bench.upload.Upload(Local(), Image(4), 60000);
        // Longer than the 2 s after which the red icon would be cleared.
        QTest::qWait(2200);
        QVERIFY(bench.panel.icons.isEmpty());
        QCOMPARE(bench.link.PendingExpectations(), std::size_t(1));
        {
            // A second upload on the same link with a panel of its own. Its destructor must
            // withdraw the reply it waits for and leave the first upload's alone, so the count
            // goes from 2 back to 1.
            Recorder panel;
            VmUpload doomed(panel);
            doomed.SetLink(&bench.link);
            doomed.Upload(Local(), Image(4), 60000);
            QCOMPARE(bench.link.PendingExpectations(), std::size_t(2));
        }
        QCOMPARE(bench.link.PendingExpectations(), std::size_t(1));
    }
};

QTEST_MAIN(TestVmUpload)
#include "test_vmupload.moc"

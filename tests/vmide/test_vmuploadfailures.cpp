// Each failure the simulated radio can cause during a Compile and Upload over the real
// link: its status, texts and box, the icon, no frame after it and no reset; then the
// same link takes the next upload.
#include "uploadrig.h"

#include "support/logcapture.h"

#include <QRegularExpression>

#include <functional>

namespace {

// A failure the radio causes during an upload of 20 bytes (three packets).
struct FailureCase {
    const char* name;
    bool remote;
    std::function<void(radiosim::RadioSim&)> arrange;
    QString status;
    QStringList logEnd;   // the panel log's last lines
    QString box;
    int requests;         // frames the radio received
    int stored;           // image bytes the radio kept
    int corruptAt;        // the image byte the radio stores wrongly; -1: none
    // The CRC the radio reported, from what it stored (-1: the reply was too short to hold
    // one); none when no stop reply came.
    std::function<int(const QByteArray& stored)> reportedCrc;
    const char* screenshot;
};

const QString kTransmissionFailed =
    "Upload VM code failed during transmission. Try again or check your connection.";
const QString kCrcMismatch = "Upload failed, CRC received do not match the calculated one.";

radiosim::ReplyFault UploadFault(radiosim::ReplyFault fault)
{
    fault.command = 0x0D;
    return fault;
}

int StoredCrc(const QByteArray& stored)
{
    return radiosim::Crc16Kermit(stored.toStdString());
}

const FailureCase kFailures[] = {
    {"start unanswered", false, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.noReply = true})); },
     "Upload VM code failed", {"Upload VM code failed. Unable to establish communication with the node."}, "", 1, 0, -1,
     nullptr, "code-upload-timeout"},
    {"packet 1 lost", false, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.after = 2, .lose = true})); },
     "Upload VM code failed", {"Byte count sent: 16 of 20", kTransmissionFailed}, "", 3, 8, -1, nullptr, nullptr},
    {"acknowledgement of packet 1 lost", false,
     [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.noReply = true, .after = 2})); }, "Upload VM code failed",
     {"Byte count sent: 16 of 20", kTransmissionFailed}, "", 3, 16, -1, nullptr, nullptr},
    {"radio silent from packet 1 on", true,
     [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .noReply = true, .after = 2}); }, "Upload VM code failed",
     {"Byte count sent: 16 of 20", kTransmissionFailed}, "", 3, 16, -1, nullptr, nullptr},
    {"stop unanswered", false, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.noReply = true, .after = 4})); },
     "Upload VM code failed", {"Byte count sent: 20 of 20", "Verify CRC...", ""},
     "message 1: There was an error during the upload data procedure. Please check your setting and try again.", 5, 20, -1,
     nullptr, nullptr},
    {"wrong CRC reported", true, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.times = -1, .wrongCrc = true})); },
     "Radio upload failed", {"", kCrcMismatch, ""}, "", 5, 20, -1, [](const QByteArray& b) { return StoredCrc(b) ^ 1; },
     "code-upload-crc-mismatch"},
    {"byte 5 stored wrongly", false,
     [](radiosim::RadioSim&) {},
     "Radio upload failed", {"", kCrcMismatch, ""}, "", 5, 20, 5, StoredCrc, nullptr},
    // Only what the reply holds is shown, and that it was too short.
    {"short stop reply", false, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.times = -1, .truncate = 4})); },
     "Radio upload failed",
     {QString(41, '-'), "Program length: 0x0014;", "Reply too short: 4 of 8 bytes;", "", kCrcMismatch, ""}, "", 5, 20,
     -1, [](const QByteArray&) { return -1; }, "code-upload-short-stop-reply"},
    // The right CRC, but the entry is missing: no success on a reply too short for its fields.
    {"short stop reply, remote", true, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.times = -1, .truncate = 9})); },
     "Radio upload failed", {"Reply too short: 9 of 11 bytes;", "", kCrcMismatch, ""}, "", 5, 20, -1, StoredCrc,
     nullptr},
    {"wrong relay prefix", true, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.after = 1, .wrongRelay = true})); },
     "Upload VM code failed", {"Byte count sent: 8 of 20", kTransmissionFailed}, "", 2, 8, -1, nullptr, nullptr},
};

} // namespace

class TestVmUploadFailures : public UploadRig {
    Q_OBJECT

private slots:
    void initTestCase() { StartRig(); }
    void init() { StartTest(); }
    void cleanup() { EndTest(); }

    // Each failure ends in its status, texts and box, the icon red for 2 s (clear at once
    // when a stop reply came), the progress hidden, no frame after it and no reset; then
    // the same link takes the next upload.
    void failures_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kFailures)); ++i)
            QTest::newRow(kFailures[i].name) << i;
    }
    void failures()
    {
        QFETCH(int, index);
        const FailureCase& c = kFailures[index];
        UseImageOfSize(20);
        StartSim();
        StartWindow();
        f->SelectRow(c.remote ? 1 : 0);
        QVERIFY(Connect());
        f->Window().Context().linkTimeoutMs = 300;
        sim->ClearLog();
        c.arrange(*sim);
        CorruptVmByte(c.remote, c.corruptAt);
        LogCapture diag;
        PanelWatch watch(*f);
        PressF5();
        QTRY_VERIFY2_WITH_TIMEOUT(f->Status() == c.status, qPrintable(f->Status()), 20000);
        const QStringList lines = f->LogLines();
        QCOMPARE(lines.mid(lines.size() - c.logEnd.size()), c.logEnd);
        QCOMPARE(f->prompts->asked.join('|'), c.box);
        if (c.reportedCrc) {
            const int crc = c.reportedCrc(Q(Store(c.remote).image));
            QCOMPARE(lines.filter(QRegularExpression("^CRC: ")),
                     crc < 0 ? QStringList() : QStringList{"CRC:            0x" + Hex4(crc) + ";"});
            // Nothing shown that the radio did not send.
            QVERIFY(!lines.contains("Main entry pt:  0x0000;"));
        }
        if (c.screenshot)
            AppFixture::Screenshot(&f->Window(), c.screenshot);
        watch.Sample();
        QCOMPARE(watch.progress.last(), QString("hidden"));
        const QStringList icons = c.reportedCrc ? QStringList{"upload_green", "upload_clear"}
                                                : QStringList{"upload_green", "upload_red", "upload_clear"};
        QTRY_COMPARE_WITH_TIMEOUT(watch.icons.mid(1), icons, 15000);
        if (c.reportedCrc)
            QTest::qWait(300);
        // Nothing more was sent while the icon turned, and nothing was reset.
        const QByteArray image = kImageBytes.left(20);
        QCOMPARE(Hex(Frames(radiosim::LogEntry::Rx)), Hex(Requests(c.remote, image, P().asmView.GetMainEntry()).mid(0, c.requests)));
        QCOMPARE(Resets(c.remote), 0);
        QCOMPARE(diag.Count("VM EDITOR - Reset command.\r\n"), 0);
        const QByteArray stored = Q(Store(c.remote).image);
        QByteArray kept = image.left(c.stored);
        if (c.corruptAt >= 0)
            kept[c.corruptAt] = char(~kept[c.corruptAt]);
        QCOMPARE(stored.toHex(' '), kept.toHex(' '));

        sim->ClearFaults();
        CorruptVmByte(c.remote, -1);
        PressF5();
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(c.remote, 2, c.requests == 5 ? 2 : 1);

        // A build that fails next takes the upload's text away, and sends nothing.
        sim->ClearLog();
        f->Type("}\n");
        PressF5();
        QVERIFY2(f->LogLines().filter("Parser error in file").size() == 1, qPrintable(f->LogLines().join('\n')));
        QCOMPARE(f->Status(), QString());
        QTest::qWait(300);
        QVERIFY(sim->Frames(radiosim::LogEntry::Rx).empty());
    }
};

QTEST_MAIN(TestVmUploadFailures)
#include "test_vmuploadfailures.moc"

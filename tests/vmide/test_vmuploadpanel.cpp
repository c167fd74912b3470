// Compile and Upload from the CODE panel, over the real link to the simulated radio on a
// pseudo-terminal: images of the sizes around a packet's 8 bytes and a real build put into
// a local and a remote radio; each failure the radio can cause, ending without a reset,
// then an upload on the same link; noise that never passes for an answer; the link down,
// the TRANSPARENT mode, refusals while busy, another radio chosen while the build or the
// upload runs, and the program closed mid-upload.
#include "appfixture.h"
#include "vmpanelfixture.h"

#include "app/guimain.h"
#include "app/radiodatabase.h"
#include "app/radiolist.h"
#include "app/widgets/appimages.h"
#include "comm/appfolder.h"
#include "support/logcapture.h"
#include "tools/radiosim/crc16.h"
#include "tools/radiosim/framecutter.h"
#include "tools/radiosim/radiosim.h"

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using AppFixture::ReadFile;
using F = VmPanelFixture;

namespace {

// Enough code for several packets and an odd length is likely; main is not at 0.
const QByteArray kProgram = "function helper(a)\r\n{\r\n\treturn a + 1;\r\n}\r\n\r\n"
                            "function main()\r\n{\r\n\tlocal x;\r\n\tx = helper(2);\r\n\tx = helper(x);\r\n}\r\n";

const char* const kRemoteMac = "10.1.2.3";

// Image bytes that look like frame starts, replies, line ends and flow control.
const QByteArray kImageBytes = QByteArray::fromHex("fb02001d010d0a111300ff2d00e11d027e804142");

QByteArray Q(const radiosim::Bytes& bytes)
{
    return QByteArray::fromStdString(bytes);
}

radiosim::Bytes R(const QByteArray& bytes)
{
    return bytes.toStdString();
}

QByteArray H(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QString BuildFile(const QString& name)
{
    return AppFolder() + "/build/" + name;
}

QByteArray Padded(QByteArray bin)
{
    return bin.size() % 2 ? bin + '\0' : bin;
}

QString Hex4(int value)
{
    return QString("%1").arg(value, 4, 16, QChar('0')).toUpper();
}

QByteArray Le16(int value)
{
    return QByteArray(1, char(value & 0xff)) + char((value >> 8) & 0xff);
}

// The frames on the wire, written here from the radio's side of the protocol: a request
// in the remote wrapper for the remote radio, a reply behind the relay prefix from it.
QByteArray Frame(const QByteArray& payload)
{
    return Q(radiosim::FrameCutter::WrapDnt(R(payload)));
}
QByteArray Request(bool remote, const QByteArray& command)
{
    return Frame(remote ? H("0c00") + command.left(1) + H("030201") + command.mid(1) : command);
}
QByteArray Reply(bool remote, const QByteArray& reply)
{
    return Frame(remote ? H("2d00e1") + reply : reply);
}

// What an upload of this image with this entry writes, and what the radio answers.
QList<QByteArray> Requests(bool remote, const QByteArray& image, int entry)
{
    QList<QByteArray> frames{Request(remote, H("0d00"))};
    for (qsizetype at = 0; at < image.size(); at += 8)
        frames << Request(remote, H("0d01") + image.mid(at, 8));
    frames << Request(remote, H("0d02") + Le16(entry)) << Request(remote, H("0200"));
    return frames;
}
QList<QByteArray> Replies(bool remote, const QByteArray& image, int entry)
{
    QList<QByteArray> frames{Reply(remote, H("1d00"))};
    for (qsizetype at = 0; at < image.size(); at += 8)
        frames << Reply(remote, H("1d01"));
    frames << Reply(remote, H("1d02") + Le16(int(image.size())) + Le16(radiosim::Crc16Kermit(R(image))) + Le16(entry));
    return frames;
}

QStringList Hex(const QList<QByteArray>& frames)
{
    QStringList out;
    for (const QByteArray& f : frames)
        out << QString::fromLatin1(f.toHex(' '));
    return out;
}

// The compiler runs as usual, then its image is replaced by the first size bytes of
// kImageBytes: the header, and so the main entry, stay those of the real build.
void UseImageOfSize(int size)
{
    const QString image = AppPath("toolchain/image");
    AppFixture::WriteFile(image, kImageBytes.left(size));
    const QByteArray run = qgetenv("KORVANET_RUN");
    F::FakeTool("nbrcomp2", "'" + run + "/toolchain/nbrcomp2' \"$@\" || exit\n"
                            "cp '" + QFile::encodeName(image) + "' \"${1%.nbr}.bin\"\n");
}

// What the panel shows, sampled often enough to see every state of an upload (each lasts
// at least one of its 100 ms pauses): status texts, the progress bar and the button's icon.
class PanelWatch {
public:
    explicit PanelWatch(VmPanelFixture& fixture) : f(fixture)
    {
        for (const char* name : {"upload_green", "upload_red", "upload_clear"})
            iconImages[QLatin1String(name)] = AppIcon(QLatin1String(name)).pixmap(32).toImage();
        timer.callOnTimeout([this] { Sample(); });
        timer.start(2);
        Sample();
    }
    QStringList statuses, progress, icons;

    // Also taken by the test before it looks, so that the last change is in.
    void Sample()
    {
        Add(statuses, f.Status());
        const auto* bar = f.Panel().findChild<QProgressBar*>("progressBar");
        Add(progress, bar->isVisible() ? QStringLiteral("%1/%2").arg(bar->value()).arg(bar->maximum())
                                       : QStringLiteral("hidden"));
        const QImage shown = f.Panel().Button("btnUpload")->icon().pixmap(32).toImage();
        Add(icons, iconImages.key(shown, QStringLiteral("other")));
    }

    // The statuses from the first one that begins with text on.
    QStringList StatusesFrom(const QString& text) const
    {
        for (qsizetype i = 0; i < statuses.size(); ++i)
            if (statuses[i].startsWith(text))
                return statuses.mid(i);
        return {};
    }

private:
    static void Add(QStringList& list, const QString& value)
    {
        if (list.isEmpty() || list.last() != value)
            list << value;
    }

    VmPanelFixture& f;
    QMap<QString, QImage> iconImages;
    QTimer timer;
};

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
    // The CRC the radio reported, from what it stored; none when no stop reply came.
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
    return radiosim::Crc16Kermit(R(stored));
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
    {"short stop reply", false, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.times = -1, .truncate = 4})); },
     "Radio upload failed", {"Program length: 0x0014;", "CRC:            0x0000;", "Main entry pt:  0x0000;", "",
                             kCrcMismatch, ""},
     "", 5, 20, -1, [](const QByteArray&) { return 0; }, nullptr},
    // The right CRC, but the entry is missing: no success on a reply too short for its fields.
    {"short stop reply, remote", true, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.times = -1, .truncate = 9})); },
     "Radio upload failed", {"Main entry pt:  0x0000;", "", kCrcMismatch, ""}, "", 5, 20, -1, StoredCrc, nullptr},
    {"wrong relay prefix", true, [](radiosim::RadioSim& s) { s.AddFault(UploadFault({.after = 1, .wrongRelay = true})); },
     "Upload VM code failed", {"Byte count sent: 8 of 20", kTransmissionFailed}, "", 2, 8, -1, nullptr, nullptr},
};

// Noise around the radio's answers, during an upload of 20 bytes.
struct NoiseCase {
    const char* name;
    bool remote;
    std::function<void(radiosim::RadioSim&)> arrange;
};

const NoiseCase kNoise[] = {
    {"EOB packets", false,
     [](radiosim::RadioSim& s) {
         s.SetEobPeriod(15);
         s.ForceEob(true);
     }},
    {"local acknowledgement of the remote wrapper", true,
     [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .noise = R(H("fb02001c00"))}); }},
    {"split frames", true, [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .splitPauseMs = 40}); }},
    {"reply bytes outside frames", false,
     [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .noise = R(H("1d010d0a1d0200"))}); }},
    // Each acknowledgement comes again 250 ms later, when the next packet waits for its own.
    {"duplicated acknowledgements", false, [](radiosim::RadioSim& s) { s.AddFault({.times = -1, .repeatMs = 250}); }},
};

} // namespace

class TestVmUploadPanel : public QObject {
    Q_OBJECT

    QTemporaryDir simDir;
    std::unique_ptr<radiosim::RadioSim> sim;
    std::unique_ptr<VmPanelFixture> f;

    VmCodeEditor& P() { return f->Panel(); }
    QToolButton* UploadButton() { return P().Button("btnUpload"); }

    void StartSim(radiosim::LinkMode mode = radiosim::LinkMode::Api)
    {
        radiosim::RadioSim::Options options;
        options.linkPath = simDir.filePath(QStringLiteral("radio0")).toStdString();
        options.mode = mode;
        radiosim::RadioProfile remote;
        remote.mac = *radiosim::ParseMac(kRemoteMac);
        options.remotes.push_back(remote);
        sim = std::make_unique<radiosim::RadioSim>(options);
        std::string error;
        if (!sim->Start(&error))
            qFatal("simulated radio: %s", error.c_str());
    }

    // Row 0: a local radio, row 1: the remote one; both with project "p".
    void StartWindow()
    {
        RadioRecord local = F::Radio(1, "p", "LOCAL");
        RadioRecord remote = F::Radio(2, "p", "REMOTE");
        remote.mac = kRemoteMac;
        f->Start({local, remote});
        P().OpenProject("p");
    }

    // The link is up once something came from the radio: the answer to the API entry, or
    // in the TRANSPARENT mode a line of its own.
    bool Connect(const char* mode = "API")
    {
        f->Window().Context().linkMode = QLatin1String(mode);
        f->Window().ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, 1000, true);
        if (!QTest::qWaitFor([&] { return f->Window().findChild<QPushButton*>("connectBtn")->text() == "DISCONNECT"; },
                             3000))
            return false;
        if (QLatin1String(mode) == QLatin1String("TRANSPARENT")) {
            if (!QTest::qWaitFor([&] { return sim->Mode() == radiosim::LinkMode::Transparent; }, 3000))
                return false;
            sim->Send("ready\r\n");
        }
        return QTest::qWaitFor([&] { return f->Window().Context().serial->connectedState >= 1; }, 3000);
    }

    void PressF5()
    {
        f->Window().activateWindow();
        if (!QTest::qWaitForWindowActive(&f->Window()))
            qFatal("the main window is not active");
        QTest::keyClick(&f->Window(), Qt::Key_F5);
    }

    radiosim::VmStore Store(bool remote)
    {
        return sim->WithNetwork([&](radiosim::RadioNetwork& n) {
            return remote ? n.Remote(*radiosim::ParseMac(kRemoteMac))->Vm() : n.Local().Vm();
        });
    }
    // -1: stored as sent.
    void CorruptVmByte(bool remote, int at)
    {
        sim->WithNetwork([&](radiosim::RadioNetwork& n) {
            (remote ? *n.Remote(*radiosim::ParseMac(kRemoteMac)) : n.Local())
                .CorruptVmByte(at < 0 ? std::nullopt : std::optional<std::size_t>(at));
        });
    }
    int Resets(bool remote)
    {
        return sim->WithNetwork([&](radiosim::RadioNetwork& n) {
            return remote ? n.Remote(*radiosim::ParseMac(kRemoteMac))->Resets() : n.Local().Resets();
        });
    }

    // What the radio received or sent, noise left out.
    std::vector<radiosim::LogEntry> Entries(radiosim::LogEntry::Direction direction)
    {
        std::vector<radiosim::LogEntry> out;
        for (const radiosim::LogEntry& e : sim->Log())
            if (e.direction == direction && e.note.empty())
                out.push_back(e);
        return out;
    }
    QList<QByteArray> Frames(radiosim::LogEntry::Direction direction)
    {
        QList<QByteArray> out;
        for (const radiosim::LogEntry& e : Entries(direction))
            out << Q(e.bytes);
        return out;
    }

    // The radio holds the padded image of the last build and its CRC is the .crc file's.
    void VerifyStored(bool remote, int starts = 1, int stops = 1)
    {
        QVERIFY(QFile::exists(BuildFile("p.bin")));
        const QByteArray even = Padded(ReadFile(BuildFile("p.bin")));
        const radiosim::VmStore store = Store(remote);
        QCOMPARE(Q(store.image), even);
        QCOMPARE(store.starts, starts);
        QCOMPARE(store.stops, stops);
        QCOMPARE(int(store.entry), P().asmView.GetMainEntry());
        const QByteArray crc = QByteArray::number(radiosim::Crc16Kermit(store.image), 16).rightJustified(4, '0');
        QCOMPARE(crc, ReadFile(BuildFile("p.crc")));
        QTRY_COMPARE(Resets(remote), 1);
    }

private slots:
    void initTestCase() { qputenv("KORVANET_RADIOSIM_DIR", simDir.path().toLocal8Bit()); }

    void init()
    {
        f = std::make_unique<VmPanelFixture>();
        F::InstallToolchain();
        F::MakeProject("p", {{"p.nbc", kProgram}});
    }

    void cleanup()
    {
        f.reset();
        sim.reset();
    }

    // Every packet size case and a real build, local and remote: the exact frames, the
    // pauses between them, what the panel shows and what the radio stored.
    void uploads_data()
    {
        QTest::addColumn<int>("size");  // -1: the real build's own image
        QTest::addColumn<bool>("remote");
        for (int size : {0, 1, 8, 9, 20, -1})
            for (bool remote : {false, true})
                QTest::addRow("%s, %s", size < 0 ? "real build" : qPrintable(QString("%1 bytes").arg(size)),
                              remote ? "remote 10.1.2.3" : "local")
                    << size << remote;
    }
    void uploads()
    {
        QFETCH(int, size);
        QFETCH(bool, remote);
        if (size >= 0)
            UseImageOfSize(size);
        StartSim();
        StartWindow();
        f->SelectRow(remote ? 1 : 0);
        QVERIFY(Connect());
        sim->ClearLog();
        LogCapture diag;
        PanelWatch watch(*f);
        PressF5();
        if (size < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(P().findChild<QProgressBar*>("progressBar")->isVisible(), 5000);
            AppFixture::Screenshot(&f->Window(), "code-upload-in-progress");
        }
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(remote);
        // Only the addressed radio was written to.
        QCOMPARE(Store(!remote).starts, 0);
        if (size < 0)
            AppFixture::Screenshot(&f->Window(), "code-upload-success");

        const QByteArray image = Padded(ReadFile(BuildFile("p.bin")));
        if (size >= 0)
            QCOMPARE(image, Padded(kImageBytes.left(size)));
        const int entry = P().asmView.GetMainEntry();
        QVERIFY(entry != 0);
        QCOMPARE(Hex(Frames(radiosim::LogEntry::Rx)), Hex(Requests(remote, image, entry)));
        QCOMPARE(Hex(Frames(radiosim::LogEntry::Tx)), Hex(Replies(remote, image, entry)));
        // At least the pauses: 100 ms before the first packet, 200 ms after each
        // acknowledgement, 200 + 100 ms from the last to the stop (100 + 100 ms without a
        // packet), 100 ms before the reset.
        const int packets = int((image.size() + 7) / 8);
        QList<double> pauses{packets ? 100.0 : 200.0};
        for (int k = 1; k < packets; ++k)
            pauses << 200.0;
        if (packets)
            pauses << 300.0;
        pauses << 100.0;
        const std::vector<radiosim::LogEntry> rx = Entries(radiosim::LogEntry::Rx);
        QCOMPARE(qsizetype(rx.size()), pauses.size() + 1);
        for (qsizetype i = 0; i < pauses.size(); ++i)
            QVERIFY2(rx[size_t(i) + 1].ms - rx[size_t(i)].ms >= pauses[i] - 1,
                     qPrintable(QString("pause %1: %2 ms").arg(i).arg(rx[size_t(i) + 1].ms - rx[size_t(i)].ms)));

        QStringList log{"Connection established with device"};
        for (int k = 1; k <= packets; ++k)
            log << QString("Byte count sent: %1 of %2").arg(std::min(8 * k, int(image.size()))).arg(image.size());
        log << "Verify CRC..." << QString(41, '-') << "Program length: 0x" + Hex4(int(image.size())) + ";"
            << "CRC:            0x" + Hex4(radiosim::Crc16Kermit(R(image))) + ";"
            << "Main entry pt:  0x" + Hex4(entry) + ";"
            << "" << "CRC match. Upload successfull" << "Proceed to reset of the node" << "";
        const QStringList lines = f->LogLines();
        QCOMPARE(lines.mid(lines.indexOf("Connection established with device")), log);

        watch.Sample();
        QStringList statuses;
        for (int k = 0; k <= packets; ++k)
            statuses << "Radio uploading..." + QString(k, '.');
        QCOMPARE(watch.StatusesFrom("Radio uploading..."), statuses << "Radio upload successfull");
        QStringList progress{"hidden", QString("0/%1").arg(std::max<qsizetype>(image.size(), 1))};
        for (int k = 1; k <= packets; ++k)
            progress << QString("%1/%2").arg(std::min(8 * k, int(image.size()))).arg(image.size());
        QCOMPARE(watch.progress, progress << "hidden");
        QCOMPARE(watch.icons, (QStringList{"upload_clear", "upload_green", "upload_clear"}));
        QCOMPARE(diag.Count("VM EDITOR - Code packet sent.\r\n"), packets);
        QCOMPARE(diag.Count("VM EDITOR - upload of VM end sucessfully.\r\n"), 1);
        QCOMPARE(diag.Count("VM EDITOR - Reset command.\r\n"), 1);
    }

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
            const QByteArray stored = Q(Store(c.remote).image);
            QVERIFY(lines.contains("CRC:            0x" + Hex4(c.reportedCrc(stored)) + ";"));
        }
        if (c.screenshot)
            AppFixture::Screenshot(&f->Window(), c.screenshot);
        watch.Sample();
        QCOMPARE(watch.progress.last(), QString("hidden"));
        const QStringList icons = c.reportedCrc ? QStringList{"upload_green", "upload_clear"}
                                                : QStringList{"upload_green", "upload_red", "upload_clear"};
        QTRY_COMPARE_WITH_TIMEOUT(watch.icons.mid(1), icons, 3000);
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
    }

    // Frames that answer nothing never move an upload on: a radio that stored a byte
    // wrongly fails, then one that stored all as sent succeeds, whatever came between.
    void noise_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kNoise)); ++i)
            QTest::newRow(kNoise[i].name) << i;
    }
    void noise()
    {
        QFETCH(int, index);
        const NoiseCase& c = kNoise[index];
        UseImageOfSize(20);
        StartSim();
        StartWindow();
        f->SelectRow(c.remote ? 1 : 0);
        QVERIFY(Connect());
        c.arrange(*sim);
        CorruptVmByte(c.remote, 11);
        PressF5();
        QTRY_VERIFY2_WITH_TIMEOUT(f->Status() == "Radio upload failed", qPrintable(f->Status()), 20000);
        QVERIFY(Q(Store(c.remote).image) != kImageBytes);
        QTest::qWait(300);
        QCOMPARE(Resets(c.remote), 0);

        CorruptVmByte(c.remote, -1);
        PressF5();
        QTRY_VERIFY2_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), qPrintable(f->Status()), 20000);
        VerifyStored(c.remote, 2, 2);
    }

    void linkDownOpensOnlyTheConnectDialog()
    {
        StartSim();
        StartWindow();
        f->SelectRow(0);
        DialogDriver dialogs({DialogDriver::Reject()});
        PressF5();
        QTRY_COMPARE(dialogs.shown, 1);
        QCOMPARE(dialogs.unexpected, 0);
        QVERIFY(!QFile::exists(BuildFile("p.bin")));
        QVERIFY(sim->Frames(radiosim::LogEntry::Rx).empty());
        QCOMPARE(Store(false).starts, 0);
    }

    void transparentModeSwitchesToApiFirst()
    {
        // The program's entry into the TRANSPARENT mode takes the radio there.
        StartSim();
        StartWindow();
        f->SelectRow(0);
        QVERIFY(Connect("TRANSPARENT"));
        sim->ClearLog();

        // The radio does not answer: the mode stays, and a second press asks again.
        radiosim::ReplyFault silent;
        silent.command = 'D';
        silent.noReply = true;
        sim->AddFault(silent);
        f->Window().Context().linkTimeoutMs = 300;
        PressF5();
        QCOMPARE(f->Status(), QString("Command sent to enter in to API protocol"));
        QTRY_COMPARE(f->Status(), QString("Unable to switch to API protocol"));
        QCOMPARE(f->Window().Context().linkMode, QString("TRANSPARENT"));
        QVERIFY(!QFile::exists(BuildFile("p.bin")));

        // The radio switches even when its answer is lost: put it back, as one that never
        // heard the request.
        sim->ClearFaults();
        sim->SetMode(radiosim::LinkMode::Transparent);
        PressF5();

        QTRY_COMPARE(f->Status(),
                     QString("Protocol switch to API - You may now proceed with the upload of the script code."));
        QCOMPARE(f->Window().Context().linkMode, QString("API"));
        QVERIFY(sim->Mode() == radiosim::LinkMode::Api);
        // Each press wrote the text and a line end of its own, nothing else.
        QByteArray sent;
        for (const radiosim::LogEntry& e : sim->Log())
            if (e.direction == radiosim::LogEntry::Rx)
                sent += Q(e.bytes);
        QCOMPARE(sent.toHex(' '), QByteArray("44 4e 54 43 46 47 0d 0a 0d 0a 44 4e 54 43 46 47 0d 0a 0d 0a"));
        QVERIFY(!QFile::exists(BuildFile("p.bin")));

        // Now in API frames: the next press uploads.
        f->Window().Context().linkTimeoutMs = 1000;
        PressF5();
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(false);
    }

    void theFirstRadioKeepsTheUpload()
    {
        // The preprocessor takes a moment, so that the build can be interrupted.
        const QByteArray run = qgetenv("KORVANET_RUN");
        F::FakeTool("nbrcpp2", "sleep 0.5\nexec '" + run + "/toolchain/nbrcpp2' \"$@\"\n");
        StartSim();
        StartWindow();
        f->SelectRow(0);
        QVERIFY(Connect());
        QStringList refusals;
        // During the build: another radio is chosen and F5 pressed again.
        QTimer::singleShot(200, &f->Window(), [&] {
            f->SelectRow(1);
            P().CompileAndUpload();
            refusals << f->Status();
        });
        PressF5();
        QCOMPARE(refusals, QStringList{"Wait until the running build, upload or erase ends"});
        // During the upload: F5 again.
        QTRY_VERIFY_WITH_TIMEOUT(Store(false).image.size() >= 8, 5000);
        PressF5();
        QVERIFY2(f->Status().startsWith("Wait until the running build, upload or erase ends"), qPrintable(f->Status()));
        QTRY_VERIFY_WITH_TIMEOUT(f->Status().startsWith("Radio upload successfull"), 20000);
        VerifyStored(false);
        QCOMPARE(Store(true).starts, 0);
        QCOMPARE(Resets(true), 0);
    }

    void closingMidUploadQuitsNicely()
    {
        StartSim();
        AppFixture::MakeDatabase(RadioDatabase::WorkingFile(), {F::Radio(1, "p", "LOCAL")});
        LogCapture log;
        std::size_t framesAtClose = 0;
        const int result = GuiMain(*qApp, [&](KorvanetGUI& w) {
            w.ShowCodeTab();
            w.CodeEditor().OpenProject("p");
            w.Context().radioList->SetCursorRow(0);
            w.Context().linkMode = "API";
            w.ApplySerialSettings(QString::fromStdString(sim->LinkPath()), 115200, 1000, true);
            auto* poll = new QTimer(&w);
            connect(poll, &QTimer::timeout, &w, [&, poll] {
                if (w.Context().serial->connectedState >= 1 && !w.CodeEditor().IsBusy() &&
                    Store(false).starts == 0 && !QFile::exists(BuildFile("p.bin"))) {
                    w.CodeEditor().CompileAndUpload();
                    return;
                }
                if (Store(false).image.size() >= 8) {
                    poll->stop();
                    framesAtClose = sim->Frames(radiosim::LogEntry::Rx).size();
                    w.close();
                }
            });
            poll->start(20);
        });
        QCOMPARE(result, 0);
        QCOMPARE(log.lines.last(), QByteArray("MAIN - Program quit nicely.\r\n"));
        QVERIFY(framesAtClose > 0);
        // Nothing of the upload runs on: no stop, no reset.
        QTest::qWait(500);
        QCOMPARE(Store(false).stops, 0);
        QCOMPARE(Resets(false), 0);
    }
};

QTEST_MAIN(TestVmUploadPanel)
#include "test_vmuploadpanel.moc"

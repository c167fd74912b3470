#pragma once
// The code panel's upload over the real link to the simulated radio on a pseudo-terminal:
// the radio with a remote one (10.1.2.3) behind it, the main window on a local and a
// remote radio with project "p", and the frames of the upload written from the radio's
// side. Shared by the upload's panel tests.

#include "appfixture.h"
#include "vmpanelfixture.h"

#include "app/widgets/appimages.h"
#include "comm/appfolder.h"
#include "tools/radiosim/crc16.h"
#include "tools/radiosim/framecutter.h"
#include "tools/radiosim/radiosim.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>
#include <vector>

class UploadRig : public QObject {
protected:
    using F = VmPanelFixture;


    // Enough code for several packets and an odd length is likely; main is not at 0.
    static inline const QByteArray kProgram = "function helper(a)\r\n{\r\n\treturn a + 1;\r\n}\r\n\r\n"
                                "function main()\r\n{\r\n\tlocal x;\r\n\tx = helper(2);\r\n\tx = helper(x);\r\n}\r\n";

    static constexpr const char* kRemoteMac = "10.1.2.3";

    // Image bytes that look like frame starts, replies, line ends and flow control.
    static inline const QByteArray kImageBytes = QByteArray::fromHex("fb02001d010d0a111300ff2d00e11d027e804142");

    static QByteArray Q(const radiosim::Bytes& bytes)
    {
        return QByteArray::fromStdString(bytes);
    }

    static radiosim::Bytes R(const QByteArray& bytes)
    {
        return bytes.toStdString();
    }

    static QByteArray H(const char* hex)
    {
        return QByteArray::fromHex(hex);
    }

    static QString BuildFile(const QString& name)
    {
        return AppFolder() + "/build/" + name;
    }

    static QByteArray Padded(QByteArray bin)
    {
        return bin.size() % 2 ? bin + '\0' : bin;
    }

    static QString Hex4(int value)
    {
        return QString("%1").arg(value, 4, 16, QChar('0')).toUpper();
    }

    static QByteArray Le16(int value)
    {
        return QByteArray(1, char(value & 0xff)) + char((value >> 8) & 0xff);
    }

    // The frames on the wire, written here from the radio's side of the protocol: a request
    // in the remote wrapper for the remote radio, a reply behind the relay prefix from it.
    static QByteArray Frame(const QByteArray& payload)
    {
        return Q(radiosim::FrameCutter::WrapDnt(R(payload)));
    }
    static QByteArray Request(bool remote, const QByteArray& command)
    {
        return Frame(remote ? H("0c00") + command.left(1) + H("030201") + command.mid(1) : command);
    }
    static QByteArray Reply(bool remote, const QByteArray& reply)
    {
        return Frame(remote ? H("2d00e1") + reply : reply);
    }

    // What an upload of this image with this entry writes, and what the radio answers.
    static QList<QByteArray> Requests(bool remote, const QByteArray& image, int entry)
    {
        QList<QByteArray> frames{Request(remote, H("0d00"))};
        for (qsizetype at = 0; at < image.size(); at += 8)
            frames << Request(remote, H("0d01") + image.mid(at, 8));
        frames << Request(remote, H("0d02") + Le16(entry)) << Request(remote, H("0200"));
        return frames;
    }
    static QList<QByteArray> Replies(bool remote, const QByteArray& image, int entry)
    {
        QList<QByteArray> frames{Reply(remote, H("1d00"))};
        for (qsizetype at = 0; at < image.size(); at += 8)
            frames << Reply(remote, H("1d01"));
        frames << Reply(remote, H("1d02") + Le16(int(image.size())) + Le16(radiosim::Crc16Kermit(R(image))) + Le16(entry));
        return frames;
    }

    static QStringList Hex(const QList<QByteArray>& frames)
    {
        QStringList out;
        for (const QByteArray& f : frames)
            out << QString::fromLatin1(f.toHex(' '));
        return out;
    }

    // The compiler runs as usual, then its image is replaced by these bytes: the header,
    // and so the main entry, stay those of the real build.
    static void UseImage(const QByteArray& bytes)
    {
        const QString image = AppPath("toolchain/image");
        WriteFile(image, bytes);
        const QByteArray run = qgetenv("KORVANET_RUN");
        F::FakeTool("nbrcomp2", "'" + run + "/toolchain/nbrcomp2' \"$@\" || exit\n"
                                "cp '" + QFile::encodeName(image) + "' \"${1%.nbr}.bin\"\n");
    }
    // The first size bytes of kImageBytes.
    static void UseImageOfSize(int size) { UseImage(kImageBytes.left(size)); }

    // The shipped target definition with one value replaced; false when the file has no
    // such line. Read when the window starts.
    static bool SetTargetValue(const QByteArray& key, int value)
    {
        const QString target = AppPath("libs/refdes.nbrprj");
        QList<QByteArray> lines = ReadFile(target).split('\n');
        for (QByteArray& line : lines) {
            if (!line.startsWith(key + " = "))
                continue;
            line = key + " = " + QByteArray::number(value);
            WriteFile(target, lines.join('\n'));
            return true;
        }
        return false;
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



    QTemporaryDir simDir;
    std::unique_ptr<radiosim::RadioSim> sim;
    std::unique_ptr<VmPanelFixture> f;

    VmCodeEditor& P() { return f->Panel(); }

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

    void PressF5() { f->PressKey(Qt::Key_F5); }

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
    // Asked to connect and shown as connected.
    bool LinkOpen()
    {
        return f->Window().Context().serial->activated &&
               f->Window().findChild<QPushButton*>("connectBtn")->text() == "DISCONNECT";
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

    // For the test's initTestCase, init and cleanup.
    void StartRig() { qputenv("KORVANET_RADIOSIM_DIR", simDir.path().toLocal8Bit()); }
    void StartTest()
    {
        f = std::make_unique<VmPanelFixture>();
        F::InstallToolchain();
        F::MakeProject("p", {{"p.nbc", kProgram}});
    }
    void EndTest()
    {
        f.reset();
        sim.reset();
    }
};

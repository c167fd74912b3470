// What an upload spends per packet beyond its own pauses. A 1 KiB image goes into the
// simulated radio over a pseudo-terminal through EventDrivenSerialIface and the upload
// object; the radio's log gives when each request arrived. Between two data packets the
// upload waits 200 ms after the acknowledgement: the rest of the interval is the round
// trip through the link and the lateness of the pause's timer. Prints its median and 99th
// percentile (target: under 2 ms) and the time a program of 13,312 bytes would take.
#include "percentile.h"
#include "comm/eventdrivenserialiface.h"
#include "tools/radiosim/crc16.h"
#include "tools/radiosim/radiosim.h"
#include "vmide/vmupload.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kImageSize = 1024;
constexpr int kDefaultProgramSize = 13312;

// The upload shows nothing; the bench only needs to know when it ended and how.
struct QuietPanel : VmUploadPanel {
    QString status;
    bool ended = false;
    bool succeeded = false;
    void Log(const QString& text) override
    {
        if (text.startsWith(QLatin1String("Proceed to reset")))
            succeeded = true;
    }
    void SetStatus(const QString& text) override
    {
        status = text;
        ended = ended || text == QLatin1String("Radio upload successfull") || text == QLatin1String("Radio upload failed") ||
                text == QLatin1String("Upload VM code failed");
    }
    void SetUploadIcon(const QString&) override {}
    void ShowProgress(int, int) override {}
    void HideProgress() override {}
    void SelectRadioRow(int) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    radiosim::RadioSim::Options options;
    options.linkPath = dir.filePath("radio").toStdString();
    radiosim::RadioSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "simulated radio: %s\n", error.c_str());
        return 1;
    }

    UploadImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.image.append(static_cast<char>(i * 7));
    image.evenCrc = radiosim::Crc16Kermit(image.image.toStdString());

    EventDrivenSerialIface link;
    link.SetPortConfig(QString::fromStdString(sim.LinkPath()), 115200, false, 0);
    QuietPanel panel;
    VmUpload upload(panel);
    upload.SetLink(&link);
    QEventLoop loop;
    QTimer poll;
    poll.callOnTimeout([&] {
        if (panel.ended && (!panel.succeeded || sim.WithNetwork([](radiosim::RadioNetwork& n) {
                                return n.Local().Resets() > 0;
                            })))
            loop.quit();
    });
    link.WhenSerialConnected = [&] {
        sim.ClearLog();
        upload.Upload(*VmUpload::Resolve(1, QStringLiteral("LOCAL"), QString(), nullptr), image, 2000);
        poll.start(10);
    };
    link.WhenSerialConnectionError = [&] { loop.quit(); };
    link.activated = true;
    loop.exec();
    link.Shutdown();
    if (!panel.succeeded) {
        std::fprintf(stderr, "the upload failed: %s\n", qPrintable(panel.status));
        return 1;
    }

    // Arrival of the start, the packets, the stop and the reset.
    std::vector<double> arrivals;
    for (const radiosim::LogEntry& e : sim.Log())
        if (e.direction == radiosim::LogEntry::Rx && e.note.empty())
            arrivals.push_back(e.ms);
    const int packets = (kImageSize + 7) / 8;
    if (static_cast<int>(arrivals.size()) != packets + 3) {
        std::fprintf(stderr, "the radio received %zu requests, not %d\n", arrivals.size(), packets + 3);
        return 1;
    }
    std::vector<double> beyond;
    for (int k = 1; k < packets; ++k)
        beyond.push_back(arrivals[static_cast<std::size_t>(k) + 1] - arrivals[static_cast<std::size_t>(k)] -
                         VmUpload::kNextPacketMs);
    const double median = Percentile(beyond, 0.5), p99 = Percentile(beyond, 0.99);
    const double total = arrivals.back() - arrivals.front();
    std::printf("upload of %d bytes (%d packets) to the simulated radio: %.0f ms from start to reset\n", kImageSize,
                packets, total);
    std::printf("per packet beyond the 200 ms pause: median %.3f ms, p99 %.3f ms (target < 2 ms)\n", median, p99);
    // Pauses of the sequence for n packets, plus one overhead per request.
    const int n = (kDefaultProgramSize + 7) / 8;
    const double pauses = VmUpload::kFirstPacketMs + double(n - 1) * VmUpload::kNextPacketMs +
                          VmUpload::kNextPacketMs + VmUpload::kStopMs + VmUpload::kResetMs;
    const double projected = pauses + double(n + 2) * median;
    std::printf("projected for %d bytes (%d packets): %.1f s (%.1f s of it the pauses)\n", kDefaultProgramSize, n,
                projected / 1000, pauses / 1000);
    return median < 2.0 && p99 < 2.0 ? 0 : 2;
}

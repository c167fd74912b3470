// The console under a saturated link: a writer thread streams DNT frames of 6 to 40
// bytes at 100,000 bytes a second (a 1 Mbaud line kept busy) into a pseudo-terminal; the
// desktop program's link reads them and the console shows and logs every one, with
// auto-scroll on. Printed: the longest time the event loop spent on one event (a stall
// that input would have waited through), the lag from a frame's write to its painting in
// the traffic view (median and 99th percentile), the share of the time the GUI thread was
// busy (its CPU time), the memory that each entry costs, and the time a HEX to DEC
// re-format of 100,000 entries takes.
//
//     bench_console [SECONDS]        default: 20
//
// Targets: no stall over 16 ms, every frame painted within 100 ms, busy under 50 %, the
// re-format under 1 s. Runs on the offscreen platform unless a display says otherwise.
#include "benchhome.h"
#include "benchwindow.h"
#include "residentmemory.h"
#include "timedapplication.h"
#include "app/korvanetgui.h"
#include "comm/applog.h"
#include "radiotools/console/consolelayout.h"
#include "radiotools/console/trafficview.h"
#include "tools/radiosim/pseudoterminal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBytesPerSecond = 100000;
constexpr int kMinFrame = 6;
constexpr int kMaxFrame = 40;
constexpr int kReformatEntries = 100000;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Writes frames at the given rate for the given time. Each payload starts with the
// frame's sequence number (3 bytes, low first); sentNs[seq] is when it was written.
class Writer {
public:
    Writer(int port, double forSeconds)
        : fd(port), seconds(forSeconds), sentNs(static_cast<std::size_t>(forSeconds * kBytesPerSecond / kMinFrame) + 16)
    {
    }

    void Run()
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> length(kMinFrame, kMaxFrame), byte(0, 255);
        const auto start = Clock::now();
        double written = 0;
        while (true) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed >= seconds)
                break;
            // Whole frames up to what the rate allows by now, written together.
            std::string chunk;
            std::vector<std::size_t> seqs;
            while (written + static_cast<double>(chunk.size()) < elapsed * kBytesPerSecond && frames < sentNs.size()) {
                const int n = length(random);
                const int payload = n - 3;
                const std::size_t seq = frames++;
                chunk += char(0xfb);
                chunk += char(payload & 0xff);
                chunk += char(payload >> 8);
                chunk += char(seq & 0xff);
                chunk += char((seq >> 8) & 0xff);
                chunk += char((seq >> 16) & 0xff);
                for (int i = 3; i < payload; ++i)
                    chunk += char(byte(random));
                seqs.push_back(seq);
            }
            if (!chunk.empty()) {
                const std::int64_t now = NowNs();
                for (std::size_t s : seqs)
                    sentNs[s].store(now, std::memory_order_relaxed);
                std::size_t off = 0;
                while (off < chunk.size()) {
                    const ssize_t w = ::write(fd, chunk.data() + off, chunk.size() - off);
                    if (w <= 0)
                        return;
                    off += static_cast<std::size_t>(w);
                }
                written += static_cast<double>(chunk.size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::int64_t SentNs(std::size_t seq) const { return seq < sentNs.size() ? sentNs[seq].load() : 0; }
    std::size_t Frames() const { return frames; }

private:
    int fd;
    double seconds;
    std::vector<std::atomic<std::int64_t>> sentNs;
    std::atomic<std::size_t> frames{0};
};

// CPU time of the calling thread.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseBenchHome(home);
    TimedApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20.0;
    AppLog::Open(home.filePath(QStringLiteral("bench_console.log")));
    // The program folder holds what the main window reads at start.
    if (!CopyShipped(home, {"libs/refdes.nbrprj"}, "bench_console"))
        return 1;

    radiosim::PseudoTerminal pty;
    std::string error;
    if (!pty.Open(home.filePath(QStringLiteral("radio")).toStdString(), &error)) {
        std::fprintf(stderr, "bench_console: %s\n", error.c_str());
        return 1;
    }

    KorvanetGUI window;
    window.StartUp();
    window.show();
    window.ShowConsoleTab();
    ConsoleLayout& console = window.Console();
    TrafficView& view = console.Traffic();
    console.findChild<QCheckBox*>(QStringLiteral("conAnchorOption"))->setChecked(true);
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 5);

    QElapsedTimer clock;
    clock.start();

    Writer writer(pty.Master(), seconds);
    std::vector<double> lagsMs;
    std::size_t received = 0;
    // Entries painted so far, counted from the first one ever (the oldest leave the list).
    qint64 seen = 0;
    view.WhenPainted = [&](qsizetype painted) {
        const std::int64_t now = NowNs();
        const auto& entries = view.Entries();
        const qsizetype from = std::max<qint64>(0, seen - view.Dropped());
        for (qsizetype i = from; i < painted && i < static_cast<qsizetype>(entries.size()); ++i) {
            const TrafficView::Entry& e = entries[static_cast<std::size_t>(i)];
            if (e.kind != TrafficView::Received || e.data.size() < 6)
                continue;
            const auto b = [&](int k) { return static_cast<std::size_t>(static_cast<unsigned char>(e.data[k])); };
            const std::int64_t sent = writer.SentNs(b(3) | b(4) << 8 | b(5) << 16);
            if (sent > 0)
                lagsMs.push_back(static_cast<double>(now - sent) / 1e6);
            ++received;
        }
        seen = view.Dropped() + painted;
    };

    // Connect: the link opens the pseudo-terminal like a serial port at 1 Mbaud.
    if (!ConnectWindow(window, QString::fromStdString(pty.LinkPath()), 1000000, 10000, "bench_console"))
        return 1;
    QApplication::processEvents();

    const qint64 entriesBefore = qint64(view.Entries().size()) + view.Dropped();
    const double residentBefore = ResidentBytes();
    const double cpuBefore = ThreadCpuSeconds();
    const qint64 startNs = clock.nsecsElapsed();
    app.WatchTheMachine();
    app.measuring = true;
    std::thread thread([&] { writer.Run(); });
    RunLoopUntil([&] { return clock.nsecsElapsed() - startNs >= static_cast<qint64>(seconds * 1e9); });
    thread.join();
    // What is still on its way.
    QElapsedTimer wait;
    wait.start();
    RunLoopUntil([&] { return received >= writer.Frames() || wait.elapsed() > 3000; });
    const qint64 busyWindowNs = clock.nsecsElapsed() - startNs;
    const double cpuSeconds = ThreadCpuSeconds() - cpuBefore;
    app.measuring = false;
    view.WhenPainted = nullptr;
    const auto entries = static_cast<std::size_t>(qint64(view.Entries().size()) + view.Dropped() - entriesBefore);
    const double residentAfter = ResidentBytes();

    // The re-format of 100,000 entries: topped up with frames like those streamed.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> length(kMinFrame, kMaxFrame), byte(0, 255);
    while (view.Entries().size() < static_cast<std::size_t>(kReformatEntries)) {
        QByteArray frame(length(random), '\0');
        for (char& c : frame)
            c = char(byte(random));
        view.Append(TrafficView::Received, frame);
    }
    view.Flush();
    QApplication::processEvents();
    QElapsedTimer reformat;
    reformat.start();
    console.findChild<QRadioButton*>(QStringLiteral("decOption"))->click();
    QApplication::processEvents();   // painted
    const double reformatMs = reformat.nsecsElapsed() / 1e6;
    const bool reformatted = view.DisplayModeValue() == TrafficView::Dec;

    const double busy = cpuSeconds / (static_cast<double>(busyWindowNs) / 1e9);
    std::printf("%.1f s of %.0f bytes/s in frames of %d to %d bytes: %zu frames written, %zu shown\n", seconds,
                kBytesPerSecond, kMinFrame, kMaxFrame, writer.Frames(), received);
    std::printf("%-40s %8.1f ms   (target 16; %d events over 16 ms)\n", "longest event-loop stall",
                app.longestMs, app.over16);
    const TimedApplication::OwnEvents own = app.Own();
    std::printf("%-40s %8.1f ms   (%d events over 16 ms)%s\n", "  beside the machine's stalls", own.longestMs,
                app.over16 - own.machineOver16, qPrintable(own.Describe()));
    std::printf("%-40s p50 %6.1f ms   p99 %6.1f ms   max %6.1f ms   (target 100)\n", "frame written to painted",
                Percentile(lagsMs, 0.5), Percentile(lagsMs, 0.99), Percentile(lagsMs, 1.0));
    std::printf("%-40s %8.1f %%    (target 50)\n", "GUI thread busy (its CPU time)", busy * 100);
    std::printf("%-40s %8.0f bytes\n", "memory per entry (resident)",
                entries ? (residentAfter - residentBefore) / static_cast<double>(entries) : 0.0);
    std::printf("%-40s %8.1f ms   (target 1000)%s\n", "HEX to DEC re-format, 100000 entries", reformatMs,
                reformatted ? "" : "  NOT DONE");
    window.close();
    return received == writer.Frames() ? 0 : 1;
}

// What the serial link adds to a request's round trip. The simulated radio answers a
// register read over a pseudo-terminal; first the bench itself writes the request and
// reads the reply with bare system calls, then the same exchange goes through
// EventDrivenSerialIface (frame writing, the port's thread, the worker, the frame cutter,
// the hand-over to the event loop and the expectation table). Prints both, their ratio
// and the difference, as median and 99th percentile.
//
//     bench_serial [N]        N register reads each way (default 5000, at least 100)
#include "bareroundtrips.h"
#include "comm/eventdrivenserialiface.h"
#include "tools/radiosim/radiosim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>


namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kPayload = QByteArray::fromHex("03010206");   // read the dynamic parameters
constexpr qsizetype kReplySize = 3 + 4 + 6;

double Micros(Clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

struct Stats {
    double median;
    double p99;
};

Stats Summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

std::vector<double> LinkRoundTrips(const QString& path, int count)
{
    EventDrivenSerialIface link;
    link.SetPortConfig(path, 115200, false, 0);
    QEventLoop loop;
    std::vector<double> out;
    Clock::time_point start;
    bool failed = false;
    std::function<void()> next = [&] {
        if (static_cast<int>(out.size()) == count || failed) {
            loop.quit();
            return;
        }
        start = Clock::now();
        link.Expect(R"(^\x13\x01\x02\x06)", 1000, GenericMessage("read").SetReply([&](const GenericMessage&) {
            out.push_back(Micros(start));
            next();
        }),
                    GenericMessage("lost").SetReply([&](const GenericMessage&) {
                        failed = true;
                        next();
                    }));
        link.WriteFrame(kPayload);
    };
    link.WhenSerialConnected = [&] { QTimer::singleShot(50, next); };
    link.WhenSerialConnectionError = [&] { loop.quit(); };
    link.activated = true;
    loop.exec();
    link.Shutdown();
    return out;
}

void Print(const char* what, const Stats& s)
{
    std::printf("%-36s median %8.1f us   p99 %8.1f us\n", what, s.median, s.p99);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Fewer than 100 reads have no 99th percentile of their own: such an N is raised, and
    // the bench says so.
    constexpr int kFewest = 100;
    const int asked = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int count = std::max(kFewest, asked);
    if (count != asked)
        std::printf("%s reads asked; %d is the fewest that has a 99th percentile, so %d are made\n", argv[1],
                    kFewest, count);
    QTemporaryDir dir;
    radiosim::RadioSim::Options options;
    options.linkPath = dir.filePath("radio").toStdString();
    radiosim::RadioSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "simulated radio: %s\n", error.c_str());
        return 1;
    }
    const QString path = QString::fromStdString(sim.LinkPath());
    const QByteArray frame = QByteArray("\xfb\x04\x00", 3) + kPayload;
    BareRoundTrips(path, frame, kReplySize, 200);   // warm up
    const std::vector<double> bare = BareRoundTrips(path, frame, kReplySize, count);
    const std::vector<double> link = LinkRoundTrips(path, count);
    if (static_cast<int>(bare.size()) != count || static_cast<int>(link.size()) != count) {
        std::fprintf(stderr, "exchanges lost: bare %zu, link %zu of %d\n", bare.size(), link.size(), count);
        return 1;
    }
    const Stats b = Summarise(bare), l = Summarise(link);
    std::printf("%d register reads from the simulated radio over a pseudo-terminal\n", count);
    Print("bare pseudo-terminal", b);
    Print("EventDrivenSerialIface", l);
    std::printf("%-36s median %8.2f      p99 %8.2f\n", "ratio link / bare", l.median / b.median, l.p99 / b.p99);
    std::printf("%-36s median %8.1f us   p99 %8.1f us\n", "the link's own overhead", l.median - b.median,
                l.p99 - b.p99);
    return 0;
}

// The Modbus tester polling the simulated slave as fast as it answers, with "Print Rx
// Frame" and "Print Tx Frame" on, so that every request and every reply also lands in the
// console's traffic view (auto-scroll on). Printed: the longest time the event loop spent
// on one event, the number of requests, and the time from the slave's last reply byte to
// the next request reaching it (median and 99th percentile), beside the round trip of a
// request with bare system calls on the same pseudo-terminal. Every REPORT seconds it
// prints the resident memory, the number of traffic entries kept and the longest event so
// far: the long run shows the memory flat once the traffic list is full. The benchmark's
// own records do not grow with the run (the turn times go into a histogram, the
// simulator keeps no log), so that figure is the program's.
//
//     bench_modbus [SECONDS] [REPORT]        default: 60 60; the long run: bench_modbus 600
//
// Targets: no stall over 16 ms; the reply-to-request median under 1 ms above the bare
// round trip's; resident memory flat once the traffic list holds its most entries. Runs on
// the offscreen platform unless a display says otherwise.
#include "bareroundtrips.h"
#include "benchhome.h"
#include "benchwindow.h"
#include "latencyhistogram.h"
#include "residentmemory.h"
#include "timedapplication.h"
#include "app/korvanetgui.h"
#include "comm/applog.h"
#include "radiotools/console/consolelayout.h"
#include "radiotools/console/modbusrequest.h"
#include "radiotools/console/trafficview.h"
#include "tools/radiosim/radiosim.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QWindow>

#include <atomic>
#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseBenchHome(home);
    TimedApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 60.0;
    const double reportSeconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 60.0;
    AppLog::Open(home.filePath(QStringLiteral("bench_modbus.log")));
    // The program folder holds what the main window reads at start.
    if (!CopyShipped(home, {"libs/refdes.nbrprj"}, "bench_modbus"))
        return 1;

    // From each reply's last byte leaving the slave to the next request arriving there,
    // taken as the slave logs them (on its thread; read once it has stopped).
    std::atomic<bool> polling{false};
    std::size_t requests = 0;
    LatencyHistogram turnMs;
    radiosim::LogEntry previous;
    radiosim::RadioSim::Options options;
    options.onLog = [&](const radiosim::LogEntry& e) {
        if (!polling)
            return;
        if (e.direction == radiosim::LogEntry::Rx) {
            ++requests;
            if (previous.direction == radiosim::LogEntry::Tx)
                turnMs.Add(e.ms - previous.ms);
        }
        previous = e;
    };
    options.keepLog = false;
    options.mode = radiosim::LinkMode::Modbus;
    options.linkPath = home.filePath(QStringLiteral("radio")).toStdString();
    radiosim::RadioSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "bench_modbus: %s\n", error.c_str());
        return 1;
    }
    const QString path = QString::fromStdString(sim.LinkPath());
    // The yardstick: a ten-register read answered by the slave, with bare system calls.
    const QByteArray read = ModbusRequest::Build(1, 0x03, 0, 10);
    BareRoundTrips(path, read, 25, 200);   // warm up
    const std::vector<double> bare = BareRoundTrips(path, read, 25, 2000);

    KorvanetGUI window;
    window.StartUp();
    window.show();
    window.ShowConsoleTab();
    ConsoleLayout& console = window.Console();
    console.findChild<QCheckBox*>(QStringLiteral("conAnchorOption"))->setChecked(true);
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 5);

    window.Context().linkMode = QStringLiteral("MODBUS");
    if (!ConnectWindow(window, path, 115200, 1000, "bench_modbus"))
        return 1;

    console.OpenModbusTester();
    ModbusPollingTestDialog& tester = console.ModbusTester();
    tester.PrintRxFrame()->setChecked(true);
    tester.PrintTxFrame()->setChecked(true);
    ModbusRequestTable& rows = console.Modbus().Requests();
    rows.Add(read);
    rows.Add(ModbusRequest::Build(1, 0x01, 0, 100));
    rows.Add(ModbusRequest::Build(1, 0x04, 0, 125));   // the longest reply: 255 bytes
    rows.Add(ModbusRequest::Build(1, 0x06, 7, 0x1234));
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    app.WatchTheMachine();
    app.measuring = true;
    polling = true;   // the slave's thread sees it with the first request, written after this
    const TrafficView& traffic = console.Traffic();
    std::printf("%8s %12s %10s %12s %14s\n", "seconds", "resident MB", "entries", "entries seen",
                "longest event");
    const auto report = [&] {
        const auto kept = static_cast<long long>(traffic.Entries().size());
        std::printf("%8.0f %12.1f %10lld %12lld %11.2f ms\n", clock.elapsed() / 1000.0, ResidentBytes() / 1e6, kept,
                    static_cast<long long>(traffic.Dropped()) + kept, app.longestMs);
        std::fflush(stdout);
    };
    QTimer reports;
    QObject::connect(&reports, &QTimer::timeout, report);
    report();
    reports.start(static_cast<int>(reportSeconds * 1000));
    console.StartStopPolling();
    RunLoopUntil([&] { return clock.elapsed() >= static_cast<qint64>(seconds * 1000); });
    reports.stop();
    console.StartStopPolling();
    app.measuring = false;
    QElapsedTimer wait;
    wait.start();
    RunLoopUntil([&] { return wait.elapsed() > 100; });
    sim.Stop();
    int packets = 0, errors = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        packets += rows.Counter(r, ModbusRequestTable::PacketColumn);
        errors += rows.Counter(r, ModbusRequestTable::ErrorColumn);
    }
    const double bareMedianMs = Percentile(bare, 0.5) / 1000;
    std::printf("%.0f s of polling: %zu requests, %d packets, %d errors, %zu traffic entries\n", seconds, requests,
                packets, errors, console.Traffic().Entries().size());
    std::printf("%-44s %8.2f ms (%d events over 16 ms)\n", "longest event", app.longestMs, app.over16);
    const TimedApplication::OwnEvents own = app.Own();
    std::printf("%-44s %8.2f ms (%d events over 16 ms)%s\n", "longest event beside the machine's stalls",
                own.longestMs, app.over16 - own.machineOver16, qPrintable(own.Describe()));
    std::printf("%-44s median %6.3f ms   p99 %6.3f ms\n", "slave's reply to the next request",
                turnMs.Percentile(0.5), turnMs.Percentile(0.99));
    std::printf("%-44s median %6.3f ms   p99 %6.3f ms\n", "bare pseudo-terminal round trip", bareMedianMs,
                Percentile(bare, 0.99) / 1000);
    std::printf("%-44s %6.3f ms\n", "median above the bare round trip", turnMs.Percentile(0.5) - bareMedianMs);
    return 0;
}

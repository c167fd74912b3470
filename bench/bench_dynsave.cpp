// The DYN window saving to EEPROM against the simulated radio: the write, then the two
// paced memory transfers, each waiting the chosen delay before its frame. Printed: the
// longest time the event loop spent on one event while the saves ran, and how long each
// save took (its delays included), so that a save which blocks instead of waiting on a
// timer shows as a stall.
//
//     bench_dynsave [SAVES] [DELAY]        default: 3 saves, "1s"
//
// Target: no stall over 16 ms. Runs on the offscreen platform unless a display says
// otherwise.
#include "benchhome.h"
#include "benchwindow.h"
#include "timedapplication.h"
#include "app/korvanetgui.h"
#include "comm/applog.h"
#include "radiotools/dynparams/dynparameters.h"
#include "tools/radiosim/radiosim.h"

#include <QComboBox>
#include <QLabel>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseBenchHome(home);
    TimedApplication app(argc, argv);
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString delay = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1s");
    AppLog::Open(home.filePath(QStringLiteral("bench_dynsave.log")));
    if (!CopyShipped(home, {"libs/refdes.nbrprj"}, "bench_dynsave"))
        return 1;

    radiosim::RadioSim::Options options;
    options.linkPath = home.filePath(QStringLiteral("radio")).toStdString();
    radiosim::RadioSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "bench_dynsave: %s\n", error.c_str());
        return 1;
    }

    KorvanetGUI window;
    window.StartUp();
    window.show();
    window.ShowDynTab();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    window.Context().linkMode = QStringLiteral("API");
    if (!ConnectWindow(window, QString::fromStdString(sim.LinkPath()), 115200, 2000, "bench_dynsave"))
        return 1;
    QLabel* status = window.Context().statusBar;
    RunLoopUntil([&] { return status->text() == QLatin1String("Protocol is now in API mode."); });

    DynParameters& dyn = window.DynParams();
    auto* speed = dyn.findChild<QComboBox*>(QStringLiteral("speedEepromSave"));
    const int index = speed->findText(delay);
    if (index < 0) {
        QStringList accepted;
        for (int i = 0; i < speed->count(); ++i)
            accepted << speed->itemText(i);
        std::fprintf(stderr, "bench_dynsave: no save delay \"%s\"; the delays are %s\n", qPrintable(delay),
                     qPrintable(accepted.join(QStringLiteral(", "))));
        return 1;
    }
    speed->setCurrentIndex(index);

    std::vector<double> tookMs;
    int finished = 0;
    app.measuring = true;
    for (int i = 0; i < saves; ++i) {
        QElapsedTimer took;
        took.start();
        dyn.WriteToEeprom();
        RunLoopUntil([&] { return !dyn.SaveRunning(); });
        tookMs.push_back(static_cast<double>(took.elapsed()));
        finished += status->text() == QLatin1String("Successful command TMP to EEPROM transfert") ? 1 : 0;
    }
    app.measuring = false;
    sim.Stop();

    std::printf("%d saves with \"%s\", %d ended with the EEPROM transfer done\n", saves, qPrintable(delay), finished);
    std::printf("%-28s %8.2f ms (%d events over 16 ms)\n", "longest event", app.longestMs, app.over16);
    std::printf("%-28s median %8.0f ms   longest %8.0f ms\n", "save", Percentile(tookMs, 0.5), Percentile(tookMs, 1.0));
    return app.longestMs > 16 ? 2 : 0;
}

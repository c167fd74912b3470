// The CODE panel's build and tabs, in a program folder of its own with the shipped tools:
//
// - Compile pressed to "Success." for a project whose image fills the default program
//   size (13312 bytes), with the longest pause of the event loop meanwhile
//   (targets: under 1 s, no pause over 100 ms);
// - switching to and from the tab of a 10,000-line file (target: under 100 ms);
// - the CPU the program uses while it waits 2 s for a tool (target: under 5 %).
//
//     bench_vmbuild [RUNS]        default: 5 runs
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM or a display says otherwise.
#include "benchhome.h"
#include "comm/prompts.h"
#include "vmide/codeeditorwidget.h"
#include "vmide/vmcodeeditor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Functions of plain assignments, 5 bytes each, until about `bytes` of code.
QByteArray Program(int bytes)
{
    QByteArray out = "#include \"refdes_trx.nbi\"\r\n\r\nglobal total;\r\n";
    int size = 0;
    for (int index = 0;; ++index) {
        QByteArray function = "function d" + QByteArray::number(index) + "(a)\r\n{\r\n\tlocal x, y;\r\n";
        for (int i = 0; i < 50; ++i)
            function += "\tx = y + " + QByteArray::number(4 + (index * 50 + i) % 250) + ";\r\n";
        function += "\ttotal = x;\r\n}\r\n\r\n";
        if (size + 260 > bytes - 40)
            break;
        out += function;
        size += 260;
    }
    out += "function main()\r\n{\r\n\tlocal x;\r\n\tx = d0(1);\r\n}\r\n";
    return out;
}

double CpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct Build {
    double ms = 0;
    double longestPauseMs = 0;
    bool success = false;
};

// Presses Compile and watches the event loop with a 10 ms timer meanwhile.
Build PressCompile(VmCodeEditor& panel)
{
    Build result;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        result.longestPauseMs = std::max(result.longestPauseMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    tick.start(10);
    clock.start();
    sinceTick.start();
    panel.Button("btnCompile")->click();
    result.ms = clock.nsecsElapsed() / 1e6;
    result.longestPauseMs = std::max(result.longestPauseMs, sinceTick.nsecsElapsed() / 1e6);
    result.success = panel.debug->toPlainText().endsWith(QLatin1String("Success.\n"));
    return result;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* Verdict(bool ok)
{
    return ok ? "ok" : "OVER TARGET";
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseBenchHome(home);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const QDir dir(home.path());
    for (const char* folder : {"libs", "toolchain", "projects/big"})
        dir.mkpath(QLatin1String(folder));
    for (const char* file : {"libs/refdes.nbrprj", "libs/refdes.nbi", "libs/refdes_trx.nbi", "toolchain/nbrcpp2",
                             "toolchain/nbrcomp2"}) {
        if (!QFile::copy(QStringLiteral(KORVA_RUN_DIR "/") + QLatin1String(file), dir.filePath(QLatin1String(file)))) {
            std::fprintf(stderr, "bench_vmbuild: no %s in %s (build first)\n", file, KORVA_RUN_DIR);
            return 1;
        }
    }
    for (const char* file : {"refdes.nbi", "refdes_trx.nbi"})
        QFile::copy(dir.filePath(QStringLiteral("libs/") + QLatin1String(file)),
                    dir.filePath(QStringLiteral("projects/big/") + QLatin1String(file)));
    QByteArray tenThousand;
    for (int i = 0; i < 10000; ++i)
        tenThousand += "\tx = y + " + QByteArray::number(i % 250) + "; // line " + QByteArray::number(i) + "\r\n";
    Write(dir.filePath("projects/big/big.nbc"), Program(13312));
    Write(dir.filePath("projects/big/long.nbc"), tenThousand);

    VmCodeEditor panel;
    panel.resize(1000, 800);
    panel.show();
    QApplication::processEvents();
    panel.OpenProject(QStringLiteral("big"));

    // 1. The build.
    std::vector<double> ms;
    double longestPause = 0;
    bool success = true;
    for (int i = 0; i < runs; ++i) {
        const Build b = PressCompile(panel);
        ms.push_back(b.ms);
        longestPause = std::max(longestPause, b.longestPauseMs);
        success = success && b.success;
    }
    if (!success) {
        std::fprintf(stderr, "bench_vmbuild: the build failed:\n%s\n", qPrintable(panel.debug->toPlainText()));
        return 1;
    }
    const int image = panel.LastBuild().Image().evenLength;
    std::printf("compile to Success. (%d of 13312 bytes)  median %8.1f ms  max %8.1f ms  [target < 1000 ms: %s]\n", image,
                Median(ms), *std::max_element(ms.begin(), ms.end()),
                Verdict(*std::max_element(ms.begin(), ms.end()) < 1000));
    std::printf("longest event-loop pause meanwhile      %8.1f ms  [target < 100 ms: %s]\n", longestPause,
                Verdict(longestPause < 100));

    // 2. Tab switches to and from the long file, each with its paint.
    std::vector<double> switches;
    for (int i = 0; i < 2 * runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        panel.Tabs()->setCurrentIndex(i % 2 == 0 ? 1 : 0);
        QApplication::processEvents();
        switches.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double worstSwitch = *std::max_element(switches.begin(), switches.end());
    std::printf("tab switch, 10,000-line file            median %8.1f ms  max %8.1f ms  [target < 100 ms: %s]\n",
                Median(switches), worstSwitch, Verdict(worstSwitch < 100));

    // 3. Waiting for a tool that takes 2 s.
    Write(dir.filePath("toolchain/nbrcpp2"), "#!/bin/sh\nexec sleep 2\n");
    panel.Tabs()->setCurrentIndex(0);
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    panel.Button("btnCompile")->click();
    const double share = (CpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9) * 100;
    std::printf("CPU while waiting 2 s for a tool        %8.2f %%  [target < 5 %%: %s]\n", share, Verdict(share < 5));
    return 0;
}

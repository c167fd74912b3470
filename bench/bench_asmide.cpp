// The assembler view and its simulator:
//
// - a 50 ms tick (one step, the window's refresh painted, and the turn of the event loop
//   that follows it) with the data grid at 65,535 rows (target: under 5 ms), and the
//   memory every 2,500 of 10,000 ticks (target: flat; ASMIDE_TICKS=N runs N ticks);
// - a keystroke in a program filling the default program size: reassembly, listing and
//   simulator restart (target: under 50 ms);
// - the CPU used by a script waiting 5 s for a line on a silent port (target: under 2 %
//   of a core).
//
//     bench_asmide [FOLDER]       FOLDER: where to save both windows mid-run as PNG
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM or a display says otherwise.
#include "benchhome.h"
#include "vmide/asmide.h"
#include "vmide/codeeditorwidget.h"

#include "tools/radiosim/pseudoterminal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <malloc.h>

#include <sys/resource.h>

namespace {

long RssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Bytes the allocator has handed out and not got back: unlike the resident size, this
// does not count pages that caches and freed blocks keep.
long HeapInUseKb()
{
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

// One turn of the event loop, as between two timer ticks: the windows paint what the
// step changed, and the work posted meanwhile, deferred deletes included, gets done.
// Without it, ticks run back to back pile that work up, which looks like a leak.
void Settle()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paints of the stack grid, to show that a tick paints it.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString FullProgram()
{
    QString text = QStringLiteral("$symbol main\n");
    for (int bytes = 0; bytes + 4 < 13312 - 4; bytes += 4)
        text += QStringLiteral("push16s 1\npop\n");
    return text + QStringLiteral("ret\n");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    UseBenchHome(dir);
    QApplication app(argc, argv);

    AsmIDE view;
    TargetDefinition target;
    target.ramSize = 65535;
    view.SetTarget(target);
    view.show();
    view.SimulationWindow()->show();
    auto* editor = view.findChild<CodeEditorWidget*>(QStringLiteral("editor"));
    editor->SetText(QStringLiteral("$symbol main\npush16s 1\npop\nret\n"));
    view.AssembleAndShowStatus();
    view.Sim().SetAutoRestart(true);
    app.processEvents();
    PaintCounter stackPaints;
    view.SimulationWindow()->findChild<QWidget*>(QStringLiteral("stack"))->findChild<QWidget*>(
        QStringLiteral("qt_scrollarea_viewport"))->installEventFilter(&stackPaints);

    QElapsedTimer clock;
    double worstMs = 0;
    clock.start();
    const int kTicks = qEnvironmentVariableIsSet("ASMIDE_TICKS") ? qEnvironmentVariableIntValue("ASMIDE_TICKS") : 10000;
    for (int i = 0; i < kTicks; ++i) {
        if (i % 2500 == 0)
            std::printf("memory after %5d ticks: %ld kB resident, %ld kB allocated\n", i, RssKb(), HeapInUseKb());
        QElapsedTimer one;
        one.start();
        view.Sim().Step();
        Settle();
        worstMs = std::max(worstMs, one.nsecsElapsed() / 1e6);
    }
    const double tickMs = clock.nsecsElapsed() / 1e6 / kTicks;
    if (argc > 1) {
        view.Sim().Step();
        view.grab().save(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("asmide.png")));
        view.SimulationWindow()->grab().save(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("simulation.png")));
    }
    std::printf("tick at 65,535 rows: mean %.3f ms, worst %.3f ms (target < 5 ms), the grid painted %d times\n",
                tickMs, worstMs, stackPaints.paints);
    std::printf("memory after %5d ticks: %ld kB resident, %ld kB allocated\n", kTicks, RssKb(), HeapInUseKb());
    view.Sim().Stop();

    editor->SetText(FullProgram());
    view.AssembleAndShowStatus();
    std::printf("program of %lld bytes\n", static_cast<long long>(view.Core().Image().size()));
    editor->GoToLine(1);
    app.processEvents();
    double keyMs = 0;
    constexpr int kKeys = 20;
    for (int i = 0; i < kKeys; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        clock.restart();
        QApplication::sendEvent(editor->TextArea(), &press);
        keyMs += clock.nsecsElapsed() / 1e6;
    }
    std::printf("keystroke with reassembly and restart: mean %.2f ms (target < 50 ms)\n", keyMs / kKeys);

    radiosim::PseudoTerminal pty;
    std::string error;
    const QString link = dir.filePath(QStringLiteral("port"));
    if (!pty.Open(link.toStdString(), &error)) {
        std::printf("no pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    QFile script(dir.filePath(QStringLiteral("wait.esc")));
    script.open(QIODevice::WriteOnly);
    script.write("wait() { SerialOpen(\"" + link.toUtf8() + "\", 115200, 0, 8, 0); SerialWaitLine(5); SerialClose(); }\n");
    script.close();
    view.Sim().SetScriptPath(script.fileName());
    const double cpuBefore = CpuSeconds();
    clock.restart();
    view.Sim().RunScriptFunction(QStringLiteral("wait"));
    const double wall = clock.nsecsElapsed() / 1e9;
    std::printf("silent wait of %.2f s: %.2f %% of a core (target < 2 %%)\n", wall,
                100.0 * (CpuSeconds() - cpuBefore) / wall);
    return 0;
}

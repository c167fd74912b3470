/*
 * Runs one child process at a time inside a nested event loop, so the windows stay alive while the
 * caller waits. RunCommand connects the signals and the deadline, starts the child, and leaves the
 * loop when the child finishes, time runs out or CancelCommand steps in through the shared
 * variables.
 */
#include "runcommand.h"

#include "elapsedtimer.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {
// None of these variables is locked, so the functions here belong on one thread.
bool gRunning = false;
// The running command's child and wait, while there is one.
QProcess* gProcess = nullptr;
QEventLoop* gLoop = nullptr;
bool gCancelled = false;
}

bool IsCommandRunning()
{
    return gRunning;
}

void CancelCommand()
{
    if (!gProcess)
        return;
    // RunCommand reads this flag after its loop ends; it then waits for the killed child and
    // returns -1.
    gCancelled = true;
    gProcess->kill();
    gLoop->quit();
}

int RunCommand(const QString& program, const QStringList& arguments, const CommandOptions& options,
               QByteArray* output)
{
    // The wait below runs the event loop, so a second click on a button that builds
    // would otherwise start a second child on top of the first.
    if (gRunning)
        return -1;
    gRunning = true;
    gCancelled = false;
    struct Reset {
        ~Reset()
        {
            gRunning = false;
            gProcess = nullptr;
            gLoop = nullptr;
        }
    } reset;

    ElapsedTimer clock;
    clock.Start();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (options.environment)
        process.setProcessEnvironment(*options.environment);

    auto take = [&] {
        const QByteArray piece = process.readAll();
        if (piece.isEmpty())
            return;
        if (options.onOutput)
            options.onOutput(piece);
        if (output)
            output->append(piece);
    };

    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyRead, &loop, take);
    QObject::connect(&process, &QProcess::finished, &loop, [&] { loop.quit(); });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        // Other errors do not end the wait here; a crash still arrives through finished.
        if (e == QProcess::FailedToStart)
            loop.quit();
    });

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    if (options.timeoutSeconds > 0) {
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        deadline.start(static_cast<int>(options.timeoutSeconds * 1000.0));
    }

    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return -1;
    gProcess = &process;
    gLoop = &loop;
    // If the child has already finished here, its quit came too early to count, and exec would
    // wait for a signal that does not come again.
    if (process.state() != QProcess::NotRunning)
        loop.exec();

    // The wait also ends when the application quits with the child still running.
    if (timedOut || gCancelled || process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        return -1;
    }
    // Picks up what is still buffered; readAll empties the buffer, so nothing is delivered twice.
    take();
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

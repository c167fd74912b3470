#include "threadediface.h"

#include "applog.h"
#include "frameparser.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

ThreadedIface::ThreadedIface(QObject* parent) : QObject(parent)
{
    SetWatchdogTimeout(25.0);
    supervisor.setInterval(kSupervisorMs);
    supervisor.setTimerType(Qt::PreciseTimer);
    connect(&supervisor, &QTimer::timeout, this, &ThreadedIface::Supervise);
    supervisor.start();
}

ThreadedIface::~ThreadedIface()
{
    // The concrete link has already shut down (see the header). Should one have
    // forgotten, at least do not let a running thread outlive its object silently.
    stopRequest = 1;
    if (worker.joinable())
        worker.join();
}

void ThreadedIface::Post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void ThreadedIface::Log(const QString& text)
{
    const QByteArray line = (name + text + QStringLiteral("\r\n")).toUtf8();
    Post([line] { AppLog::Write(line); });
}

void ThreadedIface::Shutdown()
{
    supervisor.stop();
    stopRequest = 1;
    // A link lost just before shutdown has not been closed by the supervisor yet.
    if (workerCount.load() > 0 || linkLost.exchange(false))
        Stop();
    while (workerCount.load() > 0) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    if (worker.joinable())
        worker.join();
}

void ThreadedIface::Stop()
{
    CloseLink();
    SetConnected(false);
}

void ThreadedIface::SetConnected(bool connected)
{
    const int value = connected ? 1 : 0;
    if (value == connectedState)
        return;
    connectedState = value;
    if (WhenConnectionState)
        WhenConnectionState(connected);
}

void ThreadedIface::KickWatchdog()
{
    std::lock_guard guard(watchdogLock);
    watchdog.Start();
}

void ThreadedIface::SetWatchdogTimeout(double seconds)
{
    std::lock_guard guard(watchdogTimeoutLock);
    watchdogTimeout = seconds;
}

void ThreadedIface::RequestForceRestart()
{
    std::lock_guard guard(forceRestartLock);
    forceRestart = true;
}

bool ThreadedIface::TakeForceRestart()
{
    std::lock_guard guard(forceRestartLock);
    const bool was = forceRestart;
    forceRestart = false;
    return was;
}

int ThreadedIface::IsBusy()
{
    int busy = 0;
    if (WhenBusyQuery)
        WhenBusyQuery(&busy);
    return busy;
}

void ThreadedIface::SnapshotConfig()
{
    LoadConfig();
    if (WhenLoadConfig)
        WhenLoadConfig();
}

bool ThreadedIface::IsConfigChanged()
{
    if (!ConfigChanged())
        return false;
    if (WhenConfigInvalidated)
        WhenConfigInvalidated();
    return true;
}

bool ThreadedIface::CheckWatchdog()
{
    double limit;
    {
        std::lock_guard guard(watchdogTimeoutLock);
        limit = watchdogTimeout;
    }
    std::lock_guard guard(watchdogLock);
    if (!(watchdog.ElapsedSeconds() > limit))
        return false;
    Log(QStringLiteral(" WDT TIMEOUT"));
    Post([this] { SetConnected(false); });
    return true;
}

void ThreadedIface::Supervise()
{
    if (workerCount.load() == 0 && linkLost.exchange(false))
        Stop();

    if (!activated && workerCount.load() == 0) {
        Log(QStringLiteral(" not activated. Do nothing."));
        TakeForceRestart();
        return;
    }
    if (IsBusy() != 0) {
        Log(QStringLiteral(" Cannot start thread. Other Socket threads still running..."));
        return;
    }
    if (workerCount.load() > 0) {
        if (graceTicks.load() > 0)
            graceTicks.fetch_sub(1);
        bool restart = false;
        if (IsConfigChanged()) {
            Log(QStringLiteral("Detected changes in config. We close and restart process..."));
            restart = true;
        }
        if (!activated) {
            Log(QStringLiteral("Not activated. We close process..."));
            restart = true;
        }
        const bool expired = CheckWatchdog();
        const bool forced = TakeForceRestart();
        if (expired) {
            if (WhenWatchdogTimeout)
                WhenWatchdogTimeout();
            Log(QStringLiteral(" WDT timeout for thread"));
        }
        if (forced) {
            if (WhenForceRestarted)
                WhenForceRestarted();
            Log(QStringLiteral(" Force restart for thread"));
        }
        if (!restart && !expired && !forced)
            return;
        if (restart)
            Log(QStringLiteral(" Connection aborted"));
        // Every stop ends the worker, including a watchdog stop: a worker still opening
        // its link must see the request and leave the link closed.
        restartRequest = 1;
        Stop();
        return;
    }
    Log(QStringLiteral(" WARNING: thread dead."));
    restartRequest = 0;
    SnapshotConfig();
    if (!PrepareStart()) {
        Log(QStringLiteral(" sub-process start failed!"));
        return;
    }
    StartWorker();
}

void ThreadedIface::StartWorker()
{
    graceTicks = graceSeconds * 5;
    // The previous worker has finished its loop (workerCount is 0); reap its thread so
    // that exactly one thread object exists per link.
    if (worker.joinable())
        worker.join();
    workerCount.fetch_add(1);
    worker = std::thread([this] { WorkerThread(); });
}

void ThreadedIface::WorkerThread()
{
    Log(QStringLiteral(" Worker thread opened."));
    KickWatchdog();
    FrameAssembler assembler;
    const auto check = [this](unsigned char byte, QByteArray& buffer, bool& discard) {
        return ParseByte(byte, buffer, discard);
    };
    const auto deliver = [this](const QByteArray& frame) {
        if (graceTicks.load() < 1)
            DeliverFrame(frame);
    };
    bool opened = false;
    if (OpenLink()) {
        opened = true;
        std::int64_t lastBytes = GetSystemMs();
        while (IsLinkOpen() && stopRequest.load() == 0 && restartRequest.load() == 0) {
            const QByteArray chunk = ReadChunk();
            if (chunk.isEmpty())
                continue;
            const std::int64_t now = GetSystemMs();
            if (now - lastBytes > kPartialFrameSilenceMs && PartialFrameExpires())
                assembler.Clear();
            lastBytes = now;
            if (rawChunkMode.load())
                deliver(chunk);
            else
                assembler.Feed(chunk, check, deliver);
        }
    }
    if (opened && stopRequest.load() == 0 && restartRequest.load() == 0)
        linkLost = true;
    // Cleared before the count drops, so that it can never wipe the request the
    // supervisor makes of the next worker.
    restartRequest = 0;
    Log(QStringLiteral(" Worker thread closed."));
    workerCount.fetch_sub(1);
}

void ThreadedIface::DeliverFrame(const QByteArray& frame)
{
    std::lock_guard guard(deliveryLock);
    if (!OnFrame(frame))
        return;
    KickWatchdog();
    // One pending connection-state post is enough: setting "connected" twice in a row
    // changes nothing, and at high rates (a byte per frame) it halves the posted events.
    if (!connectPosted.exchange(true)) {
        Post([this] {
            connectPosted = false;
            SetConnected(true);
        });
    }
}

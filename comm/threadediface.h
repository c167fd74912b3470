#pragma once
// The base of a byte-stream link: one worker thread reads the link and cuts frames; a
// supervisor on the GUI thread starts, restarts and stops that worker every 200 ms and
// watches a watchdog that closes a link nothing has shown alive for 25 s.
//
// Threads: everything here runs on the GUI thread except WorkerThread and the link
// operations it calls (OpenLink, IsLinkOpen, ReadChunk, ParseByte, OnFrame), and Log,
// which any thread may call. Callbacks posted from the worker run on the GUI thread in
// posting order and are dropped once this object is gone.
//
// A concrete link must call Shutdown() in its own destructor: the worker calls the
// link's virtual operations, which are gone once the most derived part is destroyed.

#include "systemclock.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class ThreadedIface : public QObject {
    Q_OBJECT
public:
    explicit ThreadedIface(QObject* parent = nullptr);
    ~ThreadedIface() override;

    std::function<void()> WhenLoadConfig;
    std::function<void()> WhenConfigInvalidated;
    std::function<void(bool)> WhenConnectionState;
    std::function<void()> WhenWatchdogTimeout;
    std::function<void()> WhenForceRestarted;
    std::function<void(int*)> WhenBusyQuery;

    // The owner's wish to be connected; the supervisor acts on it at its next tick.
    bool activated = false;
    // -1 unknown, 1 after a frame was delivered, 0 after a stop or a watchdog expiry.
    int connectedState = -1;
    // Supervisor ticks after a start in which completed frames are dropped.
    int graceSeconds = 0;
    // Deliver each chunk the link reads as one frame instead of cutting it.
    std::atomic<bool> rawChunkMode{false};

    const QString& Name() const { return name; }

    // Stops the supervisor, closes the link and waits for the worker, keeping GUI
    // events flowing meanwhile. Safe to call more than once.
    void Shutdown();
    void Stop();
    void SetConnected(bool connected);
    void KickWatchdog();
    void SetWatchdogTimeout(double seconds);
    void RequestForceRestart();
    bool TakeForceRestart();
    int IsBusy();
    void SnapshotConfig();
    bool IsConfigChanged();
    // Writes name + text + "\r\n" to the program log, by way of the GUI thread.
    void Log(const QString& text);

    int WorkerCount() const { return workerCount.load(); }
    static constexpr int kSupervisorMs = 200;
    // A partial frame older than this, when the next bytes come, is dropped where the
    // frame format says so (PartialFrameExpires): a corrupt length field must not leave
    // the link deaf until 64 KiB have arrived.
    static constexpr std::int64_t kPartialFrameSilenceMs = 1000;

protected:
    virtual void LoadConfig() = 0;
    virtual bool ConfigChanged() = 0;
    virtual bool PrepareStart() = 0;
    virtual bool OpenLink() { return true; }
    virtual void CloseLink() {}
    virtual QByteArray ReadChunk() = 0;
    virtual bool IsLinkOpen() = 0;
    virtual bool ParseByte(unsigned char byte, QByteArray& buffer, bool& discard) = 0;
    virtual bool OnFrame(const QByteArray& frame) = 0;
    // Worker thread: whether a partial frame is dropped after kPartialFrameSilenceMs.
    virtual bool PartialFrameExpires() { return false; }

    // For OpenLink, under the lock that also guards closing: true when a stop or
    // restart is already under way, in which case the link must not be opened, since
    // the CloseLink meant for it may already have run.
    bool StopRequested() const { return stopRequest.load() != 0 || restartRequest.load() != 0; }
    // Runs fn on the GUI thread, after what was posted before; dropped if this dies.
    void Post(std::function<void()> fn);

    QString name;

private:
    void Supervise();
    void StartWorker();
    void WorkerThread();
    void DeliverFrame(const QByteArray& frame);
    bool CheckWatchdog();

    std::atomic<int> workerCount{0};
    std::atomic<int> stopRequest{0};
    std::atomic<int> restartRequest{0};
    std::atomic<int> graceTicks{0};
    // Set by a worker whose link closed under it (a pulled adapter); the supervisor then
    // stops the link on the GUI thread so that its owner hears of the close.
    std::atomic<bool> linkLost{false};
    std::atomic<bool> connectPosted{false};

    std::mutex forceRestartLock;
    bool forceRestart = false;
    std::mutex watchdogLock;
    SystemClock::Timer watchdog;
    std::mutex deliveryLock;
    std::mutex watchdogTimeoutLock;
    double watchdogTimeout = 25.0;

    QTimer supervisor;
    std::thread worker;
};

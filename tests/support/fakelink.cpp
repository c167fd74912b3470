/*
 * Stands in for a real port with two in-memory buffers: injected bytes wait in one until ReadChunk
 * takes them, and accepted writes pile up in the other for the test to inspect. dataLock guards
 * the buffers and the open flag; where portLock is needed too, it is taken first.
 */
#include "fakelink.h"

#include <QThread>

#include <chrono>

namespace {

std::atomic<int> workerThreadsAlive{0};

// Lives as long as the worker thread that made it; its destructor runs when that
// thread ends, before anyone joining it returns.
struct WorkerThreadMark {
    WorkerThreadMark() { ++workerThreadsAlive; }
    ~WorkerThreadMark() { --workerThreadsAlive; }
};

} // namespace

FakeLink::FakeLink(const QString& linkName)
{
    name = linkName;
}

FakeLink::~FakeLink()
{
    Shutdown();
}

void FakeLink::Inject(const QByteArray& bytes)
{
    std::lock_guard guard(dataLock);
    incoming.append(bytes);
    arrived.notify_all();
}

bool FakeLink::AllRead()
{
    std::lock_guard guard(dataLock);
    return incoming.isEmpty();
}

void FakeLink::Unplug()
{
    std::lock_guard guard(dataLock);
    open = false;
    // Wakes a waiting ReadChunk at once; bytes already injected stay readable, and closes is not
    // counted up.
    arrived.notify_all();
}

bool FakeLink::IsOpen()
{
    std::lock_guard guard(dataLock);
    return open;
}

QByteArray FakeLink::TakeWritten()
{
    std::lock_guard guard(dataLock);
    QByteArray out = written;
    written.clear();
    return out;
}

QByteArray FakeLink::Written()
{
    std::lock_guard guard(dataLock);
    return written;
}

int FakeLink::WorkerThreadsAlive()
{
    return workerThreadsAlive.load();
}

bool FakeLink::OpenLink()
{
    // Built on a thread's first call here only, so reopening on the same thread does not count it
    // twice.
    thread_local WorkerThreadMark mark;
    snapshotSeenByOpen = snapshot;
    if (openDelayMs.load() > 0)
        QThread::msleep(static_cast<unsigned long>(openDelayMs.load()));
    for (int waited = 0; holdOpen.load() && waited < 10000; ++waited)
        QThread::msleep(1);
    std::lock_guard port(portLock);
    // Checked after the delays, so a stop requested during them still makes the open fail,
    // uncounted.
    if (StopRequested() || failOpen.load())
        return false;
    std::lock_guard guard(dataLock);
    open = true;
    ++opens;
    return true;
}

void FakeLink::CloseLink()
{
    std::lock_guard port(portLock);
    std::lock_guard guard(dataLock);
    open = false;
    ++closes;
    arrived.notify_all();
}

QByteArray FakeLink::ReadChunk()
{
    std::unique_lock guard(dataLock);
    // Empty after 20 ms without data, or immediately once the link is closed with nothing queued.
    arrived.wait_for(guard, std::chrono::milliseconds(20), [this] { return !incoming.isEmpty() || !open; });
    QByteArray chunk = incoming;
    incoming.clear();
    return chunk;
}

bool FakeLink::IsLinkOpen()
{
    std::lock_guard guard(dataLock);
    return open;
}

bool FakeLink::WriteRawBytes(const QByteArray& bytes)
{
    // A write during the locked part of an open or close is refused instead of blocking the
    // caller.
    std::unique_lock port(portLock, std::try_to_lock);
    if (!port.owns_lock())
        return false;
    std::lock_guard guard(dataLock);
    if (!open || refuseWrites.load())
        return false;
    written.append(bytes);
    KickWatchdog();
    return true;
}

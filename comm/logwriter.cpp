#include "logwriter.h"

#include <chrono>

LogWriter::~LogWriter()
{
    {
        std::lock_guard guard(queueLock);
        quit = true;
    }
    queued.notify_one();
    // The writer writes out what is still queued before it ends.
    if (writer.joinable())
        writer.join();
}

bool LogWriter::Open(const QString& path, qint64 maxBytes)
{
    // What was queued for the old file goes there.
    Flush();
    std::lock_guard fileGuard(fileLock);
    if (file.isOpen())
        file.close();
    size = 0;
    limit = maxBytes;
    bool opened = false;
    if (!path.isEmpty()) {
        file.setFileName(path);
        opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    std::lock_guard guard(queueLock);
    open = opened;
    if (opened && !writer.joinable())
        writer = std::thread([this] { Run(); });
    return opened;
}

void LogWriter::Append(const QByteArray& text)
{
    bool first;
    {
        std::lock_guard guard(queueLock);
        if (!open)
            return;
        first = pending.empty();
        pending.push_back(text);
        ++appended;
    }
    // Only the first text of a gathering wakes the writer; the others join it, so a busy
    // log costs the thread that logs no system call per line.
    if (first)
        queued.notify_one();
}

void LogWriter::Flush()
{
    std::unique_lock guard(queueLock);
    const std::uint64_t target = appended;
    if (done >= target)
        return;
    ++flushWaiters;
    queued.notify_one();
    written.wait(guard, [&] { return done >= target; });
    --flushWaiters;
}

void LogWriter::Run()
{
    std::vector<QByteArray> batch;
    std::unique_lock guard(queueLock);
    for (;;) {
        queued.wait(guard, [this] { return quit || !pending.empty(); });
        if (pending.empty())
            return;
        // Let the lines that follow join this one, unless someone waits for the file.
        queued.wait_for(guard, std::chrono::milliseconds(kGatherMs), [this] { return quit || flushWaiters > 0; });
        batch.swap(pending);
        const std::uint64_t upTo = appended;
        guard.unlock();
        WriteOut(batch);
        batch.clear();
        guard.lock();
        done = upTo;
        written.notify_all();
    }
}

void LogWriter::WriteOut(const std::vector<QByteArray>& texts)
{
    std::lock_guard guard(fileLock);
    if (!file.isOpen())
        return;
    for (const QByteArray& text : texts) {
        if (size > limit) {
            file.resize(0);
            file.seek(0);
            size = 0;
        }
        file.write(text);
        size += text.size();
    }
    file.flush();
}

#pragma once
// Writes a log file on a thread of its own. The thread that logs only queues the text, so
// a disk that stalls (a journal commit, a file cut back at its size limit) never holds up
// the window, however many lines a second it logs. Texts reach the file in the order they
// were queued, at most kGatherMs after they were queued, in one write per gathering.
//
// Flush, Open, Close and the destructor write out everything queued before they return,
// so a program that ends through its main or exit() loses no line; one that is killed
// loses at most what was queued in its last kGatherMs.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class LogWriter {
public:
    LogWriter() = default;
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Writes out what is queued for the current file, then starts the file at path afresh
    // (empty); one that grows past maxBytes is emptied before the next text. An empty
    // path, or one that cannot be opened, leaves no file: texts are dropped. True when the
    // file is open.
    bool Open(const QString& path, qint64 maxBytes);
    void Close() { Open(QString(), 0); }
    // Any thread: queues text for the file (dropped when no file is open).
    void Append(const QByteArray& text);
    // Returns once everything queued before the call is in the file (handed to the system).
    void Flush();

    static constexpr int kGatherMs = 20;

private:
    void Run();
    void WriteOut(const std::vector<QByteArray>& texts);

    // Guards the queue and the counters; the writer never holds it while it writes.
    std::mutex queueLock;
    std::condition_variable queued;    // texts, a flush or the end for the writer
    std::condition_variable written;   // the writer caught up with `appended`
    std::vector<QByteArray> pending;
    std::uint64_t appended = 0;        // texts queued so far
    std::uint64_t done = 0;            // texts written so far
    int flushWaiters = 0;
    bool open = false;
    bool quit = false;

    // Guards the file: the writer holds it for each batch, Open while it swaps the file.
    std::mutex fileLock;
    QFile file;
    qint64 size = 0;
    qint64 limit = 0;

    std::thread writer;
};

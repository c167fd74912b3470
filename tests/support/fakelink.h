#pragma once
// An in-memory link for tests: bytes the test injects are what the link "receives",
// and what the program writes is collected. It behaves like a port: it can fail to
// open, be slow to open, and be unplugged.

#include "comm/threadedifaceext.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <mutex>

class FakeLink : public ThreadedIfaceExt {
    Q_OBJECT
public:
    explicit FakeLink(const QString& linkName = QStringLiteral("Fake"));
    ~FakeLink() override;

    // What the next start takes as its settings; a change restarts a running link.
    int setting = 0;
    int snapshot = -1;
    std::atomic<int> snapshotSeenByOpen{-1};

    std::atomic<bool> failOpen{false};
    std::atomic<int> openDelayMs{0};
    // While set, the worker waits in the open (for at most 10 s), until the test lets go.
    std::atomic<bool> holdOpen{false};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<bool> refuseWrites{false};

    void Inject(const QByteArray& bytes);
    // The worker has read every injected byte (without running the GUI thread's events).
    bool AllRead();
    // The link drops by itself, as a pulled adapter does.
    void Unplug();
    bool IsOpen();
    QByteArray TakeWritten();
    QByteArray Written();   // without taking it, for polling checks
    // Worker threads of any fake link that have begun to open it and not yet ended.
    // Counted by the thread itself, so that a zero means the thread has run to its end.
    static int WorkerThreadsAlive();

protected:
    void LoadConfig() override { snapshot = setting; }
    bool ConfigChanged() override { return setting != snapshot; }
    bool PrepareStart() override { return true; }
    bool OpenLink() override;
    void CloseLink() override;
    QByteArray ReadChunk() override;
    bool IsLinkOpen() override;
    bool WriteRawBytes(const QByteArray& bytes) override;

private:
    std::mutex portLock;   // guards opening, closing and writing, as a real port's does
    std::mutex dataLock;
    std::condition_variable arrived;
    QByteArray incoming;
    QByteArray written;
    bool open = false;
};

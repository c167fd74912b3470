#pragma once
// One run of a console command script: its lines go out one after the other, either a
// fixed period apart or each on a received EOB packet. The run never blocks the event
// loop: it is a chain of timer events and link expectations.
//
// A new run replaces the one in progress: the old run's timer stops and its pending
// packet wait is withdrawn from the link undelivered, so nothing of it is sent later.
// Every wait carries the run's number, so a late delivery of an old run is ignored too.
// GUI thread only.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class ThreadedIfaceExt;

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    enum class Pacing {
        // The first line at once, then one every linePeriodMs.
        Timed,
        // Every line waits for an EOB packet.
        EobPackets,
        // The first line at once, every further line waits for an EOB packet.
        FirstNowThenEob,
    };

    explicit ScriptRunner(QObject* parent = nullptr);

    // The lines of a script file: they end at LF or CR LF; lines holding nothing but
    // white space are left out.
    static QList<QByteArray> Lines(const QByteArray& text);
    // The bytes a line sends: its white-space separated tokens that begin "0x".
    static QByteArray LineBytes(const QByteArray& line);

    // Starts a run on the link, replacing the one in progress. stepTimeoutMs bounds each
    // wait for a packet.
    void Start(ThreadedIfaceExt* link, const QList<QByteArray>& lines, Pacing pacing, int stepTimeoutMs);
    // Ends the run in progress, if any, sending nothing more.
    void Stop();

    bool IsRunning() const { return running; }
    // The line that goes out next.
    int Index() const { return index; }
    int Run() const { return runId; }

    int linePeriodMs = 2000;
    // Writes a line's bytes; a line without bytes is not written.
    std::function<void(const QByteArray& bytes)> write;
    // Asked after the last line of a packet-paced run: true starts the script again, its
    // first line waiting for a packet.
    std::function<bool()> loop;
    // After the last line of a packet-paced run that does not loop.
    std::function<void()> WhenDone;
    // A packet did not come in time; the run is over.
    std::function<void()> WhenStepTimeout;

private:
    void SendNext();
    void WaitForPacket();

    ThreadedIfaceExt* link = nullptr;
    QList<QByteArray> lines;
    Pacing pacing = Pacing::Timed;
    int stepTimeoutMs = 0;
    int index = 0;
    int runId = 0;
    bool running = false;
    QTimer lineTimer;
};

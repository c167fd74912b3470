#pragma once
// The second half of saving the DYN block to EEPROM, once the radio took the block into
// RAM: after the chosen delay, RAM to TMP; after its reply and the delay again, TMP to
// EEPROM. Each transfer frame goes out 200 ms after its delay, and its reply is awaited
// for 5 s.
// The waits run on a timer and the steps on the replies, so the GUI thread stays free
// (the link's 10 ms tick goes on feeding the watchdog) however long the delay is.
//
// GUI thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class ThreadedIfaceExt;

class DynSaveChain : public QObject {
    Q_OBJECT
public:
    explicit DynSaveChain(QObject* parent = nullptr);
    ~DynSaveChain() override;

    // A step happened: the status text, also logged.
    std::function<void(const QString&)> onStep;
    // The chain ended, saved or not.
    std::function<void(bool saved)> onEnded;

    void Start(ThreadedIfaceExt* link, int delayMs);
    // Ends the chain where it stands, sending nothing more and reporting nothing.
    void Stop();
    // Ends the chain where it stands, sending nothing more, and reports the step's
    // failure with the reason (a sentence) and what it means for the radio's EEPROM.
    void Abort(const QString& why);
    bool IsRunning() const { return step != Idle; }

    static constexpr int kTransferTimeoutMs = 5000;
    static constexpr int kFramePauseMs = 200;

private:
    enum Step { Idle, Delaying, Waiting };

    void Delay();
    void Advance();
    void Expect();
    void Answered(bool ok);
    void Report(const QString& text);
    void End(bool saved);

    ThreadedIfaceExt* link = nullptr;
    int delayMs = 0;
    Step step = Idle;
    std::uint8_t action = 0;
    QTimer timer;
};

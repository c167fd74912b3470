#pragma once
// A link that knows frames: a replaceable parser set cuts the received stream and
// frames what is written; replies are matched against a table of expectations, and a
// 10 ms tick fires their time-outs and keeps the watchdog fed.

#include "expectationtable.h"
#include "frameparser.h"
#include "genericmessage.h"
#include "threadediface.h"

#include <QByteArray>
#include <QTimer>

#include <functional>
#include <mutex>

class ThreadedIfaceExt : public ThreadedIface {
    Q_OBJECT
public:
    explicit ThreadedIfaceExt(QObject* parent = nullptr);
    ~ThreadedIfaceExt() override;

    std::function<void(const QString&)> WhenLog;
    std::function<void(const QByteArray&)> WhenRxFrame;
    std::function<void(const QByteArray&)> WhenRxPayload;
    std::function<void(const QByteArray&)> WhenTx;
    std::function<void(const QByteArray&)> WhenTxError;
    std::function<void(const GenericMessage&)> WhenMessage;
    std::function<void(const GenericMessage&)> WhenTimeout;

    // Nothing sets this but tests, to let the watchdog expire.
    bool watchdogKickDisabled = false;

    // Replaces the parser set. The frame being collected is dropped: its bytes were
    // cut by the other set, and the new one would read them as the start of one of its
    // own frames.
    void SetFrameParser(const GenericFrameParserCallbacks& set);
    // The kind of the set in force.
    GenericFrameParserCallbacks::Kind FrameParserKind() const;
    // Frames the payload with the set in force and writes it. A payload the set cannot
    // frame is not written and is reported through WhenTxError.
    void WriteFrame(const QByteArray& payload);
    // Writes the bytes as they stand; false when the port did not take them (the failure
    // also goes to WhenTxError), so a caller can tell its user at once.
    bool WriteRaw(const QByteArray& bytes);
    // Frames data in place without writing it; false when it cannot be framed.
    bool WrapFrame(QByteArray& data);

    void Expect(const QByteArray& regex, int timeoutMs, const GenericMessage& onMatch,
                const GenericMessage& onTimeout);
    void ClearExpectations();
    // Withdraws, delivering nothing, the entries one requester registered: those whose
    // match message has this context and, when names is not empty, one of these names.
    // Other requesters' entries stay.
    std::size_t CancelExpectations(const QObject* context, const QStringList& names = {});
    std::size_t PendingExpectations() const { return expectations.Size(); }

    // Normally run for each received frame and by the tick; public for tests.
    void ProcessFrame(const QByteArray& frame);
    void MatchFrame(const QByteArray& payload);
    void CheckTimeouts();

    static constexpr int kTickMs = 10;

protected:
    virtual bool WriteRawBytes(const QByteArray& bytes) = 0;
    bool ParseByte(unsigned char byte, QByteArray& buffer, bool& discard) override;
    bool OnFrame(const QByteArray& frame) override;
    bool PartialFrameExpires() override;

private:
    void Tick();
    void TableLog(const QString& text);

    mutable std::mutex parserLock;
    GenericFrameParserCallbacks parser;
    // Counts the switches of the parser set; the worker compares it with the count it
    // cut its buffer under, both under the parser lock.
    unsigned parserSwitches = 0;
    unsigned switchesSeen = 0;
    ExpectationTable expectations;
    int tickCount = 0;
    QTimer tick;
};

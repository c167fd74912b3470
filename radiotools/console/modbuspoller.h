#pragma once
// The Modbus tester's work, without widgets: it sends the requests of its list one at a
// time, in list order and round again, checks each reply byte by byte as it arrives,
// counts packets, errors and retries per request, and reports what it finds as traffic
// entries and log lines.
//
// One timer, armed through armTimer and cancelTimer, serves both time-outs: the poll
// time-out until a reply's first byte, then the frame time-out after each byte. Its
// owner calls OnTimer when it expires. GUI thread only.

#include "radiotools/console/modbusrequesttable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// What has come of the reply to the request in flight (which the poller keeps whole to
// check the reply against).
struct ModbusReplyState {
    // The count byte of a normal reply to a read.
    int byteCount = 0;
    bool isNormal = false;
    bool isException = false;
    int rxCount = 0;
    QByteArray rxBytes;
    // The row of the request in flight; -1 once that row was deleted.
    int polledRow = -1;
};

class ModbusPoller {
public:
    static constexpr int kFrameTimeoutMs = 1000;

    std::function<void(int ms)> armTimer;
    std::function<void()> cancelTimer;
    // Writes a request on the link; a request that is not written meets its time-out.
    std::function<void(const QByteArray& request)> write;
    // A traffic entry: 1 the bytes of a reply, 3 a line of text.
    std::function<void(int kind, const QByteArray& data)> addEntry;
    std::function<bool()> printRxFrame;
    // The position of the request in flight, whenever it changes.
    std::function<void(int position)> WhenPosition;
    // Polling ended by itself, with the reason.
    std::function<void(const QString& why)> WhenStopped;

    int pollTimeoutMs = 4000;

    ModbusRequestTable& Requests() { return table; }
    // Removes a row; a request in flight there keeps its place in the cycle, but its
    // counters have nowhere to go.
    void RemoveRequest(int row);

    // Polls from the first row; false, with nothing sent, when the list is empty.
    bool Start();
    void Stop();
    bool Polling() const { return polling; }
    int Position() const { return position; }
    const ModbusReplyState& State() const { return state; }

    // Received bytes, each taken in order.
    void OnBytes(const QByteArray& bytes);
    void OnTimer();

private:
    enum class Waiting { Nothing, Reply, RestOfFrame };

    void PollNext(bool advance);
    void OnByte(std::uint8_t byte);
    void EndOfFrame(int crcLength);
    void OnModbusTimeout();
    void OnModbusFrameError(const QString& text);
    void Failed(const QString& text);
    void Arm(Waiting what, int ms);
    void Count(ModbusRequestTable::Column counter);

    ModbusRequestTable table;
    bool polling = false;
    // The request in flight has already been sent again after a time-out.
    bool retried = false;
    int position = 0;
    QByteArray sent;
    ModbusReplyState state;
    Waiting waiting = Waiting::Nothing;
};

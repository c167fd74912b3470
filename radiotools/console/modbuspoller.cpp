/*
 * Sends the requests of a table in turn and checks each reply byte by byte. PollNext picks a row,
 * sends it and waits; OnByte collects the reply in state and hands a full frame to EndOfFrame,
 * while OnTimer deals with silence, and each outcome leads back to PollNext. One timer serves both
 * waits, and waiting says which one is running. Start must come first, as bytes and time-outs are
 * ignored while polling is false.
 */
#include "modbuspoller.h"

#include "comm/applog.h"
#include "comm/hextext.h"
#include "radiotools/console/modbusrequest.h"

namespace {

constexpr int kReceived = 1;
constexpr int kText = 3;

void Log(const QByteArray& text)
{
    AppLog::Write("COMM RX MODBUS - " + text + "\r\n");
}

} // namespace

void ModbusPoller::RemoveRequest(int row)
{
    if (row < 0 || row >= table.rowCount())
        return;
    if (row == state.polledRow) {
        // The row after it takes its place, and is polled next.
        state.polledRow = -1;
    } else if (row < position) {
        // Rows below the removed one move up: with row 3 polled, removing row 1 makes both
        // polledRow and position 2. A polledRow of -1 must stay -1, as it marks a request that is
        // gone.
        if (state.polledRow >= 0)
            --state.polledRow;
        --position;
        if (polling && WhenPosition)
            WhenPosition(position);
    }
    table.Remove(row);
}

bool ModbusPoller::Start()
{
    if (table.rowCount() == 0)
        return false;
    position = 0;
    polling = true;
    retried = false;
    state = {};
    PollNext(false);
    return true;
}

void ModbusPoller::Stop()
{
    polling = false;
    waiting = Waiting::Nothing;
    cancelTimer();
}

void ModbusPoller::PollNext(bool advance)
{
    if (!polling)
        return;
    const int rows = table.rowCount();
    if (rows == 0) {
        Stop();
        if (WhenStopped)
            WhenStopped(QStringLiteral("Polling stopped: the request list is empty."));
        return;
    }
    // A request whose row is gone cannot be sent again: the one now in its place is next
    // (at the start no request has a row yet, and the first row is next).
    const bool gone = state.polledRow < 0;
    // With 3 rows and position 2, advancing gives 3, which wraps to 0. When the polled row is
    // gone, position already points at its successor, so adding 1 would skip a request.
    int i = position + (advance && !gone ? 1 : 0);
    if (i >= rows)
        i = 0;
    if (advance || gone)
        retried = false;
    position = i;
    if (WhenPosition)
        WhenPosition(position);
    sent = table.Request(i);
    state = {};
    state.polledRow = i;
    // The wait is set before the write, so a Stop reached from within write still cancels it.
    Arm(Waiting::Reply, pollTimeoutMs);
    write(sent);
}

void ModbusPoller::Arm(Waiting what, int ms)
{
    waiting = what;
    armTimer(ms);
}

void ModbusPoller::Count(ModbusRequestTable::Column counter)
{
    table.Increment(state.polledRow, counter);
}

void ModbusPoller::OnTimer()
{
    const Waiting what = waiting;
    // Cleared first, because the handlers below reach PollNext, which sets the next wait.
    waiting = Waiting::Nothing;
    if (!polling || what == Waiting::Nothing)
        return;
    if (what == Waiting::Reply)
        OnModbusTimeout();
    else
        OnModbusFrameError(QStringLiteral("frame error on request id:"));
}

void ModbusPoller::OnModbusTimeout()
{
    Failed(QStringLiteral("timeout request id:"));
}

void ModbusPoller::OnModbusFrameError(const QString& text)
{
    addEntry(kReceived, state.rxBytes);
    Failed(text);
}

void ModbusPoller::Failed(const QString& text)
{
    const QString line = text + QString::number(position);
    addEntry(kText, line.toUtf8());
    Log(line.toUtf8());
    // Counted before PollNext, which changes polledRow. A request that stays silent twice adds two
    // errors and one retry.
    Count(ModbusRequestTable::ErrorColumn);
    // A silent request is sent once more, then polling moves on.
    if (!retried) {
        Count(ModbusRequestTable::RetryColumn);
        retried = true;
        PollNext(false);
    } else {
        PollNext(true);
    }
}

void ModbusPoller::OnBytes(const QByteArray& bytes)
{
    for (const char c : bytes) {
        // Tested for each byte, since a byte that completes a frame can lead to Stop when the
        // table has become empty.
        if (!polling)
            return;
        OnByte(static_cast<std::uint8_t>(c));
    }
}

void ModbusPoller::OnByte(std::uint8_t byte)
{
    state.rxBytes += static_cast<char>(byte);
    // n is the index of this byte, counted from 0.
    const int n = state.rxCount++;
    const auto sentAt = [this](int i) { return static_cast<std::uint8_t>(sent.at(i)); };
    const std::uint8_t function = sentAt(1);

    if (n == 1) {
        if (state.rxBytes.at(0) == sent.at(0) && byte == function)
            state.isNormal = true;
        else if (state.rxBytes.at(0) == sent.at(0) && byte == (function | 0x80))
            state.isException = true;
    } else if (n >= 2 && state.isNormal && ModbusRequest::IsWrite(function)) {
        // slave, function, the request's bytes 2 to 5 again, CRC.
        if (n <= 5 && byte != sentAt(n)) {
            state.isNormal = false;
        } else if (n == 7) {
            // The return matters: EndOfFrame has already sent the next request, and falling
            // through would replace its reply wait with the shorter-lived frame wait.
            EndOfFrame(6);
            return;
        }
    } else if (n >= 2 && state.isNormal) {
        // slave, function, byte count, that many data bytes, CRC.
        if (n == 2) {
            state.byteCount = byte;
            state.isNormal = ModbusRequest::ExpectedByteCount(sent) == byte;
        } else if (n == state.byteCount + 4) {
            EndOfFrame(state.byteCount + 3);
            return;
        }
    } else if (n == 4 && state.isException) {
        // slave, function with bit 7, exception code, CRC.
        if (ModbusCrc16(state.rxBytes.left(3)) == state.rxBytes.mid(3, 2)) {
            cancelTimer();
            waiting = Waiting::Nothing;
            const QByteArray text = "Exception error no: " + HexEncode(state.rxBytes.mid(2, 1));
            addEntry(kReceived, state.rxBytes);
            addEntry(kText, text);
            Log(text + " - " + HexEncodeSpaced(state.rxBytes, true));
            OnModbusFrameError(QStringLiteral("excetion error on request id:"));
            return;
        }
    }
    // A frame not complete yet, or one that does not fit the request: a frame error
    // follows a second after the last byte.
    Arm(Waiting::RestOfFrame, kFrameTimeoutMs);
}

void ModbusPoller::EndOfFrame(int crcLength)
{
    cancelTimer();
    waiting = Waiting::Nothing;
    // A reference into state, which PollNext resets, so rx must not be read after that call.
    const QByteArray& rx = state.rxBytes;
    const QByteArray crc = ModbusCrc16(rx.left(crcLength));
    const QByteArray got = rx.mid(crcLength, 2);
    // Counts every complete frame, including one whose CRC turns out wrong.
    Count(ModbusRequestTable::PacketColumn);
    if (crc == got) {
        if (printRxFrame && printRxFrame())
            addEntry(kReceived, rx);
        Log(HexEncodeSpaced(rx, true));
        PollNext(true);
        return;
    }
    Count(ModbusRequestTable::ErrorColumn);
    addEntry(kReceived, rx);
    addEntry(kText, "CRC error    calc: " + HexEncodeSpaced(crc, true) + "  received: " + HexEncodeSpaced(got, true));
    Log("error CRC - " + HexEncodeSpaced(rx, true));
    PollNext(false);
}

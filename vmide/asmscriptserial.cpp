/*
 * Gives scripts their serial port functions: open and close, raw writes and reads, and waiting for
 * or sending whole lines and length-prefixed frames. Handlers check their arguments, convert
 * between script arrays and bytes, and work on the one port in AsmScriptState, which therefore
 * stays open between script calls. Sends block until the port has finished, and waits pull bytes
 * through Receiver; both poll for a user stop, which ends the script with an error.
 */
#include "asmscriptserial.h"

#include "comm/escbytes.h"
#include "esc/esc.h"

#include <chrono>
#include <thread>

using esc::ScriptCall;
using esc::Value;

namespace {

// Roughly the longest a blocking call goes without checking for a user stop.
constexpr int kPollMs = 50;

// Argument numbers count from 1 as a script author sees them, so callers add 1 to the index given
// to argRef.
std::string ArgText(int n, std::string_view name, std::string_view ending)
{
    return "invalid argument " + std::to_string(n) + " to '" + std::string(name) + "': " + std::string(ending);
}

// Without a poll function set, a wait cannot be stopped from here.
void CheckStop(ScriptCall& c, AsmScriptState& state)
{
    if (state.poll && !state.poll())
        c.raise("stopped by user");
}

// Queues bytes and waits until the port has written them or dropped them: 1 when they
// were written; 0 when they were dropped (a write time-out, the device gone meanwhile)
// and, with nothing queued, when the port is not connected.
int Send(ScriptCall& c, AsmScriptState& state, const QByteArray& bytes)
{
    // Taken before the write, so a block dropped at any moment afterwards changes the count and
    // turns the result into 0.
    const unsigned dropped = state.port.DroppedBlocks();
    if (!state.port.Write(bytes))
        return 0;
    ElapsedTimer sincePoll;
    sincePoll.Start();
    // The connection is tested as well, since a lost device might leave the transmit state set and
    // the loop waiting.
    while (state.port.IsTx() && state.port.IsConnected()) {
        // Short sleeps let a small write return quickly, while the costlier stop check runs only
        // every 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (sincePoll.ElapsedSeconds() * 1000 >= kPollMs) {
            CheckStop(c, state);
            sincePoll.Start();
        }
    }
    return state.port.DroppedBlocks() == dropped ? 1 : 0;
}

// The received bytes one by one, until timeout seconds pass without one (never when
// timeout <= 0) or the port is gone.
class Receiver {
public:
    Receiver(ScriptCall& call, AsmScriptState& s, double seconds)
        : c(call), state(s), timeout(seconds)
    {
        // Starts with construction, so the wait for the first byte is limited too.
        silence.Start();
    }

    bool Next(char& byte)
    {
        for (;;) {
            // Bytes already received are handed out before the connection is tested, so data that
            // arrived before a disconnect is not lost.
            if (state.port.IsRx()) {
                byte = state.port.ReadByte();
                // The timeout limits the gap between bytes, not the whole wait: a steady sender
                // can keep a long line or frame going past it.
                silence.Start();
                return true;
            }
            if (!state.port.IsConnected())
                return false;
            int waitMs = kPollMs;
            if (timeout > 0) {
                const double left = timeout - silence.ElapsedSeconds();
                if (left <= 0)
                    return false;
                // Rounds up, so that a remainder under 1 ms waits 1 ms instead of spinning with 0.
                // With 0.0205 s left it waits 20 + 1 = 21 ms; with 2 s left, the 50 ms limit
                // applies.
                waitMs = std::min(waitMs, static_cast<int>(left * 1000) + 1);
            }
            state.port.WaitRx(waitMs);
            CheckStop(c, state);
        }
    }

private:
    ScriptCall& c;
    AsmScriptState& state;
    double timeout;
    ElapsedTimer silence;
};

bool IntArg(ScriptCall& c, int i, std::int32_t* out = nullptr)
{
    return esc::isInteger32(c.argRef(i), out);
}

// Builds the handler for one frame variant, sending start bytes, length, then data. The length
// counts the data only: 300 bytes, 0x012C, go out as 2C 01, or as 01 2C in big-endian order. With
// a width of 1 the byte order has no effect.
std::function<void(ScriptCall&, AsmScriptState&)> SendFrame(std::string name, int width, bool bigEndian)
{
    return [name, width, bigEndian](ScriptCall& c, AsmScriptState& state) {
        for (int i = 0; i < 2; ++i)
            if (!c.argRef(i).isArray())
                c.raise(ArgText(i + 1, name, "expected a string"));
        const QByteArray data = EscArrayToBytes(c.argRef(1));
        QByteArray bytes = EscArrayToBytes(c.argRef(0));
        const auto n = static_cast<std::uint32_t>(data.size());
        const char low = static_cast<char>(n & 0xFF), high = static_cast<char>(n >> 8 & 0xFF);
        if (width == 1)
            bytes += low;
        else if (bigEndian)
            bytes.append(high).append(low);
        else
            bytes.append(low).append(high);
        c.setResult(Send(c, state, bytes + data));
    };
}

// Builds the handler that reads what SendFrame lays out, as a state machine fed one byte at a
// time. It returns the data alone, without start bytes and length.
std::function<void(ScriptCall&, AsmScriptState&)> WaitFrame(std::string name, int width, bool bigEndian)
{
    return [name, width, bigEndian](ScriptCall& c, AsmScriptState& state) {
        if (!c.argRef(0).isArray())
            c.raise(ArgText(1, name, "expected a string"));
        if (!c.argRef(1).isNumber())
            c.raise(ArgText(2, name, "expected a number"));
        const QByteArray start = EscArrayToBytes(c.argRef(0));
        Receiver rx(c, state, c.argRef(1).number());
        // With an empty start string the first byte received already belongs to the length.
        enum { Start, Length, Data } phase = start.isEmpty() ? Length : Start;
        QByteArray candidate, length, data;
        int expected = 0;
        // The result from the outset, so a timeout or a lost port in any phase yields an empty
        // array and no partial data.
        c.setResult(Value::array());
        char byte;
        while (rx.Next(byte)) {
            switch (phase) {
            case Start:
                candidate += byte;
                if (!start.startsWith(candidate))
                    candidate.clear();  // the breaking byte does not begin a new start
                else if (candidate.size() == start.size())
                    phase = Length;
                break;
            case Length:
                length += byte;
                if (length.size() == width) {
                    // The unsigned casts keep bytes from 0x80 up from turning negative. With a
                    // width of 1 both variables name the same byte.
                    const auto b0 = static_cast<unsigned char>(length[0]);
                    const auto b1 = static_cast<unsigned char>(length[width - 1]);
                    // The bytes 01 2C read as big-endian give 1 * 256 + 44 = 300, and so do 2C 01
                    // read as little-endian.
                    expected = width == 1 ? b0 : bigEndian ? b0 << 8 | b1 : b1 << 8 | b0;
                    // An empty frame is complete here; the data phase would store a byte first and
                    // never match a size of 0.
                    if (expected == 0)
                        return;
                    phase = Data;
                }
                break;
            case Data:
                data += byte;
                if (data.size() == expected) {
                    c.setResult(BytesToEscArray(data));
                    return;
                }
                break;
            }
        }
    };
}

} // namespace

void AsmRegisterSerial(esc::Globals& g, AsmScriptState& state)
{
    using Handler = std::function<void(ScriptCall&, AsmScriptState&)>;
    const std::pair<const char*, Handler> table[] = {
        {"SerialOpen(comport, baudrate, parity, bytesize, ctsenable)",
         [](ScriptCall& c, AsmScriptState& s) {
             if (!c.argRef(0).isArray())
                 c.raise(ArgText(1, "SerialOpen", "expected a string (com port)"));
             const char* what[] = {"baudrate", "parity", "byte size", "cts enable flag"};
             std::int32_t n[4];
             // The loop index runs over the four integers after the port name, so index 0, the
             // baud rate, is argument 2 in the message.
             for (int i = 0; i < 4; ++i)
                 if (!IntArg(c, i + 1, &n[i]))
                     c.raise(ArgText(i + 2, "SerialOpen", std::string("expected an int (") + what[i] + ")"));
             const QString port = QString::fromUtf8(EscArrayToBytes(c.argRef(0)));
             // Connect reports success as 0, which scripts see as 1.
             c.setResult(s.port.Connect(port, n[0], n[1], n[2], n[3] != 0) == 0 ? 1 : 0);
         }},
        {"SerialClose()", [](ScriptCall&, AsmScriptState& s) { s.port.Disconnect(); }},
        {"SerialWrite(x)",
         [](ScriptCall& c, AsmScriptState& s) {
             if (!c.argRef(0).isArray())
                 c.raise(ArgText(1, "SerialWrite", "expected a string"));
             c.setResult(Send(c, s, EscArrayToBytes(c.argRef(0))));
         }},
        {"IsSerialOpen()", [](ScriptCall& c, AsmScriptState& s) { c.setResult(s.port.IsConnected() ? 1 : 0); }},
        {"IsSerialRx()", [](ScriptCall& c, AsmScriptState& s) { c.setResult(s.port.IsRx() ? 1 : 0); }},
        {"SerialRead()",
         [](ScriptCall& c, AsmScriptState& s) { c.setResult(static_cast<int>(static_cast<signed char>(s.port.ReadByte()))); }},
        {"IsSerialTx()", [](ScriptCall& c, AsmScriptState& s) { c.setResult(s.port.IsTx() ? 1 : 0); }},
        {"SerialWaitLine(timeout)",
         [](ScriptCall& c, AsmScriptState& s) {
             if (!c.argRef(0).isNumber())
                 c.raise(ArgText(1, "SerialWaitLine", "expected a number"));
             Receiver rx(c, s, c.argRef(0).number());
             QByteArray line;
             // Stays the result unless a newline arrives; a line cut off by the timeout is
             // dropped. A complete line keeps its newline.
             c.setResult(Value::array());
             char byte;
             while (rx.Next(byte)) {
                 line += byte;
                 if (byte == '\n') {
                     c.setResult(BytesToEscArray(line));
                     return;
                 }
             }
         }},
        {"SerialWaitFrame8(frameStartStr, timeout)", WaitFrame("SerialWaitFrame8", 1, false)},
        {"SerialWaitFrame16(frameStartStr, timeout)", WaitFrame("SerialWaitFrame16", 2, false)},
        {"SerialWaitFrame8BE(frameStartStr, timeout)", WaitFrame("SerialWaitFrame8BE", 1, true)},
        {"SerialWaitFrame16BE(frameStartStr, timeout)", WaitFrame("SerialWaitFrame16BE", 2, true)},
        {"SerialSendFrame8(frameStartStr, dataStr)", SendFrame("SerialSendFrame8", 1, false)},
        {"SerialSendFrame16(frameStartStr, dataStr)", SendFrame("SerialSendFrame16", 2, false)},
        {"SerialSendFrame8BE(frameStartStr, dataStr)", SendFrame("SerialSendFrame8BE", 1, true)},
        {"SerialSendFrame16BE(frameStartStr, dataStr)", SendFrame("SerialSendFrame16BE", 2, true)},
    };
    // The handler is copied because the table ends with this function. The state is held by
    // reference and must outlive the globals.
    for (const auto& [signature, handler] : table)
        esc::registerNative(g, signature, [&state, h = handler](ScriptCall& c) { h(c, state); });
}

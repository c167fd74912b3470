/*
 * Gathers bytes from Feed in one buffer, from whose front Next cuts at most one piece a call. A
 * caller therefore repeats Next until it returns nothing, then waits for more bytes or for
 * Deadline. No clock is read here, so Feed and Next must be given times from the same one.
 */
#include "framecutter.h"

#include "modbusslave.h"

namespace radiosim {

const char* ModeName(LinkMode mode)
{
    switch (mode) {
    case LinkMode::Api: return "API";
    case LinkMode::Transparent: return "TRANSPARENT";
    case LinkMode::Modbus: return "MODBUS";
    }
    return "";
}

Bytes FrameCutter::WrapDnt(const Bytes& payload)
{
    // A payload of 300 bytes gets the header FB 2C 01.
    return Bytes{'\xfb', static_cast<char>(payload.size() & 0xff), static_cast<char>((payload.size() >> 8) & 0xff)} +
           payload;
}

void FrameCutter::Feed(const Bytes& bytes, std::int64_t nowMs)
{
    // An empty feed must not restart the silence period.
    if (bytes.empty())
        return;
    input += bytes;
    lastByteMs = nowMs;
}

std::int64_t FrameCutter::Deadline() const
{
    if (input.empty())
        return -1;
    return lastByteMs + (mode == LinkMode::Modbus ? kModbusGapMs : kStaleMs);
}

std::optional<FrameCutter::Piece> FrameCutter::Take(std::size_t n, bool noise)
{
    Piece piece{input.substr(0, n), noise};
    input.erase(0, n);
    return piece;
}

std::optional<FrameCutter::Piece> FrameCutter::Next(std::int64_t nowMs)
{
    if (input.empty())
        return std::nullopt;
    const bool silent = nowMs >= Deadline();
    switch (mode) {
    case LinkMode::Api: {
        const std::size_t start = input.find('\xfb');
        // Without an FB the whole buffer is noise; otherwise only the bytes before it are.
        if (start != 0)
            return Take(start == Bytes::npos ? input.size() : start, true);
        if (input.size() >= 3) {
            // Low byte first: 02 01 means 258, so the frame takes 261 bytes.
            const std::size_t length = At(input, 1) | At(input, 2) << 8;
            if (input.size() >= 3 + length)
                return Take(3 + length, false);
        }
        break;
    }
    case LinkMode::Transparent: {
        const std::size_t end = input.find("\r\n");
        if (end != Bytes::npos)
            return Take(end + 2, false);
        if (input.size() > kMaxLine)
            return Take(input.size(), true);
        break;
    }
    case LinkMode::Modbus: {
        const std::size_t length = ModbusSlave::RequestLength(input);
        // A length of 0 cuts nothing; the bytes then wait for more or for silence.
        if (length > 0 && input.size() >= length)
            return Take(length, false);
        // What silence ends is passed on as a request, not as noise.
        if (silent)
            return Take(input.size(), false);
        return std::nullopt;
    }
    }
    if (silent)
        return Take(input.size(), true);
    return std::nullopt;
}

} // namespace radiosim

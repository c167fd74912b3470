#pragma once
// Cuts what the program sends into the pieces the radio acts on, by link mode:
//   API          DNT frames: FB, length low, length high, payload. Bytes before an FB
//                are noise; a partial frame is dropped as noise after kStaleMs without
//                a further byte.
//   TRANSPARENT  text lines ending CR LF; a line longer than kMaxLine without its end
//                is dropped as noise.
//   MODBUS       requests: complete at the length their function gives, or at a
//                silence of kModbusGapMs.
// The mode can change between two pieces; bytes not yet cut are then cut by the new mode.

#include "bytes.h"

#include <cstdint>
#include <optional>

namespace radiosim {

enum class LinkMode { Api, Transparent, Modbus };

const char* ModeName(LinkMode mode);   // "API", "TRANSPARENT", "MODBUS"

class FrameCutter {
public:
    struct Piece {
        Bytes bytes;
        bool noise = false;
    };

    static constexpr std::int64_t kStaleMs = 1000;
    static constexpr std::int64_t kModbusGapMs = 5;
    static constexpr std::size_t kMaxLine = 4096;

    LinkMode mode = LinkMode::Api;

    void Feed(const Bytes& bytes, std::int64_t nowMs);
    // The next complete piece, or nothing until more bytes come or silence completes one.
    std::optional<Piece> Next(std::int64_t nowMs);
    // When silence will complete or drop what waits; -1 when nothing waits.
    std::int64_t Deadline() const;
    void Clear() { input.clear(); }

    static Bytes WrapDnt(const Bytes& payload);

private:
    std::optional<Piece> Take(std::size_t n, bool noise);

    Bytes input;
    std::int64_t lastByteMs = 0;
};

} // namespace radiosim

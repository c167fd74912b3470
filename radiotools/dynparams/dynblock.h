#pragma once
// The mesh network's dynamic parameters (the DYN block, six bytes of the radio's RAM at
// register offset 2) as the DYN window lists, writes and reads them, and the times and
// power class that follow from them. No widgets.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct DynBlock {
    int phaseOut = 1;   // broadcast-out slots per cycle
    int phaseIn = 1;    // broadcast-in slots per cycle
    int hops = 5;
    int redux = 0;      // the random-access slot: 0 off, 1 on
    int divider = 10;   // duty-cycle divider: the cycle is this many broadcast times long

    // Where the block sits: RAM, offset 2, six bytes.
    static constexpr std::uint8_t kOffset = 2;
    static constexpr std::uint8_t kSize = 6;
    // The random-access count (byte 3) is always written as 1 and ignored when read.
    static constexpr std::uint8_t kRandomAccessCount = 1;

    // The six bytes in the radio's order.
    QByteArray Bytes() const;
    // The block in a read reply (13 01 02 06 and the six bytes), each value taken as a
    // signed byte; nothing when the payload is shorter.
    static std::optional<DynBlock> FromReadReply(const QByteArray& payload);
};

// The values each list of the window offers.
inline constexpr std::array<int, 4> kPhaseCounts{1, 2, 3, 4};
inline constexpr int kMaxHops = 31;
struct DutyCycle {
    const char* text;
    int divider;
};
inline constexpr std::array<DutyCycle, 7> kDutyCycles{{
    {"100%", 1}, {"50%", 2}, {"20%", 5}, {"10%", 10}, {"5%", 20}, {"2.5%", 40}, {"1.25%", 80}}};

struct DynEstimates {
    double broadcastMs = 0;   // one pass over every slot of the cycle, 10 ms a slot
    double sleepMs = 0;
    double periodMs = 0;
    QString powerClass;

    static DynEstimates Of(const DynBlock& block);
    // "%0.0f ms"
    static QString Milliseconds(double ms);
};

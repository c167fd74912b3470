/*
 * Converts the dynamic parameters between their fields and the radio's six bytes, and works out
 * the cycle times and a power class from them; Bytes and FromReadReply must agree on the byte
 * order.
 */
#include "dynblock.h"

namespace {

constexpr double kSlotMs = 10.0;
constexpr int kReplyHeader = 4;   // 13 L O C before the block

} // namespace

QByteArray DynBlock::Bytes() const
{
    QByteArray out;
    for (int v : {phaseOut, phaseIn, hops, int(kRandomAccessCount), redux, divider})
        out.append(static_cast<char>(v));
    return out;
}

std::optional<DynBlock> DynBlock::FromReadReply(const QByteArray& payload)
{
    if (payload.size() < kReplyHeader + kSize)
        return std::nullopt;
    const auto at = [&](int i) { return int(static_cast<signed char>(payload[kReplyHeader + i])); };
    return DynBlock{.phaseOut = at(0), .phaseIn = at(1), .hops = at(2), .redux = at(4), .divider = at(5)};
}

// With the default block, (1 + 1) * 5 + 0 gives 10 slots, so one broadcast lasts 100 ms; divider
// 10 makes the period 1000 ms and leaves 900 ms of sleep. A divider of 1 leaves no sleep at all.
DynEstimates DynEstimates::Of(const DynBlock& b)
{
    DynEstimates e;
    e.broadcastMs = ((b.phaseOut + b.phaseIn) * b.hops + b.redux) * kSlotMs;
    e.periodMs = e.broadcastMs * b.divider;
    e.sleepMs = e.periodMs - e.broadcastMs;
    if (b.divider <= 20)
        e.powerClass = QStringLiteral("High power consumption");
    else if (b.divider < 41)
        e.powerClass = QStringLiteral("Medium power consumption");
    else if (b.divider < 81)
        e.powerClass = QStringLiteral("Low power consumption");
    else
        e.powerClass = QStringLiteral("Very low power consumption");
    return e;
}

QString DynEstimates::Milliseconds(double ms)
{
    return QString::asprintf("%0.0f ms", ms);
}

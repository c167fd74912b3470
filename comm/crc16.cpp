/*
 * Computes a CRC bit by bit in a register that shifts left in both modes; reflection is done by
 * reversing each input byte and the final value.
 */
#include "crc16.h"

namespace {

std::uint8_t Reverse8(std::uint8_t b)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>(r << 1 | (b >> i & 1));
    return r;
}

std::uint16_t Reverse16(std::uint16_t w)
{
    return static_cast<std::uint16_t>(Reverse8(static_cast<std::uint8_t>(w)) << 8 | Reverse8(static_cast<std::uint8_t>(w >> 8)));
}

}  // namespace

std::uint16_t Crc16Generic(const QByteArray& data, std::uint16_t initial, std::uint16_t polynomial,
                           std::uint16_t finalXor, bool reflect)
{
    std::uint16_t crc = initial;
    for (const char c : data) {
        const std::uint8_t byte = reflect ? Reverse8(static_cast<std::uint8_t>(c)) : static_cast<std::uint8_t>(c);
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = crc & 0x8000;
            crc = static_cast<std::uint16_t>(crc << 1);
            // With crc 0x8000 and a data bit of 0 the register shifts to 0, then becomes the
            // polynomial.
            if (static_cast<bool>(byte >> bit & 1) != top)
                crc ^= polynomial;
        }
    }
    // Applied before the reversal, so finalXor is given unreflected.
    crc ^= finalXor;
    return reflect ? Reverse16(crc) : crc;
}

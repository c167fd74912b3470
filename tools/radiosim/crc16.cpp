/*
 * Both CRCs run the same bitwise loop and differ only in start value and polynomial, whose bits
 * are reversed because the loop shifts right.
 */
#include "crc16.h"

namespace radiosim {

namespace {

std::uint16_t Reflected(const Bytes& bytes, std::uint16_t crc, std::uint16_t polynomial)
{
    for (char c : bytes) {
        // The byte enters at the low end, so its lowest bit is handled first.
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ polynomial) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace

std::uint16_t Crc16Kermit(const Bytes& bytes)
{
    return Reflected(bytes, 0x0000, 0x8408);
}

std::uint16_t Crc16Modbus(const Bytes& bytes)
{
    return Reflected(bytes, 0xffff, 0xa001);
}

} // namespace radiosim

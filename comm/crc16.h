#pragma once
// The program's one CRC-16 routine, in its parameterised bitwise form: the radio's image
// CRC, the Modbus frames' CRC and the scripts' CRC function all come from it.

#include <QByteArray>

#include <cstdint>

// Bitwise CRC-16 over the data, of any length. With reflect set every input byte is
// taken least significant bit first and the result is bit-reversed.
std::uint16_t Crc16Generic(const QByteArray& data, std::uint16_t initial, std::uint16_t polynomial,
                           std::uint16_t finalXor, bool reflect);

#pragma once
// The two 16-bit CRCs the radios use, both in their reflected, table-free form.

#include "bytes.h"

#include <cstdint>

namespace radiosim {

// CRC-16/KERMIT (polynomial 0x1021 reflected, initial 0, no final XOR): the check value
// a radio reports for the VM image it received. "123456789" gives 0x2189.
std::uint16_t Crc16Kermit(const Bytes& bytes);
// CRC-16/MODBUS (polynomial 0x8005 reflected, initial 0xFFFF, no final XOR), sent low
// byte first. "123456789" gives 0x4B37.
std::uint16_t Crc16Modbus(const Bytes& bytes);

} // namespace radiosim

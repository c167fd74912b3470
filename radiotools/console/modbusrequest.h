#pragma once
// Modbus RTU requests as the tester sends them, their CRC, and what a fitting reply to
// each looks like. No widgets.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// CRC-16/MODBUS of the bytes, of any length, as the two bytes a frame ends with (low
// byte first).
QByteArray ModbusCrc16(const QByteArray& bytes);

namespace ModbusRequest {

// The functions the tester offers: the drop list's text and the function byte.
struct Function {
    const char* text;
    std::uint8_t code;
};
inline constexpr Function kFunctions[] = {
    {"Read Coils (0x01)", 0x01},
    {"Read Discrete Input (0x02)", 0x02},
    {"Read Holding Register (0x03)", 0x03},
    {"Read Input Register (0x04)", 0x04},
    {"Write Single Coil (0x05)", 0x05},
    {"Write Single Register (0x06", 0x06},
    {"Write Multiple Coils (0x0F)", 0x0f},
    {"Write Multiple Register (0x10)", 0x10},
};
inline constexpr int kDefaultFunction = 2;

// Slave, function, start address and quantity (both high byte first), then the CRC: eight
// bytes for every function. The write functions carry their "Nb coils" value in the
// quantity bytes and no data.
QByteArray Build(int slave, std::uint8_t function, int start, int quantity);

// The byte count a normal reply to this request must carry: ceil(quantity / 8) for
// 01/02, 2 x quantity for 03/04. Nothing for the write functions, whose reply has no
// count, and for a count that cannot fit in its byte.
std::optional<int> ExpectedByteCount(const QByteArray& request);
// Replies to 05, 06, 0F and 10 are eight bytes long and repeat the request's bytes 2 to 5.
bool IsWrite(std::uint8_t function);

} // namespace ModbusRequest

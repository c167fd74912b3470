/*
 * Builds the tester's requests and works out from a request's own bytes what its reply must look
 * like, so whoever checks a reply needs only the bytes that were sent. The functions keep no
 * state.
 */
#include "modbusrequest.h"

#include "comm/crc16.h"

QByteArray ModbusCrc16(const QByteArray& bytes)
{
    const std::uint16_t crc = Crc16Generic(bytes, 0xffff, 0x8005, 0x0000, true);
    QByteArray two;
    two += static_cast<char>(crc & 0xff);
    two += static_cast<char>(crc >> 8);
    return two;
}

namespace ModbusRequest {

QByteArray Build(int slave, std::uint8_t function, int start, int quantity)
{
    QByteArray r;
    // Values too wide for their field lose their high bits without an error: slave 257 goes out as
    // 1.
    r += static_cast<char>(slave & 0xff);
    r += static_cast<char>(function);
    r += static_cast<char>((start >> 8) & 0xff);
    r += static_cast<char>(start & 0xff);
    r += static_cast<char>((quantity >> 8) & 0xff);
    r += static_cast<char>(quantity & 0xff);
    return r + ModbusCrc16(r);
}

bool IsWrite(std::uint8_t function)
{
    return function == 0x05 || function == 0x06 || function == 0x0f || function == 0x10;
}

std::optional<int> ExpectedByteCount(const QByteArray& request)
{
    if (request.size() < 6)
        return std::nullopt;
    const int quantity = static_cast<std::uint8_t>(request[4]) << 8 | static_cast<std::uint8_t>(request[5]);
    int count = -1;
    switch (static_cast<std::uint8_t>(request[1])) {
    case 0x01:
    case 0x02:
        // Rounded up to whole bytes: 10 coils give 17 / 8 = 2.
        count = (quantity + 7) / 8;
        break;
    case 0x03:
    case 0x04:
        count = 2 * quantity;
        break;
    default:
        break;
    }
    // 127 registers still fit with 254 bytes; 128 would need 256. Functions without a count arrive
    // here as -1.
    if (count < 0 || count > 0xff)
        return std::nullopt;
    return count;
}

} // namespace ModbusRequest

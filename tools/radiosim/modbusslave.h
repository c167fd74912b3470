#pragma once
// A Modbus RTU slave, as the radio link's far end plays it in the MODBUS link mode.
//
// Data: holding register a holds a, input register a holds 0xFFFF - a, coil a is on when
// a is odd, discrete input a is on when a is even, until a write changes a coil or a
// holding register. Requests with a bad CRC, for another slave or broadcast (address 0)
// get no reply. An unknown function gets exception 01, a quantity out of the standard's
// range or a write request without its byte count and data exception 03, a range past
// address 65535 exception 02. Two switches let tests go beyond the standard: a chosen
// byte count in read replies, and bare write requests taken as written.

#include "bytes.h"

#include <cstdint>
#include <map>
#include <optional>

namespace radiosim {

class ModbusSlave {
public:
    int address = 1;
    // >= 0: every read reply (01 to 04) carries this many data bytes, whatever the
    // quantity asked, with this count in its count byte.
    int byteCount = -1;
    // Write requests as the desktop tester sends them, eight bytes whatever the function,
    // are taken as written: 0F and 10 without byte count and data, 05 with any value.
    // Each gets the standard reply of eight bytes.
    bool bareWrites = false;

    // The reply frame (CRC included) to a request frame, or nothing.
    std::optional<Bytes> Handle(const Bytes& request);

    std::uint16_t HoldingRegister(int at) const;
    bool Coil(int at) const;
    // Appends the CRC-16/MODBUS of the frame, low byte first.
    static Bytes WithCrc(const Bytes& frame);
    // The length of the request that begins with these bytes, 0 while it cannot be told.
    static std::size_t RequestLength(const Bytes& begin);

private:
    std::optional<Bytes> Reply(const Bytes& r);
    Bytes Exception(const Bytes& r, std::uint8_t code) const;

    std::map<int, std::uint16_t> holding;
    std::map<int, bool> coils;
};

} // namespace radiosim

/*
 * Answers Modbus RTU request frames from two sparse maps that hold just the written values; an
 * address without an entry gets a value computed from its number. Handle checks length, CRC and
 * slave address, then passes the frame without its CRC to Reply, which picks the function,
 * validates the fields and builds data, an echo or an exception. WithCrc both seals the replies
 * and verifies the requests. RequestLength stands apart: it tells how long a request will be while
 * its bytes are still coming in.
 */
#include "modbusslave.h"

#include "crc16.h"

namespace radiosim {

namespace {

// Big-endian, as Modbus sends its fields: bytes 01 2C at i give 300. Both i and i + 1 must lie
// within b.
int Be16(const Bytes& b, std::size_t i)
{
    return At(b, i) << 8 | At(b, i + 1);
}

void PutBe16(Bytes& out, int v)
{
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
}

constexpr int kAddressSpace = 0x10000;

} // namespace

Bytes ModbusSlave::WithCrc(const Bytes& frame)
{
    const std::uint16_t crc = Crc16Modbus(frame);
    // Low byte first, unlike the other 16-bit fields: a CRC of 0x1234 is appended as 34 12.
    return frame + static_cast<char>(crc & 0xff) + static_cast<char>(crc >> 8);
}

std::size_t ModbusSlave::RequestLength(const Bytes& b)
{
    if (b.size() < 2)
        return 0;
    switch (At(b, 1)) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
        return 8;
    case 0x0f: case 0x10:
        // Seven bytes up to the byte count, the data and two CRC bytes: a count of 4 gives 13. The
        // count itself is the seventh byte, so a shorter start gives 0.
        return b.size() < 7 ? 0 : 9 + At(b, 6);
    default:
        return 0;
    }
}

std::uint16_t ModbusSlave::HoldingRegister(int at) const
{
    // A lookup with find adds no entry, so reading leaves the map as it was.
    const auto it = holding.find(at);
    return it != holding.end() ? it->second : static_cast<std::uint16_t>(at);
}

bool ModbusSlave::Coil(int at) const
{
    const auto it = coils.find(at);
    return it != coils.end() ? it->second : (at & 1) != 0;
}

Bytes ModbusSlave::Exception(const Bytes& r, std::uint8_t code) const
{
    // The function comes back with its top bit set: function 03 refused with code 02 gives 83 02
    // after the address.
    return WithCrc(Bytes{r[0], static_cast<char>(At(r, 1) | 0x80), static_cast<char>(code)});
}

std::optional<Bytes> ModbusSlave::Handle(const Bytes& request)
{
    // Address, function and two CRC bytes are the least a frame can have; this also keeps the
    // subtraction below from wrapping and lets Reply read bytes 0 and 1.
    if (request.size() < 4)
        return std::nullopt;
    const Bytes body = request.substr(0, request.size() - 2);
    if (WithCrc(body) != request)
        return std::nullopt;
    if (At(body, 0) == 0 || At(body, 0) != (address & 0xff))
        return std::nullopt;
    return Reply(body);
}

std::optional<Bytes> ModbusSlave::Reply(const Bytes& r)
{
    const std::uint8_t fn = At(r, 1);
    const bool known = fn == 0x01 || fn == 0x02 || fn == 0x03 || fn == 0x04 || fn == 0x05 || fn == 0x06 ||
                       fn == 0x0f || fn == 0x10;
    // Tested ahead of the length, so a short frame with an unknown function gets exception 01 and
    // not 03.
    if (!known)
        return Exception(r, 0x01);
    if (r.size() < 6)
        return Exception(r, 0x03);
    const int start = Be16(r, 2), value = Be16(r, 4);
    Bytes out = r.substr(0, 2);
    // Comes before the quantity and range checks, so a read that would otherwise get an exception
    // is answered too. Data byte i holds i, and just the low eight bits count: a byteCount of 300
    // gives 44 bytes.
    if (byteCount >= 0 && fn <= 0x04) {
        out += static_cast<char>(byteCount & 0xff);
        for (int i = 0; i < (byteCount & 0xff); ++i)
            out += static_cast<char>(i);
        return WithCrc(out);
    }
    // Six bytes are the eight of the bare request without its CRC. Functions 0F and 10 carry no
    // values in this form, so they are echoed and the maps stay unchanged.
    if (bareWrites && r.size() == 6 && (fn == 0x05 || fn == 0x0f || fn == 0x10)) {
        if (fn == 0x05)
            coils[start] = value != 0;
        return WithCrc(r);
    }
    switch (fn) {
    case 0x01:
    case 0x02: {
        if (r.size() != 6 || value < 1 || value > 2000)
            return Exception(r, 0x03);
        // The sum is one past the last address: start 65535 with quantity 1 makes 65536 and
        // passes, quantity 2 does not.
        if (start + value > kAddressSpace)
            return Exception(r, 0x02);
        // Rounded up to whole bytes, with the unused high bits of the last one left 0. Ten
        // untouched coils from address 0 give AA 02.
        Bytes bits(static_cast<std::size_t>((value + 7) / 8), '\0');
        for (int i = 0; i < value; ++i) {
            const bool on = fn == 0x01 ? Coil(start + i) : ((start + i) & 1) == 0;
            if (on)
                bits[static_cast<std::size_t>(i / 8)] = static_cast<char>(At(bits, static_cast<std::size_t>(i / 8)) | 1 << (i % 8));
        }
        out += static_cast<char>(bits.size());
        return WithCrc(out + bits);
    }
    case 0x03:
    case 0x04: {
        if (r.size() != 6 || value < 1 || value > 125)
            return Exception(r, 0x03);
        if (start + value > kAddressSpace)
            return Exception(r, 0x02);
        out += static_cast<char>(2 * value);
        for (int i = 0; i < value; ++i)
            PutBe16(out, fn == 0x03 ? HoldingRegister(start + i) : 0xffff - (start + i));
        return WithCrc(out);
    }
    case 0x05:
        if (r.size() != 6 || (value != 0xff00 && value != 0x0000))
            return Exception(r, 0x03);
        coils[start] = value == 0xff00;
        return WithCrc(r);
    case 0x06:
        if (r.size() != 6)
            return Exception(r, 0x03);
        holding[start] = static_cast<std::uint16_t>(value);
        return WithCrc(r);
    default: {   // 0x0F, 0x10: start, quantity, byte count, data
        const bool coilWrite = fn == 0x0f;
        const int maxQuantity = coilWrite ? 1968 : 123;
        const std::size_t count = coilWrite ? static_cast<std::size_t>((value + 7) / 8) : static_cast<std::size_t>(2 * value);
        // The quantity, the byte count and the real length must agree: ten coils need a count of 2
        // and nine bytes in r. All checks come before the first store, so a refused write changes
        // nothing.
        if (value < 1 || value > maxQuantity || r.size() != 7 + count || At(r, 6) != count)
            return Exception(r, 0x03);
        if (start + value > kAddressSpace)
            return Exception(r, 0x02);
        for (int i = 0; i < value; ++i) {
            if (coilWrite)
                coils[start + i] = (At(r, 7 + static_cast<std::size_t>(i / 8)) >> (i % 8)) & 1;
            else
                holding[start + i] = static_cast<std::uint16_t>(Be16(r, 7 + 2 * static_cast<std::size_t>(i)));
        }
        // The reply repeats address, function, start and quantity, without the byte count and
        // data.
        return WithCrc(r.substr(0, 6));
    }
    }
}

} // namespace radiosim

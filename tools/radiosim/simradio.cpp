/*
 * Plays one radio by answering command payloads out of three 256-byte register images. Handle
 * picks the action by the first byte and returns the reply payload, or nothing where the radio
 * stays silent. Command 04 writes land in TMP, transfers carry them on to RAM or EEPROM, and a
 * reset copies EEPROM over the other two. A setting that must outlast a reset therefore has to
 * reach EEPROM first.
 */
#include "simradio.h"

#include "crc16.h"

#include <sstream>

namespace radiosim {

std::optional<Mac> ParseMac(const std::string& text)
{
    Mac mac{};
    std::istringstream in(text);
    std::string part;
    int i = 0;
    while (std::getline(in, part, '.')) {
        // The i > 3 test stops a fifth part before it is stored past the array, and the
        // three-digit limit keeps stoi from overflowing; 256 passes here and fails the next test.
        if (i > 3 || part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int v = std::stoi(part);
        if (v > 255)
            return std::nullopt;
        mac[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(v);
    }
    if (i != 4)
        return std::nullopt;
    return mac;
}

Bytes RemoteAddress(const Mac& mac)
{
    return Bytes{static_cast<char>(mac[3]), static_cast<char>(mac[2]), static_cast<char>(mac[1])};
}

std::map<int, Bytes> RadioProfile::DefaultFactory()
{
    // Beside the registers the program itself knows, the parameters of the shipped
    // register map whose factory setting is not 0 (data/restore.sql): firmware version,
    // serial baud rate, VM cycle time, preamble length and sync word.
    return {
        {0x00, Bytes("\x04\x01", 2)},
        {kDynOffset, Bytes("\x01\x01\x05\x01\x00\x0a", kDynSize)},
        {kEobOffset, Bytes(1, '\0')},
        {kGpioOffset, Bytes("\x0a\x08\x00\x00", kGpioCount)},
        {48, Bytes("\x00\xc2\x01\x00", 4)},
        {73, Bytes("\x64\x00", 2)},
        {80, Bytes("\x04\x2d", 2)},
    };
}

namespace {

char Code(std::uint8_t command)
{
    return static_cast<char>(command | 0x10);
}

void PutLe16(Bytes& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

} // namespace

SimRadio::SimRadio(RadioProfile radioProfile) : profile(std::move(radioProfile))
{
    LoadFactory();
    // Latched here and in Reset only, so changing the RAM register alone does not switch
    // reporting.
    eobReporting = At(memory[kRam], kEobOffset) == 1;
}

void SimRadio::LoadFactory()
{
    Bytes image(kMemorySize, '\0');
    // An entry that would cross the end is skipped whole; replace would otherwise grow the image
    // beyond the size that Read checks against.
    for (const auto& [offset, bytes] : profile.factory)
        if (offset >= 0 && offset + static_cast<int>(bytes.size()) <= kMemorySize)
            image.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    memory.fill(image);
}

// A bad location throws, while a range that does not fit is ignored. The sign is tested first
// because -1 plus a size of 1 wraps to 0 and would pass the other test.
void SimRadio::Poke(int location, int offset, const Bytes& bytes)
{
    Bytes& m = memory.at(static_cast<std::size_t>(location));
    if (offset >= 0 && offset + bytes.size() <= m.size())
        m.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
}

std::optional<Bytes> SimRadio::Handle(const Bytes& p)
{
    if (p.empty())
        return std::nullopt;
    const std::uint8_t command = At(p, 0);
    switch (command) {
    case 0x02:
        Reset();
        return std::nullopt;
    case 0x03:
        return Read(p);
    case 0x04:
        return Write(p);
    case 0x05:
    case 0x07:
        transmissions.push_back(p.substr(1));
        return std::nullopt;
    case 0x0a:
        if (p.size() < 1 + kDynSize)
            return std::nullopt;
        // Goes straight to RAM, so TMP and EEPROM keep their values and a reset brings the EEPROM
        // ones back.
        memory[kRam].replace(kDynOffset, kDynSize, p.substr(1, kDynSize));
        return Bytes(1, Code(command));
    case 0x0b:
        return Transfer(p);
    case 0x0d:
        return VmUpload(p);
    case 0x0e:
        return Bytes(1, '\x1e');
    case 0x8e: {
        Bytes reply(1, '\x1e');
        for (std::uint8_t part : profile.mac)
            reply += static_cast<char>(part);
        return reply;
    }
    default:
        return std::nullopt;
    }
}

// With the default factory image, 03 01 02 06 reads six RAM bytes from offset 2 and returns 13 01
// 02 06 01 01 05 01 00 0a. Offset plus count may reach 256, which includes the last byte.
std::optional<Bytes> SimRadio::Read(const Bytes& p)
{
    if (p.size() < 4)
        return std::nullopt;
    const int location = At(p, 1), offset = At(p, 2), count = At(p, 3);
    if (location > kEeprom || offset + count > kMemorySize)
        return std::nullopt;
    return Bytes{'\x13', p[1], p[2], p[3]} +
           memory[static_cast<std::size_t>(location)].substr(static_cast<std::size_t>(offset),
                                                              static_cast<std::size_t>(count));
}

std::optional<Bytes> SimRadio::Write(const Bytes& p)
{
    // 04, location (always TMP, whatever it says), offset, count, data. A count that
    // disagrees with the data writes what both cover.
    if (p.size() < 4)
        return std::nullopt;
    const int offset = At(p, 2);
    const Bytes data = p.substr(4, std::min<std::size_t>(At(p, 3), p.size() - 4));
    if (offset + static_cast<int>(data.size()) > kMemorySize)
        return std::nullopt;
    memory[kTmp].replace(static_cast<std::size_t>(offset), data.size(), data);
    return Bytes(1, '\x14');
}

std::optional<Bytes> SimRadio::Transfer(const Bytes& p)
{
    if (p.size() < 2)
        return std::nullopt;
    switch (At(p, 1)) {
    case 0: memory[kTmp] = memory[kRam]; break;
    case 1: memory[kRam] = memory[kTmp]; break;
    case 2: memory[kEeprom] = memory[kTmp]; break;
    case 3:
        if (memory[kTmp].compare(kGuardOffset, profile.guard.size(), profile.guard) != 0)
            return std::nullopt;
        // This refills TMP too, so with the default factory image the guard is wiped and must be
        // written again before another factory reset.
        LoadFactory();
        ++factoryResets;
        break;
    default: return std::nullopt;
    }
    return Bytes(1, '\x1b');
}

std::optional<Bytes> SimRadio::VmUpload(const Bytes& p)
{
    if (p.size() < 2)
        return std::nullopt;
    Bytes reply{'\x1d', p[1]};
    switch (At(p, 1)) {
    case 0:
        vm.image.clear();
        ++vm.starts;
        return reply;
    case 1: {
        const std::size_t from = vm.image.size();
        vm.image += p.substr(2);
        // Inverts the byte once, when the chunk holding it arrives: with 10 bytes stored and 8
        // coming, offsets 10 to 17 match. Without the lower bound each later chunk would invert it
        // again.
        if (corruptVmAt && *corruptVmAt >= from && *corruptVmAt < vm.image.size())
            vm.image[*corruptVmAt] = static_cast<char>(~At(vm.image, *corruptVmAt));
        return reply;
    }
    case 2:
        if (p.size() < 4)
            return std::nullopt;
        // Low byte first: 34 12 gives 0x1234.
        vm.entry = static_cast<std::uint16_t>(At(p, 2) | At(p, 3) << 8);
        ++vm.stops;
        PutLe16(reply, static_cast<std::uint16_t>(vm.image.size()));
        PutLe16(reply, Crc16Kermit(vm.image));
        PutLe16(reply, vm.entry);
        return reply;
    default:
        return std::nullopt;
    }
}

void SimRadio::Reset()
{
    // RAM must be loaded before TMP is copied from it; afterwards all three memories are equal.
    // The VM store and the recorded transmissions survive.
    memory[kRam] = memory[kEeprom];
    memory[kTmp] = memory[kRam];
    eobReporting = At(memory[kRam], kEobOffset) == 1;
    ++resets;
}

} // namespace radiosim

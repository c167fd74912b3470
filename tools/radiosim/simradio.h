#pragma once
// One simulated radio: its three register memories, its VM program store, and its
// answers to the command payloads (local form; the remote wrapper is the network's).
//
// Register map. Each memory (TMP 0, RAM 1, EEPROM 2) is a plain array of kMemorySize
// bytes; a register is a byte range [offset, offset + count). Registers with a meaning
// of their own here:
//   2..7   the dynamic-parameter block: phase out, phase in, hops, random access,
//          reduced-data enable, duty-cycle divider (command 0x0A writes it into RAM)
//   0x11   EOB reporting, 1 on; takes effect at the next reset
//   27..30 GPIO bit fields, one byte each
//   0x81   the four-byte factory-reset guard (compared in TMP)
// Everything else is storage without meaning. All three memories start as the factory
// image (see RadioProfile).

#include "bytes.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace radiosim {

enum Location : int { kTmp = 0, kRam = 1, kEeprom = 2 };

inline constexpr int kMemorySize = 256;
inline constexpr int kDynOffset = 2;
inline constexpr int kDynSize = 6;
inline constexpr int kEobOffset = 0x11;
inline constexpr int kGpioOffset = 27;
inline constexpr int kGpioCount = 4;
inline constexpr int kGuardOffset = 0x81;

// The four parts of a MAC text a0.a1.a2.a3.
using Mac = std::array<std::uint8_t, 4>;
// "10.20.30.40"; nothing unless four dot-separated numbers 0 to 255.
std::optional<Mac> ParseMac(const std::string& text);
// The three address bytes that name a remote radio in a payload: a3, a2, a1.
Bytes RemoteAddress(const Mac& mac);

struct RadioProfile {
    Mac mac{0, 0, 0, 1};
    // Factory image: bytes at offsets; every other byte is 0.
    std::map<int, Bytes> factory = DefaultFactory();
    // The four bytes that must stand at kGuardOffset in TMP for a factory reset.
    Bytes guard = Bytes("KORV");

    // The dynamic parameters 01 01 05 01 00 0a (one slot out and in, five hops, one
    // random-access slot, reduced data off, divider 10); EOB reporting off; the GPIO
    // fields 0a 08 00 00; and the other non-zero factory settings of the shipped
    // register map (see README.md).
    static std::map<int, Bytes> DefaultFactory();
};

// What the radio did with its VM program store.
struct VmStore {
    Bytes image;          // bytes received since the last start (erase)
    int starts = 0;       // start (erase) requests
    int stops = 0;        // stop requests
    std::uint16_t entry = 0;   // main entry of the last stop request
};

class SimRadio {
public:
    explicit SimRadio(RadioProfile profile = {});

    // The reply payload to a command payload, or nothing when the radio does not answer
    // (no reply is due, the command is unknown, or its arguments are out of range).
    std::optional<Bytes> Handle(const Bytes& payload);

    const RadioProfile& Profile() const { return profile; }
    const Bytes& Memory(int location) const { return memory[static_cast<std::size_t>(location)]; }
    // Sets bytes of a memory directly, as a test fixture does.
    void Poke(int location, int offset, const Bytes& bytes);
    bool EobReporting() const { return eobReporting; }
    int Resets() const { return resets; }
    int FactoryResets() const { return factoryResets; }
    const VmStore& Vm() const { return vm; }
    // From now on the byte received for this offset of a VM image is stored with its bits
    // inverted, so that the radio's CRC differs from the sender's; none: stored as sent.
    void CorruptVmByte(std::optional<std::size_t> offset) { corruptVmAt = offset; }
    // Data of the long and reduced data transmissions (commands 0x05 and 0x07).
    const std::vector<Bytes>& Transmissions() const { return transmissions; }

private:
    std::optional<Bytes> Read(const Bytes& p);
    std::optional<Bytes> Write(const Bytes& p);
    std::optional<Bytes> Transfer(const Bytes& p);
    std::optional<Bytes> VmUpload(const Bytes& p);
    void Reset();
    void LoadFactory();

    RadioProfile profile;
    std::array<Bytes, 3> memory;
    bool eobReporting = false;
    int resets = 0;
    int factoryResets = 0;
    VmStore vm;
    std::optional<std::size_t> corruptVmAt;
    std::vector<Bytes> transmissions;
};

} // namespace radiosim

#pragma once
// The simulated memories of one VM: 64 KiB of code and 64 KiB of data, the limits that
// the target definition gives them, and the error flags that an access outside them
// sets. SimMemRead and SimMemWrite are the interpreter's memory callbacks; their
// context is the SimMemory, so several simulations can run side by side.
//
// A size of 0 is what a written size of 65536 becomes in 16 bits, and it is read as
// that: the whole 64 KiB. Byte and word accesses follow the same rule, both bytes of a
// word must lie below the size, so with size 0 every byte passes and only a word at
// FFFF (whose second byte would be at 10000) fails.

#include <cstdint>
#include <memory>

enum SimError : std::uint8_t {
    SimDataOutOfRange = 1,  // a data access outside the RAM size
    SimCodeAccess = 2,      // a code access outside the program size, or any code write
};

class SimMemory {
public:
    SimMemory();

    // The limits, as the target definition's program size and RAM size.
    void SetLimits(std::uint16_t programSize, std::uint16_t ramSize);
    std::uint16_t ProgramSize() const { return programSize; }
    std::uint16_t RamSize() const { return ramSize; }

    std::uint8_t ErrorFlags() const { return errorFlags; }
    void SetErrorFlags(std::uint8_t flags) { errorFlags = flags; }

    // Direct access for the host (loading an image, showing memory); no limits apply.
    std::uint8_t* Code() { return code.get(); }
    std::uint8_t* Data() { return data.get(); }
    const std::uint8_t* Code() const { return code.get(); }
    const std::uint8_t* Data() const { return data.get(); }

    static std::uint16_t SimMemRead(std::uint16_t address, int mode, void* context);
    static void SimMemWrite(std::uint16_t address, std::uint16_t value, int mode, void* context);

    static constexpr std::uint32_t kSpace = 65536;

private:
    std::unique_ptr<std::uint8_t[]> code;
    std::unique_ptr<std::uint8_t[]> data;
    std::uint16_t programSize = 0;
    std::uint16_t ramSize = 0;
    std::uint32_t codeLimit = kSpace;
    std::uint32_t dataLimit = kSpace;
    std::uint8_t errorFlags = 0;
};

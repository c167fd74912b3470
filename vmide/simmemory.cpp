/*
 * Keeps code and data in two separate arrays and checks each callback access against a limit
 * before touching them. A refused read returns 0 and a refused write changes nothing; both leave a
 * flag that stays set until SetErrorFlags replaces it.
 */
#include "simmemory.h"

#include "vminterp.h"

namespace {

std::uint32_t Limit(std::uint16_t size)
{
    return size == 0 ? SimMemory::kSpace : size;
}

// Both bytes of a word must lie below the limit.
inline bool Allowed(std::uint16_t address, bool word, std::uint32_t limit)
{
    // Computed in 32 bits, so a word at FFFF gives 10000 and does not wrap to 0. With limit 256 a
    // byte at 255 passes and a word there fails.
    return std::uint32_t{address} + (word ? 1u : 0u) < limit;
}

}  // namespace

SimMemory::SimMemory()
    : code(new std::uint8_t[kSpace]())
    , data(new std::uint8_t[kSpace]())
{
}

void SimMemory::SetLimits(std::uint16_t newProgramSize, std::uint16_t newRamSize)
{
    programSize = newProgramSize;
    ramSize = newRamSize;
    codeLimit = Limit(programSize);
    dataLimit = Limit(ramSize);
}

std::uint16_t SimMemory::SimMemRead(std::uint16_t address, int mode, void* context)
{
    auto& m = *static_cast<SimMemory*>(context);
    const bool word = mode & VmDataWord;
    const bool isCode = mode & VmCodeByte;
    if (!Allowed(address, word, isCode ? m.codeLimit : m.dataLimit)) {
        m.errorFlags |= isCode ? SimCodeAccess : SimDataOutOfRange;
        return 0;
    }
    const std::uint8_t* memory = isCode ? m.code.get() : m.data.get();
    // A word that passed the limit test ends below 65536, so address + 1 stays inside.
    return word ? static_cast<std::uint16_t>(memory[address] << 8 | memory[address + 1]) : memory[address];
}

void SimMemory::SimMemWrite(std::uint16_t address, std::uint16_t value, int mode, void* context)
{
    auto& m = *static_cast<SimMemory*>(context);
    if (mode & VmCodeByte) {
        m.errorFlags |= SimCodeAccess;
        return;
    }
    const bool word = mode & VmDataWord;
    if (!Allowed(address, word, m.dataLimit)) {
        m.errorFlags |= SimDataOutOfRange;
        return;
    }
    if (word) {
        // High byte first, as SimMemRead joins them: 1234 is stored as 12, 34.
        m.data[address] = static_cast<std::uint8_t>(value >> 8);
        m.data[address + 1] = static_cast<std::uint8_t>(value);
    } else {
        m.data[address] = static_cast<std::uint8_t>(value);
    }
}

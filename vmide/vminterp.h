#pragma once
// The Nimbrel VM, one instruction at a time. The interpreter owns no memory: code, data
// and stack are reached only through the host's callbacks, and the user functions
// fn0 .. fn15 through a third one. Every address is reduced to 16 bits before it
// reaches a callback, so a host indexing a 64 KiB array can never be handed 65536.

#include <cstdint>

// Access modes of memRead and memWrite: bit 0 a big-endian word (else one byte),
// bit 1 code memory (else data memory).
enum VmAccess : int {
    VmDataByte = 0,
    VmDataWord = 1,
    VmCodeByte = 2,
    VmCodeWord = 3,
};

// For a byte access the byte is in the low 8 bits; a byte write stores the low byte.
using VmMemRead = std::uint16_t (*)(std::uint16_t address, int mode, void* context);
using VmMemWrite = void (*)(std::uint16_t address, std::uint16_t value, int mode, void* context);
// number 0..15, count 0..255; the argument words are valid only during the call.
using VmUserCall = std::uint16_t (*)(int number, int count, const std::uint16_t* arguments, void* context);

// Plain data filled by the host before the first step; steps change only ip, sp, sfp.
struct VmState {
    std::uint16_t ip = 0;
    std::uint16_t sp = 0;
    std::uint16_t sfp = 0;
    void* context = nullptr;  // handed unchanged to every callback
    VmMemRead memRead = nullptr;
    VmMemWrite memWrite = nullptr;
    VmUserCall userCall = nullptr;
};

// Executes the instruction at ip. Errors show only through the host's callbacks.
//
// Where the instruction set leaves a result open: div by 0 pushes 0 and mod by 0 pushes
// the dividend. The reserved opcode 8F changes nothing, not even ip; the reserved
// memory-group opcodes (C7, CF, D7, DF, E7, EF) make their group's access at address 0
// and also leave ip where it is.
void VmStep(VmState& state);

// Enters a function from outside: push sfp with bit 0 set, push ip, sfp = sp,
// ip = entry. Nothing is executed; when the function returns, ip, sp and sfp are back.
void VmInterrupt(VmState& state, std::uint16_t entry);

void VmPush(VmState& state, std::uint16_t value);
std::uint16_t VmPop(VmState& state);

// Slots 0..31 are locals at sfp - 2 - 2 * slot; -32..-1 are arguments at
// sfp + 2 - 2 * slot. Other slot numbers are reduced to their low 6 bits, read signed.
std::uint16_t VmGetLocal(const VmState& state, int slot);
void VmSetLocal(VmState& state, int slot, std::uint16_t value);

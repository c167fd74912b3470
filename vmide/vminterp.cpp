#include "vminterp.h"

#include "opcodes.h"

#include <array>

namespace {

namespace op = nimbrel::op;

// The operand byte counts of the instruction table, packed for the step's hot path.
constexpr std::array<std::uint8_t, 256> kOperandBytes = [] {
    std::array<std::uint8_t, 256> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = nimbrel::opcodeInfo[i].operandBytes;
    return bytes;
}();

// Every address leaves here as a 16-bit value: the sums below are formed in int and
// reduced modulo 65536 by the conversion, never handed on wider.
inline std::uint16_t Wrap(int address)
{
    return static_cast<std::uint16_t>(address);
}

// The stack operations, inlined into the step; VmPush and VmPop are the same for hosts.
inline void Push(VmState& s, std::uint16_t value)
{
    s.sp = Wrap(s.sp - 2);
    s.memWrite(s.sp, value, VmDataWord, s.context);
}

inline std::uint16_t Pop(VmState& s)
{
    const std::uint16_t value = s.memRead(s.sp, VmDataWord, s.context);
    s.sp = Wrap(s.sp + 2);
    return value;
}

inline std::int32_t Signed(std::uint16_t word)
{
    return static_cast<std::int16_t>(word);
}

inline std::uint16_t SlotAddress(std::uint16_t sfp, int field)
{
    const int slot = (field & 0x3F) >= 32 ? (field & 0x3F) - 64 : (field & 0x3F);
    return Wrap(slot >= 0 ? sfp - 2 - 2 * slot : sfp + 2 - 2 * slot);
}

// The operand bytes that follow the opcode, as many as the instruction table gives it.
inline std::uint16_t Operand(const VmState& s, std::uint16_t own, std::uint8_t opcode)
{
    const std::uint16_t at = Wrap(own + 1);
    return kOperandBytes[opcode] == 2 ? s.memRead(at, VmCodeWord, s.context)
                                      : static_cast<std::uint16_t>(s.memRead(at, VmCodeByte, s.context) & 0xFF);
}

// The operand as a relative offset: 8-bit offsets are signed, 16-bit ones wrap alike.
inline std::uint16_t Target(const VmState& s, std::uint16_t own, std::uint8_t opcode)
{
    const std::uint16_t operand = Operand(s, own, opcode);
    const int offset = kOperandBytes[opcode] == 1 ? static_cast<std::int8_t>(operand) : operand;
    return Wrap(own + offset);
}

// The call sequence. A caller that drops the result has a pop right behind the call:
// it is skipped on return, and the frame mark tells the return not to push a result.
void CallTo(VmState& s, std::uint16_t next, std::uint16_t target)
{
    std::uint16_t frame = s.sfp;
    std::uint16_t back = next;
    if ((s.memRead(next, VmCodeByte, s.context) & 0xFF) == op::pop) {
        frame |= 1;
        back = Wrap(next + 1);
    }
    Push(s, frame);
    Push(s, back);
    s.sfp = s.sp;
    s.ip = target;
}

void ReturnWith(VmState& s, std::uint16_t result)
{
    s.sp = s.sfp;
    s.ip = Pop(s);
    const std::uint16_t frame = Pop(s);
    if (frame & 1) {
        s.sfp = frame & 0xFFFE;
    } else {
        s.sfp = frame;
        Push(s, result);
    }
}

std::uint16_t Arithmetic(std::uint8_t opcode, std::uint16_t a, std::uint16_t b)
{
    const std::int32_t sa = Signed(a);
    const std::int32_t sb = Signed(b);
    switch (opcode) {
    case op::add: return static_cast<std::uint16_t>(a + b);
    case op::sub: return static_cast<std::uint16_t>(a - b);
    case op::mul: return static_cast<std::uint16_t>(static_cast<std::uint32_t>(a) * b);
    // In 32 bits -32768 / -1 is 32768, whose low 16 bits are the 8000 the VM gives.
    case op::div: return sb == 0 ? 0 : static_cast<std::uint16_t>(sa / sb);
    case op::mod: return sb == 0 ? a : static_cast<std::uint16_t>(sa % sb);
    case op::shl: {
        const unsigned count = b & 31u;
        return count >= 16 ? 0 : static_cast<std::uint16_t>(static_cast<std::uint32_t>(a) << count);
    }
    case op::shr: {
        const unsigned count = b & 31u;
        if (count >= 15)
            return sa < 0 ? 0xFFFF : 0;
        return static_cast<std::uint16_t>(sa >> count);
    }
    case op::andb: return a & b;
    case op::orb: return a | b;
    case op::xorb: return a ^ b;
    case op::andl: return a != 0 && b != 0;
    case op::orl: return a != 0 || b != 0;
    case op::cl: return sa < sb;
    case op::cle: return sa <= sb;
    case op::ce: return a == b;
    case op::cne: return a != b;
    case op::cge: return sa >= sb;
    default: return sa > sb;  // cg
    }
}

// bury g: the g + 1 top words come back with a copy of the top beneath them.
void Bury(VmState& s, int g)
{
    std::array<std::uint16_t, 6> t{};
    for (int i = 0; i <= g; ++i)
        t[i] = Pop(s);
    Push(s, t[0]);
    for (int i = g; i >= 0; --i)
        Push(s, t[i]);
}

// dig g: the word g + 1 below the top moves to the top.
void Dig(VmState& s, int g)
{
    std::array<std::uint16_t, 7> t{};
    for (int i = 0; i <= g + 1; ++i)
        t[i] = Pop(s);
    for (int i = g; i >= 0; --i)
        Push(s, t[i]);
    Push(s, t[g + 1]);
}

void MemoryAccess(VmState& s, std::uint16_t own, std::uint8_t opcode)
{
    const int mode = opcode & 7;
    const int kind = (opcode >> 3) & 7;
    if (mode == 5) {
        Bury(s, kind);
        s.ip = Wrap(own + 1);
        return;
    }
    if (mode == 6) {
        Dig(s, kind);
        s.ip = Wrap(own + 1);
        return;
    }
    const bool word = kind >= 4;
    const int shift = word ? 1 : 0;
    std::uint16_t address = 0;  // the reserved mode 7 accesses address 0
    switch (mode) {
    case 0:
    case 1: address = Operand(s, own, opcode); break;
    case 2: address = Pop(s); break;
    case 3:
    case 4: {
        const std::uint16_t base = Operand(s, own, opcode);  // the operand first, then the index
        address = Wrap(base + (Pop(s) << shift));
        break;
    }
    default: break;
    }
    const int access = word ? VmDataWord : VmDataByte;
    if (kind & 1) {
        s.memWrite(address, Pop(s), access, s.context);
    } else {
        std::uint16_t value = s.memRead(address, access, s.context);
        if (kind == 0)
            value &= 0xFF;
        else if (kind == 2)
            value = static_cast<std::uint16_t>(static_cast<std::int8_t>(value & 0xFF));
        Push(s, value);
    }
    if (mode != 7)
        s.ip = Wrap(own + 1 + kOperandBytes[opcode]);
}

}  // namespace

void VmPush(VmState& state, std::uint16_t value)
{
    Push(state, value);
}

std::uint16_t VmPop(VmState& state)
{
    return Pop(state);
}

std::uint16_t VmGetLocal(const VmState& state, int slot)
{
    return state.memRead(SlotAddress(state.sfp, slot), VmDataWord, state.context);
}

void VmSetLocal(VmState& state, int slot, std::uint16_t value)
{
    state.memWrite(SlotAddress(state.sfp, slot), value, VmDataWord, state.context);
}

void VmInterrupt(VmState& state, std::uint16_t entry)
{
    Push(state, state.sfp | 1);
    Push(state, state.ip);
    state.sfp = state.sp;
    state.ip = entry;
}

void VmStep(VmState& s)
{
    const std::uint16_t own = s.ip;
    const std::uint8_t opcode = s.memRead(own, VmCodeByte, s.context) & 0xFF;
    const std::uint16_t next = Wrap(own + 1 + kOperandBytes[opcode]);

    if (opcode < 0x40) {
        Push(s, s.memRead(SlotAddress(s.sfp, opcode), VmDataWord, s.context));
        s.ip = next;
        return;
    }
    if (opcode < 0x80) {
        s.memWrite(SlotAddress(s.sfp, opcode), Pop(s), VmDataWord, s.context);
        s.ip = next;
        return;
    }
    if (opcode >= 0xC0 && opcode < 0xF0) {
        MemoryAccess(s, own, opcode);
        return;
    }
    if (opcode >= op::fn0 && opcode < 0xC0) {
        const int count = Pop(s) & 0xFF;
        std::array<std::uint16_t, 256> arguments;
        for (int i = 0; i < count; ++i)
            arguments[i] = Pop(s);
        const std::uint16_t result = s.userCall ? s.userCall(opcode - op::fn0, count, arguments.data(), s.context) : 0;
        Push(s, result);
        s.ip = next;
        return;
    }
    if (opcode >= op::pushz_1 && opcode < op::popm_1) {
        for (int i = 0; i <= opcode - op::pushz_1; ++i)
            Push(s, 0);
        s.ip = next;
        return;
    }
    if (opcode >= op::popm_1) {
        const std::uint16_t top = Pop(s);
        s.sp = Wrap(s.sp + 2 * (opcode - op::popm_1 + 1));
        Push(s, top);
        s.ip = next;
        return;
    }

    switch (opcode) {
    case op::notb: Push(s, static_cast<std::uint16_t>(~Pop(s))); break;
    case op::inv: Push(s, static_cast<std::uint16_t>(0 - Pop(s))); break;
    case op::notl: Push(s, Pop(s) == 0); break;
    case 0x8F: return;  // reserved: ip stays on it
    case op::push8u: Push(s, Operand(s, own, opcode)); break;
    case op::push8s: Push(s, static_cast<std::uint16_t>(static_cast<std::int8_t>(Operand(s, own, opcode)))); break;
    case op::push16s: Push(s, Operand(s, own, opcode)); break;
    case op::retw: ReturnWith(s, Pop(s)); return;
    case op::ret: ReturnWith(s, 0); return;
    case op::pop: s.sp = Wrap(s.sp + 2); break;
    case op::call: CallTo(s, next, Pop(s)); return;
    case op::jmp: s.ip = Pop(s); return;
    case op::rjmp8:
    case op::rjmp16: s.ip = Target(s, own, opcode); return;
    case op::rcall8:
    case op::rcall16: CallTo(s, next, Target(s, own, opcode)); return;
    case op::rjif8:
    case op::rjif16:
    case op::rjnif8:
    case op::rjnif16: {
        const bool taken = (Pop(s) != 0) == (opcode <= op::rjif16);
        s.ip = taken ? Target(s, own, opcode) : next;
        return;
    }
    case op::sp: Push(s, s.sp); break;
    case op::sfp: Push(s, s.sfp); break;
    default:
        if (opcode >= op::pushi_p0 && opcode < op::push8u) {
            // pushi: the low 3 bits of the opcode, sign-extended
            const int low = opcode & 7;
            Push(s, static_cast<std::uint16_t>(low >= 4 ? low - 8 : low));
        } else {
            const std::uint16_t b = Pop(s);
            const std::uint16_t a = Pop(s);
            Push(s, Arithmetic(opcode, a, b));
        }
        break;
    }
    s.ip = next;
}

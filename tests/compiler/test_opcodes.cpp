// The instruction-set table against the mnemonic table as the assembler names it.

#include "opcodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nimbrel::opcodeInfo;
using nimbrel::opcodeTableEntry;

namespace {

// The assembler's 256 entries written out row by row.
std::vector<std::string> expectedTable()
{
    // The position in this vector is the opcode, so the blocks must be appended in opcode order;
    // one name too many or too few shifts every later entry.
    std::vector<std::string> t;
    for (int i = 0; i < 64; ++i)
        t.push_back("pushlv_" + std::to_string(i));
    for (int i = 0; i < 64; ++i)
        t.push_back("poplv_" + std::to_string(i));
    // The 128 entries above put this row at 0x80. Its 48 names run to 0xAF, with RESERVED
    // sixteenth at 0x8F and ret at 0x9C.
    for (const char* e : {"add", "sub", "mul", "div", "mod", "shl", "shr", "andb", "orb", "xorb", "andl", "orl", "notb",
                          "inv", "notl", "RESERVED", "pushi_p0", "pushi_p1", "pushi_p2", "pushi_p3", "pushi_n4",
                          "pushi_n3", "pushi_n2", "pushi_n1", "1Upush8u", "1Spush8s", "2Spush16s", "retw", "ret", "pop",
                          "call", "jmp", "1Srjmp8", "2Srjmp16", "1Srcall8", "2Srcall16", "1Srjif8", "2Srjif16",
                          "1Srjnif8", "2Srjnif16", "cl", "cle", "ce", "cne", "cge", "cg", "sp", "sfp"})
        t.push_back(e);
    for (int i = 0; i < 16; ++i)
        t.push_back("fn" + std::to_string(i));
    // Six kinds of eight entries fill 0xC0 to 0xEF. Offset k within kind g is opcode 0xC0 + 8 * g
    // + k, so ld16s (g = 4) starts at 0xE0 and bury_4 is 0xE5.
    int g = 0;
    for (const std::string kind : {"ld8u", "st8u", "ld8s", "st8s", "ld16s", "st16s"}) {
        for (const std::string& e : {"1H" + kind + "_a8", "2H" + kind + "_a16", kind + "_ap", "1H" + kind + "_ap8",
                                     "2H" + kind + "_ap16", "bury_" + std::to_string(g), "dig_" + std::to_string(g),
                                     std::string("RESERVED")})
            t.push_back(e);
        ++g;
    }
    for (int i = 1; i <= 8; ++i)
        t.push_back("pushz_" + std::to_string(i));
    for (int i = 1; i <= 8; ++i)
        t.push_back("popm_" + std::to_string(i));
    return t;
}

}  // namespace

TEST(Opcodes, TableEntriesAsTheAssemblerNamesThem)
{
    const std::vector<std::string> expected = expectedTable();
    // Ends the test before the loop below can index past the end of a short table.
    ASSERT_EQ(expected.size(), 256u);
    for (int op = 0; op < 256; ++op)
        EXPECT_EQ(opcodeTableEntry(static_cast<std::uint8_t>(op)), expected[static_cast<std::size_t>(op)])
            << "opcode " << op;
}

TEST(Opcodes, SevenReservedOpcodes)
{
    // Collects the number each entry stores about itself, not its position, so a wrong stored
    // opcode fails as well. After 0x8F, the reserved slots are the last of each group of eight
    // from 0xC0 on.
    std::vector<int> reserved;
    for (const auto& info : opcodeInfo)
        if (info.mnemonic == "RESERVED")
            reserved.push_back(info.opcode);
    EXPECT_EQ(reserved, (std::vector<int>{0x8F, 0xC7, 0xCF, 0xD7, 0xDF, 0xE7, 0xEF}));
}

// Relaxation turns a 16-bit form into its 8-bit form by subtracting one from the opcode.
TEST(Opcodes, ShortAndLongFormsArePairs)
{
    using namespace nimbrel;
    // These four and two addressing modes for each of six kinds give 16 pairs.
    std::vector<std::uint8_t> longForms = {op::rjmp16, op::rcall16, op::rjif16, op::rjnif16};
    for (int kind = 0; kind < 6; ++kind) {
        longForms.push_back(memoryOpcode(static_cast<MemKind>(kind), MemMode::a16));
        longForms.push_back(memoryOpcode(static_cast<MemKind>(kind), MemMode::ap16));
    }
    for (const std::uint8_t wide : longForms) {
        EXPECT_EQ(opcodeInfo[wide].operandBytes, 2) << opcodeInfo[wide].mnemonic;
        EXPECT_EQ(opcodeInfo[wide - 1].operandBytes, 1) << opcodeInfo[wide - 1].mnemonic;
        // Both halves must share a kind, because shortening may change only the operand's width.
        EXPECT_EQ(opcodeInfo[wide].kind, opcodeInfo[wide - 1].kind) << opcodeInfo[wide].mnemonic;
    }
    // Fixed values anchor the computed ones: 0xC0 + 8 * 5 + 4 = 0xEC, and 0xC0 + 6 = 0xC6.
    EXPECT_EQ(memoryOpcode(MemKind::st16s, MemMode::ap16), 0xEC);
    EXPECT_EQ(memoryOpcode(MemKind::ld8u, MemMode::dig), 0xC6);
}

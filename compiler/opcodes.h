/*
 * Describes every value an opcode byte can take in one table indexed by that byte, and supplies
 * the names and arithmetic for composing opcodes. Numbers within a group follow a pattern, so a
 * base plus a small field selects the wanted row without a search. The text entry is read from the
 * table, while the named constants and the memory group formula are separate literals that must be
 * kept in step with it by hand. The compile-time check at the end covers the order of the rows and
 * nothing else. There is no mutable state, so no call has to come before another.
 */
#pragma once
// The Nimbrel VM instruction set: one row per opcode. The compiler emits from it; the
// assembler, disassembler and interpreter of the desktop program read the same table,
// so this header depends on nothing but the standard library.
//
// Words are 16 bits, big-endian in memory, on the stack and in operands. An instruction
// is its opcode byte followed by 0, 1 or 2 operand bytes, a 16-bit operand high byte first.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel {

// How an operand is written in assembler text: signed or unsigned decimal, or hexadecimal.
enum class OperandKind : char { None = 0, Signed = 'S', Unsigned = 'U', Hex = 'H' };

// One row of the instruction table. The fields depend on each other: a row with no operand bytes
// has kind None, and a row with operand bytes has one of the three letters. Keep that pairing in
// new rows, because opcodeTableEntry puts the letter straight into its text.
struct OpcodeInfo {
    // Repeats the row's own index. Lookups do not need it, but it makes a row readable alone and
    // gives tableIsIndexedByOpcode something to compare with the position.
    std::uint8_t opcode;
    // Not unique, because seven rows share the name RESERVED, so a search by name has to expect
    // more than one match there. The slot instructions are numbered by their encoded field and not
    // by the slot: pushlv_63 reads slot -1 and pushlv_32 reads slot -32.
    std::string_view mnemonic;
    // The whole instruction takes 1 + operandBytes bytes, which is what a reader of code needs to
    // find the next opcode. With push16s at 0x0200 the operand lies at 0x0201 and 0x0202, and the
    // next opcode is at 0x0203.
    std::uint8_t operandBytes;  // 0, 1 or 2
    // In this table Signed marks push8s, push16s and the relative jumps and calls, Unsigned marks
    // push8u alone, and Hex marks the addresses of the memory group. The same operand byte FF is
    // therefore written as -1 after push8s and as 255 after push8u.
    OperandKind kind;
    // Text for a human reader. The row for add spells out both pops, and the binary rows after it
    // leave them implied. The operand pushed first is a: pushing 7 and then 2 makes sub leave 5.
    std::string_view meaning;   // b is the top word, a the word beneath it
};

// The position of a row is its opcode, so a row can be neither moved nor left out, and unused
// values keep a RESERVED row. The upper two bits split off the slot instructions: 00-3F push a
// slot and 40-7F pop into one. From C0 to EF the rows run in blocks of eight, five memory forms
// followed by bury, dig and a reserved value. Being inline constexpr, the table is one object
// shared by all units that include it, and it can be read in constant expressions.
inline constexpr std::array<OpcodeInfo, 256> opcodeInfo = {{
    {0x00, "pushlv_0", 0, OperandKind::None, "push the word of slot 0 (local)"},
    {0x01, "pushlv_1", 0, OperandKind::None, "push the word of slot 1 (local)"},
    {0x02, "pushlv_2", 0, OperandKind::None, "push the word of slot 2 (local)"},
    {0x03, "pushlv_3", 0, OperandKind::None, "push the word of slot 3 (local)"},
    {0x04, "pushlv_4", 0, OperandKind::None, "push the word of slot 4 (local)"},
    {0x05, "pushlv_5", 0, OperandKind::None, "push the word of slot 5 (local)"},
    {0x06, "pushlv_6", 0, OperandKind::None, "push the word of slot 6 (local)"},
    {0x07, "pushlv_7", 0, OperandKind::None, "push the word of slot 7 (local)"},
    {0x08, "pushlv_8", 0, OperandKind::None, "push the word of slot 8 (local)"},
    {0x09, "pushlv_9", 0, OperandKind::None, "push the word of slot 9 (local)"},
    {0x0A, "pushlv_10", 0, OperandKind::None, "push the word of slot 10 (local)"},
    {0x0B, "pushlv_11", 0, OperandKind::None, "push the word of slot 11 (local)"},
    {0x0C, "pushlv_12", 0, OperandKind::None, "push the word of slot 12 (local)"},
    {0x0D, "pushlv_13", 0, OperandKind::None, "push the word of slot 13 (local)"},
    {0x0E, "pushlv_14", 0, OperandKind::None, "push the word of slot 14 (local)"},
    {0x0F, "pushlv_15", 0, OperandKind::None, "push the word of slot 15 (local)"},
    {0x10, "pushlv_16", 0, OperandKind::None, "push the word of slot 16 (local)"},
    {0x11, "pushlv_17", 0, OperandKind::None, "push the word of slot 17 (local)"},
    {0x12, "pushlv_18", 0, OperandKind::None, "push the word of slot 18 (local)"},
    {0x13, "pushlv_19", 0, OperandKind::None, "push the word of slot 19 (local)"},
    {0x14, "pushlv_20", 0, OperandKind::None, "push the word of slot 20 (local)"},
    {0x15, "pushlv_21", 0, OperandKind::None, "push the word of slot 21 (local)"},
    {0x16, "pushlv_22", 0, OperandKind::None, "push the word of slot 22 (local)"},
    {0x17, "pushlv_23", 0, OperandKind::None, "push the word of slot 23 (local)"},
    {0x18, "pushlv_24", 0, OperandKind::None, "push the word of slot 24 (local)"},
    {0x19, "pushlv_25", 0, OperandKind::None, "push the word of slot 25 (local)"},
    {0x1A, "pushlv_26", 0, OperandKind::None, "push the word of slot 26 (local)"},
    {0x1B, "pushlv_27", 0, OperandKind::None, "push the word of slot 27 (local)"},
    {0x1C, "pushlv_28", 0, OperandKind::None, "push the word of slot 28 (local)"},
    {0x1D, "pushlv_29", 0, OperandKind::None, "push the word of slot 29 (local)"},
    {0x1E, "pushlv_30", 0, OperandKind::None, "push the word of slot 30 (local)"},
    {0x1F, "pushlv_31", 0, OperandKind::None, "push the word of slot 31 (local)"},
    {0x20, "pushlv_32", 0, OperandKind::None, "push the word of slot -32 (argument)"},
    {0x21, "pushlv_33", 0, OperandKind::None, "push the word of slot -31 (argument)"},
    {0x22, "pushlv_34", 0, OperandKind::None, "push the word of slot -30 (argument)"},
    {0x23, "pushlv_35", 0, OperandKind::None, "push the word of slot -29 (argument)"},
    {0x24, "pushlv_36", 0, OperandKind::None, "push the word of slot -28 (argument)"},
    {0x25, "pushlv_37", 0, OperandKind::None, "push the word of slot -27 (argument)"},
    {0x26, "pushlv_38", 0, OperandKind::None, "push the word of slot -26 (argument)"},
    {0x27, "pushlv_39", 0, OperandKind::None, "push the word of slot -25 (argument)"},
    {0x28, "pushlv_40", 0, OperandKind::None, "push the word of slot -24 (argument)"},
    {0x29, "pushlv_41", 0, OperandKind::None, "push the word of slot -23 (argument)"},
    {0x2A, "pushlv_42", 0, OperandKind::None, "push the word of slot -22 (argument)"},
    {0x2B, "pushlv_43", 0, OperandKind::None, "push the word of slot -21 (argument)"},
    {0x2C, "pushlv_44", 0, OperandKind::None, "push the word of slot -20 (argument)"},
    {0x2D, "pushlv_45", 0, OperandKind::None, "push the word of slot -19 (argument)"},
    {0x2E, "pushlv_46", 0, OperandKind::None, "push the word of slot -18 (argument)"},
    {0x2F, "pushlv_47", 0, OperandKind::None, "push the word of slot -17 (argument)"},
    {0x30, "pushlv_48", 0, OperandKind::None, "push the word of slot -16 (argument)"},
    {0x31, "pushlv_49", 0, OperandKind::None, "push the word of slot -15 (argument)"},
    {0x32, "pushlv_50", 0, OperandKind::None, "push the word of slot -14 (argument)"},
    {0x33, "pushlv_51", 0, OperandKind::None, "push the word of slot -13 (argument)"},
    {0x34, "pushlv_52", 0, OperandKind::None, "push the word of slot -12 (argument)"},
    {0x35, "pushlv_53", 0, OperandKind::None, "push the word of slot -11 (argument)"},
    {0x36, "pushlv_54", 0, OperandKind::None, "push the word of slot -10 (argument)"},
    {0x37, "pushlv_55", 0, OperandKind::None, "push the word of slot -9 (argument)"},
    {0x38, "pushlv_56", 0, OperandKind::None, "push the word of slot -8 (argument)"},
    {0x39, "pushlv_57", 0, OperandKind::None, "push the word of slot -7 (argument)"},
    {0x3A, "pushlv_58", 0, OperandKind::None, "push the word of slot -6 (argument)"},
    {0x3B, "pushlv_59", 0, OperandKind::None, "push the word of slot -5 (argument)"},
    {0x3C, "pushlv_60", 0, OperandKind::None, "push the word of slot -4 (argument)"},
    {0x3D, "pushlv_61", 0, OperandKind::None, "push the word of slot -3 (argument)"},
    {0x3E, "pushlv_62", 0, OperandKind::None, "push the word of slot -2 (argument)"},
    {0x3F, "pushlv_63", 0, OperandKind::None, "push the word of slot -1 (argument)"},
    {0x40, "poplv_0", 0, OperandKind::None, "pop a word into slot 0 (local)"},
    {0x41, "poplv_1", 0, OperandKind::None, "pop a word into slot 1 (local)"},
    {0x42, "poplv_2", 0, OperandKind::None, "pop a word into slot 2 (local)"},
    {0x43, "poplv_3", 0, OperandKind::None, "pop a word into slot 3 (local)"},
    {0x44, "poplv_4", 0, OperandKind::None, "pop a word into slot 4 (local)"},
    {0x45, "poplv_5", 0, OperandKind::None, "pop a word into slot 5 (local)"},
    {0x46, "poplv_6", 0, OperandKind::None, "pop a word into slot 6 (local)"},
    {0x47, "poplv_7", 0, OperandKind::None, "pop a word into slot 7 (local)"},
    {0x48, "poplv_8", 0, OperandKind::None, "pop a word into slot 8 (local)"},
    {0x49, "poplv_9", 0, OperandKind::None, "pop a word into slot 9 (local)"},
    {0x4A, "poplv_10", 0, OperandKind::None, "pop a word into slot 10 (local)"},
    {0x4B, "poplv_11", 0, OperandKind::None, "pop a word into slot 11 (local)"},
    {0x4C, "poplv_12", 0, OperandKind::None, "pop a word into slot 12 (local)"},
    {0x4D, "poplv_13", 0, OperandKind::None, "pop a word into slot 13 (local)"},
    {0x4E, "poplv_14", 0, OperandKind::None, "pop a word into slot 14 (local)"},
    {0x4F, "poplv_15", 0, OperandKind::None, "pop a word into slot 15 (local)"},
    {0x50, "poplv_16", 0, OperandKind::None, "pop a word into slot 16 (local)"},
    {0x51, "poplv_17", 0, OperandKind::None, "pop a word into slot 17 (local)"},
    {0x52, "poplv_18", 0, OperandKind::None, "pop a word into slot 18 (local)"},
    {0x53, "poplv_19", 0, OperandKind::None, "pop a word into slot 19 (local)"},
    {0x54, "poplv_20", 0, OperandKind::None, "pop a word into slot 20 (local)"},
    {0x55, "poplv_21", 0, OperandKind::None, "pop a word into slot 21 (local)"},
    {0x56, "poplv_22", 0, OperandKind::None, "pop a word into slot 22 (local)"},
    {0x57, "poplv_23", 0, OperandKind::None, "pop a word into slot 23 (local)"},
    {0x58, "poplv_24", 0, OperandKind::None, "pop a word into slot 24 (local)"},
    {0x59, "poplv_25", 0, OperandKind::None, "pop a word into slot 25 (local)"},
    {0x5A, "poplv_26", 0, OperandKind::None, "pop a word into slot 26 (local)"},
    {0x5B, "poplv_27", 0, OperandKind::None, "pop a word into slot 27 (local)"},
    {0x5C, "poplv_28", 0, OperandKind::None, "pop a word into slot 28 (local)"},
    {0x5D, "poplv_29", 0, OperandKind::None, "pop a word into slot 29 (local)"},
    {0x5E, "poplv_30", 0, OperandKind::None, "pop a word into slot 30 (local)"},
    {0x5F, "poplv_31", 0, OperandKind::None, "pop a word into slot 31 (local)"},
    {0x60, "poplv_32", 0, OperandKind::None, "pop a word into slot -32 (argument)"},
    {0x61, "poplv_33", 0, OperandKind::None, "pop a word into slot -31 (argument)"},
    {0x62, "poplv_34", 0, OperandKind::None, "pop a word into slot -30 (argument)"},
    {0x63, "poplv_35", 0, OperandKind::None, "pop a word into slot -29 (argument)"},
    {0x64, "poplv_36", 0, OperandKind::None, "pop a word into slot -28 (argument)"},
    {0x65, "poplv_37", 0, OperandKind::None, "pop a word into slot -27 (argument)"},
    {0x66, "poplv_38", 0, OperandKind::None, "pop a word into slot -26 (argument)"},
    {0x67, "poplv_39", 0, OperandKind::None, "pop a word into slot -25 (argument)"},
    {0x68, "poplv_40", 0, OperandKind::None, "pop a word into slot -24 (argument)"},
    {0x69, "poplv_41", 0, OperandKind::None, "pop a word into slot -23 (argument)"},
    {0x6A, "poplv_42", 0, OperandKind::None, "pop a word into slot -22 (argument)"},
    {0x6B, "poplv_43", 0, OperandKind::None, "pop a word into slot -21 (argument)"},
    {0x6C, "poplv_44", 0, OperandKind::None, "pop a word into slot -20 (argument)"},
    {0x6D, "poplv_45", 0, OperandKind::None, "pop a word into slot -19 (argument)"},
    {0x6E, "poplv_46", 0, OperandKind::None, "pop a word into slot -18 (argument)"},
    {0x6F, "poplv_47", 0, OperandKind::None, "pop a word into slot -17 (argument)"},
    {0x70, "poplv_48", 0, OperandKind::None, "pop a word into slot -16 (argument)"},
    {0x71, "poplv_49", 0, OperandKind::None, "pop a word into slot -15 (argument)"},
    {0x72, "poplv_50", 0, OperandKind::None, "pop a word into slot -14 (argument)"},
    {0x73, "poplv_51", 0, OperandKind::None, "pop a word into slot -13 (argument)"},
    {0x74, "poplv_52", 0, OperandKind::None, "pop a word into slot -12 (argument)"},
    {0x75, "poplv_53", 0, OperandKind::None, "pop a word into slot -11 (argument)"},
    {0x76, "poplv_54", 0, OperandKind::None, "pop a word into slot -10 (argument)"},
    {0x77, "poplv_55", 0, OperandKind::None, "pop a word into slot -9 (argument)"},
    {0x78, "poplv_56", 0, OperandKind::None, "pop a word into slot -8 (argument)"},
    {0x79, "poplv_57", 0, OperandKind::None, "pop a word into slot -7 (argument)"},
    {0x7A, "poplv_58", 0, OperandKind::None, "pop a word into slot -6 (argument)"},
    {0x7B, "poplv_59", 0, OperandKind::None, "pop a word into slot -5 (argument)"},
    {0x7C, "poplv_60", 0, OperandKind::None, "pop a word into slot -4 (argument)"},
    {0x7D, "poplv_61", 0, OperandKind::None, "pop a word into slot -3 (argument)"},
    {0x7E, "poplv_62", 0, OperandKind::None, "pop a word into slot -2 (argument)"},
    {0x7F, "poplv_63", 0, OperandKind::None, "pop a word into slot -1 (argument)"},
    {0x80, "add", 0, OperandKind::None, "pop b, pop a, push a + b"},
    {0x81, "sub", 0, OperandKind::None, "push a - b"},
    {0x82, "mul", 0, OperandKind::None, "push the low 16 bits of a * b"},
    {0x83, "div", 0, OperandKind::None, "push a / b, signed, truncated toward zero"},
    {0x84, "mod", 0, OperandKind::None, "push the remainder of a / b, signed, with the sign of a"},
    {0x85, "shl", 0, OperandKind::None, "push a shifted left by (b mod 32); 16 or more gives 0"},
    {0x86, "shr", 0, OperandKind::None, "push a shifted right arithmetically by (b mod 32); 15 or more gives 0 or FFFF"},
    {0x87, "andb", 0, OperandKind::None, "push a AND b (bitwise)"},
    {0x88, "orb", 0, OperandKind::None, "push a OR b (bitwise)"},
    {0x89, "xorb", 0, OperandKind::None, "push a XOR b (bitwise)"},
    {0x8A, "andl", 0, OperandKind::None, "push 1 if a and b are both non-zero, else 0"},
    {0x8B, "orl", 0, OperandKind::None, "push 1 if a or b is non-zero, else 0"},
    {0x8C, "notb", 0, OperandKind::None, "pop a, push the bitwise complement of a"},
    {0x8D, "inv", 0, OperandKind::None, "pop a, push -a"},
    {0x8E, "notl", 0, OperandKind::None, "pop a, push 1 if a is 0, else 0"},
    {0x8F, "RESERVED", 0, OperandKind::None, "reserved"},
    {0x90, "pushi_p0", 0, OperandKind::None, "push 0"},
    {0x91, "pushi_p1", 0, OperandKind::None, "push 1"},
    {0x92, "pushi_p2", 0, OperandKind::None, "push 2"},
    {0x93, "pushi_p3", 0, OperandKind::None, "push 3"},
    {0x94, "pushi_n4", 0, OperandKind::None, "push -4"},
    {0x95, "pushi_n3", 0, OperandKind::None, "push -3"},
    {0x96, "pushi_n2", 0, OperandKind::None, "push -2"},
    {0x97, "pushi_n1", 0, OperandKind::None, "push -1"},
    {0x98, "push8u", 1, OperandKind::Unsigned, "push imm8 (0..255)"},
    {0x99, "push8s", 1, OperandKind::Signed, "push imm8 sign-extended (-128..127)"},
    {0x9A, "push16s", 2, OperandKind::Signed, "push imm16"},
    {0x9B, "retw", 0, OperandKind::None, "return with the popped word as result"},
    {0x9C, "ret", 0, OperandKind::None, "return with the result 0"},
    {0x9D, "pop", 0, OperandKind::None, "drop the top word"},
    {0x9E, "call", 0, OperandKind::None, "pop the target address, then the call sequence"},
    {0x9F, "jmp", 0, OperandKind::None, "pop the target address and jump there"},
    {0xA0, "rjmp8", 1, OperandKind::Signed, "ip = own address + offset"},
    {0xA1, "rjmp16", 2, OperandKind::Signed, "ip = own address + offset"},
    {0xA2, "rcall8", 1, OperandKind::Signed, "call sequence to own address + offset"},
    {0xA3, "rcall16", 2, OperandKind::Signed, "call sequence to own address + offset"},
    {0xA4, "rjif8", 1, OperandKind::Signed, "pop v; if v is non-zero, ip = own address + offset"},
    {0xA5, "rjif16", 2, OperandKind::Signed, "pop v; if v is non-zero, ip = own address + offset"},
    {0xA6, "rjnif8", 1, OperandKind::Signed, "pop v; if v is 0, ip = own address + offset"},
    {0xA7, "rjnif16", 2, OperandKind::Signed, "pop v; if v is 0, ip = own address + offset"},
    {0xA8, "cl", 0, OperandKind::None, "pop b, pop a, push 1 if a < b (signed), else 0"},
    {0xA9, "cle", 0, OperandKind::None, "pop b, pop a, push 1 if a <= b (signed), else 0"},
    {0xAA, "ce", 0, OperandKind::None, "pop b, pop a, push 1 if a = b (signed), else 0"},
    {0xAB, "cne", 0, OperandKind::None, "pop b, pop a, push 1 if a != b (signed), else 0"},
    {0xAC, "cge", 0, OperandKind::None, "pop b, pop a, push 1 if a >= b (signed), else 0"},
    {0xAD, "cg", 0, OperandKind::None, "pop b, pop a, push 1 if a > b (signed), else 0"},
    {0xAE, "sp", 0, OperandKind::None, "push the value of sp before this push"},
    {0xAF, "sfp", 0, OperandKind::None, "push sfp"},
    {0xB0, "fn0", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 0"},
    {0xB1, "fn1", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 1"},
    {0xB2, "fn2", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 2"},
    {0xB3, "fn3", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 3"},
    {0xB4, "fn4", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 4"},
    {0xB5, "fn5", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 5"},
    {0xB6, "fn6", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 6"},
    {0xB7, "fn7", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 7"},
    {0xB8, "fn8", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 8"},
    {0xB9, "fn9", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 9"},
    {0xBA, "fn10", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 10"},
    {0xBB, "fn11", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 11"},
    {0xBC, "fn12", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 12"},
    {0xBD, "fn13", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 13"},
    {0xBE, "fn14", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 14"},
    {0xBF, "fn15", 0, OperandKind::None, "pop the count n, pop n arguments, push the result of user function 15"},
    {0xC0, "ld8u_a8", 1, OperandKind::Hex, "push the data byte at A = imm8, zero-extended"},
    {0xC1, "ld8u_a16", 2, OperandKind::Hex, "push the data byte at A = imm16, zero-extended"},
    {0xC2, "ld8u_ap", 0, OperandKind::None, "push the data byte at A = popped address, zero-extended"},
    {0xC3, "ld8u_ap8", 1, OperandKind::Hex, "push the data byte at A = imm8 + popped index, zero-extended"},
    {0xC4, "ld8u_ap16", 2, OperandKind::Hex, "push the data byte at A = imm16 + popped index, zero-extended"},
    {0xC5, "bury_0", 0, OperandKind::None, "duplicate the top word"},
    {0xC6, "dig_0", 0, OperandKind::None, "swap the two top words"},
    {0xC7, "RESERVED", 0, OperandKind::None, "reserved"},
    {0xC8, "st8u_a8", 1, OperandKind::Hex, "pop a word, store its low byte at A = imm8"},
    {0xC9, "st8u_a16", 2, OperandKind::Hex, "pop a word, store its low byte at A = imm16"},
    {0xCA, "st8u_ap", 0, OperandKind::None, "pop a word, store its low byte at A = popped address"},
    {0xCB, "st8u_ap8", 1, OperandKind::Hex, "pop a word, store its low byte at A = imm8 + popped index"},
    {0xCC, "st8u_ap16", 2, OperandKind::Hex, "pop a word, store its low byte at A = imm16 + popped index"},
    {0xCD, "bury_1", 0, OperandKind::None, "pop the 2 top words, push them back with a copy of the top beneath them"},
    {0xCE, "dig_1", 0, OperandKind::None, "move the word 2 below the top to the top"},
    {0xCF, "RESERVED", 0, OperandKind::None, "reserved"},
    {0xD0, "ld8s_a8", 1, OperandKind::Hex, "push the data byte at A = imm8, sign-extended"},
    {0xD1, "ld8s_a16", 2, OperandKind::Hex, "push the data byte at A = imm16, sign-extended"},
    {0xD2, "ld8s_ap", 0, OperandKind::None, "push the data byte at A = popped address, sign-extended"},
    {0xD3, "ld8s_ap8", 1, OperandKind::Hex, "push the data byte at A = imm8 + popped index, sign-extended"},
    {0xD4, "ld8s_ap16", 2, OperandKind::Hex, "push the data byte at A = imm16 + popped index, sign-extended"},
    {0xD5, "bury_2", 0, OperandKind::None, "pop the 3 top words, push them back with a copy of the top beneath them"},
    {0xD6, "dig_2", 0, OperandKind::None, "move the word 3 below the top to the top"},
    {0xD7, "RESERVED", 0, OperandKind::None, "reserved"},
    {0xD8, "st8s_a8", 1, OperandKind::Hex, "pop a word, store its low byte at A = imm8"},
    {0xD9, "st8s_a16", 2, OperandKind::Hex, "pop a word, store its low byte at A = imm16"},
    {0xDA, "st8s_ap", 0, OperandKind::None, "pop a word, store its low byte at A = popped address"},
    {0xDB, "st8s_ap8", 1, OperandKind::Hex, "pop a word, store its low byte at A = imm8 + popped index"},
    {0xDC, "st8s_ap16", 2, OperandKind::Hex, "pop a word, store its low byte at A = imm16 + popped index"},
    {0xDD, "bury_3", 0, OperandKind::None, "pop the 4 top words, push them back with a copy of the top beneath them"},
    {0xDE, "dig_3", 0, OperandKind::None, "move the word 4 below the top to the top"},
    {0xDF, "RESERVED", 0, OperandKind::None, "reserved"},
    {0xE0, "ld16s_a8", 1, OperandKind::Hex, "push the data word at A = imm8"},
    {0xE1, "ld16s_a16", 2, OperandKind::Hex, "push the data word at A = imm16"},
    {0xE2, "ld16s_ap", 0, OperandKind::None, "push the data word at A = popped address"},
    {0xE3, "ld16s_ap8", 1, OperandKind::Hex, "push the data word at A = imm8 + popped index * 2"},
    {0xE4, "ld16s_ap16", 2, OperandKind::Hex, "push the data word at A = imm16 + popped index * 2"},
    {0xE5, "bury_4", 0, OperandKind::None, "pop the 5 top words, push them back with a copy of the top beneath them"},
    {0xE6, "dig_4", 0, OperandKind::None, "move the word 5 below the top to the top"},
    {0xE7, "RESERVED", 0, OperandKind::None, "reserved"},
    {0xE8, "st16s_a8", 1, OperandKind::Hex, "pop a word, store it at A = imm8"},
    {0xE9, "st16s_a16", 2, OperandKind::Hex, "pop a word, store it at A = imm16"},
    {0xEA, "st16s_ap", 0, OperandKind::None, "pop a word, store it at A = popped address"},
    {0xEB, "st16s_ap8", 1, OperandKind::Hex, "pop a word, store it at A = imm8 + popped index * 2"},
    {0xEC, "st16s_ap16", 2, OperandKind::Hex, "pop a word, store it at A = imm16 + popped index * 2"},
    {0xED, "bury_5", 0, OperandKind::None, "pop the 6 top words, push them back with a copy of the top beneath them"},
    {0xEE, "dig_5", 0, OperandKind::None, "move the word 6 below the top to the top"},
    {0xEF, "RESERVED", 0, OperandKind::None, "reserved"},
    {0xF0, "pushz_1", 0, OperandKind::None, "push 1 zero word"},
    {0xF1, "pushz_2", 0, OperandKind::None, "push 2 zero words"},
    {0xF2, "pushz_3", 0, OperandKind::None, "push 3 zero words"},
    {0xF3, "pushz_4", 0, OperandKind::None, "push 4 zero words"},
    {0xF4, "pushz_5", 0, OperandKind::None, "push 5 zero words"},
    {0xF5, "pushz_6", 0, OperandKind::None, "push 6 zero words"},
    {0xF6, "pushz_7", 0, OperandKind::None, "push 7 zero words"},
    {0xF7, "pushz_8", 0, OperandKind::None, "push 8 zero words"},
    {0xF8, "popm_1", 0, OperandKind::None, "keep the top word, drop 1 word beneath it"},
    {0xF9, "popm_2", 0, OperandKind::None, "keep the top word, drop 2 words beneath it"},
    {0xFA, "popm_3", 0, OperandKind::None, "keep the top word, drop 3 words beneath it"},
    {0xFB, "popm_4", 0, OperandKind::None, "keep the top word, drop 4 words beneath it"},
    {0xFC, "popm_5", 0, OperandKind::None, "keep the top word, drop 5 words beneath it"},
    {0xFD, "popm_6", 0, OperandKind::None, "keep the top word, drop 6 words beneath it"},
    {0xFE, "popm_7", 0, OperandKind::None, "keep the top word, drop 7 words beneath it"},
    {0xFF, "popm_8", 0, OperandKind::None, "keep the top word, drop 8 words beneath it"},
}};

// The text form shared by the assembler and the disassembler: the bare mnemonic, or for
// instructions with operand bytes their count and kind letter in front ("1Upush8u").
inline std::string opcodeTableEntry(std::uint8_t opcode)
{
    // No range check is needed: the index is an 8-bit value and the table has 256 rows.
    const OpcodeInfo& info = opcodeInfo[opcode];
    // Returning here also keeps the kind None out of the text below, where its value 0 would
    // become a zero byte inside the string. Opcode 0x80 gives plain "add", and a reserved opcode
    // gives "RESERVED".
    if (info.operandBytes == 0)
        return std::string(info.mnemonic);
    // The first piece has to be a std::string, since adding two char values would be integer
    // arithmetic instead of joining text. The count becomes a digit by adding it to '0', so this
    // works for one-digit counts. Opcode 0x9A gives "2Spush16s" and 0xC1 gives "2Hld8u_a16".
    return std::string(1, static_cast<char>('0' + info.operandBytes)) + static_cast<char>(info.kind)
         + std::string(info.mnemonic);
}

// Opcodes and opcode bases by name. Slot instructions add the 6-bit slot field
// (slot & 0x3F), the memory group adds kind and mode (memoryOpcode).
namespace op {
// Bases of two blocks of 64, so the field must be masked to 6 bits before it is added; an unmasked
// -1 would land outside the block. Slot 5 gives 0x05 for a push and 0x45 for a pop. Slot -1 masks
// to 0x3F and gives 0x3F and 0x7F, slot -32 masks to 0x20 and gives 0x20 and 0x60. The slots that
// can be encoded are thus -32 to 31.
inline constexpr std::uint8_t pushlv = 0x00, poplv = 0x40;
// All but the last three take two words; notb, inv and notl take one. andl and orl find both
// operands already on the stack, so they cannot skip the evaluation of the second one. Shift
// counts are taken modulo 32: a count of 33 shifts by 1, while a count of 16 makes shl give 0.
inline constexpr std::uint8_t add = 0x80, sub = 0x81, mul = 0x82, div = 0x83, mod = 0x84, shl = 0x85,
                              shr = 0x86, andb = 0x87, orb = 0x88, xorb = 0x89, andl = 0x8A, orl = 0x8B,
                              notb = 0x8C, inv = 0x8D, notl = 0x8E;
// The eight one-byte pushes cover -4 to 3, and their opcode is pushi_p0 + (value & 7): 3 gives
// 0x93, -4 gives 0x94 and -1 gives 0x97. Beyond that range push8u reaches up to 255 and push8s
// down to -128, and other values need push16s. For example, 200 fits only the unsigned byte form
// and -100 only the signed one.
inline constexpr std::uint8_t pushi_p0 = 0x90, pushi_p1 = 0x91, push8u = 0x98, push8s = 0x99, push16s = 0x9A;
// retw expects its result on top of the stack, whereas ret supplies 0 itself. call and jmp pop an
// absolute target address and have no operand bytes, unlike the relative forms in the next group.
inline constexpr std::uint8_t retw = 0x9B, ret = 0x9C, pop = 0x9D, call = 0x9E, jmp = 0x9F;
// Each 8-bit form is even and its 16-bit form is the next odd value, so adding 1 widens an
// instruction and subtracting 1 shortens it. The offset counts from the address of the opcode
// itself and not from the following instruction: rjmp8 at 0x0100 with operand 0x10 goes to 0x0110,
// offset 0 goes back to the jump itself, and offset 2 reaches the instruction right behind it. The
// byte forms reach from -128 to 127.
inline constexpr std::uint8_t rjmp8 = 0xA0, rjmp16 = 0xA1, rcall8 = 0xA2, rcall16 = 0xA3, rjif8 = 0xA4,
                              rjif16 = 0xA5, rjnif8 = 0xA6, rjnif16 = 0xA7;
// The comparisons are signed, so the word FFFF counts as -1 and is less than 0. Opposite tests are
// cl and cge, cle and cg, ce and cne; replacing one by its opposite has the same effect as a notl
// after it.
inline constexpr std::uint8_t cl = 0xA8, cle = 0xA9, ce = 0xAA, cne = 0xAB, cge = 0xAC, cg = 0xAD;
// fn0, pushz_1 and popm_1 are bases for runs of opcodes. User function n is fn0 + n for n from 0
// to 15. The other two runs start at a count of 1, so n words are pushz_1 + n - 1 or popm_1 + n -
// 1 for n from 1 to 8: five zero words are 0xF4. A count of 0 would select the opcode before the
// run, and larger counts need several instructions, such as pushz_8 and pushz_2 for ten words.
inline constexpr std::uint8_t sp = 0xAE, sfp = 0xAF, fn0 = 0xB0, pushz_1 = 0xF0, popm_1 = 0xF8;
}  // namespace op

// The memory group C0-EF: opcode = C0 + 8 * kind + mode.
enum class MemKind : std::uint8_t { ld8u = 0, st8u = 1, ld8s = 2, st8s = 3, ld16s = 4, st16s = 5 };
// The mode fixes the operand size: one byte for a8 and ap8, two for a16 and ap16, none for ap,
// bury and dig. The wide form is one above its short form here too, but its low bit differs, since
// a16 is odd and ap16 is even. bury and dig touch only the stack, and for them the kind number
// serves as the depth in the mnemonic. Mode 7 has no name because those rows are reserved.
enum class MemMode : std::uint8_t { a8 = 0, a16 = 1, ap = 2, ap8 = 3, ap16 = 4, bury = 5, dig = 6 };

// Kind ld16s with mode ap16 gives C0 + 32 + 4 = E4, the row ld16s_ap16. For bury and dig the kind
// stands for the depth, so st8s with bury gives C0 + 24 + 5 = DD, which is bury_3. Being
// constexpr, the result can serve as a case label.
constexpr std::uint8_t memoryOpcode(MemKind kind, MemMode mode)
{
    // Scoped enums do not convert to numbers by themselves, hence the casts to int. The largest
    // result from the named values is C0 + 40 + 6 = EE, so narrowing to 8 bits loses nothing.
    return static_cast<std::uint8_t>(0xC0 + 8 * static_cast<int>(kind) + static_cast<int>(mode));
}

// True for the whole range, including bury, dig and the reserved rows, so it does not by itself
// mean that data memory is accessed. The fields come back by reversing the formula: DB - C0 is 1B,
// whose upper part is kind 3 and whose low three bits are mode 3, that is st8s_ap8.
constexpr bool isMemoryOpcode(std::uint8_t opcode)
{
    // The upper bound is exclusive: EF still belongs to the group, and F0 is already pushz_1.
    return opcode >= 0xC0 && opcode < 0xF0;
}

namespace detail {
// Compares each row's opcode with its position. It also notices a missing row, because the array
// keeps its 256 elements and fills the tail with zeroed ones: without the row for 8F, position 8F
// would hold 90 and the test would fail.
constexpr bool tableIsIndexedByOpcode()
{
    // The counter must be wider than the opcode, since an 8-bit one would wrap from 255 to 0 and
    // never reach 256.
    for (std::size_t i = 0; i < opcodeInfo.size(); ++i)
        if (opcodeInfo[i].opcode != i)
            return false;
    // Reached only when all 256 positions match, which also rules out duplicate opcodes.
    return true;
}
}  // namespace detail
// Stops the build when a row is out of place, because lookups by index would otherwise return the
// wrong length or name without any error. It does not look at mnemonics, operand sizes or kinds,
// nor at the constants in op, so a change to any of those has to be compared with the table by
// hand.
static_assert(detail::tableIsIndexedByOpcode(), "opcodeInfo rows must be in opcode order");

}  // namespace nimbrel

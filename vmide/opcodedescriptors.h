#pragma once
// What the assembler and the disassembler know of each opcode, read from the text form
// of the instruction table (nimbrel::opcodeTableEntry): the mnemonic, the number of
// operand bytes and how the operand is written. The position of a descriptor is its
// opcode.

#include "opcodes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

struct OpcodeDescriptor {
    QString mnemonic;
    int size = 0;  // operand bytes: 0, 1 or 2
    nimbrel::OperandKind kind = nimbrel::OperandKind::Signed;
};

class OpcodeDescriptors {
public:
    OpcodeDescriptors();  // loads the table

    const OpcodeDescriptor& operator[](std::uint8_t opcode) const { return table[opcode]; }
    // The first opcode that bears the mnemonic (case matters), or -1.
    int Find(const QString& mnemonic) const { return index.value(mnemonic, -1); }
    // The words the assembler view highlights: every mnemonic but "RESERVED".
    QStringList Keywords() const;

    // One text entry: "<size><kind letter><mnemonic>" when the first character is a
    // digit, else the bare mnemonic (no operand, kind signed).
    static OpcodeDescriptor FromEntry(const QString& entry);

private:
    std::array<OpcodeDescriptor, 256> table;
    QHash<QString, int> index;
};

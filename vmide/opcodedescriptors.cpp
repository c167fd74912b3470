/*
 * Turns the 256 text entries of the instruction table into descriptors indexed by opcode, and
 * builds a reverse index from mnemonic to opcode for Find.
 */
#include "opcodedescriptors.h"

using nimbrel::OperandKind;

OpcodeDescriptor OpcodeDescriptors::FromEntry(const QString& entry)
{
    OpcodeDescriptor d;
    // For example, "2HABC" gives size 2, kind Hex and mnemonic "ABC".
    if (entry.size() >= 2 && entry[0].isDigit()) {
        d.size = entry[0].digitValue();
        switch (entry[1].unicode()) {
        case 'U': d.kind = OperandKind::Unsigned; break;
        case 'H': d.kind = OperandKind::Hex; break;
        default: d.kind = OperandKind::Signed; break;
        }
        d.mnemonic = entry.mid(2);
    } else {
        d.mnemonic = entry;
    }
    return d;
}

OpcodeDescriptors::OpcodeDescriptors()
{
    for (int op = 0; op < 256; ++op) {
        table[op] = FromEntry(QString::fromStdString(nimbrel::opcodeTableEntry(static_cast<std::uint8_t>(op))));
        // Without this test a mnemonic shared by several opcodes would map to the last one.
        if (!index.contains(table[op].mnemonic))
            index.insert(table[op].mnemonic, op);
    }
}

QStringList OpcodeDescriptors::Keywords() const
{
    QStringList words;
    for (const OpcodeDescriptor& d : table)
        if (d.mnemonic != QLatin1String("RESERVED"))
            words.append(d.mnemonic);
    return words;
}

#pragma once
// The assembler view's program without the view: the image, its symbols and the listing
// of the last assembly, with the assembler that makes them from text and the
// disassembler that turns image and symbols back into text. Build, simulator and upload
// all read the program from here.
//
// Assembler text: one instruction or symbol line per line ("\n"; blanks are the codes 9
// to 13 and 32). "//" and "/* */" comments are blanked first, keeping line numbers. An
// instruction line is a mnemonic as the table spells it and, when it takes operand
// bytes, one operand: decimal with an optional sign, or "0x"/"0X" and hexadecimal
// digits, whose magnitude fits the operand bytes (the sign is not checked against the
// operand's kind). "$symbol name" names the current byte offset; "main" is required.

#include "opcodedescriptors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

struct AsmSymbol {
    QString name;
    int address = 0;  // byte offset in the image
    bool operator==(const AsmSymbol&) const = default;
};

// One assembled instruction as the listing shows it.
struct ListingRow {
    std::uint16_t address = 0;  // program start + byte offset, modulo 65536
    QByteArray bytes;
    int line = 0;  // 1-based line of the text

    QString AddressText() const;  // 4 upper-case hexadecimal digits
    QString BytesText() const;    // upper-case hexadecimal pairs, one blank between
};

struct AsmResult {
    QString error;   // empty on success
    int line = 0;    // index of the failing line
    int bytes = 0;   // bytes emitted
};

struct DisasmResult {
    QString error;     // empty on success
    int position = 0;  // image position reached
    int lines = 0;     // instruction lines written
    QString text;      // as far as it got
};

class AsmCore {
public:
    const OpcodeDescriptors& Descriptors() const { return descriptors; }

    // The target definition's program start: the listing's first address.
    void SetProgramStart(std::uint16_t start) { programStart = start; }

    // Replaces image, symbols and listing by what the text assembles to. The first error
    // ends the assembly; what was emitted before it stays.
    AsmResult Assemble(const QString& text);

    // The image and symbols as text. Symbols are expected in address order, each at
    // the start of an instruction.
    DisasmResult Disassemble() const;

    // A program from elsewhere (a header import); the listing is emptied.
    void SetProgram(const QByteArray& image, const QList<AsmSymbol>& symbols);
    void Clear();

    const QByteArray& Image() const { return image; }
    const QList<AsmSymbol>& Symbols() const { return symbols; }
    const QList<ListingRow>& Listing() const { return listing; }

    // The address of the first symbol "main", or 0.
    std::uint16_t GetMainEntry() const;

private:
    OpcodeDescriptors descriptors;
    std::uint16_t programStart = 0;
    QByteArray image;
    QList<AsmSymbol> symbols;
    QList<ListingRow> listing;
};

// Every character of a comment, the marks included, becomes a blank, except blanks and
// line ends, which stay. Inside a block comment a "*" arms the closing "/" and the next
// character disarms it, a second "*" included: so "**/" does not close the comment.
QString BlankComments(const QString& text);

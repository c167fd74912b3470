#pragma once
// The compiler's header file as the assembler view reads and writes it: "#define" lines
// for the program's end, its symbols and its one SRAM section, whose DATA line carries
// the whole image from address 0 as decimal bytes.

#include "asmcore.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct DefineLine {
    QString error;  // empty when the line was cut into key and macro
    QString key;
    QString macro;
};

// Cuts "#define KEY macro" into key and macro (blanks of every kind count as spaces).
DefineLine ParseDefineLine(const QString& line);

struct HeaderImport {
    bool ok = false;
    QString error;    // "Error: ..." when the import failed
    QString warning;  // set when the data was shorter than the end address and was padded
    QByteArray image;
    QList<AsmSymbol> symbols;  // by address, file order kept among equal addresses
};

// Reads a header. Only the SRAM section's keys and symbol keys are accepted; the image
// must not be longer than NIMBREL_SYM__end (it is padded with zeros when shorter) and
// every symbol must lie inside it. On failure image and symbols are empty.
HeaderImport ImportHdr(const QString& text);

// The header of an image and its symbols, in the same format.
QString ExportHdr(const QByteArray& image, const QList<AsmSymbol>& symbols);

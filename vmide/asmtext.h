#pragma once
// What the assembler text and the header file have in common: the blank characters
// (codes 9 to 13 and 32) and the two ways of writing a number. Magnitudes are capped
// far above any 16-bit value, so an endless run of digits is merely out of range.

#include <QStringView>

#include <cstdint>

bool IsAsmBlank(QChar c);
QStringView TrimAsmBlanks(QStringView text);

// An optional "+" or "-" and at least one decimal digit, nothing else.
bool ReadAsmDecimal(QStringView text, std::int64_t* value);
// "0x" or "0X" and at least one hexadecimal digit of either case, nothing else.
bool ReadAsmHex(QStringView text, std::int64_t* value);

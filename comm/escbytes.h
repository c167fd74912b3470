#pragma once
// Script values and bytes: text and byte data are arrays with one number per byte.

#include "esc/value.h"

#include <QByteArray>
#include <QString>

// The low 8 bits of each element of an array of integers (-2^31..2^31-1, fractions
// truncated); anything else, or any other element, gives no bytes at all.
QByteArray EscArrayToBytes(const esc::Value& value);
// One number 0..255 per byte.
esc::Value BytesToEscArray(const QByteArray& bytes);
// Longer than two characters, "0x" or "0X", then hexadecimal digits only.
bool IsHexLiteral(const QString& text);
// One optional sign, then at least one decimal digit and nothing else.
bool IsDecimalLiteral(const QString& text);

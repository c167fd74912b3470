#pragma once
// Bytes to hexadecimal text and back, as every frame view and frame builder shows them.
// Digits are always lower-case.

#include <QByteArray>

QByteArray HexEncode(const QByteArray& bytes);                       // 0a ff -> "0aff"
QByteArray HexEncodeSpaced(const QByteArray& bytes, bool spaced);    // "0a ff " when spaced
QByteArray HexEncode0x(const QByteArray& bytes);                     // "0x0a 0xff"
QByteArray HexDecode0x(const QByteArray& text);                      // "0x0a 0xFF" -> 0a ff
QByteArray HexDecodePairs(const QByteArray& text);                   // "0aff" -> 0a ff

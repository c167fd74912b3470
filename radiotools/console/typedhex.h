#pragma once
// Checks hexadecimal text that the user typed into a frame builder: bytes written as
// "0x" and two hexadecimal digits. Accepted text is handed on in the one form that the
// conversion to bytes reads back unchanged: the tokens, one blank apart.

#include <QString>

#include <optional>

namespace TypedHex {

enum class Shape {
    // One or more bytes, one white-space character between two.
    Bytes,
    // Exactly two bytes, one white-space character between them (register offset and
    // byte count).
    TwoBytes,
    // One or more bytes, one white-space character or none between two.
    BytesMaybeJoined,
};

// The text's bytes as "0xHH 0xHH ..." when the whole text has the shape; nullopt
// otherwise. A trailing line end is tolerated.
std::optional<QString> Check(const QString& text, Shape shape);

} // namespace TypedHex

/*
 * Converts bytes to hexadecimal text and back. The encoders share AppendHex, and both decoders cut
 * the text into pieces and leave each to ReadHexByte, which reports no errors, so malformed input
 * still yields bytes.
 */
#include "hextext.h"

#include <QList>

#include <cctype>
#include <cstdint>

namespace {

const char kDigits[] = "0123456789abcdef";

void AppendHex(QByteArray& out, unsigned char b)
{
    out.append(kDigits[b >> 4]);
    out.append(kDigits[b & 0x0f]);
}

// Reads a number the way the frame builders always have: leading blanks and a sign
// are accepted, reading stops at the first non-digit, no digits at all gives 0.
// Only the low byte is kept, so the wrap of an over-long number does not matter.
unsigned char ReadHexByte(const char* p, const char* end)
{
    // The bounds are tested before each read, since p may point into the middle of a longer text.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t value = 0;
    bool any = false;
    // The cast is needed because isxdigit is undefined for negative char values.
    for (; p < end && std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
        const int c = std::tolower(static_cast<unsigned char>(*p));
        value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        any = true;
    }
    if (!any)
        return 0;
    // Two's complement negation, so "-1" becomes ff.
    if (negative)
        value = ~value + 1;
    return static_cast<unsigned char>(value & 0xff);
}

} // namespace

QByteArray HexEncode(const QByteArray& bytes)
{
    return HexEncodeSpaced(bytes, false);
}

QByteArray HexEncodeSpaced(const QByteArray& bytes, bool spaced)
{
    QByteArray out;
    out.reserve(bytes.size() * (spaced ? 3 : 2));
    for (char c : bytes) {
        AppendHex(out, static_cast<unsigned char>(c));
        if (spaced)
            out.append(' ');
    }
    return out;
}

QByteArray HexEncode0x(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 5);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Puts the blank between bytes only, whereas HexEncodeSpaced also leaves one at the end.
        if (i)
            out.append(' ');
        out.append("0x");
        AppendHex(out, static_cast<unsigned char>(bytes[i]));
    }
    return out;
}

// Pieces without the prefix are skipped. A bare "0x" still adds a zero byte, and "0x1ff" adds ff
// because only the low byte is kept.
QByteArray HexDecode0x(const QByteArray& text)
{
    QByteArray out;
    for (const QByteArray& piece : text.split(' ')) {
        if (piece.isEmpty())
            continue;
        const QByteArray lower = piece.toLower();
        if (!lower.startsWith("0x"))
            continue;
        out.append(static_cast<char>(ReadHexByte(lower.constData() + 2, lower.constData() + lower.size())));
    }
    return out;
}

// An odd last character is ignored, so "0af" gives just 0a. A pair without digits gives 00 and
// keeps the later bytes in position.
QByteArray HexDecodePairs(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        out.append(static_cast<char>(ReadHexByte(text.constData() + i, text.constData() + i + 2)));
    return out;
}

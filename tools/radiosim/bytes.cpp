/*
 * Converts byte strings to readable hexadecimal and back, so that FromHex can read whatever ToHex
 * writes.
 */
#include "bytes.h"

namespace radiosim {

std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Two digits and a blank for each byte.
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ' ';
        out += digits[At(bytes, i) >> 4];
        out += digits[At(bytes, i) & 15];
    }
    return out;
}

std::optional<Bytes> FromHex(const std::string& text)
{
    Bytes out;
    // Holds the first digit of an unfinished byte, or -1 between bytes. For "fb" it becomes 15,
    // then 15 * 16 + 11 gives 251.
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == ' ' && high < 0)
            continue;
        else
            return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    // A digit without its partner is left over.
    if (high >= 0)
        return std::nullopt;
    return out;
}

} // namespace radiosim

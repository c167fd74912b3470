#pragma once
// Byte strings of the simulated radio, and the few conversions its log and command line
// need. The simulator is written apart from the program's link code on purpose, so that
// a framing or coding mistake cannot hide by being made on both sides of the wire.

#include <cstdint>
#include <optional>
#include <string>

namespace radiosim {

using Bytes = std::string;

inline std::uint8_t At(const Bytes& b, std::size_t i)
{
    return static_cast<std::uint8_t>(b[i]);
}

// "fb 08 00": two lower-case digits per byte, separated by blanks.
std::string ToHex(const Bytes& bytes);
// Hexadecimal digits, blanks allowed between bytes ("fb0800", "fb 08 00"); nothing
// when the text holds anything else or an odd number of digits.
std::optional<Bytes> FromHex(const std::string& text);

} // namespace radiosim

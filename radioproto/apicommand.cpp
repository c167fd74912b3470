/*
 * Builds the bytes of radio commands and the regular expressions that recognise their replies.
 * Each pattern is anchored at the start, and a remote one begins with the extra wrapper bytes.
 */
#include "apicommand.h"

namespace ApiCommand {

namespace {

QByteArray CountPart(std::uint8_t count)
{
    // Matches exactly count bytes of any value: 3 gives {3,3}.
    const QByteArray n = QByteArray::number(count);
    return "[\\x00-\\xFF]{" + n + "," + n + "}";
}

} // namespace

QByteArray Payload(std::uint8_t command, const QByteArray& arguments, const std::optional<RemoteAddress>& remote)
{
    QByteArray out;
    if (remote)
        out.append(char(RemoteWrapper)).append(char(0x00));
    out.append(static_cast<char>(command));
    // The address goes between the command and its arguments, so this order must stay.
    if (remote)
        out.append(remote->Bytes());
    out.append(arguments);
    return out;
}

// Escaping every byte keeps values such as 0x2A, an asterisk, from acting as regex operators.
QByteArray PatternByte(std::uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out("\\x");
    out.append(digits[byte >> 4]).append(digits[byte & 0x0f]);
    return out;
}

QByteArray ReplyPattern(std::uint8_t replyCode, bool remote)
{
    return (remote ? QByteArray("^\\x2d\\x00\\xe1") : QByteArray("^")) + PatternByte(replyCode);
}

QByteArray RegisterReadPattern(std::uint8_t location, std::uint8_t offset, std::uint8_t count, bool remote)
{
    return ReplyPattern(ReplyCode(RegisterRead), remote) + PatternByte(location) + PatternByte(offset) +
           PatternByte(count) + CountPart(count);
}

QByteArray ReadAllPattern(std::uint8_t offset, std::uint8_t count, bool remote)
{
    const QByteArray head = remote ? QByteArray("^\\x2d[\\x00-\\xFF]{2,2}\\x13") : QByteArray("^\\x13");
    return head + PatternByte(Eeprom) + PatternByte(offset) + PatternByte(count) + CountPart(count);
}

} // namespace ApiCommand

/*
 * Converts between script arrays and Qt byte arrays, passing explicit lengths so that zero bytes
 * survive, and tests whether a text is a number before it is parsed.
 */
#include "comm/escbytes.h"

QByteArray EscArrayToBytes(const esc::Value& value)
{
    const std::string bytes = esc::arrayToBytes(value);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

esc::Value BytesToEscArray(const QByteArray& bytes)
{
    return esc::Value::string(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool IsHexLiteral(const QString& text)
{
    if (text.size() <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const QChar c = text[i];
        // isDigit also accepts the digits of other scripts, hence the bound of 128.
        if (!(c.isDigit() && c.unicode() < 128) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F'))
            return false;
    }
    return true;
}

bool IsDecimalLiteral(const QString& text)
{
    const qsizetype start = !text.isEmpty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // True for an empty text and for a lone sign.
    if (text.size() == start)
        return false;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

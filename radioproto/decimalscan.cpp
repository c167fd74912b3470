/*
 * Reads a leading decimal number in one forward pass, gathering the digits unsigned and applying
 * the sign last.
 */
#include "decimalscan.h"

#include <cstdint>

std::optional<qint64> ScanDecimal(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Unsigned, because its overflow wraps by definition, while signed overflow would be
    // undefined.
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i].unicode() - u'0');
        any = true;
    }
    if (!any)
        return std::nullopt;
    return static_cast<qint64>(negative ? 0u - value : value);
}

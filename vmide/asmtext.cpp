/*
 * Trims blanks and turns whole strings into decimal or hexadecimal numbers. Both readers check the
 * entire text before they convert it, and write *value only on success, so a rejected text leaves
 * the caller's variable as it was.
 */
#include "asmtext.h"

#include <algorithm>

namespace {

constexpr std::int64_t kCap = 1 << 20;

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int HexValue(QChar c)
{
    if (IsDigit(c))
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

}  // namespace

bool IsAsmBlank(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

QStringView TrimAsmBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && IsAsmBlank(text[b]))
        ++b;
    while (e > b && IsAsmBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

bool ReadAsmDecimal(QStringView text, std::int64_t* value)
{
    qsizetype i = 0;
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        i = 1;
    if (i == text.size() || !std::all_of(text.begin() + i, text.end(), IsDigit))
        return false;
    std::int64_t v = 0;
    // Capping at each digit keeps v at 1048576 or below, so v * 10 + 9 cannot overflow: "70000"
    // gives 70000, "99999999" stops at 1048576.
    for (; i < text.size(); ++i)
        v = std::min(kCap, v * 10 + HexValue(text[i]));
    *value = negative ? -v : v;
    return true;
}

bool ReadAsmHex(QStringView text, std::int64_t* value)
{
    // The length test rejects a bare "0x", whose empty digit range would otherwise satisfy all_of.
    if (text.size() < 3 || text[0] != u'0' || (text[1] != u'x' && text[1] != u'X')
        || !std::all_of(text.begin() + 2, text.end(), [](QChar c) { return HexValue(c) >= 0; }))
        return false;
    std::int64_t v = 0;
    for (qsizetype i = 2; i < text.size(); ++i)
        v = std::min(kCap, v * 16 + HexValue(text[i]));
    *value = v;
    return true;
}

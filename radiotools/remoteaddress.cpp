#include "remoteaddress.h"

#include <QStringList>

namespace {

// Leading blanks, one sign, then the leading digits; no digits reads as the smallest
// 32-bit value, whose low byte is 0.
int ScanDecimal(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::uint32_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(text[i].unicode() - u'0');
        any = true;
    }
    if (!any)
        return INT32_MIN;
    return static_cast<int>(negative ? 0u - value : value);
}

} // namespace

std::optional<RemoteAddress> RemoteAddress::FromMac(const QString& mac)
{
    const QStringList parts = mac.split(u'.', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    RemoteAddress address;
    for (int i : {3, 2, 1})
        address.bytes.append(static_cast<char>(ScanDecimal(parts[i]) & 0xff));
    return address;
}

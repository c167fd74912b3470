/*
 * Builds a remote radio's address bytes from its dotted MAC text.
 */
#include "remoteaddress.h"

#include "decimalscan.h"

#include <QStringList>

std::optional<RemoteAddress> RemoteAddress::FromMac(const QString& mac)
{
    const QStringList parts = mac.split(u'.', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    RemoteAddress address;
    for (int i : {3, 2, 1})
        address.bytes.append(static_cast<char>(ScanDecimal(parts[i]).value_or(0) & 0xff));
    return address;
}

#include "macaddress.h"

#include <QStringList>

namespace {

// The value of one piece of digits, leading zeros not counting ("0010" is 10, however
// many zeros there are); -1 when it is not digits only or its value is above 255.
int PieceValue(const QString& piece)
{
    for (const QChar c : piece)
        if (c < '0' || c > '9')
            return -1;
    qsizetype first = 0;
    while (first < piece.size() - 1 && piece[first] == '0')
        ++first;
    const QStringView digits = QStringView(piece).mid(first);
    const int value = digits.size() <= 3 ? digits.toInt() : 256;
    return value <= 255 ? value : -1;
}

} // namespace

QString MacRuleMessage(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("You must specified a mac address.");
    const QStringList parts = text.split('.');
    bool empty = false;
    for (const QString& part : parts)
        empty = empty || part.isEmpty();
    if (parts.size() != 4 || empty)
        return QStringLiteral("There must be 4 number in MAC Address. Ex: 0.0.10.20");
    for (const QString& part : parts)
        if (PieceValue(part) < 0)
            return QStringLiteral("MAC address number must be between 0 and 255 Ex: 0.100.200.255");
    return QString();
}

QString CanonicalMac(const QString& text)
{
    QStringList parts = text.split('.');
    for (QString& part : parts)
        part = QString::number(PieceValue(part));
    return parts.join('.');
}

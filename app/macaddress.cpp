/*
 * Checks and normalises a dotted address of four decimal numbers; an empty message means the text
 * is valid, and CanonicalMac relies on that check.
 */
#include "macaddress.h"

#include <QStringList>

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
    for (const QString& part : parts) {
        // Three digits at most keep toInt from overflowing, and the digit test refuses signs such
        // as "+5".
        bool digits = part.size() <= 3;
        for (const QChar c : part)
            digits = digits && c >= '0' && c <= '9';
        if (!digits || part.toInt() > 255)
            return QStringLiteral("MAC address number must be between 0 and 255 Ex: 0.100.200.255");
    }
    return QString();
}

QString CanonicalMac(const QString& text)
{
    QStringList parts = text.split('.');
    for (QString& part : parts)
        part = QString::number(part.toInt());
    return parts.join('.');
}

#include "typedhex.h"

#include <QRegularExpression>
#include <QStringList>

namespace TypedHex {

namespace {

const QRegularExpression& Pattern(Shape shape)
{
    // Digits only in the classes: a bar would pass the check and then read as a zero byte.
    static const QRegularExpression bytes(QStringLiteral("^0x[0-9A-Fa-f]{2}(\\s0x[0-9A-Fa-f]{2})*$"));
    static const QRegularExpression two(QStringLiteral("^0x[0-9A-Fa-f]{2}\\s0x[0-9A-Fa-f]{2}$"));
    static const QRegularExpression joined(QStringLiteral("^0x[0-9A-Fa-f]{2}(\\s?0x[0-9A-Fa-f]{2})*$"));
    switch (shape) {
    case Shape::TwoBytes:
        return two;
    case Shape::BytesMaybeJoined:
        return joined;
    case Shape::Bytes:
        break;
    }
    return bytes;
}

} // namespace

std::optional<QString> Check(const QString& text, Shape shape)
{
    if (!Pattern(shape).match(text).hasMatch())
        return std::nullopt;
    // The separators that passed may be tabs, line ends or nothing at all, which the
    // conversion to bytes would not split at.
    static const QRegularExpression token(QStringLiteral("0x[0-9A-Fa-f]{2}"));
    QStringList tokens;
    for (auto it = token.globalMatch(text); it.hasNext();)
        tokens << it.next().captured();
    return tokens.join(QLatin1Char(' '));
}

} // namespace TypedHex

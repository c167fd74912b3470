#pragma once
// The three address bytes by which the local radio reaches a remote one: of the MAC
// a0.a1.a2.a3, the bytes a3, a2, a1 in that order (a0 is never sent).

#include <QByteArray>
#include <QString>

#include <optional>

class RemoteAddress {
public:
    // Empty unless the text splits into exactly four pieces at '.' (empty pieces
    // dropped): a request for a malformed address is safest not sent at all. Each piece
    // is read as a decimal number and keeps its low 8 bits; a piece without digits is 0.
    static std::optional<RemoteAddress> FromMac(const QString& mac);
    const QByteArray& Bytes() const { return bytes; }

private:
    QByteArray bytes;
};

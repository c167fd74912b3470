#pragma once
// Byte strings written as numbers, as frames are read in the protocol's tables.

#include <QByteArray>

#include <initializer_list>

inline QByteArray B(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

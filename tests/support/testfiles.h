#pragma once
// Files a test sets up and reads back.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Writes the whole file; a test that cannot set up its file stops there.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The file's bytes; "(missing)" when it cannot be read, so that a missing file never
// passes for an empty one.
inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

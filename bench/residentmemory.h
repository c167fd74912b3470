#pragma once
// The resident memory of the benchmark's own process, as the kernel counts it.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

// Resident memory of this process in bytes; 0 when it cannot be read.
inline double ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

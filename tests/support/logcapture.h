/*
 * Routes the program log into a list by installing a sink on construction and replacing it with an
 * empty one on destruction.
 */
#pragma once
// Collects the lines that reach the program log while it lives.

#include "comm/applog.h"

#include <QByteArrayList>

class LogCapture {
public:
    LogCapture()
    {
        AppLog::SetSink([this](const QByteArray& text) { lines.append(text); });
    }
    ~LogCapture() { AppLog::SetSink({}); }
    // The sink captures this object's address, so a copy would receive no lines.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int Count(const QByteArray& line) const { return static_cast<int>(lines.count(line)); }
    qsizetype IndexOf(const QByteArray& line, qsizetype from = 0) const { return lines.indexOf(line, from); }
    void Clear() { lines.clear(); }
    QByteArrayList lines;
};

#pragma once
// The one diagnostic log: "<program>.log" in the program folder, created anew at each
// start and again whenever it passes 10 MiB. Callers give whole lines, "\r\n" included.
// Lines written from another thread are posted to the GUI thread and land there in
// posting order; the file is only ever touched on the GUI thread.

#include <QByteArray>
#include <QString>

#include <functional>

namespace AppLog {

// Starts a fresh log file at path (truncating it).
void Open(const QString& path);
// The log file of this program: its name with ".log", in the program folder.
QString DefaultPath();
void Write(const QByteArray& text);
inline void Write(const QString& text) { Write(text.toUtf8()); }
inline void Write(const char* text) { Write(QByteArray(text)); }
// Tests watch the log through a sink; it sees every text that reaches the file.
void SetSink(std::function<void(const QByteArray&)> sink);
constexpr qint64 kMaxBytes = 10485760;

} // namespace AppLog

#pragma once
// The one diagnostic log: "<program>.log" in the program folder, created anew at each
// start and again whenever it passes 10 MiB. Callers give whole lines, "\r\n" included.
// Lines written from another thread are posted to the GUI thread and land there in
// posting order. The file itself is written by a thread of its own (LogWriter), so that
// logging never waits for the disk: a line reaches the file within LogWriter::kGatherMs,
// and everything written before Flush, Close or the end of the program is in the file
// once they are done.

#include <QByteArray>
#include <QString>

#include <functional>

namespace AppLog {

// Starts a fresh log file at path (truncating it), after what was written so far has
// gone to the previous one. An empty path closes the log.
void Open(const QString& path);
// Returns once every line written so far is in the file.
void Flush();
void Close();
// The log file of this program: its name with ".log", in the program folder.
QString DefaultPath();
void Write(const QByteArray& text);
inline void Write(const QString& text) { Write(text.toUtf8()); }
inline void Write(const char* text) { Write(QByteArray(text)); }
// Tests watch the log through a sink; it sees every text that reaches the file.
void SetSink(std::function<void(const QByteArray&)> sink);
constexpr qint64 kMaxBytes = 10485760;

} // namespace AppLog

/*
 * Sends each text first to the sink, if one is set, and then to the writer, both held in a single
 * state built on first use. Write does this directly on the application object's thread, or when
 * there is no such object; from other threads it posts the text there.
 */
#include "applog.h"

#include "appfolder.h"
#include "logwriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <mutex>

namespace {

struct LogState {
    std::mutex lock;   // for programs without an event loop, which write directly
    std::function<void(const QByteArray&)> sink;
    // Writes out what is still queued when the program ends.
    LogWriter writer;
};

LogState& State()
{
    static LogState state;
    return state;
}

void WriteNow(const QByteArray& text)
{
    LogState& s = State();
    // Held while the sink runs and not recursive, so a sink must not call SetSink or write
    // directly.
    std::lock_guard guard(s.lock);
    if (s.sink)
        s.sink(text);
    s.writer.Append(text);
}

} // namespace

namespace AppLog {

void Open(const QString& path)
{
    State().writer.Open(path, kMaxBytes);
}

void Flush()
{
    State().writer.Flush();
}

void Close()
{
    State().writer.Close();
}

QString DefaultPath()
{
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return AppPath(base + ".log");
}

void Write(const QByteArray& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The lambda keeps its own copy, as the caller's text may be gone by then.
        QMetaObject::invokeMethod(app, [text] { WriteNow(text); }, Qt::QueuedConnection);
        return;
    }
    WriteNow(text);
}

void SetSink(std::function<void(const QByteArray&)> sink)
{
    LogState& s = State();
    std::lock_guard guard(s.lock);
    s.sink = std::move(sink);
}

} // namespace AppLog

#include "applog.h"

#include "appfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <mutex>

namespace {

struct LogState {
    std::mutex lock;   // for programs without an event loop, which write directly
    QFile file;
    std::function<void(const QByteArray&)> sink;
};

LogState& State()
{
    static LogState state;
    return state;
}

void WriteNow(const QByteArray& text)
{
    LogState& s = State();
    std::lock_guard guard(s.lock);
    if (s.sink)
        s.sink(text);
    if (!s.file.isOpen())
        return;
    if (s.file.size() > AppLog::kMaxBytes) {
        s.file.resize(0);
        s.file.seek(0);
    }
    s.file.write(text);
    s.file.flush();
}

} // namespace

namespace AppLog {

void Open(const QString& path)
{
    LogState& s = State();
    std::lock_guard guard(s.lock);
    if (s.file.isOpen())
        s.file.close();
    s.file.setFileName(path);
    s.file.open(QIODevice::WriteOnly | QIODevice::Truncate);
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

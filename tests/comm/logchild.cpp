// Writes the program log and ends the way its third argument says, for the test that
// finds the log whole after the program has ended:
//
//     logchild PATH LINES return|exit|thread
//
// return: LINES lines, then main returns; exit: LINES lines, then exit(3) from inside;
// thread: a thread writes the lines (they go by way of the event loop), then the loop
// quits and main returns.
#include "comm/applog.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace {

QByteArray Line(int i)
{
    return "MAIN - line " + QByteArray::number(i) + "\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const int lines = std::atoi(argv[2]);
    const QByteArray how = argv[3];
    AppLog::Open(QString::fromLocal8Bit(argv[1]));
    if (how == "thread") {
        std::unique_ptr<QThread> worker(QThread::create([&] {
            for (int i = 0; i < lines; ++i)
                AppLog::Write(Line(i));
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        }));
        worker->start();
        const int result = app.exec();
        worker->wait();
        return result;
    }
    for (int i = 0; i < lines; ++i)
        AppLog::Write(Line(i));
    if (how == "exit")
        std::exit(3);
    return 0;
}

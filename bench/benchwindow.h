#pragma once
// What the benchmarks that drive the main window share: the shipped files it reads at
// start, copied into the benchmark's program folder, and a connect that waits for the link.

#include "app/korvanetgui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <initializer_list>

// Copies files of the built program folder (paths relative to it) into the bench's own;
// says which one is missing when the program has not been built.
inline bool CopyShipped(const QTemporaryDir& home, std::initializer_list<const char*> files, const char* bench)
{
    for (const char* file : files) {
        const QString target = QDir(home.path()).filePath(QLatin1String(file));
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(QStringLiteral(KORVA_RUN_DIR "/") + QLatin1String(file), target)) {
            std::fprintf(stderr, "%s: no %s in %s (build first)\n", bench, file, KORVA_RUN_DIR);
            return false;
        }
    }
    return true;
}

// Connects the window to the port in the context's link mode, as the serial dialog's OK
// does, and waits up to 5 s for the connect button to offer "DISCONNECT".
inline bool ConnectWindow(KorvanetGUI& window, const QString& path, int baud, int timeoutMs, const char* bench)
{
    window.ApplySerialSettings(path, baud, timeoutMs, false);
    auto* connect = window.findChild<QPushButton*>(QStringLiteral("connectBtn"));
    QElapsedTimer wait;
    wait.start();
    while (connect->text() != QLatin1String("DISCONNECT") && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (connect->text() == QLatin1String("DISCONNECT"))
        return true;
    std::fprintf(stderr, "%s: the link did not open\n", bench);
    return false;
}

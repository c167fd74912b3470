#pragma once
// What every GUI benchmark does before it builds its application: draw offscreen when
// there is no display, and keep the program's files in a folder of its own.

#include <QTemporaryDir>
#include <QtGlobal>

inline void UseBenchHome(const QTemporaryDir& home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KORVANET_HOME", home.path().toLocal8Bit());
}

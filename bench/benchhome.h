#pragma once
// What every GUI benchmark does before it builds its application: draw offscreen when
// there is no display, and keep the program's files in a folder of its own.

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace benchhome {

inline QtMessageHandler nextHandler = nullptr;

// The offscreen platform cannot hand a window's size limits to a window system and says
// so for every such window shown; a benchmark shows dozens, and the notice is no fault of
// the program. Every other message goes on as before.
inline void DropSizeHintNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    nextHandler(type, context, message);
}

} // namespace benchhome

inline void UseBenchHome(const QTemporaryDir& home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KORVANET_HOME", home.path().toLocal8Bit());
    if (!benchhome::nextHandler)
        benchhome::nextHandler = qInstallMessageHandler(benchhome::DropSizeHintNotice);
}

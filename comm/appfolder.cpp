#include "appfolder.h"

#include <QCoreApplication>
#include <QDir>

QString AppFolder()
{
    const QByteArray home = qgetenv("KORVANET_HOME");
    if (!home.isEmpty())
        return QDir(QString::fromLocal8Bit(home)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString AppPath(const QString& relative)
{
    return QDir(AppFolder()).filePath(relative);
}

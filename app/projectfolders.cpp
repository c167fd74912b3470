/*
 * Lists the project folders on disk and tests whether a name can stand for one of them.
 */
#include "projectfolders.h"

#include "comm/appfolder.h"

#include <QDir>

QStringList ProjectFolders()
{
    return QDir(AppPath(QStringLiteral("projects"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

bool IsPlainFolderName(const QString& name)
{
    // Both kinds of slash are refused on every platform, and so is a null character inside the
    // name.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains('/') &&
           !name.contains('\\') && !name.contains(QChar(0));
}

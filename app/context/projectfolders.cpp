/*
 * Lists the project folders and drops the names that the plain-name test refuses: a folder "-old"
 * may exist on disk yet is not listed.
 */
#include "projectfolders.h"

#include "comm/appfolder.h"

#include <QDir>

#include <algorithm>

QStringList ProjectFolders()
{
    QStringList names =
        QDir(AppPath(QStringLiteral("projects"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return !IsPlainFolderName(name); });
    return names;
}

bool IsPlainFolderName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith('-'))
        return false;
    // The control category takes in tabs and line breaks.
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'/' || c == u'\\' || c.category() == QChar::Other_Control;
    });
}

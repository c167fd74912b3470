#pragma once
// The VM projects: one folder each under "projects" in the program folder.

#include <QString>
#include <QStringList>

// The project folders' names, sorted.
QStringList ProjectFolders();
// A name that stands for exactly one folder inside "projects": not empty, no separator,
// not "." or "..". Project names come from the database, which may be anyone's file.
bool IsPlainFolderName(const QString& name);

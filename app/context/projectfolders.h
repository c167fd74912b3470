#pragma once
// The VM projects: one folder each under "projects" in the program folder.

#include <QString>
#include <QStringList>

// The project folders whose names pass IsPlainFolderName, sorted.
QStringList ProjectFolders();
// A name that stands for exactly one folder or file inside its parent: not empty, not
// "." or "..", no separator ("/" or "\"), no control character and no leading "-" (a
// tool would take it for an option). Project and file names come from dialogs and from
// the database, which may be anyone's file.
bool IsPlainFolderName(const QString& name);

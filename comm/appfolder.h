#pragma once
// Where the program keeps its files: the folder of its own executable, unless
// KORVANET_HOME names another (tests, installs).

#include <QString>

QString AppFolder();
// The path of a file or folder inside the program folder.
QString AppPath(const QString& relative);

// Every deletion the program makes goes through RemoveInAppFolder, which never follows
// a symbolic link out of the program folder: the path must lie inside the program
// folder, every folder from there down to it must be a real folder (not a link), and a
// folder to remove or empty must not be a link itself. Links met inside a removed tree
// are removed as links; their targets stay. Nor does a removal cross into another mount
// (a file system or a bind mount): a folder mounted inside a removed tree stays whole,
// and a folder that is itself a mount point is not removed. A path holding a NUL
// character is refused: the system would read it only up to the NUL. A refused path is
// left untouched.
enum class Removal {
    File,         // one file (a link there is removed as a link); a folder is refused
    Tree,         // a file, or a folder with everything in it
    FilesInside,  // what the folder holds except its sub-folders; the folder stays
};
// File and Tree: true when the path is gone afterwards (a path that does not exist is
// gone already). FilesInside: false only when the folder is refused; a file in it that
// cannot be removed stays, for the caller to meet. On false, `why` (when given) receives
// a sentence for the user saying why.
[[nodiscard]] bool RemoveInAppFolder(const QString& path, Removal what, QString* why = nullptr);

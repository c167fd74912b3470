#pragma once
// Where the program keeps its files: the folder of its own executable, unless
// KORVANET_HOME names another (tests, installs).

#include <QString>

QString AppFolder();
// The path of a file or folder inside the program folder.
QString AppPath(const QString& relative);

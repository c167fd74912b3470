#pragma once
// The program's images by name (see appimagenames.h). An unknown name gives a null image.

#include <QIcon>
#include <QPixmap>
#include <QString>

QPixmap AppImage(const QString& name);
QIcon AppIcon(const QString& name);

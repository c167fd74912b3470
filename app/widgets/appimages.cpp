/*
 * Loads images by name from the PNG files in the Qt resources.
 */
#include "appimages.h"

QPixmap AppImage(const QString& name)
{
    return QPixmap(QStringLiteral(":/images/") + name + QStringLiteral(".png"));
}

QIcon AppIcon(const QString& name)
{
    return QIcon(AppImage(name));
}

#pragma once
// The fixed-pitch font of logs, consoles and dumps, sized in pixels so that it looks the
// same whatever the screen's resolution.

#include <QFont>
#include <QFontDatabase>

inline QFont MonospaceFont(int pixels)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    return f;
}

#pragma once
// The looks of the program's flat buttons, as style sheets for push and tool buttons.

#include <QColor>
#include <QString>

// Tab button of the shown panel: white; disabled (128, 128, 128).
QString ActiveTabStyle();
// The other tab buttons: (192, 192, 192); disabled (128, 128, 128).
QString InactiveTabStyle();
// Toolbar and list buttons: the plain colour, normal and disabled; the hover look when
// pressed, with the content moved by one pixel.
QString ToolbarButtonStyle(const QColor& colour);

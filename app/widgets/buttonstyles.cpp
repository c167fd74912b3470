/*
 * Builds style sheet text from colours: Rgb writes a colour as a sheet value, and the style
 * functions put it into their templates.
 */
#include "buttonstyles.h"

namespace {

QString Rgb(const QColor& c)
{
    // The alpha channel is dropped, so a translucent colour comes out opaque.
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QString TabStyle(const QColor& normal)
{
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid rgb(160, 160, 160); padding: 2px 6px; }"
                          " QPushButton:hover { border-color: rgb(96, 96, 96); }"
                          " QPushButton:pressed { background-color: rgb(224, 224, 224); }"
                          " QPushButton:disabled { background-color: rgb(128, 128, 128); }")
        .arg(Rgb(normal));
}

} // namespace

QString ActiveTabStyle()
{
    return TabStyle(Qt::white);
}

QString InactiveTabStyle()
{
    return TabStyle(QColor(192, 192, 192));
}

QString ToolbarButtonStyle(const QColor& colour)
{
    const QString c = Rgb(colour);
    // %2 is the hover and pressed colour: darker(112) divides the brightness by 1.12, so a grey of
    // 224 becomes 200.
    return QStringLiteral("QPushButton, QToolButton { background-color: %1; border: none; padding: 0px; }"
                          " QPushButton:hover, QToolButton:hover { background-color: %2; }"
                          " QPushButton:pressed, QToolButton:pressed { background-color: %2;"
                          " padding-left: 1px; padding-top: 1px; }"
                          " QPushButton:disabled, QToolButton:disabled { background-color: %1; }")
        .arg(c, Rgb(colour.darker(112)));
}

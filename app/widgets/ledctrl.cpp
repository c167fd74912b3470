/*
 * Keeps the indicator's state and paints it: the setters here schedule a repaint, and paintEvent
 * passes picture and caption to PaintCentred.
 */
#include "ledctrl.h"

#include "paintedbutton.h"

#include <QPainter>

LedCtrl::LedCtrl(QWidget* parent) : QWidget(parent) {}

void LedCtrl::SetImage(const QPixmap& picture)
{
    image = picture;
    update();
}

void LedCtrl::SetLabel(const QString& text)
{
    label = text;
    update();
}

void LedCtrl::SetValue(int n)
{
    value = n;
    update();
}

void LedCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Comes first, or it would hide the picture.
    if (fill)
        painter.fillRect(rect(), background);
    PaintCentred(painter, rect(), image, label, hasFont ? font : QWidget::font(), ink);
}

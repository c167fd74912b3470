/*
 * Paints a picture with a caption over it and turns a left-button release into a call of click.
 * The setters store what paintEvent reads later and schedule a repaint, which SetPlate skips for
 * an unchanged colour. PaintCentred keeps no state of its own, so LedCtrl draws through it too.
 */
#include "paintedbutton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

void PaintCentred(QPainter& painter, const QRect& area, const QPixmap& image, const QString& label,
                  const QFont& font, const QColor& ink)
{
    if (!image.isNull()) {
        // Size in layout units, not pixels: a 64-pixel picture with a device pixel ratio of 2
        // counts as 32.
        const QSize size = image.deviceIndependentSize().toSize();
        painter.drawPixmap(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                           image);
    }
    if (label.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(ink);
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(label);
    const int h = metrics.height();
    painter.drawText(QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
}

PaintedButton::PaintedButton(QWidget* parent) : QWidget(parent) {}

void PaintedButton::SetLabel(const QString& text)
{
    label = text;
    update();
}

void PaintedButton::SetImage(const QPixmap& picture, const QString& newTag)
{
    image = picture;
    tag = newTag;
    update();
}

// Keeps the tag, unlike the overload above.
void PaintedButton::SetImage(const QPixmap& picture)
{
    image = picture;
    update();
}

void PaintedButton::SetValue(int n)
{
    value = n;
    update();
}

void PaintedButton::SetPlate(const QColor& colour)
{
    if (colour == plate)
        return;
    plate = colour;
    update();
}

void PaintedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (plate.isValid() && !image.isNull()) {
        // Four units larger than the picture: one 20 wide gets a plate 24 wide, which starts at
        // 0.5 in a button 25 wide.
        const QSize size = image.deviceIndependentSize().toSize() + QSize(4, 4);
        const QRectF under(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(under, 3, 3);
    }
    // Drawn last, so that the plate stays underneath.
    PaintCentred(painter, rect(), image, label, hasFont ? font : QWidget::font(), ink);
}

void PaintedButton::mouseReleaseEvent(QMouseEvent* event)
{
    // No pressed look and no check where the press began: a release is a click.
    if (event->button() == Qt::LeftButton && click)
        click();
}

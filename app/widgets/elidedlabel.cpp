/*
 * Paints a label's text cut to the room it has. Indents and TextRect work out that room and
 * ShownText cuts the text to it. Painting and the tool tip test both go through ShownText, so they
 * agree on whether the text was cut. No result is stored: each call measures again with the
 * current font and size.
 */
#include "elidedlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

const QChar kEllipsis(0x2026);

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Elision counts characters, so markup would be cut in the middle of a tag.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetElideMode(Qt::TextElideMode mode)
{
    elideMode = mode;
    update();
}

ElidedLabel::Sides ElidedLabel::Indents() const
{
    // QLabel's own rule: an indent goes on the side the text is aligned to; a framed label
    // without indent keeps an "x" off its frame, half of it before the text.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    Sides sides;
    int before = indent();
    int after = 0;
    // With an "x" 7 pixels wide and no margin, 3 pixels go before the text and 4 after it.
    if (before < 0 && frameWidth() > 0) {
        const int x = fontMetrics().horizontalAdvance(u'x');
        const int whole = qMax(x - 2 * margin(), 0);
        before = qMax(x / 2 - margin(), 0);
        after = qMax(whole - before, 0);
    }
    before = qMax(before, 0);
    if (align & Qt::AlignLeft) {
        sides.left = before;
        sides.right = after;
    } else if (align & Qt::AlignRight) {
        sides.right = before;
        sides.left = after;
    }
    if (align & Qt::AlignTop)
        sides.top = before;
    else if (align & Qt::AlignBottom)
        sides.bottom = before;
    return sides;
}

QRect ElidedLabel::TextRect() const
{
    const int m = margin();
    const Sides in = Indents();
    return contentsRect().adjusted(m + in.left, m + in.top, -m - in.right, -m - in.bottom);
}

QString ElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), elideMode, TextRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins frame = contentsMargins();
    const Sides in = Indents();
    const int w = frame.left() + frame.right() + 2 * margin() + in.left + in.right + fontMetrics().horizontalAdvance(kEllipsis);
    return {w, QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (IsElided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this, rect());
        } else {
            QToolTip::hideText();
            // An ignored help event goes on to the parent widget, which may have a tip of its own.
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    // Resolves leading and trailing alignment for right-to-left layouts, as Indents does, so text
    // and indent stay on the same side.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, TextRect(), int(align), palette(), isEnabled(), ShownText(), foregroundRole());
}

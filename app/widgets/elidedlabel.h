#pragma once
// A one-line label whose text never sets the width of the window around it: a text
// longer than the room the layout gives is cut, with "…" where it was cut, and hovering
// the label shows the whole text as its tool tip (a tool tip set by the owner wins). Its
// minimum width is that of the "…" alone, so a long radio name, project or path can
// neither widen the window nor push the controls beside it off the screen.
//
// The text is plain text, and it may be set through a plain QLabel pointer (setText is
// not virtual): the cutting happens when the label paints.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(Qt::TextElideMode elideMode READ ElideMode WRITE SetElideMode)
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Where a text that does not fit is cut: at its end (names, messages) or in the
    // middle (paths, whose end names the file).
    Qt::TextElideMode ElideMode() const { return elideMode; }
    void SetElideMode(Qt::TextElideMode mode);

    // The text as the label paints it at its present width, and whether it was cut.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != text(); }

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the text goes: inside the frame, the margin and the indent, with the room
    // QLabel keeps for them when it sizes itself to its text.
    QRect TextRect() const;
    struct Sides {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    Sides Indents() const;

    Qt::TextElideMode elideMode = Qt::ElideRight;
};

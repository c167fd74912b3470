#pragma once
// A flat clickable picture with a centred caption. It carries an integer and a text tag
// for its owner (the radio list keeps its marks' "LOCAL", "NODE", ... in the tag) and
// draws no background of its own, only a plate under the picture when given one.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class PaintedButton : public QWidget {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget* parent = nullptr);

    std::function<void()> click;
    // Unset: the widget's own font.
    QFont font;
    bool hasFont = false;
    QColor ink = Qt::black;

    void SetLabel(const QString& text);
    void SetImage(const QPixmap& picture, const QString& newTag);
    void SetImage(const QPixmap& picture);
    void SetValue(int n);
    // A rounded plate of this colour under the picture, so that it stands out from a
    // background of its own colours (a highlighted row); an invalid colour: none.
    void SetPlate(const QColor& colour);
    int GetValue() const { return value; }
    QString GetTag() const { return tag; }
    // Takes effect without a repaint: nothing shows the tag.
    void SetTag(const QString& text) { tag = text; }
    const QPixmap& Image() const { return image; }
    const QString& Label() const { return label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap image;
    QColor plate;
    int value = -1;
    QString label;
    QString tag;
};

// Draws a picture and a caption centred in an area, the caption over the picture.
void PaintCentred(QPainter& painter, const QRect& area, const QPixmap& image, const QString& label,
                  const QFont& font, const QColor& ink);

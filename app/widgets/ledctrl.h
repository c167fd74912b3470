#pragma once
// An indicator: a background colour (painted or not), a picture and a caption, plus an
// integer for its owner. Colour and fill show at the next repaint, which the owner causes.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

class LedCtrl : public QWidget {
    Q_OBJECT
public:
    explicit LedCtrl(QWidget* parent = nullptr);

    QFont font;
    bool hasFont = false;
    QColor ink = Qt::black;

    void SetImage(const QPixmap& picture);
    void SetLabel(const QString& text);
    void SetValue(int n);
    int GetValue() const { return value; }
    void SetColor(const QColor& colour) { background = colour; }
    void SetFill(bool on) { fill = on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background = Qt::white;
    bool fill = true;
    int value = -1;
    QString label;
    QPixmap image;
};

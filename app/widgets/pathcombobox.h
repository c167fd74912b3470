#pragma once
// A drop list of file-system paths. Paths of one folder differ at their ends (radio0 and
// radio1 of the simulated ports), so the closed list shows the end of the chosen path:
// what does not fit is elided in the middle, not cut off at the right. The open list is
// left to Qt, which widens it to its longest entry within the screen and elides in the
// middle what still does not fit.

#include <QComboBox>

class PathComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // The text the closed list shows of its current entry.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

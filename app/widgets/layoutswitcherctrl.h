#pragma once
// A container that shows one of its child panels at a time, each filling it. An index
// outside the children hides them all.

#include <QList>
#include <QString>
#include <QWidget>

class LayoutSwitcherCtrl : public QWidget {
    Q_OBJECT
public:
    explicit LayoutSwitcherCtrl(QWidget* parent = nullptr);

    // The index of the visible child (as last set, even when out of range).
    int current = 0;
    // The name given with the last Add.
    QString name;

    // Makes the panel a hidden child that fills the switcher; it gets the next index.
    void Add(QWidget* child, const QString& childName);
    void Set(int i);
    void Set(QWidget* child);
    int Count() const { return static_cast<int>(children.size()); }
    QWidget* Child(int i) const { return i >= 0 && i < Count() ? children[i] : nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> children;
};

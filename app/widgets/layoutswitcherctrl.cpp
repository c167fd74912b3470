/*
 * Stacks its panels at full size and shows the one chosen by Set. Added panels start hidden, so
 * even the first appears only after a call to Set.
 */
#include "layoutswitcherctrl.h"

LayoutSwitcherCtrl::LayoutSwitcherCtrl(QWidget* parent) : QWidget(parent) {}

void LayoutSwitcherCtrl::Add(QWidget* child, const QString& childName)
{
    child->setParent(this);
    child->hide();
    child->setGeometry(rect());
    children.append(child);
    name = childName;
}

void LayoutSwitcherCtrl::Set(int i)
{
    current = i;
    for (int k = 0; k < Count(); ++k)
        children[k]->setVisible(k == i);
}

void LayoutSwitcherCtrl::Set(QWidget* child)
{
    // A panel that was never added gives index -1, which hides them all.
    Set(static_cast<int>(children.indexOf(child)));
}

QSize LayoutSwitcherCtrl::sizeHint() const
{
    // Hidden panels count too, so switching panels does not change the size asked for.
    QSize hint(0, 0);
    for (const QWidget* child : children)
        hint = hint.expandedTo(child->sizeHint());
    return hint;
}

QSize LayoutSwitcherCtrl::minimumSizeHint() const
{
    QSize hint(0, 0);
    for (const QWidget* child : children)
        hint = hint.expandedTo(child->minimumSizeHint());
    return hint;
}

void LayoutSwitcherCtrl::resizeEvent(QResizeEvent*)
{
    for (QWidget* child : children)
        child->setGeometry(rect());
}

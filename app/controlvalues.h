#pragma once
// The values of a window's input controls, kept in a settings file between runs. Every
// named check box, drop list, text field, text view and spin box under the window is
// saved under the path of names that leads to it. A drop list whose entries carry text
// keys is saved by the chosen entry's key, so the choice survives a list that shows its
// entries under other texts by the time it is restored.

#include <QString>

class QWidget;

namespace ControlValues {

// False when the file cannot be written.
bool Store(const QWidget* root, const QString& path);
// Sets the saved values with the controls' signals blocked, so that restoring a value
// runs none of its actions. A missing or unreadable file changes nothing.
void Restore(QWidget* root, const QString& path);

} // namespace ControlValues

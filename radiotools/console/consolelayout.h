#pragma once
// The API console (panel 1 of the main window). So far only what the main window calls:
// the radio selection, its menus, the frame-type list after a change of the link mode,
// and its "ADD CR LF" option, which every start switches on.

#include <QWidget>

class QCheckBox;
class QMenuBar;
struct IdeContext;

class ConsoleLayout : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleLayout(QWidget* parent = nullptr);

    void SetContext(IdeContext* ctx) { context = ctx; }
    void RadioSelected() {}
    // Adds the console's menus to the main window's menu bar while the console is shown.
    void MainMenu(QMenuBar* bar);
    void RefreshCommandList() {}

    QCheckBox* autoAddCrLfOption;

private:
    IdeContext* context = nullptr;
};

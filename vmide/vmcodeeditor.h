#pragma once
// The VM code editor panel (panel 2 of the main window). So far only what the main
// window calls: the radio selection, its menus, opening a radio's project, and the
// build-output view `debug`, which every start clears.

#include <QWidget>

class QMenuBar;
class QPlainTextEdit;
struct IdeContext;

class VmCodeEditor : public QWidget {
    Q_OBJECT
public:
    explicit VmCodeEditor(QWidget* parent = nullptr);

    void SetContext(IdeContext* ctx) { context = ctx; }
    // Takes over the radio under the radio list's cursor.
    void SelectRadio();
    void MainMenu(QMenuBar* bar);
    // Opens the project of that name under "projects"; a name that is not a plain folder
    // name opens nothing.
    void OpenProject(const QString& name);

    QPlainTextEdit* debug;

    int radioId = -1;
    QString radioLocation;
    QString radioMac;
    QString radioName;
    QString projectName;
    QString currentProject;

private:
    IdeContext* context = nullptr;
};

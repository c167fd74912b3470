#pragma once
// Shared by the code panel's tests: a clean program folder with the shipped files (and,
// on request, the toolchain or stand-ins for its tools), the main window started on a
// database of chosen radios with the CODE panel shown, and small helpers to type into
// the editor and to read the panel's tabs and log.

#include "app/korvanetgui.h"
#include "app/context/radiorecord.h"
#include "comm/scriptedprompts.h"
#include "vmide/codeeditorwidget.h"
#include "vmide/vmcodeeditor.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

class QComboBox;

#include <memory>

class VmPanelFixture {
public:
    // Cleans the program folder and answers prompts from a script until Stop.
    VmPanelFixture();
    ~VmPanelFixture();

    // The real preprocessor and compiler in the program folder's toolchain/.
    static void InstallToolchain();
    // A shell script under toolchain/ standing in for a tool.
    static void FakeTool(const QString& name, const QByteArray& script);
    // A project folder with these files (name -> bytes).
    static void MakeProject(const QString& name, const QMap<QString, QByteArray>& files);
    static QString ProjectFile(const QString& project, const QString& file);
    // A radio with a project; MAC 0.0.0.<id>.
    static RadioRecord Radio(int id, const QString& project, const char* location = "REMOTE");

    // Starts the main window on these radios and shows the CODE panel.
    void Start(const QList<RadioRecord>& radios = {});
    void Stop();
    void SelectRow(int row);

    // As a user does it: a mouse click on a tab of the panel or on a row of the radio
    // list; a key pressed in the main window (F5, F7: the menu's keys reach the active
    // window, which a dialog may just have been); a menu of the menu bar opened with
    // the mouse and an entry clicked, named by its path ("File/Projects/blink"). Choose
    // clicks nothing, and is false, when the entry is greyed; IsEnabled only looks.
    void ClickTab(int index);
    void ClickRow(int row);
    void PressKey(int key, Qt::KeyboardModifiers modifiers = {});
    bool Choose(const QString& path);
    bool IsEnabled(const QString& path);
    // Opens the drop list with the mouse and clicks the entry in its popup.
    static void ChooseInDropList(QComboBox* box, const QString& entry);

    KorvanetGUI& Window() { return *window; }
    VmCodeEditor& Panel() { return window->CodeEditor(); }
    CodeEditorWidget& Editor() { return *Panel().Editor(); }
    // Typed at the cursor, as key presses.
    void Type(const QString& text);
    QStringList TabTitles();
    QStringList LogLines();
    QString Status();

    std::unique_ptr<ScriptedPrompts> prompts;

private:
    std::unique_ptr<KorvanetGUI> window;
};

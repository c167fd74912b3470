#pragma once
// The "CODE" panel (panel 2 of the main window): the files of one VM project in tabs
// above a code editor with VM-language highlighting, the build log below, the toolbar,
// and the name, MAC, location and project of the radio selected in the radio list. It
// offers its menus to the main window's menu bar, keeps which files are modified, saves
// them, runs the build and holds the assembler view's state and the window of the
// preprocessed source.
//
// Projects live in "projects/<name>/" in the program folder: the main source
// "<name>.nbc", further ".nbc" sources and ".nbi" include files. Every project or file
// name that comes from a dialog, a menu, a selector or the radio list is one plain
// folder or file name (see IsPlainFolderName) before it becomes part of a path.
//
// The settings file "KorvanetGUI.ini" and the target definition "libs/refdes.nbrprj"
// are read when the panel is built; the settings file is written when it is destroyed.
// Everything here runs on the GUI thread; while a build tool runs, the event loop goes
// on and the build, upload, erase and project commands are disabled.

#include "asmide.h"
#include "targetdefinition.h"
#include "vmbuild.h"
#include "vmsettings.h"
#include "vmupload.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class VmCodeEditorLayout;
}
class CodeEditorWidget;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTabBar;
class QToolButton;
struct IdeContext;

class VmCodeEditor : public QWidget, private VmUploadPanel {
    Q_OBJECT
public:
    // One open file of the project, in tab order; record 0 is the main source.
    struct OpenFileRecord {
        bool modified = false;  // edits not yet written: "*" after the tab title
        int cursor = 0;
        std::optional<QPoint> scroll;  // none until the file was shown
        QString content;               // the text as loaded, or as last taken from the editor
        QString name;                  // file name with extension, no folder
        bool latin1 = false;           // written back as read (see sourcetext.h)
        bool crlf = true;              // line end of new lines
    };

    explicit VmCodeEditor(QWidget* parent = nullptr);
    // Writes the settings file.
    ~VmCodeEditor() override;

    // ---- Called by the main window.
    void SetContext(IdeContext* ctx) { context = ctx; }
    // Takes over the radio under the radio list's cursor as the list shows it now, opening
    // its project when it differs from the radio's before (asking first when that would
    // drop unsaved edits; Cancel puts the cursor back on the panel's radio). With no radio
    // under the cursor the panel keeps its radio while the list holds the same record
    // (ID, MAC, location), and lets go of one that is no longer listed so.
    void SelectRadio();
    // The list was filled again without a selection change (a radio deleted or given a
    // role, another database opened): a shown panel follows it at once, a hidden one when
    // it is shown.
    void RadioListChanged();
    // Before an edit of a radio is stored with this project: asks, as SelectRadio does,
    // when opening it would drop unsaved edits of another project. False (Cancel) keeps
    // the edits and the open project, and the edit is not to be stored.
    bool ConfirmRadioProject(const QString& project);
    // A radio was edited and stored with this project: it opens.
    void RadioEdited(const QString& project);
    // The window is closing: a running upload goes on when the user keeps the window;
    // unsaved edits are saved (true when that worked), dropped (true) or kept with the
    // window open (false), as the user answers.
    bool ConfirmClose();
    void MainMenu(QMenuBar* bar);
    // Opens the project of that name; a name that is no plain folder name closes the open
    // project instead, so that no build takes another radio's program. The project that
    // is open already is read again with its unsaved edits kept.
    void OpenProject(const QString& name);
    // The program is closing: a running tool is ended and the build stops.
    void EndTools();

    // ---- The toolbar's and the menus' commands.
    void Compile();
    bool Build();
    // Builds the open project and puts it into the selected radio; refused, with a status
    // text, while a build, an upload or an erase runs or when the radio cannot be addressed.
    void CompileAndUpload();
    void EraseMachine();
    void ConfirmNewProject();
    void AddFile();
    void DeleteFile();
    void OpenProjectDialog();
    void OpenProjectByName(const QString& name, bool setListProject);
    // False when a file could not be written (it keeps its mark, and a box says so).
    bool SaveFile();
    bool SaveAllFiles();
    // False when cancelled or the file could not be written. A file open in another tab
    // shows the text written (asked first when that tab holds unsaved edits).
    bool SaveFileAs();
    void SetFontSize(int size);
    void ClearLog();
    // Appends to the log and scrolls to its last line; texts carry their own "\r\n".
    void Log(const QString& text) override;

    bool AnyFileModified() const;
    // A marked file, or text typed while no project is open.
    bool HasUnsavedEdits() const;
    void ClearModifiedMarks();
    void RefreshTabs();
    void OnTabChange();
    void OnEditorChange();

    bool IsProjectOpen() const { return shownFile >= 0; }
    bool IsBusy() const { return busy; }

    // ---- State.
    QPlainTextEdit* debug = nullptr;

    int radioId = -1;
    QString radioLocation;
    QString radioMac;
    QString radioName;
    QString projectName;     // the selected radio's project (list column 4)
    QString currentProject;  // the project last opened

    QString exeDir;       // the program folder, with a final "/"
    QString projectsDir;  // exeDir + "projects/"
    QString buildDir;     // exeDir + "build/"
    QString libsDir;      // exeDir + "libs/"
    QString templatePath; // exeDir + "libs/template.nbc"
    QString buildPoint;   // the main source of the open project, the build's input
    VmSettings settings;
    TargetDefinition target;
    AsmIDE asmView;

    QList<OpenFileRecord> openFiles;
    int shownFile = -1;

    // ---- Parts, for the main window and tests.
    CodeEditorWidget* Editor() const;
    QTabBar* Tabs() const;
    CodeEditorWidget* PreprocessedEditor() const { return preprocessedEditor; }
    QWidget* PreprocessorWindow() const { return preprocessorWindow.get(); }
    QToolButton* Button(const char* name) const;
    const VmBuild& LastBuild() const { return build; }
    const VmUpload& Upload() const { return upload; }

    static QString SettingsFile();
    static QString TargetFile();
    // The second part of the box shown when the target definition cannot be read.
    static QString MissingTargetHelp();

private:
    void ReadSettings();
    void WriteSettings();
    void BuildActions();
    void ProjectsMenu(QMenu* menu);
    void ProjectListMenu(QMenu* menu);
    void EditMenu(QMenu* menu);
    void VmMenu(QMenu* menu);
    void UpdateActions();
    void SetBusy(bool running);
    void LoadProject(const QString& name);
    void CloseProject();
    void ShowRecord(int index);
    // Reads the open project again (its files changed on disk), keeping unsaved edits.
    void ReopenProject();
    bool ConfirmDiscard();
    // Saves what HasUnsavedEdits finds: the project's files, or the loose text through
    // "Save File as"; false when something was not saved.
    bool SaveEdits();
    // A further source of the project is the active tab (never the main source or an
    // include file).
    bool ActiveTabDeletable() const;
    // The list's row of the panel's radio: the same ID, MAC and location (an ID alone
    // names another radio in another database); -1 when the list holds no such row.
    int RowOfPanelRadio() const;
    void ShowRadio();
    void ForgetRadio();
    // Refused, with the status text and a log line, while a build, an upload or an erase
    // runs.
    bool RefuseWhileBusy();
    struct SaveFailure {
        QString path;
        QString why;  // the system's reason
    };
    // The marked files written; those that could not be, and why.
    QList<SaveFailure> WriteModifiedFiles();
    // The box "Could not save <path>" with the reason on the line below, for each file;
    // the status that the last "Save File as" set goes, if it still stands.
    void ReportUnsaved(const QList<SaveFailure>& failures);
    // The box doing + path, with the reason on the line below.
    void ReportFailure(const QString& doing, const QString& path, const QString& why);
    // Before a build: the text of an earlier upload leaves the status, and the marked files
    // are saved; false, with the files named in the log, when one could not be.
    bool SaveForBuild();
    // The question before another project replaces unsaved edits: true to go on (the edits
    // saved, or dropped by the user's choice), false to keep them and the open project.
    bool ConfirmProjectSwitch();
    bool CheckName(const QString& name);
    QString FilePath(const QString& fileName) const;
    // The open file stored at that path (the same file by another path too); -1 when none.
    int RecordOfFile(const QString& path) const;
    // On failure `why` receives the reason.
    bool WriteRecord(int index, const QString& text, QString* why);
    int SourceLineCount(const QString& file);
    void MarkError(const CompilerErrorMapping& error);
    void ShowPreprocessed(const PreprocessedText& text);
    void GoToLoggedError(int logLine);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The main window's status text.
    void ShowStatus(const QString& text);
    // The upload's view of the panel.
    void SetStatus(const QString& text) override;
    void SetUploadIcon(const QString& image) override;
    void ShowProgress(int value, int total) override;
    void HideProgress() override;
    void SelectRadioRow(int id) override;
    // Runs head + the bound ID; false, with a box, when the database reports an error.
    bool ExecSql(const QString& head, int id);
    std::optional<UploadRadio> UploadTarget();
    void SwitchToApi();

    std::unique_ptr<Ui::VmCodeEditorLayout> ui;
    IdeContext* context = nullptr;
    std::unique_ptr<QWidget> preprocessorWindow;
    CodeEditorWidget* preprocessedEditor = nullptr;
    QLabel* preprocessedLabel = nullptr;
    QString toolbarStyle;
    VmBuild build;
    bool busy = false;
    bool closing = false;
    // The status text the upload or the erase set last.
    QString uploadStatus;
    // The status text of the last "Save File as".
    QString savedStatus;
    // The log line that names the last mapped error, and where that error is.
    int errorLogLine = -1;
    QString errorFile;
    int errorLine = 0;

    QAction* newFileAction = nullptr;
    QAction* deleteTabAction = nullptr;
    QAction* newProjectAction = nullptr;
    QAction* openProjectAction = nullptr;
    QAction* saveFileAction = nullptr;
    QAction* saveAllAction = nullptr;
    QAction* saveAsAction = nullptr;
    QList<QAction*> editActions;
    QList<QAction*> fontActions;
    QAction* buildAction = nullptr;
    QAction* uploadAction = nullptr;
    VmUpload upload{*this};
};

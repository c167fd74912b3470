/*
 * Edits the sources of one project folder in a single editor widget, builds them and sends the
 * result to the radio picked in the radio list. While a tab is in the background its text lives in
 * its record in openFiles; the shown tab's newest text is in the editor, and shownFile says which
 * record that is, so code that saves or sets aside texts first copies the editor's text back. Tab
 * i belongs to record i, so a change to one list must be followed by a rebuild of the other. A
 * build writes the edited files to disk first and reports back through callbacks. While busy is
 * set, commands that would change the project are refused, and closing stops the steps after a
 * build.
 */
#include "vmcodeeditor.h"

#include "ui_newprojectinfo.h"
#include "ui_newtabinfo.h"
#include "ui_vmcodeeditor.h"

#include "codeeditorwidget.h"
#include "mainsourcetemplate.h"
#include "sourcetext.h"

#include "app/context/idecontext.h"
#include "app/context/projectfolders.h"
#include "app/context/radiolist.h"
#include "app/widgets/appimages.h"
#include "app/widgets/buttonstyles.h"
#include "app/widgets/elidedlabel.h"
#include "comm/appfolder.h"
#include "comm/applog.h"
#include "comm/eventdrivenserialiface.h"
#include "comm/frameparser.h"
#include "comm/monospacefont.h"
#include "comm/prompts.h"
#include "comm/runcommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString kDiscardQuestion = QStringLiteral("Discard changes to current files?");
const QStringList kSourceFilter = {QStringLiteral("Nimbrel code (*.nbc)")};
// This size holds only until the first SetFontSize, which gives the log the same size as the
// editor.
constexpr int kLogFontSize = 12;

// On failure `why` (when given) receives the system's reason. With ExistingOnly in
// `extra` a file that is not there is not made.
bool WriteAll(const QString& path, const QByteArray& bytes, QString* why = nullptr, QIODevice::OpenMode extra = {})
{
    // QFile buffers what is written, so the flush belongs to the test: a full disk may show up
    // only there. Empty bytes are valid and give an empty file, because 0 bytes written equals a
    // size of 0; LoadProject and AddFile make new sources that way.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | extra) && f.write(bytes) == bytes.size() && f.flush())
        return true;
    if (why)
        *why = f.errorString();
    return false;
}

// Makes the folder (and its missing parents); true when it is there afterwards. On failure
// `why` receives the system's reason, such as a name longer than the file system takes.
bool MakeFolder(const QString& folder, QString* why)
{
    // The path is cleaned first because a closing slash would count as part of the directory: for
    // "projects/Demo/" absolutePath would give the Demo folder itself, while "projects/Demo" gives
    // its parent.
    const QFileInfo parent(QFileInfo(QDir::cleanPath(folder)).absolutePath());
    if (!parent.isDir())
        QDir().mkpath(parent.filePath());
    // The last folder is made with the system call because that leaves the reason of a failure in
    // errno, which the caller shows to the user. The umask still takes its bits off 0777.
    if (::mkdir(QFile::encodeName(QDir::cleanPath(folder)).constData(), 0777) == 0)
        return true;
    // Kept at once, since the file checks that follow may overwrite errno.
    const int error = errno;
    // The system also reports EEXIST when a plain file has the name, so the entry must be a folder
    // to count as success.
    if (error == EEXIST && QFileInfo(folder).isDir())
        return true;
    *why = qt_error_string(error);
    return false;
}

// Besides the text, the record keeps how the file was stored: latin1 goes back to EncodeSource on
// saving, and crlf sets the editor's line ends when the record is shown.
VmCodeEditor::OpenFileRecord LoadRecord(const QString& path, const QString& name)
{
    const SourceText source = DecodeSource(ReadFileBytes(path));
    VmCodeEditor::OpenFileRecord record;
    record.content = source.text;
    record.name = name;
    record.latin1 = source.latin1;
    record.crlf = source.crlf;
    return record;
}

// The build and upload pictures keep their colours while the toolbar is disabled during
// a build: green is what says that one runs.
QIcon StateIcon(const QString& name)
{
    const QPixmap picture = AppImage(name);
    QIcon icon(picture);
    // Without a pixmap of its own for the disabled state Qt would draw a greyed version of the
    // picture.
    icon.addPixmap(picture, QIcon::Disabled);
    return icon;
}

// What follows the last line feed counts as a line even when it is empty: "a\nb" gives 2, "a\nb\n"
// gives 3 and an empty text gives 1.
int CountLines(const QString& text)
{
    return static_cast<int>(text.count(u'\n')) + 1;
}

} // namespace

// The order of the steps matters: the editor, the log and the buttons exist only after setupUi,
// the settings must be read before the font size is taken from them, and the closing UpdateActions
// needs both the widgets and the actions.
VmCodeEditor::VmCodeEditor(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::VmCodeEditorLayout>())
{
    // 1. The layout, at its design size (the first settings file records it).
    ui->setupUi(this);
    setObjectName(QStringLiteral("VmCodeEditor"));
    resize(696, 692);
    debug = ui->debug;
    ui->fileTabs->setExpanding(false);
    // Must come before the edit and tab signals are connected, because their handlers lead to
    // UpdateActions, which uses the actions without testing for null.
    BuildActions();

    // 2. The toolbar.
    toolbarStyle = ToolbarButtonStyle(QColor(240, 240, 240));
    struct Tool {
        QToolButton* button;
        const char* image;
        const char* tip;
        void (VmCodeEditor::*action)();
    };
    const Tool tools[] = {
        {ui->btnCompile, "check_clear", "Compile", &VmCodeEditor::Compile},
        {ui->btnUpload, "upload_clear", "Compile and Upload", &VmCodeEditor::CompileAndUpload},
        {ui->addProjectButton, "vm_add_project", "New Project", &VmCodeEditor::ConfirmNewProject},
        {ui->openProjectButton, "vm_open_project", "Open Project", &VmCodeEditor::OpenProjectDialog},
        {ui->addFileButton, "vm_add_file", "Add File to Project", &VmCodeEditor::AddFile},
        {ui->deleteFileButton, "vm_delete_file", "Delete File to Project", &VmCodeEditor::DeleteFile},
        {ui->eraseVmButton, "vm_erase_vm", "Erase Virtual Machine", &VmCodeEditor::EraseMachine},
        {ui->deleteProjectButton, "vm_delete_project", "(Not implemented yet)", nullptr},
    };
    for (const Tool& t : tools) {
        t.button->setIcon(AppIcon(QLatin1String(t.image)));
        t.button->setStyleSheet(toolbarStyle);
        t.button->setAutoRaise(true);
        t.button->setToolTip(QLatin1String(t.tip));
        // A button that shows only a picture is called by what it does.
        t.button->setAccessibleName(QLatin1String(t.tip));
        // A row with a null action leaves its button without a click handler.
        if (t.action)
            connect(t.button, &QToolButton::clicked, this, t.action);
    }

    // 3. Edits mark their file.
    connect(Editor(), &CodeEditorWidget::textChanged, this, &VmCodeEditor::OnEditorChange);
    connect(ui->fileTabs, &QTabBar::currentChanged, this, &VmCodeEditor::OnTabChange);

    // 4, 5. Settings and the editor's font.
    ReadSettings();
    Editor()->SetFontSize(settings.ShownFontSize());

    Editor()->SetAccessibleName(QStringLiteral("Code editor"));

    // 6, 7. Highlighting of the VM language, with the target's words once read.
    Editor()->SetMode(CodeEditorWidget::VmLanguage);
    // The target has not been read yet at this point; after a successful read further down it is
    // handed over once more, together with its keywords.
    asmView.SetTarget(target);

    // 8. The log.
    debug->setFont(MonospaceFont(kLogFontSize));
    // Mouse events of a scrolling text widget arrive at its viewport, so the filter that turns a
    // double-click into a jump to the error has to sit there and not on the log itself.
    debug->viewport()->installEventFilter(this);
    ui->progressBar->hide();
    connect(ui->clearDebugButton, &QPushButton::clicked, this, &VmCodeEditor::ClearLog);

    // The window of the preprocessed source, never shown by the program itself.
    preprocessorWindow = std::make_unique<QWidget>();
    preprocessorWindow->setObjectName(QStringLiteral("PreprocessorLayout"));
    preprocessorWindow->setWindowTitle(QStringLiteral("Preprocessed source"));
    preprocessorWindow->resize(600, 500);
    auto* column = new QVBoxLayout(preprocessorWindow.get());
    // The path of the source: its end, the file's name, stays when the window is narrow.
    auto* sourcePath = new ElidedLabel;
    sourcePath->SetElideMode(Qt::ElideMiddle);
    preprocessedLabel = sourcePath;
    preprocessedEditor = new CodeEditorWidget;
    preprocessedEditor->setObjectName(QStringLiteral("preprocessedEditor"));
    preprocessedEditor->SetReadOnly(true);
    preprocessedEditor->ShowAnnotationColumn(AppImage(QStringLiteral("annotation")));
    column->addWidget(preprocessedLabel);
    column->addWidget(preprocessedEditor);

    // 9. The target definition.
    const QString failure = target.Read(TargetFile());
    if (failure.isEmpty()) {
        Editor()->SetKeywords(target.keywords);
        preprocessedEditor->SetKeywords(target.keywords);
        asmView.SetTarget(target);
    } else {
        Prompts::current().message(Prompts::Box::Exclamation, failure + QStringLiteral("\n\n") + MissingTargetHelp());
    }
    // Until a project opens, one tab without a name.
    ui->fileTabs->addTab(QString());
    // The data of a tab holds the bare file name, because the label gains a "*" once the file is
    // edited. Lookups by name must use the data; the empty name here matches no record.
    ui->fileTabs->setTabData(0, QString());

    // These callbacks are how the build reaches the log, the preprocessed view and the tabs. They
    // capture this, so the build must not call them once the widget is gone.
    build.log = [this](const QString& text) { Log(text); };
    build.clearLog = [this] { ClearLog(); };
    build.showPreprocessed = [this](const PreprocessedText& text) { ShowPreprocessed(text); };
    build.sourceLineCount = [this](const QString& file) { return SourceLineCount(file); };
    build.markError = [this](const CompilerErrorMapping& error) { MarkError(error); };
    build.loadProgram = [this](const QString& hdr) { return asmView.LoadProgram(hdr); };
    // EndTools sets closing, which lets a build that is under way learn that the program is
    // ending.
    build.cancelled = [this] { return closing; };
    UpdateActions();
}

// The last chance to keep the current project and the window geometry for the next start.
VmCodeEditor::~VmCodeEditor()
{
    WriteSettings();
}

CodeEditorWidget* VmCodeEditor::Editor() const
{
    return ui->editor;
}

QTabBar* VmCodeEditor::Tabs() const
{
    return ui->fileTabs;
}

// Finds the button by its object name, so the name must match the one in the layout; the result is
// null when there is no such button.
QToolButton* VmCodeEditor::Button(const char* name) const
{
    return findChild<QToolButton*>(QLatin1String(name));
}

// ---- Settings -------------------------------------------------------------------------

QString VmCodeEditor::SettingsFile()
{
    return AppPath(QStringLiteral("KorvanetGUI.ini"));
}

QString VmCodeEditor::TargetFile()
{
    return AppPath(QStringLiteral("libs/refdes.nbrprj"));
}

QString VmCodeEditor::MissingTargetHelp()
{
    // Most often the program folder is one that KORVANET_HOME names and nobody filled yet:
    // say which file was looked for, where, and what the folder must hold.
    QString text = QStringLiteral("The target definition %1 is missing or cannot be read.\n").arg(TargetFile());
    text += QStringLiteral("The program folder %1").arg(AppFolder());
    if (!qEnvironmentVariableIsEmpty("KORVANET_HOME"))
        text += QStringLiteral(" (named by KORVANET_HOME)");
    text += QStringLiteral(" must hold what the program ships with: libs/ (refdes.nbrprj, refdes.nbi, "
                           "refdes_trx.nbi, template.nbc), SQL/restore.db, settings.ini and toolchain/.");
    return text;
}

void VmCodeEditor::ReadSettings()
{
    // The folder paths all end in "/", and the other methods rely on it when they append a name,
    // as in projectsDir + name + '/'.
    exeDir = AppFolder() + '/';
    projectsDir = exeDir + QStringLiteral("projects/");
    templatePath = exeDir + QStringLiteral("libs/template.nbc");
    buildDir = exeDir + QStringLiteral("build/");
    libsDir = exeDir + QStringLiteral("libs/");
    // False stands for a first start without a settings file; one is then written at once, with
    // the geometry the constructor has just given the widget.
    const bool exists = settings.Read(SettingsFile(), projectsDir);
    // Only the name comes back here. The records, the tabs and the editor stay empty until
    // LoadProject runs.
    currentProject = settings.currentProject;
    if (!exists)
        WriteSettings();
}

void VmCodeEditor::WriteSettings()
{
    // Opening a project changes only the member, so its name is copied into the settings just
    // before they are written.
    settings.currentProject = currentProject;
    settings.Write(SettingsFile(), geometry());
}

// ---- Menus and the enabled state of commands -------------------------------------------

void VmCodeEditor::BuildActions()
{
    // The actions are children of this widget and are deleted with it. A shortcut takes effect
    // only once its action has been added to a widget, which happens when the menus are filled.
    const auto make = [this](const QString& text, const QKeySequence& key, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    newFileAction = make(QStringLiteral("New File"), QKeySequence(Qt::CTRL | Qt::Key_N), &VmCodeEditor::AddFile);
    deleteTabAction = make(QStringLiteral("Delete Tab"), {}, &VmCodeEditor::DeleteFile);
    newProjectAction = make(QStringLiteral("New Project"), {}, &VmCodeEditor::ConfirmNewProject);
    openProjectAction =
        make(QStringLiteral("Open Project"), QKeySequence(Qt::CTRL | Qt::Key_O), &VmCodeEditor::OpenProjectDialog);
    saveFileAction = make(QStringLiteral("Save File"), QKeySequence(Qt::CTRL | Qt::Key_S), &VmCodeEditor::SaveFile);
    saveAllAction = make(QStringLiteral("Save All Files"), {}, &VmCodeEditor::SaveAllFiles);
    saveAsAction = make(QStringLiteral("Save File as"), {}, &VmCodeEditor::SaveFileAs);

    CodeEditorWidget* e = Editor();
    // The order of the calls below is the order of the menu entries, and EditMenu places its
    // separators by index, so an entry added in the middle means changing the indexes there too.
    const auto edit = [&](const char* text, const QKeySequence& key, auto fn) {
        auto* action = new QAction(QLatin1String(text), this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, fn);
        editActions << action;
    };
    edit("Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [e] { e->Undo(); });
    edit("Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [e] { e->Redo(); });
    edit("Cut", QKeySequence(Qt::CTRL | Qt::Key_X), [e] { e->Cut(); });
    edit("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [e] { e->Copy(); });
    edit("Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [e] { e->Paste(); });
    edit("Find..", QKeySequence(Qt::CTRL | Qt::Key_F), [e] { e->ShowFindDialog(false); });
    edit("Replace..", QKeySequence(Qt::CTRL | Qt::Key_H), [e] { e->ShowFindDialog(true); });
    edit("Find Next", QKeySequence(Qt::Key_F3), [e] { e->FindNext(); });
    edit("Find Previous", QKeySequence(Qt::SHIFT | Qt::Key_F3), [e] { e->FindPrevious(); });
    // Kept in a list of their own because they go into a submenu; UpdateActions enables them
    // together with the edit actions.
    for (int size : {10, 12, 14, 16, 18}) {
        auto* action = new QAction(QString::number(size), this);
        connect(action, &QAction::triggered, this, [this, size] { SetFontSize(size); });
        fontActions << action;
    }

    buildAction = make(QStringLiteral("Build"), QKeySequence(Qt::Key_F7), &VmCodeEditor::Compile);
    uploadAction = make(QStringLiteral("Upload Project"), QKeySequence(Qt::Key_F5), &VmCodeEditor::CompileAndUpload);
}

void VmCodeEditor::MainMenu(QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    ProjectsMenu(file);
    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    EditMenu(edit);
    QMenu* vm = bar->addMenu(QStringLiteral("Virtual Machine"));
    VmMenu(vm);
    // The enabled state is worked out again whenever one of the menus opens, so the entries are
    // right even if a change went by without a call of UpdateActions.
    for (QMenu* menu : {file, edit, vm})
        connect(menu, &QMenu::aboutToShow, this, &VmCodeEditor::UpdateActions);
}

void VmCodeEditor::ProjectsMenu(QMenu* menu)
{
    menu->addAction(newFileAction);
    menu->addAction(deleteTabAction);
    menu->addAction(newProjectAction);
    menu->addSeparator();
    menu->addAction(openProjectAction);
    menu->addAction(saveFileAction);
    menu->addAction(saveAllAction);
    menu->addAction(saveAsAction);
    menu->addSeparator();
    QMenu* projects = menu->addMenu(QStringLiteral("Projects"));
    projects->setObjectName(QStringLiteral("projectsMenu"));
    // The folders as they are when the menu opens.
    connect(menu, &QMenu::aboutToShow, projects, [this, projects] {
        // Without this each opening of the menu would add the same names once more.
        projects->clear();
        ProjectListMenu(projects);
        projects->setEnabled(!busy);
    });
    // A first filling, since aboutToShow has not been emitted yet.
    ProjectListMenu(projects);
}

void VmCodeEditor::ProjectListMenu(QMenu* menu)
{
    for (const QString& name : ProjectFolders()) {
        // The test of busy is made at the click, because a build may have started after the entry
        // was made. The false argument leaves the project cell of the selected radio's row as it
        // is.
        menu->addAction(name, this, [this, name] {
            if (!busy && ConfirmDiscard())
                OpenProjectByName(name, false);
        });
    }
}

void VmCodeEditor::EditMenu(QMenu* menu)
{
    for (int i = 0; i < editActions.size(); ++i) {
        // Sets three groups apart: Undo and Redo at 0 and 1, Cut to Paste at 2 to 4, and the find
        // commands from 5 on.
        if (i == 2 || i == 5)
            menu->addSeparator();
        menu->addAction(editActions[i]);
    }
    QMenu* fonts = menu->addMenu(QStringLiteral("Set Editor Police"));
    fonts->addActions(fontActions);
}

void VmCodeEditor::VmMenu(QMenu* menu)
{
    menu->addAction(buildAction);
    menu->addAction(uploadAction);
}

// The one place that decides which commands can be used. It derives everything from the present
// state, so an extra call does no harm, and a method that changes the project, the current tab or
// busy has to end up here.
void VmCodeEditor::UpdateActions()
{
    const bool open = IsProjectOpen();
    const int active = ui->fileTabs->currentIndex();
    // The range test is needed because the unnamed tab is current at index 0 while openFiles is
    // empty.
    const bool marked = open && active >= 0 && active < openFiles.size() && openFiles[active].modified;
    newFileAction->setEnabled(open && !busy);
    ui->addFileButton->setEnabled(open && !busy);
    const bool deletable = ActiveTabDeletable() && !busy;
    deleteTabAction->setEnabled(deletable);
    ui->deleteFileButton->setEnabled(deletable);
    const QString image = deletable ? QStringLiteral("vm_delete_file") : QStringLiteral("vm_delete_file_disable");
    // The property remembers which picture was set last, so the icon is not loaded again at every
    // keystroke that leads here. On the first call it is still empty, so the picture is always set
    // then.
    if (ui->deleteFileButton->property("image").toString() != image) {
        ui->deleteFileButton->setIcon(AppIcon(image));
        ui->deleteFileButton->setProperty("image", image);
    }
    for (QAction* a : {newProjectAction, openProjectAction, buildAction, uploadAction})
        a->setEnabled(!busy);
    for (QToolButton* b : {ui->btnCompile, ui->btnUpload, ui->addProjectButton, ui->openProjectButton, ui->eraseVmButton})
        b->setEnabled(!busy);
    saveFileAction->setEnabled(marked);
    saveAllAction->setEnabled(open);
    // Text typed while no project is open can be saved in no other way, so this command stays
    // available.
    saveAsAction->setEnabled(true);
    const bool text = !Editor()->IsEmpty();
    for (QAction* a : editActions + fontActions)
        a->setEnabled(text);
}

// The main source is refused, since the build starts from it, and so are include files, whose
// suffix differs. In project "Demo" the file "util.nbc" may go, while "Demo.nbc" and "refdes.nbi"
// may not. The unnamed tab has no suffix and is refused too.
bool VmCodeEditor::ActiveTabDeletable() const
{
    if (!IsProjectOpen())
        return false;
    const QFileInfo file(ui->fileTabs->tabData(ui->fileTabs->currentIndex()).toString());
    return file.suffix() == QLatin1String("nbc") && file.completeBaseName() != currentProject;
}

void VmCodeEditor::SetBusy(bool running)
{
    busy = running;
    UpdateActions();
}

// ---- Radio selection ---------------------------------------------------------------------

void VmCodeEditor::SelectRadio()
{
    // The context and its radio list must be set by now; unlike ShowStatus, this method does not
    // test for them.
    RadioList* list = context->radioList;
    int row = list->CursorRow();
    // A row without a MAC does not count as a choice. The method then goes by the row that still
    // shows the panel's radio and lets the radio go when there is none.
    if (row < 0 || list->Mac(row).isEmpty()) {
        row = RowOfPanelRadio();
        if (row < 0) {
            ForgetRadio();
            return;
        }
    }
    const QString project = list->Project(row);
    const bool differs = projectName != project;
    // The question comes before any member changes, so that a refusal finds the radio, the project
    // and the edits as they were.
    if (differs && !ConfirmProjectSwitch()) {
        // The edits stay; so does the radio, when the list still holds it as the panel
        // shows it. One now recorded under another project (another database opened) is
        // let go of, so that its label and the open project do not disagree.
        const int own = RowOfPanelRadio();
        if (own < 0 || list->Project(own) != projectName)
            ForgetRadio();
        // Once the click that moved the cursor is done: from within the list's own
        // handling of it, the clicked row would stay highlighted.
        QTimer::singleShot(0, list, [this, list] {
            // The list's signals are held back so that moving the cursor back is not reported as a
            // new choice. The row is looked up when the timer fires and is -1 when the list does
            // not show the radio any more.
            const QSignalBlocker blocker(list);
            list->SetCursorRow(RowOfPanelRadio());
        });
        return;
    }
    radioId = list->Key(row);
    radioName = list->Name(row);
    radioMac = list->Mac(row);
    radioLocation = list->Tag(row, RadioList::LocationColumn);
    projectName = project;
    ShowRadio();
    if (differs)
        OpenProject(projectName);
    OnTabChange();
}

// True means the switch may go on: there was nothing to save, the user chose No, or chose Yes and
// everything was saved. An answer below 0 is Cancel.
bool VmCodeEditor::ConfirmProjectSwitch()
{
    if (!HasUnsavedEdits())
        return true;
    const int answer = Prompts::current().yesNoCancel(
        QStringLiteral("The radio you choose doesn't have the same project as the one you are currently. Do you "
                       "wish to save modification of the current project?"));
    // Edits that could not be saved are not dropped either.
    if (answer < 0 || (answer > 0 && !SaveEdits()))
        return false;
    // After No the marks stay. The edits go only when LoadProject replaces the records, and
    // OpenProject keeps them if the radio's project turns out to be the one already open.
    if (answer > 0)
        ClearModifiedMarks();
    return true;
}

// The project that is already open needs no question, because OpenProject reads it again through
// ReopenProject, which keeps the edits.
bool VmCodeEditor::ConfirmRadioProject(const QString& project)
{
    return (IsProjectOpen() && project == currentProject) || ConfirmProjectSwitch();
}

void VmCodeEditor::RadioEdited(const QString& project)
{
    OpenProject(project);
}

void VmCodeEditor::RadioListChanged()
{
    // A hidden editor is left alone, because SelectRadio may load a project or ask about edits
    // that the user does not see.
    if (isVisible())
        SelectRadio();
}

// The key alone is not enough: in another database the same ID can belong to another radio. The
// row counts only when it also shows the MAC and the location that the panel shows; otherwise the
// result is -1.
int VmCodeEditor::RowOfPanelRadio() const
{
    const RadioList* list = context->radioList;
    const int row = list->FindKey(radioId);
    return !list->Mac(row).isEmpty() && list->ShowsRadio(row, radioId, radioMac, radioLocation) ? row : -1;
}

// A radioId below 0 stands for no radio. The project label is then blank, although projectName
// keeps its value for the comparison in SelectRadio.
void VmCodeEditor::ShowRadio()
{
    ui->cfgRadioNameStaticText->setText(radioId < 0 ? QStringLiteral("(Select a radio)") : radioName);
    ui->cfgAddressStateStaticText->setText(radioMac);
    ui->cfgLocationStateStaticText->setText(radioLocation);
    ui->projectLabel->setText(radioId < 0 ? QString() : projectName);
}

void VmCodeEditor::ForgetRadio()
{
    // The open project and its edits stay; only the radio goes, so that nothing is
    // sent to an address that is no longer listed.
    radioId = -1;
    radioName.clear();
    radioMac.clear();
    radioLocation.clear();
    ShowRadio();
}

// ---- Projects -------------------------------------------------------------------------------

QString VmCodeEditor::FilePath(const QString& fileName) const
{
    return projectsDir + currentProject + '/' + fileName;
}

// Gives the index of the record, and so of the tab, that holds the file, or -1. Cleaning makes
// ".../Demo/../Demo/a.nbc" equal to ".../Demo/a.nbc"; the canonical path also finds a file reached
// through a link.
int VmCodeEditor::RecordOfFile(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    // Empty for a file that does not exist. The test for emptiness in the loop keeps two missing
    // files from being taken for the same one.
    const QString real = QFileInfo(path).canonicalFilePath();
    for (int i = 0; i < openFiles.size(); ++i) {
        const QString own = FilePath(openFiles[i].name);
        if (QDir::cleanPath(own) == clean || (!real.isEmpty() && QFileInfo(own).canonicalFilePath() == real))
            return i;
    }
    return -1;
}

void VmCodeEditor::CloseProject()
{
    openFiles.clear();
    // From here on no record stands behind the editor, so its text is not copied into one by a
    // later ShowRecord.
    shownFile = -1;
    buildPoint.clear();
    {
        // Removing and adding tabs emits currentChanged, which would run OnTabChange in the middle
        // of the change. The block ends before the editor is emptied.
        const QSignalBlocker blocker(ui->fileTabs);
        while (ui->fileTabs->count() > 0)
            ui->fileTabs->removeTab(0);
        ui->fileTabs->addTab(QString());
        ui->fileTabs->setTabData(0, QString());
    }
    Editor()->SetText(QString());
    UpdateActions();
}

void VmCodeEditor::OpenProject(const QString& name)
{
    // After a radio was edited the main window opens its project: when that is the one
    // open, its unsaved edits stay.
    if (IsProjectOpen() && name == currentProject)
        ReopenProject();
    else
        LoadProject(name);
}

// Replaces the records, the tabs and the editor's text with what is on disk, without a question.
// Callers must have saved, set aside or given up unsaved edits beforehand.
void VmCodeEditor::LoadProject(const QString& name)
{
    // For an empty name or one such as ".." no path is built at all; the project is closed
    // instead.
    if (!IsPlainFolderName(name)) {
        CloseProject();
        return;
    }
    // 1 to 3: the main source, created empty when it is missing.
    const QString folder = projectsDir + name + '/';
    const QString mainName = name + QStringLiteral(".nbc");
    openFiles.clear();
    if (!QFileInfo::exists(folder + mainName))
        WriteAll(folder + mainName, {});
    // The main source becomes record 0 whether or not it could be created, and the tab and record
    // selected at the end rely on that.
    openFiles.append(LoadRecord(folder + mainName, mainName));

    // 4 to 6: the other sources, then the include files, each in name order.
    const QSignalBlocker blocker(ui->fileTabs);
    while (ui->fileTabs->count() > 0)
        ui->fileTabs->removeTab(0);
    const QDir dir(folder);
    for (const char* pattern : {"*.nbc", "*.nbi"}) {
        // For project "Demo" this is "Demo.nbc" in the first pass, which is already record 0, and
        // "Demo.nbi" in the second, which gets no tab.
        const QString skip = name + QString::fromLatin1(pattern).mid(1);
        for (const QString& file : dir.entryList({QLatin1String(pattern)}, QDir::Files | QDir::CaseSensitive, QDir::Name))
            if (file != skip)
                openFiles.append(LoadRecord(folder + file, file));
    }
    for (int i = 0; i < openFiles.size(); ++i) {
        ui->fileTabs->addTab(openFiles[i].name);
        ui->fileTabs->setTabData(i, openFiles[i].name);
    }

    // 7, 8: the main source shown and built.
    ui->fileTabs->setCurrentIndex(0);
    // Set only now: until the files are read, FilePath would still point into the previous
    // project, which is why the paths above are built from folder.
    currentProject = name;
    buildPoint = folder + mainName;
    // Without this ShowRecord would take the text still in the editor, which is the previous
    // project's, for that of a new record and copy it there.
    shownFile = -1;
    // Called directly because the tab bar's signals stay blocked until this method returns, so the
    // change of tab above does not reach OnTabChange.
    ShowRecord(0);
    UpdateActions();
}

// Reads the folder again and keeps unsaved edits. The edited records are set aside and put back by
// name, not by index, since files may have come or gone: once "a.nbc" is added, "b.nbc" moves from
// tab 1 to tab 2. An edited file that is no longer in the folder is dropped.
void VmCodeEditor::ReopenProject()
{
    // The editor holds the newest text of the shown file; the record would otherwise be set aside
    // with an older one.
    if (shownFile >= 0)
        openFiles[shownFile].content = Editor()->Text();
    QList<OpenFileRecord> edited;
    for (const OpenFileRecord& r : std::as_const(openFiles))
        if (r.modified)
            edited << r;
    LoadProject(currentProject);
    for (const OpenFileRecord& old : std::as_const(edited)) {
        for (int i = 0; i < openFiles.size(); ++i) {
            if (openFiles[i].name != old.name)
                continue;
            openFiles[i] = old;
            // With no position stored, ShowRecord scrolls to the top when the file is next shown.
            openFiles[i].scroll.reset();
            // LoadProject has already put the text from disk into the editor. Without this the
            // next change of tab would copy that text over the edits just restored.
            if (i == shownFile)
                Editor()->SetText(old.content);
        }
    }
    // Puts the stars back, as LoadProject labels its tabs without them.
    RefreshTabs();
}

// With setListProject the cursor's row in the radio list takes the name as well. That changes the
// text of the cell; nothing is written to the database here.
void VmCodeEditor::OpenProjectByName(const QString& name, bool setListProject)
{
    LoadProject(name);
    RadioList* list = context ? context->radioList : nullptr;
    if (setListProject && list && list->CursorRow() >= 0)
        if (QTableWidgetItem* cell = list->item(list->CursorRow(), RadioList::ProjectColumn))
            cell->setText(name);
}

bool VmCodeEditor::ConfirmDiscard()
{
    return !HasUnsavedEdits() || Prompts::current().yesNo(kDiscardQuestion);
}

// With a project open all edited files are saved; without one the editor's text goes through the
// save dialog if it was changed. False means a failed write or a cancelled dialog, and the caller
// must then keep the edits.
bool VmCodeEditor::SaveEdits()
{
    return IsProjectOpen() ? SaveAllFiles() : !Editor()->IsModified() || SaveFileAs();
}

bool VmCodeEditor::ConfirmClose()
{
    // Closing ends the upload where it is: the radio, erased at its start, keeps part of
    // the image.
    if (upload.IsUploading() &&
        !Prompts::current().okCancel(QStringLiteral("An upload to the radio is running. If you close now, the radio "
                                                    "will hold an incomplete program.\nClose anyway?")))
        return false;
    if (!HasUnsavedEdits())
        return true;
    const int answer = Prompts::current().yesNoCancel(
        QStringLiteral("Some files have changes that are not saved. Do you wish to save them before closing?"));
    // 0 is No and closes without saving. Yes closes only when everything was saved, and a
    // cancelled question keeps the window open.
    return answer == 0 || (answer > 0 && SaveEdits());
}

bool VmCodeEditor::CheckName(const QString& name)
{
    if (IsPlainFolderName(name))
        return true;
    Prompts::current().message(Prompts::Box::Exclamation,
                               QStringLiteral("Invalid name \"") + name +
                                   QStringLiteral("\": a name may not be empty, \".\" or \"..\", begin with \"-\" "
                                                  "or hold \"/\", \"\\\" or control characters."));
    return false;
}

void VmCodeEditor::ConfirmNewProject()
{
    if (busy || !ConfirmDiscard())
        return;
    // 1, 2: the name.
    QDialog dialog(this);
    Ui::NewProjectInfoLayout layout;
    layout.setupUi(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The field can still be read after exec, because the dialog that owns it lives until this
    // method returns.
    const QString name = layout.newProjectName->text();
    if (!CheckName(name))
        return;
    // 3 to 5: the folder, the reference include files and a main source, each only when
    // missing: an existing project is opened as it is. A name the file system refuses
    // (too long for it, most often) makes nothing: a folder made here goes again, and
    // neither the open project nor the radio's row changes.
    const QString folder = projectsDir + name + '/';
    // Noted before anything is made, because the clean-up below may remove only a folder made here
    // and not a project that was there before.
    const bool existed = QFileInfo(folder).isDir();
    QString why;
    if (!existed && !MakeFolder(folder, &why)) {
        ReportFailure(QStringLiteral("Could not create "), projectsDir + name, why);
        return;
    }
    for (const char* file : {"refdes.nbi", "refdes_trx.nbi"})
        if (!QFileInfo::exists(folder + QLatin1String(file)))
            QFile::copy(libsDir + QLatin1String(file), folder + QLatin1String(file));
    const QString main = folder + name + QStringLiteral(".nbc");
    if (!QFileInfo::exists(main) &&
        !WriteAll(main, QByteArray(kMainSourceTemplate.data(), qsizetype(kMainSourceTemplate.size())), &why)) {
        if (!existed)
            (void)RemoveInAppFolder(folder, Removal::Tree);
        ReportFailure(QStringLiteral("Could not create "), main, why);
        return;
    }
    // 6, 7: opened, and named in the selected radio's row (not in the database).
    LoadProject(name);
    RadioList* list = context ? context->radioList : nullptr;
    const int row = list ? list->CursorRow() : -1;
    if (row >= 0 && !list->Mac(row).isEmpty()) {
        if (QTableWidgetItem* cell = list->item(row, RadioList::ProjectColumn))
            cell->setText(name);
        // Kept equal to the cell, because SelectRadio compares this member with the row's project
        // to decide whether to switch.
        projectName = name;
        ui->projectLabel->setText(name);
    }
}

void VmCodeEditor::AddFile()
{
    if (busy || !IsProjectOpen())
        return;
    QDialog dialog(this);
    Ui::NewTabInfoLayout layout;
    layout.setupUi(&dialog);
    connect(layout.newFileName, &QLineEdit::textChanged, &dialog,
            [&layout](const QString& text) { layout.fileNameResult->setText(text + QStringLiteral(".nbc")); });
    if (dialog.exec() != QDialog::Accepted || layout.newFileName->text().isEmpty())
        return;
    const QString name = layout.newFileName->text();
    if (!CheckName(name))
        return;
    const QString path = FilePath(name + QStringLiteral(".nbc"));
    // WriteAll would empty an existing file, so a name already in use has to be refused first.
    if (QFileInfo::exists(path)) {
        Prompts::current().message(Prompts::Box::Exclamation, QStringLiteral("The file already exists: ") + path);
        return;
    }
    QString why;
    if (!WriteAll(path, {}, &why)) {
        ReportFailure(QStringLiteral("Could not create "), path, why);
        return;
    }
    // Reading the folder again gives the new file its place in name order and keeps the edits of
    // the other tabs. The main source is the one shown afterwards, not the new file.
    ReopenProject();
}

void VmCodeEditor::DeleteFile()
{
    if (busy || !ActiveTabDeletable())
        return;
    const QString title = QFileInfo(ui->fileTabs->tabData(ui->fileTabs->currentIndex()).toString()).completeBaseName();
    if (!Prompts::current().okCancel(QStringLiteral("Proceed to delete: ") + title + QStringLiteral(".nbc")))
        return;
    const QString path = FilePath(title + QStringLiteral(".nbc"));
    // A file that is no longer there was not deleted here either.
    const QFileInfo file(path);
    QString why;
    // Links are tested separately because exists follows them and says no for a link whose target
    // is gone, though the link itself can still be deleted.
    if (!(file.exists() || file.isSymLink()) || !RemoveInAppFolder(path, Removal::File, &why)) {
        Prompts::current().message(Prompts::Box::Information,
                                   QStringLiteral("Failed to delete ") + path + (why.isEmpty() ? QString() : u'\n' + why));
        return;
    }
    // The deleted file's edits go with it; the others' stay.
    openFiles.removeIf([&](const OpenFileRecord& r) { return r.name == title + QStringLiteral(".nbc"); });
    // The records behind the removed one have moved up, so the old index could now name another
    // file. With -1 ReopenProject does not copy the deleted file's text into it; nothing else is
    // lost, as the deleted file was the one shown.
    shownFile = -1;
    ReopenProject();
}

void VmCodeEditor::OpenProjectDialog()
{
    if (busy || !ConfirmDiscard())
        return;
    const QString path = Prompts::current().fileName(Prompts::FileMode::Open, QStringLiteral("Open Nimbrel code file..."),
                                                     projectsDir, kSourceFilter);
    if (path.isEmpty())
        return;
    // Only a project folder right under the projects folder is a project.
    const QFileInfo chosen(path);
    // Describes the folder that holds the chosen file. For "projects/Demo/util.nbc" its name is
    // "Demo" and its parent is "projects", so picking any file of a project opens the whole
    // project.
    const QFileInfo project(chosen.absolutePath());
    // The paths are compared as written and also with links resolved, so a projects folder that is
    // reached through a link is accepted too.
    const bool inProjects = QDir::cleanPath(project.absolutePath()) == QDir::cleanPath(projectsDir) ||
                            project.canonicalPath() == QFileInfo(projectsDir).canonicalFilePath();
    const QString folder = project.fileName();
    if (!inProjects || !IsPlainFolderName(folder)) {
        Prompts::current().message(Prompts::Box::Exclamation,
                                   QStringLiteral("Not a project file: ") + path +
                                       QStringLiteral("\nProjects are the folders in ") + projectsDir);
        return;
    }
    OpenProjectByName(folder, false);
    projectName = folder;
}

// ---- Tabs, edits and saving ----------------------------------------------------------------

bool VmCodeEditor::AnyFileModified() const
{
    return std::any_of(openFiles.begin(), openFiles.end(), [](const OpenFileRecord& r) { return r.modified; });
}

// Without a project there is no record to carry a mark, so the editor's own flag decides.
bool VmCodeEditor::HasUnsavedEdits() const
{
    return AnyFileModified() || (!IsProjectOpen() && Editor()->IsModified());
}

void VmCodeEditor::ClearModifiedMarks()
{
    for (OpenFileRecord& r : openFiles)
        r.modified = false;
}

void VmCodeEditor::OnEditorChange()
{
    const int active = ui->fileTabs->currentIndex();
    // The mark is set at the first edit only. Further keystrokes skip RefreshTabs, which would
    // otherwise rebuild the whole tab bar each time.
    if (Editor()->IsModified() && IsProjectOpen() && active >= 0 && active < openFiles.size() &&
        !openFiles[active].modified) {
        openFiles[active].modified = true;
        RefreshTabs();
    }
    UpdateActions();
}

void VmCodeEditor::RefreshTabs()
{
    // The current index changes several times while the tabs are rebuilt; unblocked, OnTabChange
    // would swap texts in and out of the editor on the way.
    const QSignalBlocker blocker(ui->fileTabs);
    // Read before the tabs are removed, so that the same tab can be made current again.
    const int active = ui->fileTabs->currentIndex();
    while (ui->fileTabs->count() > 0)
        ui->fileTabs->removeTab(0);
    for (int i = 0; i < openFiles.size(); ++i) {
        ui->fileTabs->addTab(openFiles[i].name + (openFiles[i].modified ? QStringLiteral("*") : QString()));
        ui->fileTabs->setTabData(i, openFiles[i].name);
    }
    if (openFiles.isEmpty()) {
        ui->fileTabs->addTab(QString());
        ui->fileTabs->setTabData(0, QString());
    }
    ui->fileTabs->setCurrentIndex(active);
    UpdateActions();
}

// Moves the editor from the record it stands for to another one. The text, cursor and scroll
// position are first stored in the old record, provided shownFile names one; it is -1 right after
// a project was loaded.
void VmCodeEditor::ShowRecord(int index)
{
    CodeEditorWidget* e = Editor();
    if (shownFile >= 0 && shownFile < openFiles.size()) {
        OpenFileRecord& old = openFiles[shownFile];
        old.content = e->Text();
        old.cursor = e->CursorPosition();
        old.scroll = e->ScrollPosition();
    }
    const OpenFileRecord& r = openFiles[index];
    // The text goes in first, since the positions refer to it, and the scroll position last, since
    // placing the cursor may scroll the view.
    e->SetText(r.content);
    e->SetCrLfLineEnds(r.crlf);
    e->SetCursorPosition(r.cursor);
    e->SetScrollPosition(r.scroll.value_or(QPoint()));
    shownFile = index;
}

void VmCodeEditor::OnTabChange()
{
    // The unnamed tab has an empty name, finds no record and leaves the editor as it is.
    const QString name = ui->fileTabs->tabData(ui->fileTabs->currentIndex()).toString();
    const auto found = std::find_if(openFiles.begin(), openFiles.end(),
                                    [&](const OpenFileRecord& r) { return r.name == name; });
    if (found == openFiles.end())
        return;
    const int index = static_cast<int>(found - openFiles.begin());
    // The same file again (a radio selected anew) keeps the editor as it is, undo included.
    if (index != shownFile)
        ShowRecord(index);
    UpdateActions();
    update();
}

bool VmCodeEditor::WriteRecord(int index, const QString& text, QString* why)
{
    const OpenFileRecord& r = openFiles[index];
    const QString path = FilePath(r.name);
    // A file that is gone (deleted meanwhile) is not made again here, and nothing but a
    // file (a pipe would hold the program up) is opened; a folder says so itself.
    const QFileInfo file(path);
    // A missing file and a folder both get past this test and fail in the open below, which then
    // supplies the reason.
    if (file.exists() && !file.isFile() && !file.isDir()) {
        *why = QStringLiteral("It is not a regular file.");
        return false;
    }
    return WriteAll(path, EncodeSource(text, r.latin1), why, QIODevice::ExistingOnly);
}

void VmCodeEditor::ReportFailure(const QString& doing, const QString& path, const QString& why)
{
    Prompts::current().message(Prompts::Box::Exclamation, doing + path + u'\n' + why);
}

void VmCodeEditor::ReportUnsaved(const QList<SaveFailure>& failures)
{
    // "is saved" from an earlier save is no longer the news.
    if (context)
        context->WithdrawStatus(savedStatus);
    QStringList lines;
    for (const SaveFailure& failure : failures)
        lines << QStringLiteral("Could not save ") + failure.path << failure.why;
    Prompts::current().message(Prompts::Box::Exclamation, lines.join(u'\n'));
}

bool VmCodeEditor::SaveFile()
{
    const int active = ui->fileTabs->currentIndex();
    if (!IsProjectOpen() || active != shownFile)
        return true;
    OpenFileRecord& r = openFiles[active];
    bool written;
    QString why;
    if (r.modified) {
        r.content = Editor()->Text();
        written = WriteRecord(active, r.content, &why);
        if (written)
            Editor()->SetUnmodified();
    } else {
        written = WriteRecord(active, r.content, &why);
    }
    // After a failure the mark stays, so the file still counts as unsaved and closing the window
    // asks about it.
    if (written)
        r.modified = false;
    else
        ReportUnsaved({{FilePath(r.name), why}});
    RefreshTabs();
    return written;
}

bool VmCodeEditor::SaveAllFiles()
{
    const QList<SaveFailure> failed = WriteModifiedFiles();
    if (!failed.isEmpty())
        ReportUnsaved(failed);
    return failed.isEmpty();
}

// Goes on after a failure, so that one file that cannot be written does not keep the others from
// being saved; a failed file keeps its mark. The list is empty when all went well and also when no
// project is open.
QList<VmCodeEditor::SaveFailure> VmCodeEditor::WriteModifiedFiles()
{
    if (!IsProjectOpen())
        return {};
    QList<SaveFailure> failed;
    for (int i = 0; i < openFiles.size(); ++i) {
        OpenFileRecord& r = openFiles[i];
        // Files without edits are left as they are on disk.
        if (!r.modified)
            continue;
        // The record of the shown file is behind the editor until its text is copied here.
        if (i == shownFile)
            r.content = Editor()->Text();
        QString why;
        if (!WriteRecord(i, r.content, &why)) {
            failed << SaveFailure{FilePath(r.name), why};
            continue;
        }
        if (i == shownFile)
            Editor()->SetUnmodified();
        r.modified = false;
    }
    RefreshTabs();
    return failed;
}

bool VmCodeEditor::SaveFileAs()
{
    QString path = Prompts::current().fileName(Prompts::FileMode::Save, QStringLiteral("Save file as..."),
                                               IsProjectOpen() ? projectsDir + currentProject : projectsDir,
                                               kSourceFilter);
    // A cancelled dialog counts as not saved, so that SaveEdits does not let its caller drop the
    // text.
    if (path.isEmpty())
        return false;
    // A name typed without an extension is a source. The dialog asked about the name as
    // typed: a file of the name it becomes is asked about here.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".nbc");
        const QFileInfo existing(path);
        if ((existing.exists() || existing.isSymLink()) &&
            !Prompts::current().yesNo(path + QStringLiteral(" already exists.\nDo you want to replace it?")))
            return false;
    }
    // A file open in another tab takes the text written there, so that no tab keeps an
    // older copy for its next save to write back over it. Edits not yet saved in that
    // tab would go: the user says first.
    const int same = RecordOfFile(path);
    const bool other = same >= 0 && same != shownFile;
    if (other && openFiles[same].modified &&
        !Prompts::current().yesNo(path + QStringLiteral(" is open in the tab ") + openFiles[same].name +
                                  QStringLiteral(", with changes that are not saved.\nReplace them with this text?")))
        return false;
    // The encoding is that of the file the text comes from, not of the file it replaces. With no
    // file shown it is not Latin-1.
    const bool latin1 = shownFile >= 0 && openFiles[shownFile].latin1;
    QString why;
    if (!WriteAll(path, EncodeSource(Editor()->Text(), latin1), &why)) {
        ReportUnsaved({{path, why}});
        return false;
    }
    if (other) {
        // Read back from disk so that the encoding and line ends noted in the record are those of
        // the file as written.
        OpenFileRecord written = LoadRecord(path, openFiles[same].name);
        // The old position may lie behind the end of the new text: a cursor at 500 becomes 120
        // when the text now has 120 characters.
        written.cursor = std::min(openFiles[same].cursor, static_cast<int>(written.content.size()));
        openFiles[same] = written;
        RefreshTabs();
    }
    Editor()->SetUnmodified();
    OnEditorChange();
    // Remembered so that a later failed save or build can withdraw exactly this message.
    savedStatus = QStringLiteral("File ") + path + QStringLiteral(" is saved.");
    ShowStatus(savedStatus);
    return true;
}

void VmCodeEditor::SetFontSize(int size)
{
    settings.fontSize = size;
    Editor()->SetFontSize(settings.ShownFontSize());
    debug->setFont(MonospaceFont(settings.ShownFontSize()));
}

// ---- Log ---------------------------------------------------------------------------------------

void VmCodeEditor::ClearLog()
{
    debug->clear();
    // The stored line number belonged to the old log; -1 turns the jump off until the next error
    // is marked.
    errorLogLine = -1;
}

void VmCodeEditor::Log(const QString& text)
{
    // A cursor of its own appends the text, so a place or selection the user has chosen in the log
    // does not decide where it goes.
    QTextCursor end(debug->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    if (debug->document()->isEmpty())
        return;
    // The visible cursor is put at the start of the last line, which makes the view follow the log
    // without scrolling sideways along a long line.
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::StartOfBlock);
    debug->setTextCursor(end);
    debug->ensureCursorVisible();
}

bool VmCodeEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == debug->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        // The event comes from the viewport, so its position is already in the coordinates
        // cursorForPosition expects. The event is then passed on, and the log still handles the
        // double-click itself.
        GoToLoggedError(debug->cursorForPosition(click->position().toPoint()).blockNumber());
    }
    return QWidget::eventFilter(watched, event);
}

void VmCodeEditor::GoToLoggedError(int logLine)
{
    // Only the first line of the error marked last leads anywhere; with errorLogLine at -1 no line
    // does.
    if (logLine < 0 || logLine != errorLogLine)
        return;
    const int i = RecordOfFile(errorFile);
    if (i < 0)
        return;
    // The change of tab runs OnTabChange, which brings the file's text into the editor, so it has
    // to come before the jump to the line.
    ui->fileTabs->setCurrentIndex(i);
    Editor()->GoToLine(errorLine - 1);
    Editor()->setFocus();
}

// ---- Build ---------------------------------------------------------------------------------------

void VmCodeEditor::EndTools()
{
    // Set before the tools are stopped, because CompileAndUpload tests it when its build returns
    // and must not start an upload then.
    closing = true;
    upload.Abandon();
    if (busy)
        CancelCommand();
}

// True means the command was refused and the user told so. An upload or erase can go on after busy
// has been cleared, so the upload is asked separately.
bool VmCodeEditor::RefuseWhileBusy()
{
    if (!busy && !upload.IsRunning())
        return false;
    // Also in the log: the upload's next dot replaces the status.
    const QString refusal = QStringLiteral("Wait until the running build, upload or erase ends");
    ShowStatus(refusal);
    Log(refusal + QStringLiteral("\r\n"));
    return true;
}

// The build takes its sources from disk, so the edited tabs are written first. False means at
// least one could not be, with the reasons in the log, and the caller must not build.
bool VmCodeEditor::SaveForBuild()
{
    // What an earlier upload or erase said is not about this build.
    if (context)
        context->WithdrawStatus(uploadStatus);
    uploadStatus.clear();
    const QList<SaveFailure> failed = WriteModifiedFiles();
    if (failed.isEmpty())
        return true;
    if (context)
        context->WithdrawStatus(savedStatus);
    ClearLog();
    for (const SaveFailure& failure : failed)
        Log(QStringLiteral("Error: Could not save ") + failure.path + QStringLiteral("!\r\n") + failure.why +
            QStringLiteral("\r\n"));
    Log(QStringLiteral("Error: Nothing was built: the build would take the old text of what could not be saved.\r\n"));
    return false;
}

void VmCodeEditor::Compile()
{
    if (RefuseWhileBusy())
        return;
    Editor()->ClearBreakMarks();
    ui->btnCompile->setIcon(StateIcon(QStringLiteral("check_green")));
    // Held from before the save until the build has returned, so a command that arrives meanwhile
    // is refused.
    SetBusy(true);
    if (SaveForBuild()) {
        QDir().mkpath(buildDir);
        Build();
    }
    SetBusy(false);
    ui->btnCompile->setIcon(StateIcon(QStringLiteral("check_clear")));
}

bool VmCodeEditor::Build()
{
    // The callers have already set busy. Putting the former value back, and not false, keeps this
    // inner step from ending their busy state early.
    const bool wasBusy = busy;
    SetBusy(true);
    const VmBuildFolders folders{exeDir, settings.preprocessorRelPath, settings.compilerRelPath, buildDir};
    const bool built = build.Run(folders, buildPoint, target);
    SetBusy(wasBusy);
    return built;
}

void VmCodeEditor::ShowPreprocessed(const PreprocessedText& text)
{
    preprocessedLabel->setText(buildPoint);
    // The old annotations go first and the new ones come after the text, because their line
    // numbers refer to it.
    preprocessedEditor->ClearAnnotations();
    preprocessedEditor->SetText(DecodeSource(text.text).text);
    for (const LineMarker& marker : text.markers)
        preprocessedEditor->SetAnnotation(marker.line, marker.text);
}

// Gives -1 for a file that is in no tab. The shown file is counted in the editor, since its record
// may be behind.
int VmCodeEditor::SourceLineCount(const QString& file)
{
    const int i = RecordOfFile(file);
    if (i < 0)
        return -1;
    return i == shownFile ? Editor()->LineCount() : CountLines(openFiles[i].content);
}

void VmCodeEditor::MarkError(const CompilerErrorMapping& error)
{
    // This line already counts from 0 and is used as it is, while sourceLine counts from 1 and has
    // 1 taken off below. A value under 0 means there is no place to mark in the preprocessed text.
    if (error.preprocessedLine >= 0) {
        preprocessedEditor->AddBreakMark(error.preprocessedLine);
        preprocessedEditor->GoToLine(error.preprocessedLine);
    }
    if (error.file.isEmpty())
        return;
    // The build logs the message next: its first line is the one a double-click follows.
    errorLogLine = debug->document()->blockCount() - 1;
    // The log line just stored is the last block counted from 0: in a log of 5 blocks, the fifth
    // one empty after a line break, it is 4, and the next text logged starts there.
    errorFile = error.file;
    errorLine = error.sourceLine;
    // A file that is in no tab gets no mark. The error stays stored, and a double-click on its log
    // line looks for the file again.
    if (const int i = RecordOfFile(error.file); i >= 0) {
        ui->fileTabs->setCurrentIndex(i);
        Editor()->GoToLine(error.sourceLine - 1);
        Editor()->AddBreakMark(error.sourceLine - 1);
    }
}

// ---- Upload --------------------------------------------------------------------------------------

std::optional<UploadRadio> VmCodeEditor::UploadTarget()
{
    if (RefuseWhileBusy())
        return std::nullopt;
    // Only a radio of the open database is sent anything.
    if (radioId >= 0 && RowOfPanelRadio() < 0)
        ForgetRadio();
    QString refusal;
    // When the radio cannot be used the reason is shown and the result is empty. The link is
    // handed over only for a usable radio, so a caller that gets one can start at once. Both
    // callers have tested context and its link before.
    const std::optional<UploadRadio> radio = VmUpload::Resolve(radioId, radioLocation, radioMac, &refusal);
    if (!radio)
        ShowStatus(refusal);
    else
        upload.SetLink(context->serial);
    return radio;
}

void VmCodeEditor::CompileAndUpload()
{
    if (!context || !context->serial || closing)
        return;
    Editor()->ClearBreakMarks();
    // Only a link the user has not asked to connect is down: the connect action then
    // opens the settings. On a link that is connecting or open, it would close it; there
    // the requests go out and a radio that does not answer fails as a silent one does.
    if (!context->serial->activated) {
        if (context->onSerialSettings)
            context->onSerialSettings();
        return;
    }
    // Only the switch of protocol is started here; the user has to ask for the upload again once
    // the status says that it worked.
    if (context->linkMode == QLatin1String("TRANSPARENT")) {
        SwitchToApi();
        return;
    }
    // The radio is the one selected now; selecting another during the build changes nothing.
    const std::optional<UploadRadio> radio = UploadTarget();
    if (!radio)
        return;
    ui->btnUpload->setIcon(StateIcon(QStringLiteral("upload_green")));
    SetBusy(true);
    // The radio gets what the tabs show. A build folder that cannot go (a link, a mount
    // inside it) stays, and nothing is built or sent: the log says why.
    bool built = SaveForBuild();
    if (built) {
        QString why;
        // Compile only makes sure that the folder exists, whereas an upload starts from an emptied
        // one, so that nothing left by an earlier build can be taken for part of this one.
        built = RemoveInAppFolder(buildDir, Removal::Tree, &why);
        if (built) {
            QDir().mkpath(buildDir);
            built = Build();
        } else {
            ClearLog();
            Log(VmBuild::CleanFailed(buildDir, why));
        }
    }
    SetBusy(false);
    // The program may have begun to close while the build ran; nothing is sent then.
    if (closing)
        return;
    if (!built) {
        upload.BuildFailed();
        return;
    }
    const ImageCrc& image = build.Image();
    // The program reaches asmView through the build's loadProgram callback, so its main entry is
    // asked for only after a successful build.
    upload.Upload(*radio, {image.image, image.evenCrc, asmView.GetMainEntry()}, context->linkTimeoutMs);
}

void VmCodeEditor::EraseMachine()
{
    if (!context || !context->serial || closing)
        return;
    if (const std::optional<UploadRadio> radio = UploadTarget())
        upload.Erase(*radio, context->linkTimeoutMs);
}

void VmCodeEditor::SwitchToApi()
{
    EventDrivenSerialIface* link = context->serial;
    // Both messages have the same name; which of the two replies runs tells whether the switch
    // worked.
    GenericMessage switched(QStringLiteral("command_mode"));
    switched.SetContext(this).SetReply([this](const GenericMessage&) {
        ShowStatus(QStringLiteral("Protocol switch to API - You may now proceed with the upload of the script code."));
        AppLog::Write("VM EDITOR - Protocol switch to API.\r\n");
        // As the status promises: the link now speaks API frames.
        context->linkMode = QStringLiteral("API");
        // Changed in the same reply as linkMode, and only after the answer has come, so that the
        // mode CompileAndUpload tests and the parser on the link do not disagree.
        context->serial->SetFrameParser(FrameParserDNT());
    });
    GenericMessage failed(QStringLiteral("command_mode"));
    failed.SetContext(this).SetReply([this](const GenericMessage&) {
        AppLog::Write("VM EDITOR - Unable to switch to API protocol.\r\n");
        ShowStatus(QStringLiteral("Unable to switch to API protocol"));
    });
    // The expectation is set up before the command is written, so that a quick answer is not
    // missed. The pattern accepts an answer whose first byte is 0x10.
    link->Expect(QByteArrayLiteral("^\\x10"), context->linkTimeoutMs, switched, failed);
    link->WriteFrame(QByteArrayLiteral("DNTCFG\r\n"));
    ShowStatus(QStringLiteral("Command sent to enter in to API protocol"));
}

void VmCodeEditor::ShowStatus(const QString& text)
{
    // Without a context or a status bar the text is dropped silently, so callers need no test of
    // their own.
    if (context && context->statusBar)
        context->statusBar->setText(text);
}

void VmCodeEditor::SetStatus(const QString& text)
{
    // Kept so that SaveForBuild can withdraw this message when the next build starts.
    uploadStatus = text;
    ShowStatus(text);
}

void VmCodeEditor::SetUploadIcon(const QString& image)
{
    ui->btnUpload->setIcon(StateIcon(image));
}

void VmCodeEditor::ShowProgress(int value, int total)
{
    // A range from 0 to 0 would turn the bar into Qt's moving busy indicator, so a total of 0
    // becomes 1.
    ui->progressBar->setRange(0, std::max(total, 1));
    ui->progressBar->setValue(value);
    ui->progressBar->show();
}

void VmCodeEditor::HideProgress()
{
    ui->progressBar->hide();
}

void VmCodeEditor::SelectRadioRow(int id)
{
    // The result is not used (location and MAC come from the radio list).
    ExecSql(QStringLiteral("select LOCATION, MAC from TABLE_RADIO where TABLE_RADIO.ID = "), id);
}

// The head must end exactly where the ID belongs: with ID 7 the log shows "... = 7", while "... =
// ?" is what gets prepared. With no database open the result is false and no message appears.
bool VmCodeEditor::ExecSql(const QString& head, int id)
{
    if (!context || !context->session.IsOpen())
        return false;
    // The ID is bound; the log shows it in place.
    const QString statement = head + QString::number(id);
    QSqlQuery query(context->session.Database());
    query.prepare(head + QLatin1Char('?'));
    query.addBindValue(id);
    const bool ok = query.exec();
    // Logged whether or not the statement worked; a failure adds its own line after the message to
    // the user.
    AppLog::Write(QStringLiteral("CONFIG - SQL CMD: ") + statement + QStringLiteral("\r\n"));
    if (ok)
        return true;
    const QString error = query.lastError().text();
    Prompts::current().message(Prompts::Box::Exclamation, QStringLiteral("VM - SQL ERROR: ") + error +
                                                              QStringLiteral(" With following command   <--   ") +
                                                              statement);
    AppLog::Write(QStringLiteral("VM - Error in the last SQL command: ") + error + QStringLiteral("\r\n"));
    return false;
}

#include "asmide.h"

#include "asmesclibrary.h"
#include "codeeditorwidget.h"
#include "headerfile.h"
#include "listingmodel.h"
#include "stackmodel.h"

#include "comm/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kAsmFilter = QStringLiteral("Nimbrel asm (*.nbasm)");
const QString kHdrFilter = QStringLiteral("Nimbrel bin hdr (*.hdr)");
const QString kAllFiles = QStringLiteral("All files (*.*)");

void Warn(const QString& text)
{
    Prompts::current().message(Prompts::Box::Exclamation, text);
}

QTableView* Grid(QWidget* parent, QAbstractItemModel* model, std::initializer_list<int> widths, const char* name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(18);
    int column = 0;
    for (const int w : widths)
        view->setColumnWidth(column++, w * 2);
    return view;
}

} // namespace

AsmIDE::AsmIDE(QWidget* parent)
    : QMainWindow(parent)
{
    lastFolder = QDir::currentPath();
    BuildViewWindow();
    BuildSimulationWindow();
    sim.SetSinks({[this](const QString& t) { PrintToConsole(t); }, [this] { msg->clear(); },
                  [this](std::int64_t a, std::int64_t t) { SetProgress(a, t); }});
    sim.SetLibrary([this](esc::Globals& g) { AsmEscLibrary(g, scriptState, sim); });
    scriptState.poll = [this] { return sim.Poll(); };
    connect(&sim, &Simulator::Refreshed, this, &AsmIDE::RefreshSimulation);
    qApp->installEventFilter(this);
    ResetView();
}

AsmIDE::~AsmIDE()
{
    qApp->removeEventFilter(this);
    sim.Stop();
    scriptState.port.Disconnect();
    delete simWindow;
}

void AsmIDE::BuildViewWindow()
{
    setWindowFlags(Qt::Window);
    resize(616, 332);
    editor = new CodeEditorWidget(this);
    editor->setObjectName("editor");
    editor->SetMode(CodeEditorWidget::VmAssembler);
    editor->SetFontSize(12);
    listing = new ListingModel(model.Core(), this);
    binTable = Grid(this, listing, {15, 25, 40, 20}, "binTable");
    binTable->setFixedWidth(224);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(binTable);
    splitter->addWidget(editor);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    cursorLocation = new QLabel(this);
    cursorLocation->setObjectName("cursorLocation");
    isDirty = new QLabel(this);
    isDirty->setObjectName("isDirty");
    status = new QLabel(this);
    status->setObjectName("status");
    auto* debug = new QPushButton(QStringLiteral("debug"), this);
    debug->setObjectName("debug");
    debug->hide();
    connect(debug, &QPushButton::clicked, this, [this] {
        AsmCore check;
        check.SetProgramStart(model.Target().pgmStart);
        const AsmResult assembled = check.Assemble(editor->Text());
        if (!assembled.error.isEmpty())
            Warn(QStringLiteral("(asm)") + assembled.error);
        const DisasmResult disassembled = check.Disassemble();
        if (!disassembled.error.isEmpty())
            Warn(QStringLiteral("(disasm)") + disassembled.error);
    });
    statusBar()->addWidget(cursorLocation);
    statusBar()->addWidget(isDirty);
    statusBar()->addWidget(status, 1);
    statusBar()->addWidget(debug);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N), this, &AsmIDE::New);
    file->addAction(QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O), this, &AsmIDE::Open);
    file->addAction(QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this, &AsmIDE::Save);
    file->addAction(QStringLiteral("Save as.."), this, &AsmIDE::SaveAs);
    file->addSeparator();
    file->addAction(QStringLiteral("Import.."), this, &AsmIDE::Import);
    file->addAction(QStringLiteral("Export.."), this, &AsmIDE::Export);
    file->addSeparator();
    file->addAction(QStringLiteral("Close"), this, [this] {
        if (MayDiscard())
            ResetView();
    });
    // No Ctrl+X: that is Cut in the editor.
    file->addAction(QStringLiteral("Exit"), this, &QWidget::close);
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    simulationAction = view->addAction(QStringLiteral("Simulation window"));
    simulationAction->setCheckable(true);
    connect(simulationAction, &QAction::triggered, this, [this](bool on) { simWindow->setVisible(on); });

    connect(editor, &CodeEditorWidget::textChanged, this, [this] {
        textModified = unsavedEdits = true;
        AssembleAndShowStatus();
    });
    connect(editor, &CodeEditorWidget::cursorMoved, this, &AsmIDE::RefreshStatus);
    connect(binTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (syncing || !i.isValid())
            return;
        const int line = model.Core().Listing()[i.row()].line - 1;
        if (line < editor->LineCount()) {
            syncing = true;
            editor->GoToLine(line);
            syncing = false;
        }
    });
}

void AsmIDE::BuildSimulationWindow()
{
    simWindow = new QWidget(nullptr, Qt::Window);
    simWindow->setWindowTitle(QStringLiteral("Simulation view"));
    simWindow->resize(468, 568);
    simWindow->installEventFilter(this);
    auto* layout = new QVBoxLayout(simWindow);
    simMenuBar = new QMenuBar(simWindow);
    simMenuBar->setObjectName("menuBar");
    scriptsMenu = simMenuBar->addMenu(QStringLiteral("Scripts"));
    connect(scriptsMenu, &QMenu::aboutToShow, this, &AsmIDE::FillScriptsMenu);
    layout->setMenuBar(simMenuBar);

    auto* config = new QGroupBox(QStringLiteral("Simulation configuration"), simWindow);
    auto* form = new QFormLayout;
    auto field = [&](QLineEdit*& edit, const char* name, const char* label) {
        edit = new QLineEdit(config);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        form->addRow(QString::fromLatin1(label), edit);
    };
    auto button = [&](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromLatin1(text), config);
        b->setObjectName(QString::fromLatin1(name));
    };
    button(startStop, "startStop", "Start");
    button(step, "step", ">");
    button(reset, "reset", "Reset");
    button(clearSimulIter, "clearSimulIter", "Clear itr");
    autoRestart = new QCheckBox(QStringLiteral("Auto-restart"), config);
    autoRestart->setObjectName("autoRestart");
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{startStop, step, reset, clearSimulIter, autoRestart})
        buttons->addWidget(w);
    auto* configLayout = new QVBoxLayout(config);
    configLayout->addLayout(buttons);
    configLayout->addLayout(form);
    field(ip, "ip", "IP:");
    field(sp, "sp", "SP:");
    field(sfp, "sfp", "SFP:");
    field(simulCount, "simulCount", "Count:");
    field(simulIter, "simulIter", "Itr count:");
    field(mainEntryPt, "mainEntryPt", "IP start address:");
    auto* escFp = new QLineEdit(config);  // shown, never read
    escFp->setObjectName("escFp");
    form->addRow(QStringLiteral("ESC script:"), escFp);
    layout->addWidget(config);

    auto* stackGroup = new QGroupBox(QStringLiteral("Stack"), simWindow);
    stackModel = new StackModel(sim, this);
    stack = Grid(stackGroup, stackModel, {15, 15, 25, 40, 40, 40, 40}, "stack");
    (new QVBoxLayout(stackGroup))->addWidget(stack);
    layout->addWidget(stackGroup, 3);
    msg = new QPlainTextEdit(simWindow);
    msg->setObjectName("msg");
    msg->setReadOnly(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    msg->setFont(mono);
    layout->addWidget(msg, 1);
    progress = new QProgressBar(simWindow);
    progress->setObjectName("progress");
    progress->setRange(0, 100);
    progress->setValue(0);
    layout->addWidget(progress);

    connect(startStop, &QPushButton::clicked, &sim, &Simulator::StartStop);
    connect(step, &QPushButton::clicked, &sim, &Simulator::Step);
    connect(reset, &QPushButton::clicked, this, [this] {
        if (!sim.InScriptCall())
            sim.Start(model.Target(), model.Core(), model.LastAssembly().error.isEmpty());
    });
    connect(clearSimulIter, &QPushButton::clicked, &sim, &Simulator::ClearIterations);
    connect(autoRestart, &QCheckBox::toggled, &sim, &Simulator::SetAutoRestart);
}

void AsmIDE::SetTarget(const TargetDefinition& definition)
{
    model.SetTarget(definition);
}

void AsmIDE::ResetView()
{
    model.Reset();
    editor->SetText(QString());
    currentFile.clear();
    textModified = unsavedEdits = false;
    listing->Reload();
    // The simulator gets the empty program, with the iteration count cleared.
    sim.Start(model.Target(), model.Core(), false, true);
    RefreshStatus();
}

bool AsmIDE::LoadProgram(const QString& hdrPath)
{
    ResetView();
    const bool ok = model.LoadProgram(hdrPath);
    editor->SetText(model.Text());
    textModified = !model.Text().isEmpty();
    unsavedEdits = false;
    ShowAssembly();
    return ok;
}

void AsmIDE::AssembleAndShowStatus()
{
    model.SetText(editor->Text());
    ShowAssembly();
}

void AsmIDE::ShowAssembly()
{
    listing->Reload();
    const AsmResult& result = model.LastAssembly();
    const bool ok = result.error.isEmpty();
    sim.Start(model.Target(), model.Core(), ok, true);
    status->setText(ok ? QStringLiteral("CODE OK")
                       : QStringLiteral("Error at line %1: ").arg(result.line + 1) + result.error);
    RefreshStatus();
}

void AsmIDE::RefreshStatus()
{
    const int line = editor->CursorLine();
    cursorLocation->setText(QStringLiteral(" Ln %1, Col %2").arg(line + 1).arg(editor->CursorColumn() + 1));
    isDirty->setText(textModified ? QStringLiteral("MODIF") : QString());
    QString title = QStringLiteral("Nimbrel ASM Editor");
    if (!currentFile.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(currentFile).fileName() + (textModified ? QStringLiteral("*") : QString());
    setWindowTitle(title);
    if (syncing)
        return;
    const QList<ListingRow>& rows = model.Core().Listing();
    int row = -1;
    for (int i = 0; i < rows.size() && rows[i].line <= line + 1; ++i)
        row = i;
    if (row >= 0) {
        syncing = true;
        binTable->selectionModel()->setCurrentIndex(listing->index(row, 1),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        syncing = false;
    }
}

void AsmIDE::RefreshSimulation(bool follow)
{
    const bool runnable = sim.Runnable();
    for (QWidget* w : std::initializer_list<QWidget*>{startStop, step, reset, clearSimulIter, autoRestart})
        w->setVisible(runnable);
    startStop->setEnabled(sim.CanRun());
    step->setEnabled(sim.CanRun());
    reset->setEnabled(sim.CanReset());
    startStop->setText(sim.TimerRunning() ? QStringLiteral("Stop") : QStringLiteral("Start"));
    simMenuBar->setVisible(sim.ScriptsMenuShown());
    simulCount->setText(QString::number(sim.OpcodeCounter()));
    simulIter->setText(QString::number(sim.Iterations()));
    ip->setText(Simulator::WordText(sim.Vm().ip));
    sp->setText(Simulator::WordText(sim.Vm().sp));
    sfp->setText(Simulator::WordText(sim.Vm().sfp));
    mainEntryPt->setText(Simulator::WordText(sim.MainEntry()));
    stackModel->Refresh();
    if (sim.Vm().sp < stackModel->rowCount() && simWindow->isVisible())
        stack->scrollTo(stackModel->index(sim.Vm().sp, 2));
    listing->SetMark(sim.IpRow());
    if (follow && sim.IpRow() >= 0) {
        syncing = true;
        binTable->selectionModel()->setCurrentIndex(listing->index(sim.IpRow(), 1),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        syncing = false;
    }
}

void AsmIDE::FillScriptsMenu()
{
    scriptsMenu->clear();
    const AsmScriptState::MenuBuilder builder{
        [this](const QString& label, const QString& function) {
            scriptsMenu->addAction(label, this, [this, function] { sim.RunScriptFunction(function); });
        },
        [this] { scriptsMenu->addSeparator(); }};
    scriptState.menu = &builder;
    sim.RunScriptFunction(QStringLiteral("menu"));
    scriptState.menu = nullptr;
}

void AsmIDE::PrintToConsole(const QString& text)
{
    QTextCursor end(msg->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    msg->verticalScrollBar()->setValue(msg->verticalScrollBar()->maximum());
}

void AsmIDE::SetProgress(std::int64_t actual, std::int64_t total)
{
    const std::int64_t percent = total <= 0 ? 0 : actual * 100 / total;
    progress->setValue(static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)));
}

bool AsmIDE::MayDiscard()
{
    return !unsavedEdits ||
           Prompts::current().okCancel(QStringLiteral("The assembler text has changes that are not saved. Discard them?"));
}

QString AsmIDE::ChooseFile(bool save, const QString& title, bool header)
{
    const QString path = Prompts::current().fileName(save ? Prompts::FileMode::Save : Prompts::FileMode::Open, title,
                                                     lastFolder, {header ? kHdrFilter : kAsmFilter, kAllFiles});
    if (!path.isEmpty())
        lastFolder = QFileInfo(path).absolutePath();
    return path;
}

void AsmIDE::New()
{
    if (!MayDiscard())
        return;
    const QString path = ChooseFile(true, QStringLiteral("New Nimbrel asm file..."), false);
    if (path.isEmpty())
        return;
    ResetView();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Warn(QStringLiteral("Error: could not save new file!"));
        return;
    }
    file.close();
    currentFile = path;
    AssembleAndShowStatus();
}

void AsmIDE::Open()
{
    if (!MayDiscard())
        return;
    const QString path = ChooseFile(false, QStringLiteral("Open Nimbrel asm file..."), false);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly)) {
        Warn(QStringLiteral("Error: Could not open file!"));
        return;
    }
    ResetView();
    currentFile = path;
    editor->SetText(QString::fromUtf8(file.readAll()));
    AssembleAndShowStatus();
}

void AsmIDE::Save()
{
    if (currentFile.isEmpty())
        SaveAs();
    else
        SaveTo(currentFile);
}

void AsmIDE::SaveAs()
{
    const QString path = ChooseFile(true, QStringLiteral("Save Nimbrel asm file as..."), false);
    if (!path.isEmpty())
        SaveTo(path);
}

bool AsmIDE::SaveTo(const QString& path)
{
    if (path.isEmpty()) {
        Warn(QStringLiteral("Error: no valid file path for save operation!"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(editor->Text().toUtf8()) < 0 ||
        !file.flush()) {
        Warn(QStringLiteral("Error: could not save file!"));
        return false;
    }
    currentFile = path;
    editor->SetUnmodified();
    textModified = unsavedEdits = false;
    RefreshStatus();
    return true;
}

void AsmIDE::Import()
{
    if (!MayDiscard())
        return;
    const QString path = ChooseFile(false, QStringLiteral("Import Nimbrel bin hdr file..."), true);
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        Warn(QStringLiteral("Error: could not open import file!"));
        return;
    }
    ResetView();
    // Unlike a build, an import leaves the upload's main entry alone.
    model.LoadHeader(path);
    editor->SetText(model.Text());
    textModified = !model.Text().isEmpty();
    ShowAssembly();
}

void AsmIDE::Export()
{
    const QString path = ChooseFile(true, QStringLiteral("Export Nimbrel bin hdr file..."), true);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(ExportHdr(model.Core().Image(), model.Core().Symbols()).toUtf8()) < 0 || !file.flush())
        Warn(QStringLiteral("Error: could not export to selected file!"));
}

void AsmIDE::closeEvent(QCloseEvent* event)
{
    if (!MayDiscard()) {
        event->ignore();
        return;
    }
    sim.RequestStop();
    ResetView();
    scriptState.port.Disconnect();
    simWindow->close();
    event->accept();
}

bool AsmIDE::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == simWindow && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        simulationAction->setChecked(event->type() == QEvent::Show);
    // Escape ends a running script call.
    if (sim.InScriptCall() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        sim.RequestStop();
    return QMainWindow::eventFilter(watched, event);
}

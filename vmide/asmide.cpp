/*
 * Joins the assembler text, its listing and the simulator into one editor window plus a separate
 * simulation window. Text from a file, an imported header or a build goes into the model, which
 * assembles it; ShowAssembly then reloads the listing, restarts the simulator with the result and
 * refreshes the status. The editor cursor and the listing row follow each other, with the syncing
 * flag breaking the loop between them. Simulator output comes back through sinks and the Refreshed
 * signal, so both windows and their models must exist before the simulator is first started.
 */
#include "asmide.h"

#include "asmesclibrary.h"
#include "codeeditorwidget.h"
#include "headerfile.h"
#include "listingmodel.h"
#include "stackmodel.h"
#include "ui_asmide.h"
#include "ui_sim.h"

#include "comm/monospacefont.h"
#include "comm/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace {

const QString kAsmFilter = QStringLiteral("Nimbrel asm (*.nbasm)");
const QString kHdrFilter = QStringLiteral("Nimbrel bin hdr (*.hdr)");

void Warn(const QString& text)
{
    Prompts::current().message(Prompts::Box::Exclamation, text);
}

// Columns twice the listed widths; rows of one fixed height, so even 65,535 of them
// cost nothing to lay out.
void SetGrid(QTableView* view, QAbstractItemModel* model, std::initializer_list<int> widths)
{
    view->setModel(model);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    int column = 0;
    for (const int w : widths)
        view->setColumnWidth(column++, w * 2);
}

} // namespace

AsmIDE::AsmIDE(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::AsmIDELayout>()), simWindow(std::make_unique<QMainWindow>()),
      simUi(std::make_unique<Ui::SimLayout>())
{
    lastFolder = QDir::currentPath();
    BuildViewWindow();
    BuildSimulationWindow();
    // The sinks write straight into simUi's widgets, so they are set only after
    // BuildSimulationWindow has created these.
    sim.SetSinks({[this](const QString& t) { PrintToConsole(t); }, [this] { simUi->msg->clear(); },
                  [this](std::int64_t a, std::int64_t t) { SetProgress(a, t); }});
    sim.SetLibrary([this](esc::Globals& g) { AsmEscLibrary(g, scriptState, sim); });
    // The serial script functions call this while they wait; a false result makes them raise an
    // error that ends the script.
    scriptState.poll = [this] { return sim.Poll(); };
    connect(&sim, &Simulator::Refreshed, this, &AsmIDE::RefreshSimulation);
    // An application-wide filter sees key presses whichever window has the focus, so Escape also
    // works from the simulation window.
    qApp->installEventFilter(this);
    ResetView();
}

AsmIDE::~AsmIDE()
{
    // The filter reads sim and ui, so it must be gone before the members are destroyed.
    qApp->removeEventFilter(this);
    sim.Stop();
    scriptState.port.Disconnect();
    // The stack view goes here while sim still exists. The stack model is a child of this object
    // and is deleted only after the members, when no view reads it any more.
    simWindow.reset();
}

void AsmIDE::BuildViewWindow()
{
    ui->setupUi(this);
    // Keeps the view a top-level window even when it is constructed with a parent.
    setWindowFlags(Qt::Window);
    ui->statusbar->addWidget(ui->cursorLocation);
    ui->statusbar->addWidget(ui->isDirty);
    // The stretch of 1 gives the status text all spare width and pushes the debug button to the
    // right edge.
    ui->statusbar->addWidget(ui->status, 1);
    ui->statusbar->addWidget(ui->debug);
    ui->editor->SetMode(CodeEditorWidget::VmAssembler);
    ui->editor->SetFontSize(12);
    ui->editor->SetKeywords(model.Core().Descriptors().Keywords());
    ui->editor->SetNames({QStringLiteral("$symbol")});
    listing = new ListingModel(model.Core(), this);
    SetGrid(ui->binTable, listing, {15, 25, 40, 20});

    connect(ui->debug, &QPushButton::clicked, this, [this] {
        // The round trip runs on a core of its own, so the loaded program, its listing and the
        // simulator stay untouched. It takes the target's program start so that addresses match
        // the real assembly.
        AsmCore check;
        check.SetProgramStart(model.Target().pgmStart);
        const AsmResult assembled = check.Assemble(ui->editor->Text());
        if (!assembled.error.isEmpty())
            Warn(QStringLiteral("(asm)") + assembled.error);
        // Runs even after a failed assembly, so one click can show two boxes.
        const DisasmResult disassembled = check.Disassemble();
        if (!disassembled.error.isEmpty())
            Warn(QStringLiteral("(disasm)") + disassembled.error);
    });
    connect(ui->actionNew, &QAction::triggered, this, &AsmIDE::New);
    connect(ui->actionOpen, &QAction::triggered, this, &AsmIDE::Open);
    connect(ui->actionSave, &QAction::triggered, this, &AsmIDE::Save);
    connect(ui->actionSaveAs, &QAction::triggered, this, &AsmIDE::SaveAs);
    connect(ui->actionImport, &QAction::triggered, this, &AsmIDE::Import);
    connect(ui->actionExport, &QAction::triggered, this, &AsmIDE::Export);
    // Close empties the view but leaves the window open; Exit goes through closeEvent, which asks
    // about unsaved text itself.
    connect(ui->actionClose, &QAction::triggered, this, [this] {
        if (MayDiscard())
            ResetView();
    });
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);
    // Uses triggered, which setChecked does not emit, so the check mark set in eventFilter does
    // not call back into setVisible.
    connect(ui->actionSimulation, &QAction::triggered, this, [this](bool on) { simWindow->setVisible(on); });

    connect(ui->editor, &CodeEditorWidget::textChanged, this, [this] {
        textModified = unsavedEdits = true;
        AssembleAndShowStatus();
    });
    connect(ui->editor, &CodeEditorWidget::cursorMoved, this, &AsmIDE::RefreshStatus);
    // The selection model was created by setModel in SetGrid. Setting another model later would
    // replace it and lose this connection.
    connect(ui->binTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (syncing || !i.isValid())
            return;
        const int line = model.Core().Listing()[i.row()].line - 1;
        if (line < ui->editor->LineCount()) {
            // Moving the cursor ends in RefreshStatus, which would otherwise select the last row
            // of that line in place of the row just clicked.
            syncing = true;
            ui->editor->GoToLine(line);
            syncing = false;
        }
    });
}

void AsmIDE::BuildSimulationWindow()
{
    simUi->setupUi(simWindow.get());
    simWindow->installEventFilter(this);
    // The menu is built anew each time it opens, so it reflects what the script's menu function
    // adds at that moment.
    connect(simUi->scriptsMenu, &QMenu::aboutToShow, this, &AsmIDE::FillScriptsMenu);
    stackModel = new StackModel(sim, this);
    SetGrid(simUi->stack, stackModel, {15, 15, 25, 40, 40, 40, 40});
    simUi->msg->setFont(MonospaceFont(12));

    connect(simUi->startStop, &QPushButton::clicked, &sim, &Simulator::StartStop);
    connect(simUi->step, &QPushButton::clicked, &sim, &Simulator::Step);
    connect(simUi->reset, &QPushButton::clicked, this, [this] {
        // Ignored during a script call. The fourth argument, which clears the iteration count on a
        // load, is left at its default here.
        if (!sim.InScriptCall())
            sim.Start(model.Target(), model.Core(), model.LastAssembly().error.isEmpty());
    });
    connect(simUi->clearSimulIter, &QPushButton::clicked, &sim, &Simulator::ClearIterations);
    connect(simUi->autoRestart, &QCheckBox::toggled, &sim, &Simulator::SetAutoRestart);
}

void AsmIDE::SetTarget(const TargetDefinition& definition)
{
    model.SetTarget(definition);
}

// Also clears currentFile, so callers that load from a path must set it afterwards, and a Save
// after an import or a build asks for a path.
void AsmIDE::ResetView()
{
    model.Reset();
    ui->editor->SetText(QString());
    currentFile.clear();
    textModified = unsavedEdits = false;
    listing->Reload();
    // The simulator gets the empty program, with the iteration count cleared.
    sim.Start(model.Target(), model.Core(), false, true);
    RefreshStatus();
}

// The view is filled even when the load fails: after a disassembly error the editor shows the text
// the model kept, and after a failed header import it is empty.
bool AsmIDE::LoadProgram(const QString& hdrPath)
{
    ResetView();
    const bool ok = model.LoadProgram(hdrPath);
    ui->editor->SetText(model.Text());
    // Text made from a header is in no assembler file, hence the mark; but nobody typed it, so
    // MayDiscard does not ask about it.
    textModified = !model.Text().isEmpty();
    unsavedEdits = false;
    ShowAssembly();
    return ok;
}

void AsmIDE::AssembleAndShowStatus()
{
    model.SetText(ui->editor->Text());
    ShowAssembly();
}

// Assembles nothing itself: it shows the model's last result, which SetText or LoadHeader must
// have produced just before.
void AsmIDE::ShowAssembly()
{
    listing->Reload();
    const AsmResult& result = model.LastAssembly();
    const bool ok = result.error.isEmpty();
    // Every edit gets here, so typing restarts the simulator with the new program and a cleared
    // iteration count.
    sim.Start(model.Target(), model.Core(), ok, true);
    ui->status->setText(ok ? QStringLiteral("CODE OK")
                       : QStringLiteral("Error at line %1: ").arg(result.line + 1) + result.error);
    RefreshStatus();
}

void AsmIDE::RefreshStatus()
{
    const int line = ui->editor->CursorLine();
    ui->cursorLocation->setText(QStringLiteral(" Ln %1, Col %2").arg(line + 1).arg(ui->editor->CursorColumn() + 1));
    ui->isDirty->setText(textModified ? QStringLiteral("MODIF") : QString());
    QString title = QStringLiteral("Nimbrel ASM Editor");
    if (!currentFile.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(currentFile).fileName() + (textModified ? QStringLiteral("*") : QString());
    setWindowTitle(title);
    // The cursor was moved by a listing click, so the listing selection must stay where it is.
    if (syncing)
        return;
    const QList<ListingRow>& rows = model.Core().Listing();
    int row = -1;
    for (int i = 0; i < rows.size() && rows[i].line <= line + 1; ++i)
        row = i;
    if (row >= 0) {
        syncing = true;
        ui->binTable->selectionModel()->setCurrentIndex(listing->index(row, 1),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        syncing = false;
    }
}

void AsmIDE::RefreshSimulation(bool follow)
{
    const bool runnable = sim.Runnable();
    for (QWidget* w : std::initializer_list<QWidget*>{simUi->startStop, simUi->step, simUi->reset, simUi->clearSimulIter, simUi->autoRestart})
        w->setVisible(runnable);
    simUi->startStop->setEnabled(sim.CanRun());
    simUi->step->setEnabled(sim.CanRun());
    simUi->reset->setEnabled(sim.CanReset());
    simUi->startStop->setText(sim.TimerRunning() ? QStringLiteral("Stop") : QStringLiteral("Start"));
    simUi->menuBar->setVisible(sim.ScriptsMenuShown());
    simUi->simulCount->setText(QString::number(sim.OpcodeCounter()));
    simUi->simulIter->setText(QString::number(sim.Iterations()));
    simUi->ip->setText(Simulator::WordText(sim.Vm().ip));
    simUi->sp->setText(Simulator::WordText(sim.Vm().sp));
    simUi->sfp->setText(Simulator::WordText(sim.Vm().sfp));
    simUi->mainEntryPt->setText(Simulator::WordText(sim.MainEntry()));
    stackModel->Refresh();
    // The stack pointer doubles as the row number; a value past the table's end is not scrolled
    // to.
    if (sim.Vm().sp < stackModel->rowCount() && simWindow->isVisible())
        simUi->stack->scrollTo(stackModel->index(sim.Vm().sp, 2));
    listing->SetMark(sim.IpRow());
    // The mark moves on every refresh, the selection only when asked to follow. With syncing set,
    // the row change does not drag the editor cursor along.
    if (follow && sim.IpRow() >= 0) {
        syncing = true;
        ui->binTable->selectionModel()->setCurrentIndex(listing->index(sim.IpRow(), 1),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        syncing = false;
    }
}

void AsmIDE::FillScriptsMenu()
{
    simUi->scriptsMenu->clear();
    const AsmScriptState::MenuBuilder builder{
        [this](const QString& label, const QString& function) {
            // The action fires long after this function has returned, so it holds its own copy of
            // the function name.
            simUi->scriptsMenu->addAction(label, this, [this, function] { sim.RunScriptFunction(function); });
        },
        [this] { simUi->scriptsMenu->addSeparator(); }};
    // The builder is a local, so scripts may reach it only during this call; the pointer is
    // cleared right after it.
    scriptState.menu = &builder;
    sim.RunScriptFunction(QStringLiteral("menu"));
    scriptState.menu = nullptr;
}

void AsmIDE::PrintToConsole(const QString& text)
{
    // Inserting through a separate cursor leaves a selection made by the user in place instead of
    // overwriting it.
    QTextCursor end(simUi->msg->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    simUi->msg->verticalScrollBar()->setValue(simUi->msg->verticalScrollBar()->maximum());
}

void AsmIDE::SetProgress(std::int64_t actual, std::int64_t total)
{
    // An unknown or zero total shows 0 and avoids the division. 3 of 8 gives 300 / 8 = 37; 12 of 8
    // gives 150, which is clamped to 100.
    const std::int64_t percent = total <= 0 ? 0 : actual * 100 / total;
    simUi->progress->setValue(static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)));
}

bool AsmIDE::MayDiscard()
{
    return !unsavedEdits ||
           Prompts::current().okCancel(QStringLiteral("The assembler text has changes that are not saved. Discard them?"));
}

// Callers take an empty path as a cancelled dialog and return without changing anything.
QString AsmIDE::ChooseFile(bool save, const QString& title, bool header)
{
    const QString path = Prompts::current().fileName(save ? Prompts::FileMode::Save : Prompts::FileMode::Open, title,
                                                     lastFolder, {header ? kHdrFilter : kAsmFilter, kAllFilesType});
    // A file to be read moves the folder only once it was read.
    if (save && !path.isEmpty())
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
    // The file is created at once, and an existing one is emptied, so the name is known to be
    // writable before it becomes the current file.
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
    // Opened before ResetView, so a file that cannot be read leaves the present program and text
    // as they were.
    if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly)) {
        Warn(QStringLiteral("Error: Could not open file!"));
        return;
    }
    lastFolder = QFileInfo(path).absolutePath();
    ResetView();
    currentFile = path;
    ui->editor->SetText(QString::fromUtf8(file.readAll()));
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
    // write may only fill a buffer, so a full disk can show up as late as flush. On failure the
    // flags stay set and MayDiscard still asks.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ui->editor->Text().toUtf8()) < 0 ||
        !file.flush()) {
        Warn(QStringLiteral("Error: could not save file!"));
        return false;
    }
    currentFile = path;
    ui->editor->SetUnmodified();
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
    // A file that exists but cannot be read leaves the folder alone; LoadHeader then hands an
    // empty header to ImportHdr.
    if (QFileInfo(path).isReadable())
        lastFolder = QFileInfo(path).absolutePath();
    ResetView();
    // Unlike a build, an import leaves the upload's main entry alone.
    model.LoadHeader(path);
    ui->editor->SetText(model.Text());
    textModified = !model.Text().isEmpty();
    ShowAssembly();
}

// Writes the assembled image and symbols, not the text, so the file name and the modified flags do
// not change.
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
    // Clears the unsaved flag too, so closing a view that is shown again does not ask about text
    // already given up.
    ResetView();
    scriptState.port.Disconnect();
    // The simulation window is top-level without a parent and would stay open on its own.
    simWindow->close();
    event->accept();
}

bool AsmIDE::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps the menu's check mark right however the window was shown or closed, including by its
    // own title bar.
    if (watched == simWindow.get() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        ui->actionSimulation->setChecked(event->type() == QEvent::Show);
    // Escape ends a running script call.
    if (sim.InScriptCall() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        sim.RequestStop();
    return QMainWindow::eventFilter(watched, event);
}

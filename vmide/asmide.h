#pragma once
// The assembler view: the program of the last build or of an assembler file in an
// editor, its listing, the header and file commands, and the simulator with its own
// window. The code panel owns one for its whole life, loads every build into it and
// asks it for the main entry to upload; no command shows it.
//
// Text typed since the last load, open or save is never dropped without asking; a
// build's load never asks. Closing the view ends a running script call first, and
// closes the scripts' serial port.

#include "asmidemodel.h"
#include "asmscriptstate.h"
#include "simulator.h"

#include <QMainWindow>

#include <memory>

class ListingModel;
class StackModel;
namespace Ui {
class AsmIDELayout;
class SimLayout;
} // namespace Ui

class AsmIDE : public QMainWindow {
    Q_OBJECT

public:
    explicit AsmIDE(QWidget* parent = nullptr);
    ~AsmIDE() override;

    void SetTarget(const TargetDefinition& definition);
    // A build's load: never asks, and sets the upload's main entry on success.
    bool LoadProgram(const QString& hdrPath);
    std::uint16_t GetMainEntry() const { return model.GetMainEntry(); }
    const AsmCore& Core() const { return model.Core(); }

    // Forgets program, text and file, and restarts the simulator with no program.
    void ResetView();
    void AssembleAndShowStatus();

    Simulator& Sim() { return sim; }
    AsmScriptState& ScriptState() { return scriptState; }
    QWidget* SimulationWindow() const { return simWindow.get(); }
    const QString& CurrentFile() const { return currentFile; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildViewWindow();
    void BuildSimulationWindow();
    void ShowAssembly();
    void RefreshStatus();
    void RefreshSimulation(bool follow);
    void SyncListingToEditor();
    void FillScriptsMenu();
    // True when there is nothing unsaved or the user lets it go.
    bool MayDiscard();
    QString ChooseFile(bool save, const QString& title, bool header);
    void New();
    void Open();
    void Save();
    void SaveAs();
    bool SaveTo(const QString& path);
    void Import();
    void Export();
    void PrintToConsole(const QString& text);
    void SetProgress(std::int64_t actual, std::int64_t total);

    AsmIdeModel model;
    AsmScriptState scriptState;
    Simulator sim;
    QString currentFile;
    QString lastFolder;
    bool textModified = false;   // the "MODIF" mark: loaded or edited, not saved
    bool unsavedEdits = false;   // typed since the last load, open or save
    bool syncing = false;        // one cursor following the other

    std::unique_ptr<Ui::AsmIDELayout> ui;
    ListingModel* listing = nullptr;
    // The simulation window: top-level, shown only from the "View" menu.
    std::unique_ptr<QMainWindow> simWindow;
    std::unique_ptr<Ui::SimLayout> simUi;
    StackModel* stackModel = nullptr;
};

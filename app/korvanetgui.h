#pragma once
// The program's one top-level window: the radio list with its tool buttons, four tab
// buttons, the connect button, the link-state box, the status bar and the switcher with
// the five panels. It owns the link, the shared context record and the panels for the
// whole run, turns the link's events into status texts and link-mode entries, and keeps
// the radio list in the working database.
//
// Everything here runs on the GUI thread.

#include "app/greeting.h"
#include "app/context/idecontext.h"
#include "app/linkmodeentry.h"
#include "app/radiocommands.h"
#include "app/radiodatabase.h"
#include "comm/esccontext.h"
#include "comm/eventdrivenserialiface.h"
#include "comm/eventdriveresc.h"
#include "radiotools/console/consolelayout.h"
#include "radiotools/dynparams/dynparameters.h"
#include "radiotools/regconfig/configradiolayout.h"
#include "vmide/vmcodeeditor.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class KorvanetGUILayout;
}
class QMenu;
class QMenuBar;
class QPushButton;
class SerialPortInfo;

class KorvanetGUI : public QWidget {
    Q_OBJECT
public:
    // Switcher indexes of the panels, fixed by the order in which they are added.
    enum Panel { ConfigPanel = 0, ConsolePanel = 1, CodePanel = 2, DynPanel = 3, GreetingPanel = 4 };

    KorvanetGUI();
    ~KorvanetGUI() override;

    // The start of the run after the window is built: restores the saved control values,
    // then forces the link mode "API", the console's "ADD CR LF" option, an empty build
    // output, the DISCONNECTED box and the greeting page, and opens "database.db" when
    // it is there.
    void StartUp();
    // Saves the control values for the next run; false when the file cannot be written.
    bool StoreControlValues() const;
    static QString ControlValuesFile();

    // Link events.
    void OnSerialConnected();
    void OnSerialDisconnected();
    void OnSerialConnectionError();
    void OnConfigInvalidated();
    void OnWatchdogTimeout();
    void OnForceRestarted();
    // The console's choice of a link mode: entered at once on a link that received a frame,
    // and then the mode in force; false when refused.
    bool OnProtocolChosen(const QString& mode);
    // Puts the open link into the mode: API and TRANSPARENT tell the radio, MODBUS only
    // changes how received bytes are cut.
    void EnterLinkMode(const QString& mode);

    // The register window's gates: a local radio (and a gateway) is listed; otherwise a
    // hint shows over the list for 6 s.
    bool CheckLocalRadio();
    bool CheckGatewayRadio();

    void MainMenu(QMenuBar* bar);
    void AboutMenu(QMenu* menu);
    void RadioMenu(QMenu* menu);

    void ShowConfigTab();
    void ShowConsoleTab();
    void ShowCodeTab();
    void ShowDynTab();
    void ShowGreetingTab();

    void OnRadioSelected();
    void NewRadio() { radios.NewRadio(); }
    void EditRadio() { radios.EditRadio(); }
    // These fill the list again without a selection change: the code panel follows.
    void DeleteRadio() { radios.DeleteRadio(); codeEditor.RadioListChanged(); }
    void SetGatewayRadio() { radios.SetGatewayRadio(); codeEditor.RadioListChanged(); }
    void SetLocalRadio() { radios.SetLocalRadio(); codeEditor.RadioListChanged(); }
    void ImportDatabase() { database.ImportDatabase(); }
    void ExportDatabase() { database.ExportDatabase(); }

    void SetAdminLevel();

    // The connect button: a link that is asked to connect is told to stop; otherwise the
    // serial settings dialog opens.
    void SerialSettings();
    void ApplySerialSettings(const QString& port, int baudRate, int timeoutMs, bool cts);
    void OnApiModeEntered();
    void OnApiModeFailed();

    IdeContext& Context() { return context; }
    EventDrivenSerialIface& Serial() { return serial; }
    RadioDatabase& Database() { return database; }
    ConfigRadioLayout& ConfigRadio() { return configRadio; }
    ConsoleLayout& Console() { return console; }
    VmCodeEditor& CodeEditor() { return codeEditor; }
    DynParameters& DynParams() { return dynParameters; }
    Greeting& GreetingPage() { return greeting; }
    QTimer& BannerTimer() { return bannerTimer; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BindLink();
    void BuildButtons();
    void RebuildMenu();
    void ShowTab(Panel panel);
    void SetTabStyles(int active);
    void SetLinkBox(const QString& richText);
    void SetLinkBoxColour(const QColor& colour);
    void ShowBanner(const QString& richText);
    void AttachListActions(bool attach);
    // The row shows the radio last published as selected (ID, MAC and location).
    bool IsSelectedRadio(int row) const;
    void SaveSerialSettings(SerialPortInfo& dialog);
    void Shutdown();

    // Members in construction order; destruction runs the other way.
    EventDrivenSerialIface serial;
    EventDriverEsc eventDriver;
    EscContext escContext;
    IdeContext context;
    QString activeTabStyle;
    QString inactiveTabStyle;
    QString listButtonStyle;
    ConfigRadioLayout configRadio;
    ConsoleLayout console;
    VmCodeEditor codeEditor;
    DynParameters dynParameters;
    Greeting greeting;

    std::unique_ptr<Ui::KorvanetGUILayout> ui;
    RadioDatabase database;
    RadioCommands radios;
    LinkModeEntry linkEntry;
    QTimer bannerTimer;
    QList<QMetaObject::Connection> listActions;
    bool shutDown = false;
};

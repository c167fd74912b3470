#pragma once
// The API console (panel 1 of the main window): the traffic on the link, frames built by
// hand in one of the frame-builder panels and sent as typed, command scripts, the radio's
// EOB packets, and the choice of the link mode.
//
// Everything here runs on the GUI thread; the link's callbacks reach it there too.

#include "radiotools/console/eobwatch.h"
#include "radiotools/console/modbuspoller.h"
#include "radiotools/console/modbuspollingtestdialog.h"
#include "radiotools/console/scriptrunner.h"
#include "radiotools/console/subconsolelayout.h"
#include "radioproto/remoteaddress.h"

#include <QButtonGroup>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class ConsoleLayout;
}
class QCheckBox;
class QMenuBar;
class TrafficView;
struct IdeContext;

class ConsoleLayout : public QWidget {
    Q_OBJECT
public:
    // Positions in the "API" frame-type list; the position chooses the builder.
    enum FrameType {
        EnterProtocol = 0,
        ExitProtocol,
        TxLongData,
        TxReduxData,
        VmExecute,
        ResetCommand,
        ReadCommand,
        WriteCommand,
        TransfertCommand,
        DynConfig,
        ScriptConsole,
        FrameTypeCount
    };

    explicit ConsoleLayout(QWidget* parent = nullptr);
    ~ConsoleLayout() override;

    // Called by the main window: once while it is built; when a radio is selected while
    // the console shows and when the console is shown; when its menus are built; after
    // the serial settings changed.
    void SetContext(IdeContext* ctx);
    void RadioSelected();
    void MainMenu(QMenuBar* bar);
    void RefreshCommandList();

    // A sub-dialog's command as the frame to send, in the resulting-frame field.
    void BuildFrame(int cmd, const QString& payload, int responseCode, const QString& responseTail);
    void AddEntry(int kind, const QByteArray& bytes);
    // Shows the traffic as the display switch, the filter and the auto-scroll option say;
    // the view is formatted again only when one of them changed.
    void RefreshDisplay();
    void Clear();

    void OnFrameTypeChanged();
    void OnModeChosen();
    // Writes the resulting frame as it stands, whatever the link mode; no reply is awaited.
    void Send();
    void OnSerialTx(const QByteArray& bytes);
    void OnSerialRx(const QByteArray& frame);
    void LaunchScript();
    // Switches the radio's EOB reporting as the user just set the option.
    void RequestEob();

    // The Modbus tester: its window (opened by the "Tool" menu), its buttons, the bytes
    // received in the "MODBUS" mode, and its "Print Tx Frame" option.
    void OpenModbusTester();
    void AddModbusRequest();
    void DeleteModbusRequest();
    void ClearModbusCounters();
    // Polling runs only in the "MODBUS" mode, where each received byte arrives alone.
    void StartStopPolling();
    void OnModbusReply(const QByteArray& bytes);
    bool PrintTxFrame() const;
    ModbusPollingTestDialog& ModbusTester() { return modbusDialog; }
    ModbusPoller& Modbus() { return modbus; }

    // The folder of the command scripts.
    static QString ScriptFolder();

    TrafficView& Traffic() const;
    ScriptRunner& Script() { return scriptRunner; }
    EobWatch& EobPresence() { return eobWatch; }
    ScriptCommandLayout& ScriptPanel() { return scriptCommand; }

    // The main window switches it on at every start.
    QCheckBox* autoAddCrLfOption = nullptr;

    // The expected-response text last formed by BuildFrame: formed, but nothing waits
    // for it (a console request never waits for its reply).
    QString expectedResponse;
    int radioId = -1;
    // The selected radio's address bytes as "0xHH" tokens; empty until a radio is
    // selected, and for a MAC that is no four-part address.
    QString remoteAddress;
    // "LOCAL" or "REMOTE"; empty until a radio is selected.
    QString location;

private:
    void RefreshCommandList(const QString& chosen);
    // The key of the chosen frame type.
    QString ChosenFrameType() const;
    void PrepareFrameType(int position);
    // The mode list shows the link mode in force.
    void ShowLinkMode();
    // An empty resulting frame, and what SEND says about it.
    void ShowNoFrame(const QString& why);
    void SetEobOptionVisible(bool visible);
    // Writes on the link; a failure is shown and logged.
    bool Write(const QByteArray& bytes);
    void ShowStatus(const QString& text);
    // A status text that says a frame did not or cannot go out.
    void ShowRefusal(const QString& text);
    // A frame stands in the resulting-frame field, built or typed.
    void FrameReady();
    void OnResultingFrameChanged(const QString& text);
    void OnEobPresence(bool present);
    // A script runs while the link is not in the API mode: it ends, and the status bar
    // says why. True when it was stopped.
    bool StopScriptOutsideApi();
    QString LinkMode() const;
    void ShowPolling(bool on);
    void ReportModbus(const QString& text);

    std::unique_ptr<Ui::ConsoleLayout> ui;
    IdeContext* context = nullptr;
    RemoteAddress address;
    // False for a radio whose MAC is no four-part address: it cannot be reached.
    bool addressKnown = false;
    // Why the resulting frame is empty; cleared by every frame built or typed.
    QString noFrameReason;
    // The status text last shown that said a frame did not or could not go out (a
    // refused mode choice among them); taken back once a frame goes out.
    QString refusal;
    // The link mode that the frame-type list was last built for.
    QString listedMode;
    QButtonGroup displaySwitch;
    // The API position whose builder the switcher shows; -1 when none.
    int preparedFrameType = -1;

    EnterProtocolLayout enterProtocol;
    ExitProtocolLayout exitProtocol;
    TXLongDataLayout txLongData;
    TXReduxDataLayout txReduxData;
    VMExecuteLayout vmExecute;
    DeviceLayout device;
    DYNConfigLayout dynConfig;
    TransparentLayout transparent;
    ScriptCommandLayout scriptCommand;

    ScriptRunner scriptRunner;
    EobWatch eobWatch;

    ModbusPoller modbus;
    // The tester's one timer: the poll time-out or the frame time-out, never both.
    QTimer modbusTimer;
    ModbusPollingTestDialog modbusDialog;
};

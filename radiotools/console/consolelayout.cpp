#include "consolelayout.h"

#include "ui_console.h"

#include "app/context/idecontext.h"
#include "app/context/radiolist.h"
#include "comm/appfolder.h"
#include "comm/applog.h"
#include "comm/eventdrivenserialiface.h"
#include "comm/frameparser.h"
#include "comm/hextext.h"
#include "radioproto/apicommand.h"
#include "radiotools/console/modbusrequest.h"
#include "radiotools/console/trafficlines.h"
#include "radiotools/console/trafficview.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>

namespace {

const QString kApi = QStringLiteral("API");
const QString kTransparent = QStringLiteral("TRANSPARENT");
const QString kModbus = QStringLiteral("MODBUS");
const QString kLocal = QStringLiteral("LOCAL");
const QString kDynKey = QStringLiteral("DYN config command");

// The frame-type list: its entries as the console starts, and as the "API" mode shows
// them (with the key each entry is known by).
struct FrameTypeEntry {
    const char* initial;
    const char* api;
    const char* key;
};
constexpr FrameTypeEntry kFrameTypes[ConsoleLayout::FrameTypeCount] = {
    {"Enter protocol mode command", "Enter protocol mode command", "Enter protocol mode command"},
    {"Exit protocol mode command", "Exit protocol mode command", "Exit protocol mode command"},
    {"TX long data command", "TX long data command", "TX long data command"},
    {"TX redux data command", "TX redux data command", "TX redux data command"},
    {"VM execute command", "VM execute command", "VM execute command"},
    {"Reset command", "Reset command", "Reset command"},
    {"Read command", "ReadCommand", "Read command"},
    {"Write command", "WriteCommand", "Write command"},
    {"Transfert command", "TransfertCommand", "Transfert command"},
    {"DYN config command", "DynConfigCommand", "DYN config command"},
    {"Script Console", "Script Command", "Script Console"},
};

// A payload framed the way a link mode frames it; false when it cannot be (a DNT
// payload longer than its length field).
bool Framed(GenericFrameParserCallbacks set, QByteArray& data)
{
    return set.wrap(set.config, data);
}

QByteArray DntFrame(const QByteArray& payload)
{
    QByteArray frame = payload;
    Framed(FrameParserDNT(), frame);
    return frame;
}

} // namespace

ConsoleLayout::ConsoleLayout(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::ConsoleLayout>())
{
    // 1. Layout; the traffic view has its monospace font of its own.
    ui->setupUi(this);
    displaySwitch.addButton(ui->hexOption, TrafficView::Hex);
    displaySwitch.addButton(ui->asciiOption, TrafficView::Ascii);
    displaySwitch.addButton(ui->decOption, TrafficView::Dec);
    autoAddCrLfOption = transparent.CrLfOption();
    SetEobOptionVisible(false);
    ui->nbCharLabel->hide();
    ui->nbCharCountLabel->hide();
    // Assistive technology names the traffic text after the box around it.
    ui->conReceivedDataDocEdit->Lines()->setAccessibleName(ui->conReceivedDataLabelBox->title().remove(':').trimmed());

    // 2. The frame types, keyed by their text. The list starts with no entry chosen, so
    // that SetContext chooses the first and prepares it.
    for (const FrameTypeEntry& t : kFrameTypes)
        ui->conFrameTypeDropList->addItem(QLatin1String(t.initial), QLatin1String(t.initial));
    ui->conFrameTypeDropList->setCurrentIndex(-1);

    // 3. Actions, run by the user's changes only: restoring saved values runs none.
    connect(ui->conFrameTypeDropList, &QComboBox::activated, this, &ConsoleLayout::OnFrameTypeChanged);
    connect(ui->conSendFrameBtn, &QPushButton::clicked, this, &ConsoleLayout::Send);
    connect(ui->conAddressSelectedOption, &QCheckBox::clicked, this, &ConsoleLayout::RefreshDisplay);
    for (QAbstractButton* b : displaySwitch.buttons())
        connect(b, &QAbstractButton::clicked, this, &ConsoleLayout::RefreshDisplay);
    connect(ui->conAnchorOption, &QCheckBox::clicked, this, &ConsoleLayout::RefreshDisplay);
    connect(ui->conClearDataReceivedBtn, &QPushButton::clicked, this, &ConsoleLayout::Clear);
    connect(ui->eobEnableOption, &QCheckBox::clicked, this, &ConsoleLayout::RequestEob);
    connect(scriptCommand.LaunchButton(), &QPushButton::clicked, this, &ConsoleLayout::LaunchScript);
    connect(ui->conResultingFrameEditString, &QLineEdit::textChanged, this, &ConsoleLayout::OnResultingFrameChanged);
    connect(ui->conResultingFrameEditString, &QLineEdit::textEdited, this, &ConsoleLayout::FrameReady);
    connect(ui->modeTypeDropList, &QComboBox::activated, this, &ConsoleLayout::OnModeChosen);

    const std::pair<QWidget*, const char*> panels[] = {
        {&enterProtocol, "EnterApi"},         {&exitProtocol, "ExitApi"},       {&txLongData, "TxLongData"},
        {&txReduxData, "TxReduxData"},        {&vmExecute, "VmExecCommand"},    {&device, "ResetCommand"},
        {&dynConfig, "DynConfigCommand"},     {&transparent, "Transparent"},    {&scriptCommand, "ScriptCommand"},
    };
    for (const auto& [panel, name] : panels)
        ui->conFrameTypeSwitcher->Add(panel, QLatin1String(name));
    const SubConsoleLayout::Command build = [this](int cmd, const QString& payload, int code, const QString& tail) {
        BuildFrame(cmd, payload, code, tail);
    };
    for (SubConsoleLayout* s : std::initializer_list<SubConsoleLayout*>{
             &enterProtocol, &exitProtocol, &txLongData, &txReduxData, &vmExecute, &device, &dynConfig, &transparent,
             &scriptCommand})
        s->WhenCommand = build;

    // 4. The EOB presence check runs for the life of the console, on a timer of its own.
    eobWatch.linkUp = [this] { return context && context->serial && context->serial->connectedState > 0; };
    eobWatch.WhenPresence = [this](bool present) { OnEobPresence(present); };

    scriptRunner.write = [this](const QByteArray& bytes) {
        if (!StopScriptOutsideApi())
            Write(bytes);
    };
    scriptRunner.loop = [this] { return scriptCommand.Loop(); };
    scriptRunner.WhenDone = [this] { ShowStatus(QStringLiteral("Script all transmited successfully.")); };
    scriptRunner.WhenStepTimeout = [] {
        AppLog::Write("CON - Before failed.\r\n");
        AppLog::Write("CON - after failed.\r\n");
    };

    // 5. The Modbus tester, on its own timer: cancelling a time-out touches nothing else.
    modbusTimer.setSingleShot(true);
    modbusTimer.setTimerType(Qt::PreciseTimer);
    connect(&modbusTimer, &QTimer::timeout, this, [this] { modbus.OnTimer(); });
    modbus.armTimer = [this](int ms) { modbusTimer.start(ms); };
    modbus.cancelTimer = [this] { modbusTimer.stop(); };
    // A request that cannot be written is not reported: its time-out counts it.
    modbus.write = [this](const QByteArray& request) { context->serial->WriteRaw(request); };
    modbus.addEntry = [this](int kind, const QByteArray& bytes) { AddEntry(kind, bytes); };
    modbus.printRxFrame = [this] { return modbusDialog.PrintRxFrame()->isChecked(); };
    modbus.WhenPosition = [this](int position) { modbusDialog.IndexPolled()->setText(QString::number(position)); };
    modbus.WhenStopped = [this](const QString& why) {
        ShowPolling(false);
        ReportModbus(why);
    };
    modbusDialog.SetRequests(&modbus.Requests());
    modbus.pollTimeoutMs = modbusDialog.Timeout()->value();
    connect(modbusDialog.Timeout(), &QSpinBox::valueChanged, this, [this](int ms) { modbus.pollTimeoutMs = ms; });
    connect(modbusDialog.AddButton(), &QPushButton::clicked, this, &ConsoleLayout::AddModbusRequest);
    connect(modbusDialog.PollingButton(), &QPushButton::clicked, this, &ConsoleLayout::StartStopPolling);
    connect(modbusDialog.DeleteButton(), &QPushButton::clicked, this, &ConsoleLayout::DeleteModbusRequest);
    connect(modbusDialog.ClearButton(), &QPushButton::clicked, this, &ConsoleLayout::ClearModbusCounters);
}

ConsoleLayout::~ConsoleLayout()
{
    scriptRunner.Stop();
    modbus.Stop();
    if (context && context->serial) {
        EventDrivenSerialIface* link = context->serial;
        link->CancelExpectations(this);
        link->WhenRxFrame = nullptr;
        link->WhenRxPayload = nullptr;
        link->WhenTx = nullptr;
    }
}

TrafficView& ConsoleLayout::Traffic() const
{
    return *ui->conReceivedDataDocEdit;
}

QString ConsoleLayout::ScriptFolder()
{
    return AppPath(QStringLiteral("config"));
}

QString ConsoleLayout::LinkMode() const
{
    return context ? context->linkMode : QString();
}

void ConsoleLayout::ShowStatus(const QString& text)
{
    if (context && context->statusBar)
        context->statusBar->setText(text);
}

void ConsoleLayout::ShowRefusal(const QString& text)
{
    ShowStatus(text);
    refusal = text;
}

QString ConsoleLayout::ChosenFrameType() const
{
    return ui->conFrameTypeDropList->currentData().toString();
}

// ---- Entry points of the main window ---------------------------------------------------------

void ConsoleLayout::SetContext(IdeContext* ctx)
{
    context = ctx;
    EventDrivenSerialIface* link = context->serial;
    link->WhenRxFrame = [this](const QByteArray& frame) { OnSerialRx(frame); };
    link->WhenTx = [this](const QByteArray& bytes) { OnSerialTx(bytes); };
    // EOB packets are watched in passing, before the expectations see the payload.
    link->WhenRxPayload = [this](const QByteArray& payload) { eobWatch.OnPayload(payload); };
    // The entries as built serve the "API" mode, which every start begins in.
    listedMode = kApi;
    if (context->radioList && context->radioList->CursorRow() >= 0)
        RadioSelected();
    if (ui->conFrameTypeDropList->currentIndex() < 0) {
        ui->conFrameTypeDropList->setCurrentIndex(0);
        OnFrameTypeChanged();
    }
    if (displaySwitch.checkedId() < 0)
        ui->hexOption->setChecked(true);
    ui->modeTypeDropList->addItems(context->linkModes);
}

void ConsoleLayout::ShowLinkMode()
{
    const QSignalBlocker quiet(ui->modeTypeDropList);
    const int mode = ui->modeTypeDropList->findText(LinkMode());
    if (mode >= 0)
        ui->modeTypeDropList->setCurrentIndex(mode);
}

void ConsoleLayout::RadioSelected()
{
    ShowLinkMode();
    if (!context->radioList || context->radioList->CursorRow() < 0 || context->radioMac.isEmpty()) {
        // The mode may have changed elsewhere while the console was not shown.
        if (listedMode != LinkMode())
            RefreshCommandList();
        // Saved values may have chosen another frame type than the builder shown.
        else if (preparedFrameType != ui->conFrameTypeDropList->currentIndex())
            OnFrameTypeChanged();
        return;
    }
    // A MAC that is no four-part address has no address bytes: a shorter address would
    // shift the command's arguments into the address.
    const std::optional<RemoteAddress> fromMac = RemoteAddress::FromMac(context->radioMac);
    address = fromMac.value_or(RemoteAddress());
    addressKnown = fromMac.has_value();
    ui->conRadioNameStaticText->setText(context->radioName);
    ui->conRadioMacStaticText->setText(context->radioMac);
    ui->conRadioStateStaticText->setText(context->radioState);

    QComboBox* types = ui->conFrameTypeDropList;
    // Taken before the DYN entry goes: its removal moves the entries after it.
    const QString chosen = ChosenFrameType();
    const int dyn = types->findData(kDynKey);
    if (context->radioLocation != kLocal) {
        if (dyn >= 0)
            types->removeItem(dyn);
        ui->conAddressSelectedOption->setEnabled(true);
    } else {
        if (dyn < 0)
            types->addItem(kDynKey, kDynKey);
        ui->conAddressSelectedOption->setChecked(false);
        ui->conAddressSelectedOption->setEnabled(false);
    }
    radioId = context->radioId;
    remoteAddress = QString::fromLatin1(HexEncode0x(address.Bytes()));
    location = context->radioLocation;
    RefreshCommandList(chosen);
}

void ConsoleLayout::MainMenu(QMenuBar* bar)
{
    QMenu* tool = bar->addMenu(QStringLiteral("Tool"));
    tool->addAction(QStringLiteral("Modbus Tester"), this, &ConsoleLayout::OpenModbusTester);
}

void ConsoleLayout::RefreshCommandList()
{
    RefreshCommandList(ChosenFrameType());
}

void ConsoleLayout::RefreshCommandList(const QString& chosen)
{
    // Outside the "MODBUS" mode no reply can reach the tester.
    if (modbus.Polling() && LinkMode() != kModbus) {
        modbus.Stop();
        ShowPolling(false);
        ReportModbus(QStringLiteral("Polling stopped: the link left the MODBUS mode."));
    }
    // Nor can a script's packet come, or its next line be sent, outside the "API" mode.
    StopScriptOutsideApi();
    // The mode may have been set elsewhere (the serial settings, another panel): the mode
    // list, the builders and the API-only options follow the mode in force.
    const QString mode = LinkMode();
    listedMode = mode;
    ShowLinkMode();
    if (mode != kApi)
        SetEobOptionVisible(false);
    BuildFrame(-1, QString(), -1, QString());
    QComboBox* types = ui->conFrameTypeDropList;
    if (mode == kApi) {
        {
            const QSignalBlocker quiet(types);
            types->clear();
            for (const FrameTypeEntry& t : kFrameTypes)
                types->addItem(QLatin1String(t.api), QLatin1String(t.key));
            // The type chosen stays chosen: found by its key, since its position may have
            // moved with the DYN entry.
            types->setCurrentIndex(std::max(0, static_cast<int>(types->findData(chosen))));
        }
        types->show();
        ui->nbCharLabel->hide();
        ui->nbCharCountLabel->hide();
        OnFrameTypeChanged();
    } else if (mode == kTransparent) {
        {
            const QSignalBlocker quiet(types);
            types->clear();
            types->addItem(QStringLiteral("Normal"), QStringLiteral("Normal"));
            types->setCurrentIndex(0);
        }
        ui->nbCharLabel->show();
        ui->nbCharCountLabel->show();
        // The one frame type of the mode shows its own builder.
        ui->conFrameTypeSwitcher->Set(&transparent);
        preparedFrameType = -1;
        transparent.Build();
    } else {
        // The list stays as it is, on the type chosen when it is still there.
        const int kept = types->findData(chosen);
        if (kept >= 0) {
            const QSignalBlocker quiet(types);
            types->setCurrentIndex(kept);
        }
        return;
    }
    RefreshDisplay();
}

// ---- Frame types and modes ----------------------------------------------------------------------

void ConsoleLayout::OnFrameTypeChanged()
{
    const int p = ui->conFrameTypeDropList->currentIndex();
    const QString mode = LinkMode();
    if (mode != kApi || p < 0) {
        if (mode == kTransparent && p >= 0) {
            BuildFrame(-1, QString(), -1, QString());
            if (p == 0) {
                ui->conFrameTypeSwitcher->Set(&transparent);
                preparedFrameType = -1;
                transparent.Build();
            }
        }
        SetEobOptionVisible(false);
        return;
    }
    BuildFrame(-1, QString(), -1, QString());
    PrepareFrameType(p);
    SetEobOptionVisible(context->radioState.toLower() == QLatin1String("gateway"));
}

void ConsoleLayout::PrepareFrameType(int p)
{
    LayoutSwitcherCtrl* switcher = ui->conFrameTypeSwitcher;
    preparedFrameType = p;
    switch (p) {
    case EnterProtocol:
        switcher->Set(&enterProtocol);
        enterProtocol.Build();
        break;
    case ExitProtocol:
        switcher->Set(&exitProtocol);
        exitProtocol.Build();
        break;
    case TxLongData:
        switcher->Set(&txLongData);
        txLongData.Select();
        break;
    case TxReduxData:
        switcher->Set(&txReduxData);
        txReduxData.Build();
        break;
    case VmExecute:
        switcher->Set(&vmExecute);
        vmExecute.Build();
        break;
    case ResetCommand:
    case ReadCommand:
    case WriteCommand:
    case TransfertCommand:
        switcher->Set(&device);
        device.SetCommand(p - ResetCommand);
        break;
    case DynConfig:
        switcher->Set(&dynConfig);
        dynConfig.Select();
        break;
    case ScriptConsole:
        switcher->Set(&scriptCommand);
        scriptCommand.Refresh(ScriptFolder());
        // A script goes out line by line with its own button; the frame of an empty
        // command would only be a stray frame on SEND.
        ShowNoFrame(QStringLiteral("Nothing sent: a script is sent with Launch Script."));
        break;
    default:
        preparedFrameType = -1;
        break;
    }
}

void ConsoleLayout::SetEobOptionVisible(bool visible)
{
    ui->eobEnableLabel->setVisible(visible);
    ui->eobEnableOption->setVisible(visible);
}

void ConsoleLayout::OnModeChosen()
{
    // The main window enters the mode and makes it the mode in force, or refuses it and
    // says why. A refused choice changes nothing: the list goes back to the mode in force,
    // and the builders and the API-only options stay as they are.
    const QString chosen = ui->modeTypeDropList->currentText();
    if (!context->onLinkModeChosen || !context->onLinkModeChosen(chosen)) {
        refusal = context->statusBar ? context->statusBar->text() : QString();
        ShowLinkMode();
        return;
    }
    OnFrameTypeChanged();
    RefreshCommandList();
}

// ---- The resulting frame ------------------------------------------------------------------------

void ConsoleLayout::BuildFrame(int cmd, const QString& payload, int responseCode, const QString& responseTail)
{
    const QString mode = LinkMode();
    const QByteArray arguments = HexDecode0x(payload.toLatin1());
    QByteArray frame;
    bool framed = false;
    if (mode == kApi) {
        // A frame without a command byte (the API-mode entry's text) is always local:
        // the remote wrapper would put an address byte where its command belongs.
        const bool local = location == kLocal || cmd < 0;
        if (!local && !location.isEmpty() && !addressKnown) {
            // The wrapper would move the command's arguments into the address.
            const QString why = QStringLiteral("No frame built: the MAC %1 of radio %2 is not four numbers, so it has "
                                               "no address to send to.")
                                    .arg(context->radioMac, context->radioName);
            ShowNoFrame(why);
            ShowRefusal(why);
            return;
        }
        frame = cmd < 0 ? arguments
                        : ApiCommand::Payload(static_cast<std::uint8_t>(cmd & 0xff), arguments,
                                              local ? std::nullopt : std::optional<RemoteAddress>(address));
        QString expected;
        if (responseCode >= 0)
            expected = QString::fromLatin1(
                HexEncode0x(QByteArray(1, char(local ? responseCode : ((responseCode & 0x7f) | 0x80)))));
        expectedResponse = expected + responseTail;
        framed = Framed(FrameParserDNT(), frame);
    } else if (mode == kTransparent) {
        frame = arguments;
        expectedResponse.clear();
        framed = Framed(FrameParserASCIIWindows(), frame);
    } else {
        return;
    }
    // A frame too long for its length field is not offered for sending.
    ui->conResultingFrameEditString->setText(framed ? QString::fromLatin1(HexEncode0x(frame)) : QString());
    FrameReady();
}

void ConsoleLayout::FrameReady()
{
    // Why there was no frame holds no longer.
    if (context)
        context->WithdrawStatus(noFrameReason);
    noFrameReason.clear();
}

void ConsoleLayout::ShowNoFrame(const QString& why)
{
    ui->conResultingFrameEditString->clear();
    expectedResponse.clear();
    noFrameReason = why;
}

void ConsoleLayout::OnResultingFrameChanged(const QString& text)
{
    ui->nbCharCountLabel->setText(QString::number(HexDecode0x(text.toUtf8()).size()));
}

bool ConsoleLayout::Write(const QByteArray& bytes)
{
    if (context->serial->WriteRaw(bytes)) {
        // A frame went out: what said that none could holds no longer.
        context->WithdrawStatus(refusal);
        refusal.clear();
        return true;
    }
    ShowRefusal(QStringLiteral("Serial write failed: the port did not take the frame."));
    AppLog::Write("CONSOLE - serial write failed.\r\n");
    return false;
}

void ConsoleLayout::Send()
{
    const QByteArray bytes = HexDecode0x(ui->conResultingFrameEditString->text().toUtf8());
    if (bytes.isEmpty()) {
        ShowRefusal(noFrameReason.isEmpty() ? QStringLiteral("Nothing sent: the frame holds no 0x byte.")
                                            : noFrameReason);
        return;
    }
    if (Write(bytes))
        AppLog::Write("CONSOLE - serial write.\r\n");
}

// ---- Traffic --------------------------------------------------------------------------------------

void ConsoleLayout::OnSerialTx(const QByteArray& bytes)
{
    if (LinkMode() != kModbus || PrintTxFrame())
        AddEntry(TrafficView::Sent, bytes);
    AppLog::Write("COMM TX - " + HexEncodeSpaced(bytes, true) + "\r\n");
}

void ConsoleLayout::OnSerialRx(const QByteArray& frame)
{
    if (LinkMode() == kModbus) {
        OnModbusReply(frame);
        return;
    }
    AddEntry(TrafficView::Received, frame);
    AppLog::Write("COMM RX - " + HexEncodeSpaced(frame, true) + "\r\n");
}

void ConsoleLayout::AddEntry(int kind, const QByteArray& bytes)
{
    // Settings restored quietly at start-up reach the view with the first entry.
    RefreshDisplay();
    Traffic().Append(kind, bytes);
}

void ConsoleLayout::RefreshDisplay()
{
    TrafficView& view = Traffic();
    view.SetDisplayMode(displaySwitch.checkedId());
    const bool filtered = location != kLocal && ui->conAddressSelectedOption->isChecked();
    view.SetAddressFilter(filtered ? std::optional<QByteArray>(address.Bytes()) : std::nullopt);
    view.SetAutoScroll(ui->conAnchorOption->isChecked());
}

void ConsoleLayout::Clear()
{
    Traffic().Clear();
    RefreshDisplay();
}

// ---- Scripts ----------------------------------------------------------------------------------------

void ConsoleLayout::LaunchScript()
{
    // A launch always ends the run in progress, whether or not the new one can start.
    scriptRunner.Stop();
    const QString name = scriptCommand.ChosenScript();
    if (name.isEmpty()) {
        ShowStatus(QStringLiteral("No script to launch: the folder %1 holds no script file.")
                       .arg(QDir::toNativeSeparators(ScriptFolder())));
        return;
    }
    const QString path = QDir(ScriptFolder()).filePath(name);
    // The name comes from the folder's listing; one that leaves the folder is refused.
    if (name.contains(QLatin1Char('/')) || !QFileInfo(path).isFile()) {
        ShowStatus(QStringLiteral("Script file not found: ") + name);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowStatus(QStringLiteral("Can't read script file ") + name);
        return;
    }
    const QList<QByteArray> lines = ScriptRunner::Lines(file.readAll());
    if (lines.isEmpty()) {
        ShowStatus(QStringLiteral("Script file ") + name + QStringLiteral(" is empty: nothing sent."));
        return;
    }
    ShowStatus(QStringLiteral("READ OF CONFIG FILES ") + QString::fromUtf8(lines.first()));
    ScriptRunner::Pacing pacing = ScriptRunner::Pacing::Timed;
    if (scriptCommand.UseEob())
        pacing = ScriptRunner::Pacing::EobPackets;
    else if (ui->rsqtEobEnableOption->isChecked())
        pacing = ScriptRunner::Pacing::FirstNowThenEob;
    scriptRunner.Start(context->serial, lines, pacing, context->linkTimeoutMs);
}

bool ConsoleLayout::StopScriptOutsideApi()
{
    // A script's frames are API frames: on a line that left the API mode they would land
    // in text or Modbus traffic, and no EOB packet would come to pace them.
    if (!scriptRunner.IsRunning() || context->LinkIn(kApi))
        return false;
    scriptRunner.Stop();
    ShowRefusal(QStringLiteral("Script stopped: the link is not in API mode."));
    return true;
}

// ---- EOB packets ------------------------------------------------------------------------------------

void ConsoleLayout::OnEobPresence(bool present)
{
    // Set without running the option's action: only the user's click asks the radio.
    ui->eobEnableOption->setChecked(present);
}

void ConsoleLayout::RequestEob()
{
    using namespace ApiCommand;
    EventDrivenSerialIface* link = context->serial;
    const bool enable = ui->eobEnableOption->isChecked();
    if (!context->LinkIn(kApi)) {
        // The option is not offered outside the API mode; its frames would land on a
        // Modbus or text line.
        ui->eobEnableOption->setChecked(!enable);
        SetEobOptionVisible(false);
        ShowStatus(QStringLiteral("EOB reporting is switched in the API mode only: nothing sent."));
        return;
    }
    const QString done = enable ? QStringLiteral("enabled") : QStringLiteral("disabled");
    // Either failure puts the option back as it was before the click.
    const auto revert = [this, enable](const GenericMessage&) { ui->eobEnableOption->setChecked(!enable); };
    const auto report = [this](const QString& text) {
        ShowStatus(text);
        AppLog::Write(QStringLiteral("CONSOLE - ") + text + QStringLiteral("\r\n"));
    };

    GenericMessage written(QStringLiteral("EOB_request"));
    written.SetContext(this).SetReply([report, done](const GenericMessage&) {
        report(QStringLiteral("EOB ") + done + QStringLiteral(" success."));
    });
    GenericMessage notWritten(QStringLiteral("EOB_request"));
    notWritten.SetContext(this).SetReply([report, revert, done](const GenericMessage& m) {
        report(QStringLiteral("EOB ") + done + QStringLiteral(" failed."));
        revert(m);
    });
    link->Expect(ReplyPattern(ReplyCode(RegisterWrite), false), context->linkTimeoutMs, written, notWritten);
    const char value = enable ? 1 : 0;
    Write(DntFrame(Payload(RegisterWrite, QByteArray("\x00\x11\x01", 3) + value)));
    AppLog::Write(enable ? "CONSOLE - EOB request to enable.\r\n" : "CONSOLE - EOB request to disable.\r\n");

    // The register is written in the temporary memory: it takes effect from the EEPROM
    // after a reset. The transfer goes right away, without waiting for the first reply.
    GenericMessage stored(QStringLiteral("EOB_transfer"));
    stored.SetContext(this).SetReply([this, report, done](const GenericMessage&) {
        report(QStringLiteral("EOB ") + done + QStringLiteral(" success to transfert in ROM."));
        Write(DntFrame(Payload(Reset, QByteArray(1, '\0'))));
        AppLog::Write("CONSOLE - Reset to be effective.\r\n");
    });
    GenericMessage notStored(QStringLiteral("EOB_transfer"));
    notStored.SetContext(this).SetReply([report, revert, done](const GenericMessage& m) {
        report(QStringLiteral("EOB ") + done + QStringLiteral(" failed to transfert in ROM."));
        revert(m);
    });
    link->Expect(ReplyPattern(ReplyCode(MemoryTransfer), false), context->linkTimeoutMs, stored, notStored);
    Write(DntFrame(Payload(MemoryTransfer, QByteArray(1, char(TmpToEeprom)))));
}

// ---- Modbus tester ----------------------------------------------------------------------------------

void ConsoleLayout::OpenModbusTester()
{
    modbusDialog.setWindowTitle(QStringLiteral("Modbus Tester"));
    if (!modbusDialog.isVisible()) {
        if (QWidget* over = QApplication::activeWindow(); over && over != &modbusDialog)
            modbusDialog.move(over->geometry().center() - modbusDialog.rect().center());
    }
    modbusDialog.show();
    modbusDialog.raise();
    modbusDialog.activateWindow();
}

void ConsoleLayout::AddModbusRequest()
{
    const ModbusPollingTestDialog& d = modbusDialog;
    const int function = d.Function()->currentData().toInt();
    modbus.Requests().Add(ModbusRequest::Build(d.SlaveAddress()->value(), static_cast<std::uint8_t>(function),
                                               d.StartAddress()->value(), d.Quantity()->value()));
}

void ConsoleLayout::DeleteModbusRequest()
{
    const QModelIndex current = modbusDialog.Grid()->currentIndex();
    if (current.isValid())
        modbus.RemoveRequest(current.row());
}

void ConsoleLayout::ClearModbusCounters()
{
    modbus.Requests().ClearCounters();
}

void ConsoleLayout::StartStopPolling()
{
    if (modbus.Polling()) {
        ShowPolling(false);
        modbus.Stop();
        return;
    }
    // Replies are only read byte by byte while the raw parser is in force.
    if (!context->LinkIn(kModbus)) {
        ReportModbus(QStringLiteral("Polling not started: the link is not in MODBUS mode."));
        return;
    }
    if (!modbus.Start()) {
        ReportModbus(QStringLiteral("Polling not started: the request list is empty."));
        return;
    }
    ShowPolling(true);
}

void ConsoleLayout::ShowPolling(bool on)
{
    modbusDialog.PollingButton()->setText(on ? QStringLiteral("Stop Polling") : QStringLiteral("Start Polling"));
}

void ConsoleLayout::ReportModbus(const QString& text)
{
    ShowStatus(text);
    AppLog::Write(QStringLiteral("CONSOLE - ") + text + QStringLiteral("\r\n"));
}

void ConsoleLayout::OnModbusReply(const QByteArray& bytes)
{
    modbus.OnBytes(bytes);
}

bool ConsoleLayout::PrintTxFrame() const
{
    return modbusDialog.PrintTxFrame()->isChecked();
}

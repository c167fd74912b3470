/*
 * Builds the main window and joins its parts: the serial link, the radio database, the radio list
 * and the panels. They meet in the shared record, which the constructor fills with pointers and
 * callbacks before the panels get its address. Link events come in through the handlers set by
 * BindLink and change the status bar, the link box and the mode entry. A selection in the list is
 * copied into the record first and then passed to the panel on show. StartUp must follow
 * construction, and Shutdown ends tools and link once, whichever way the program ends.
 */
#include "korvanetgui.h"

#include "ui_korvanetguilayout.h"

#include "app/adminpassword.h"
#include "app/controlvalues.h"
#include "app/context/radiolist.h"
#include "app/serialportinfo.h"
#include "app/serialini.h"
#include "app/widgets/appimages.h"
#include "app/widgets/buttonstyles.h"
#include "app/widgets/installaccessible.h"
#include "app/widgets/richtext.h"
#include "comm/appfolder.h"
#include "comm/applog.h"
#include "comm/prompts.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

const QColor kBoxIdle(224, 224, 224);
const QColor kBoxClosed(192, 192, 192);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kBannerColour(255, 255, 192);
const QString kDisconnectedBox = QStringLiteral("[=*2 DISCONNECTED ]");
// These texts are constants because WithdrawStatus clears the status bar only on an exact match;
// text written differently where it is shown would stay there.
const QString kApiEntered = QStringLiteral("Protocol is now in API mode.");
const QString kApiFailed = QStringLiteral("Failed to enter in API mode.");
const QString kConnectFirst = QStringLiteral("Serial port must be connected first.");
constexpr int kBannerMs = 6000;
// OnSerialConnectionError gives up at this count, and OnSerialDisconnected uses it to tell a
// failed connect from a plain disconnect.
constexpr int kMaxOpenAttempts = 10;

// The window is a plain widget, which Qt offers to assistive technology as a client area
// (a "filler" to a screen reader); it is the program's frame.
class FrameAccessible : public QAccessibleWidget {
public:
    explicit FrameAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// The port as the link-state box can show it in its "[=*2 ...]" text: its end kept, the
// middle elided, the whole path being the box's tool tip.
QString PortForLinkBox(const QLabel* box, const QString& port)
{
    // Measured in bold 12-pixel type, whatever size the label's own font has.
    QFont font = box->font();
    font.setPixelSize(12);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // One "x" of width is held back, so a port that just fits does not touch the edge.
    const int width = box->contentsRect().width() - metrics.horizontalAdvance(u'x');
    return metrics.elidedText(port, Qt::ElideMiddle, width);
}

// A child widget does not paint its Window colour by itself; without the auto-fill flag the new
// colour would not show.
void SetBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// Wires everything together but opens neither the port nor the database; restoring saved values
// and opening the working database are left to StartUp.
KorvanetGUI::KorvanetGUI()
    : ui(std::make_unique<Ui::KorvanetGUILayout>()), database(context), radios(context, database, this),
      linkEntry(context)
{
    InstallAccessible<KorvanetGUI, FrameAccessible>();
    ui->setupUi(this);
    setObjectName(QStringLiteral("KorvanetGUI"));
    resize(1144, 668);

    // 1. Icon, first status, title.
    setWindowIcon(AppIcon(QStringLiteral("KVX_LOGO")));
    ui->statusBar->setText(QStringLiteral("initialisation of interface"));
    setWindowTitle(QStringLiteral("Korvanet IDE 1.0.4"));
    // 2. The standard font.
    QFont standard(QStringLiteral("Sans Serif"));
    standard.setStyleHint(QFont::SansSerif);
    standard.setPixelSize(12);
    QApplication::setFont(standard);
    // 3. The hint over the radio list.
    ui->radioListMessageLabel->hide();
    SetBackground(ui->radioListMessageLabel, kBannerColour);
    // Single shot, because the timer only has to hide the hint once; ShowBanner starts it again
    // for the next one.
    bannerTimer.setSingleShot(true);
    bannerTimer.setInterval(kBannerMs);
    // A coarse timer may be off by 5 percent, which is 300 ms of these 6 s.
    bannerTimer.setTimerType(Qt::PreciseTimer);
    connect(&bannerTimer, &QTimer::timeout, ui->radioListMessageLabel, &QWidget::hide);
    // 4. The connect button.
    connect(ui->connectBtn, &QPushButton::clicked, this, &KorvanetGUI::SerialSettings);
    // 5. Link events; the window's close is closeEvent.
    BindLink();
    // 6. The shared record.
    context.serial = &serial;
    // The pointers are in place before the panels get the record. The callbacks that show a tab
    // follow later in BuildButtons, so a panel cannot count on them inside SetContext.
    context.statusBar = ui->statusBar;
    context.radioList = ui->radiosList;
    context.banner = ui->radioListMessageLabel;
    context.showBanner = [this](const QString& richText) { ShowBanner(richText); };
    context.onNewRadio = [this] { NewRadio(); };
    context.onSerialSettings = [this] { SerialSettings(); };
    context.linkModes = {QStringLiteral("API"), QStringLiteral("TRANSPARENT"), QStringLiteral("MODBUS")};
    context.onLinkModeChosen = [this](const QString& mode) { return OnProtocolChosen(mode); };
    context.adminLevel = 0;
    // 7. The panels get the record.
    configRadio.SetContext(&context);
    console.SetContext(&context);
    codeEditor.SetContext(&context);
    dynParameters.SetContext(&context);
    greeting.SetContext(&context);
    // 8. The menu bar.
    MainMenu(ui->menu);
    // 9 to 12. Styles, tool and tab buttons, the register window's gates.
    BuildButtons();
    // 13. The panels in the switcher.
    const std::pair<QWidget*, const char*> panels[] = {{&configRadio, "Configuration"},
                                                       {&console, "Console"},
                                                       {&codeEditor, "VmCodeEditor"},
                                                       {&dynParameters, "DynParameters"},
                                                       {&greeting, "Greeting"}};
    for (const auto& [panel, name] : panels)
        ui->switcher->Add(panel, QLatin1String(name));

    database.attachListActions = [this](bool attach) { AttachListActions(attach); };
    database.enableExport = [this](bool on) { ui->exportDatabaseButton->setEnabled(on); };
    // Both parts switch the list's handlers through the same function, which undoes the old
    // connections first, so their calls do not add up to double handlers.
    radios.attachListActions = database.attachListActions;
    radios.onRadioSelected = [this] { OnRadioSelected(); };
    database.onClosing = [this] { configRadio.DatabaseClosing(); };
    // Radio IDs of the panels now name the radios of another database, or none.
    database.onOpened = [this] {
        configRadio.DatabaseChanged();
        codeEditor.RadioListChanged();
    };
    radios.onRadioChanged = [this](int id) { configRadio.RadioChanged(id); };
    radios.confirmProject = [this](const QString& name) { return codeEditor.ConfirmRadioProject(name); };
    radios.openProject = [this](const QString& name) { codeEditor.RadioEdited(name); };
    linkEntry.onApiEntered = [this] { OnApiModeEntered(); };
    linkEntry.onApiFailed = [this] { OnApiModeFailed(); };
    // Transparent mode only colours the box, while the API mode has a result to report in the
    // status bar and the log.
    linkEntry.onTransparentEntered = [this] { SetLinkBoxColour(kGreen); };
    // Covers a quit that does not pass through closeEvent. After a normal close Shutdown finds its
    // flag set and returns at once.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &KorvanetGUI::Shutdown);
}

KorvanetGUI::~KorvanetGUI()
{
    SetLinkBoxColour(kBoxClosed);
    SetLinkBox(kDisconnectedBox);
    context.adminLevel = 0;
    // The link goes last, but nothing of it may reach this half-destroyed window: its
    // worker is joined now, and its events and pending replies are dropped.
    Shutdown();
    serial.ClearExpectations();
    // The handlers set in BindLink capture this window, so each one is emptied here. A handler
    // added there needs its line here too.
    serial.WhenSerialConnected = nullptr;
    serial.WhenSerialDisconnected = nullptr;
    serial.WhenSerialConnectionError = nullptr;
    serial.WhenConfigInvalidated = nullptr;
    serial.WhenWatchdogTimeout = nullptr;
    serial.WhenForceRestarted = nullptr;
    serial.WhenConnectionState = nullptr;
}

void KorvanetGUI::BindLink()
{
    serial.WhenConfigInvalidated = [this] { OnConfigInvalidated(); };
    serial.WhenSerialConnected = [this] { OnSerialConnected(); };
    serial.WhenSerialDisconnected = [this] { OnSerialDisconnected(); };
    serial.WhenSerialConnectionError = [this] { OnSerialConnectionError(); };
    serial.WhenWatchdogTimeout = [this] { OnWatchdogTimeout(); };
    serial.WhenForceRestarted = [this] { OnForceRestarted(); };
    // A frame has come: a mode choice refused for want of one may be made now.
    serial.WhenConnectionState = [this](bool receiving) {
        if (receiving)
            context.WithdrawStatus(kConnectFirst);
    };
}

void KorvanetGUI::BuildButtons()
{
    // The styles are made once, before the loops below use them; SetTabStyles swaps the two tab
    // styles later.
    activeTabStyle = ActiveTabStyle();
    inactiveTabStyle = InactiveTabStyle();
    listButtonStyle = ToolbarButtonStyle(QColor(240, 240, 240));

    struct Tool {
        QToolButton* button;
        const char* image;
        void (KorvanetGUI::*action)();
        const char* tip;
    };
    const Tool tools[] = {
        {ui->addRadioButton, "list_radio_add", &KorvanetGUI::NewRadio, "Add a new radio"},
        {ui->deleteRadioButton, "list_radio_delete", &KorvanetGUI::DeleteRadio, "Delete selected radio"},
        {ui->importDatabaseButton, "list_radio_import_database", &KorvanetGUI::ImportDatabase, "Import Database"},
        {ui->exportDatabaseButton, "list_radio_export_database", &KorvanetGUI::ExportDatabase, "Export Database"},
    };
    for (const Tool& t : tools) {
        t.button->setIcon(AppIcon(QLatin1String(t.image)));
        t.button->setStyleSheet(listButtonStyle);
        t.button->setToolTip(QLatin1String(t.tip));
        // A button that shows only a picture is called by what it does.
        t.button->setAccessibleName(QLatin1String(t.tip));
        connect(t.button, &QToolButton::clicked, this, t.action);
    }
    // There is nothing to export until a database is open; StartUp and the database's enableExport
    // callback switch the button on.
    ui->exportDatabaseButton->setEnabled(false);

    struct Tab {
        QPushButton* button;
        const char* image;
        void (KorvanetGUI::*action)();
        // Names the callback in the shared record that is to do the same as this tab's button.
        std::function<void()> IdeContext::*copy;
    };
    const Tab tabs[] = {
        {ui->configButton, "gear", &KorvanetGUI::ShowConfigTab, &IdeContext::onShowConfig},
        {ui->terminalButton, "terminal", &KorvanetGUI::ShowConsoleTab, &IdeContext::onShowConsole},
        {ui->vmCodeEditorButton, "vm_code", &KorvanetGUI::ShowCodeTab, &IdeContext::onShowCode},
        {ui->dynParametersButton, "korvagrid", &KorvanetGUI::ShowDynTab, &IdeContext::onShowDyn},
    };
    for (const Tab& t : tabs) {
        t.button->setIcon(AppIcon(QLatin1String(t.image)));
        t.button->setStyleSheet(inactiveTabStyle);
        QFont bold = t.button->font();
        bold.setPixelSize(14);
        bold.setBold(true);
        t.button->setFont(bold);
        connect(t.button, &QPushButton::clicked, this, t.action);
        // Copied out because t refers to an array that ends with this method, while the callback
        // in the record is called long after.
        const auto action = t.action;
        context.*t.copy = [this, action] { (this->*action)(); };
    }
    // The configuration panel asks the window for these checks, as the answer lies in the radio
    // list's marks.
    configRadio.WhenCheckLocal = [this] { return CheckLocalRadio(); };
    configRadio.WhenCheckGateway = [this] { return CheckGatewayRadio(); };
}

// The order matters: saved values come first, then the fixed starting state, and the database
// last, when the panels are ready to be told of it.
void KorvanetGUI::StartUp()
{
    ControlValues::Restore(this, ControlValuesFile());
    // Restoring ran no change handler: the slot diagram and the estimates follow now.
    dynParameters.RunChangeHandlers();
    context.linkMode = QStringLiteral("API");
    // Set after the restore, so that a saved state cannot override it: the option starts checked
    // and the debug view empty.
    console.autoAddCrLfOption->setChecked(true);
    codeEditor.debug->clear();
    SetLinkBoxColour(kBoxIdle);
    SetLinkBox(kDisconnectedBox);
    ui->switcher->Set(GreetingPanel);
    const QString working = RadioDatabase::WorkingFile();
    // Without a working file the program starts with no database open, and export stays disabled.
    if (QFileInfo::exists(working)) {
        context.databasePath = working;
        if (database.OpenDatabase(working))
            ui->exportDatabaseButton->setEnabled(true);
    }
}

QString KorvanetGUI::ControlValuesFile()
{
    return AppPath(QStringLiteral("KorvanetGUI.cfg"));
}

bool KorvanetGUI::StoreControlValues() const
{
    return ControlValues::Store(this, ControlValuesFile());
}

// Reached from closeEvent, from the application's aboutToQuit and from the destructor; the first
// call does the work.
void KorvanetGUI::Shutdown()
{
    if (shutDown)
        return;
    // Set before the work and not after it: events can arrive while the link is ending, and a
    // second call made by one of them must return at once.
    shutDown = true;
    // A build tool that is still running is ended; its build stops there.
    codeEditor.EndTools();
    // A DYN save waiting for its next transfer sends nothing more.
    dynParameters.EndSave();
    serial.Shutdown();
}

void KorvanetGUI::closeEvent(QCloseEvent* event)
{
    // Unsaved edits of the code panel are saved, dropped or keep the window open, as the
    // user answers.
    if (!shutDown && !codeEditor.ConfirmClose()) {
        // The question comes before Shutdown, which ends tools and link for good. A refused close
        // therefore leaves both running.
        event->ignore();
        return;
    }
    // The link's worker ends before the loop does; events keep flowing meanwhile, and a
    // second close request that arrives then finds the work done.
    Shutdown();
    event->accept();
}

// ---- Link events -------------------------------------------------------------------

void KorvanetGUI::OnSerialConnected()
{
    configRadio.PortChanged();
    // A successful connect starts the count afresh, so earlier failures do not add to those of a
    // later loss.
    serial.openAttempts.exchange(0);
    // The mode entry learns that the link is up before a mode is asked of it. The mode then comes
    // from the record, where StartUp, the settings dialog or a console choice has put it.
    linkEntry.SetLinkUp(true);
    EnterLinkMode(context.linkMode);
    // Whole seconds only: 10000 ms shows as 10, and 1500 ms as 1.
    const QString seconds = QString::number(context.linkTimeoutMs / 1000);
    const QString port = serial.GetPort();
    const QString baud = QString::number(serial.GetBaudRate());
    // The port is shortened before it is escaped. The other way round, the cut could split an
    // escape, and the width would be measured on characters that are not shown.
    SetLinkBox(QStringLiteral("[=*2 ") + RichTextEscape(PortForLinkBox(ui->infoSerial, port)) + '&' + baud + ',' +
               seconds + QStringLiteral("s ]"));
    ui->infoSerial->setToolTip(port);
    const QString text = QStringLiteral("Serial port connected at ") + port + QStringLiteral("  Baudrate:") + baud +
                         QStringLiteral("  Timeout:") + seconds + QStringLiteral("s.");
    ui->statusBar->setText(text);
    ui->connectBtn->setText(QStringLiteral("DISCONNECT"));
    ui->connectBtn->setEnabled(true);
    AppLog::Write(QStringLiteral("MAIN - ") + text + QStringLiteral("\r\n"));
}

void KorvanetGUI::OnSerialDisconnected()
{
    AppLog::Write("MAIN - Serial port disconnected.\r\n");
    linkEntry.SetLinkUp(false);
    QString text = QStringLiteral("Serial port disconnected");
    // Read before the reset below. The condition means 10 or more attempts: at 10 the text gains
    // its ending, at 9 it stays a plain disconnect.
    if (serial.openAttempts.load() > kMaxOpenAttempts - 1)
        text += QStringLiteral(" - unable to connect at specified port");
    serial.openAttempts.exchange(0);
    ui->statusBar->setText(text);
    ui->connectBtn->setText(QStringLiteral("CONNECT"));
    ui->connectBtn->setEnabled(true);
    SetLinkBoxColour(kBoxIdle);
    SetLinkBox(kDisconnectedBox);
    ui->infoSerial->setToolTip(QString());
    // Last: a read-all or a DYN save that ends here says why in the status bar.
    configRadio.PortChanged();
    dynParameters.PortChanged();
}

void KorvanetGUI::OnSerialConnectionError()
{
    ui->statusBar->setText(QStringLiteral("WhenSerialConnectionError"));
    // Below the limit only the status text changes. At the limit the wish to connect is withdrawn
    // and the window is put in its disconnected state.
    if (serial.openAttempts.load() >= kMaxOpenAttempts) {
        serial.activated = false;
        // Called directly while the count still stands at the limit, so that the status text names
        // the failure to connect.
        OnSerialDisconnected();
    }
}

void KorvanetGUI::OnConfigInvalidated()
{
    ui->statusBar->setText(QStringLiteral("WhenConfigInvalidated"));
}

void KorvanetGUI::OnWatchdogTimeout()
{
    ui->statusBar->setText(QStringLiteral("WhenWatchdogTimeout"));
}

void KorvanetGUI::OnForceRestarted()
{
    ui->statusBar->setText(QStringLiteral("WhenForceRestarted"));
}

bool KorvanetGUI::OnProtocolChosen(const QString& mode)
{
    // Refused, the link stays in the mode in force, and so does the record: a mode that
    // was never entered would make the panels build and send for a line that is not there.
    if (serial.connectedState <= 0) {
        ui->statusBar->setText(kConnectFirst);
        return false;
    }
    context.WithdrawStatus(kConnectFirst);
    // Recorded before the mode is entered, so a handler that runs during the entry and asks LinkIn
    // is answered for the new mode.
    context.linkMode = mode;
    // The same entry as a connect in that mode: a MODBUS choice left with the previous
    // parser would cut the slave's replies as frames of the old mode and lose them.
    EnterLinkMode(mode);
    return true;
}

void KorvanetGUI::EnterLinkMode(const QString& mode)
{
    // API returns early because its own result texts must stay in the status bar. The other two
    // modes go on to take those texts back, and an unknown mode changes nothing at all.
    if (mode == QLatin1String("API")) {
        linkEntry.EnterApiMode();
        return;
    }
    if (mode == QLatin1String("TRANSPARENT"))
        linkEntry.EnterTransparentMode();
    else if (mode == QLatin1String("MODBUS"))
        linkEntry.EnterModbusMode();
    else
        return;
    // What the status bar said of the API mode holds no longer.
    context.WithdrawStatus(kApiEntered);
    context.WithdrawStatus(kApiFailed);
}

void KorvanetGUI::OnApiModeEntered()
{
    AppLog::Write("MAIN - Serial port in command mode.\r\n");
    ui->statusBar->setText(kApiEntered);
    SetLinkBoxColour(kGreen);
    update();
}

void KorvanetGUI::OnApiModeFailed()
{
    AppLog::Write("MAIN - Failed to enter in command mode.\r\n");
    ui->statusBar->setText(kApiFailed);
    // Yellow marks a link that is connected but did not enter API mode; green stands for a mode
    // that was entered.
    SetLinkBoxColour(kYellow);
}

void KorvanetGUI::SetLinkBox(const QString& richText)
{
    ui->infoSerial->setText(RichTextToHtml(richText));
}

void KorvanetGUI::SetLinkBoxColour(const QColor& colour)
{
    SetBackground(ui->infoSerial, colour);
}

// ---- Serial settings -----------------------------------------------------------------

void KorvanetGUI::SerialSettings()
{
    // The button works as a switch on the wish to be connected, not on the link's state. A click
    // while the port is still being tried thus cancels the attempt, and the window changes when
    // the link reports the disconnect.
    if (serial.activated) {
        serial.activated = false;
        return;
    }
    SerialPortInfo dialog(context, this);
    // The lambda may hold the dialog by reference because exec returns before the dialog goes out
    // of scope, and the connection ends with the dialog.
    connect(dialog.OkButton(), &QPushButton::clicked, &dialog, [this, &dialog] { SaveSerialSettings(dialog); });
    connect(dialog.RefreshButton(), &QPushButton::clicked, &dialog, &SerialPortInfo::RefreshPortList);
    dialog.exec();
}

void KorvanetGUI::ApplySerialSettings(const QString& port, int baudRate, int timeoutMs, bool cts)
{
    serial.SetPortConfig(port, baudRate, cts, 0);
    context.linkTimeoutMs = timeoutMs;
    context.cts = cts;
    // Set last: the link must find port, speed and time-out in place once it is told to connect.
    serial.activated = true;
}

void KorvanetGUI::SaveSerialSettings(SerialPortInfo& dialog)
{
    const QString port = dialog.Port();
    const int baud = dialog.BaudRate();
    const bool cts = dialog.Cts();
    ApplySerialSettings(port, baud, dialog.TimeoutMs(), cts);
    // The settings are already in force here. A file that cannot be written is reported, but the
    // connect goes ahead with the chosen values.
    if (!SerialIni::Write(port, baud, cts, dialog.Protocol())) {
        const QString text = QStringLiteral("Can't write ") + SerialIni::File();
        Prompts::current().message(Prompts::Box::Exclamation, text);
        AppLog::Write(QStringLiteral("MAIN - ") + text + QStringLiteral("\r\n"));
    }
    context.linkMode = dialog.Protocol();
    context.cts = cts;
    // Runs after linkMode is set, so the console builds its list for the protocol just chosen.
    console.RefreshCommandList();
    // SerialSettings does not look at the dialog's result, so the value only closes it.
    dialog.done(9999);
}

// ---- Radio list ------------------------------------------------------------------------

bool KorvanetGUI::CheckLocalRadio()
{
    // AnyTag lowers the tag but not the text it is given, so the text must be in lower case
    // already.
    if (ui->radiosList->AnyTag(RadioList::LocationColumn, QStringLiteral("local")))
        return true;
    ShowBanner(QStringLiteral("[=3 Please identify a radio as local & & Double click or Radio Menu bar ]"));
    return false;
}

bool KorvanetGUI::CheckGatewayRadio()
{
    // The local radio is asked for first. With both missing, only that hint appears, and the
    // gateway hint follows once a local radio is set.
    if (!CheckLocalRadio())
        return false;
    if (ui->radiosList->AnyTag(RadioList::RoleColumn, QStringLiteral("gateway")))
        return true;
    ShowBanner(QStringLiteral("[=3 Please identify a radio as a Gateway & & Double click or Radio Menu bar ]"));
    return false;
}

void KorvanetGUI::ShowBanner(const QString& richText)
{
    ui->radioListMessageLabel->setText(RichTextToHtml(richText));
    ui->radioListMessageLabel->show();
    // The hint lies over the list, so it is brought to the front each time it is shown.
    ui->radioListMessageLabel->raise();
    SetBackground(ui->radioListMessageLabel, kBannerColour);
    // Starting a timer that is already running begins its 6 s again, which gives a second hint its
    // full time.
    bannerTimer.start();
}

void KorvanetGUI::OnRadioSelected()
{
    RadioList* list = ui->radiosList;
    const int row = list->CursorRow();
    // No cursor or the blank gateway slot is not a selection: the record keeps the radio chosen
    // before, and no panel is told.
    if (row < 0 || list->Mac(row).isEmpty())
        return;
    context.radioName = list->Name(row);
    context.radioMac = list->Mac(row);
    context.radioLocation = list->Tag(row, RadioList::LocationColumn);
    context.radioState = list->Tag(row, RadioList::RoleColumn);
    context.radioId = list->Key(row);
    // The record is complete before a panel is told, since the panels read the radio from it. Only
    // the panel on show is told; the others catch up when their tab is opened.
    switch (ui->switcher->current) {
    case ConfigPanel:
        configRadio.RadioSelected();
        break;
    case ConsolePanel:
        console.RadioSelected();
        break;
    case CodePanel:
        codeEditor.SelectRadio();
        break;
    // The DYN and greeting panels are not told of a selection. ShowDynTab hands over the row's key
    // itself when that tab is opened.
    default:
        break;
    }
}

bool KorvanetGUI::IsSelectedRadio(int row) const
{
    // The record may outlive the row it was taken from, so ID, MAC and location are all compared
    // and not the row number.
    return ui->radiosList->ShowsRadio(row, context.radioId, context.radioMac, context.radioLocation);
}

void KorvanetGUI::AttachListActions(bool attach)
{
    // The old connections go in either case, so attaching twice still leaves each handler
    // connected once.
    for (const QMetaObject::Connection& c : listActions)
        disconnect(c);
    listActions.clear();
    if (!attach)
        return;
    RadioList* list = ui->radiosList;
    listActions << connect(list, &RadioList::currentCellChanged, this, [this] { OnRadioSelected(); })
                // A row the list highlighted by itself (after a delete or a role change)
                // moves no cursor when clicked, yet its radio is not the one selected.
                << connect(list, &RadioList::cellClicked, this, [this, list](int row) {
                       // When the click has moved the cursor, currentCellChanged has already
                       // updated the record and the radio matches, so the selection does not run a
                       // second time.
                       if (row == list->CursorRow() && !IsSelectedRadio(row))
                           OnRadioSelected();
                   })
                << connect(list, &RadioList::cellDoubleClicked, this, [this] { EditRadio(); })
                << connect(list, &RadioList::customContextMenuRequested, this, [this, list](const QPoint& at) {
                       QMenu menu;
                       // Built for each opening, so that the row commands are enabled or greyed
                       // for the row under the cursor at that moment.
                       RadioMenu(&menu);
                       // The list reports the position in its viewport's coordinates, so it is
                       // mapped from the viewport and not from the list, whose header would shift
                       // it.
                       menu.exec(list->viewport()->mapToGlobal(at));
                   });
}

// ---- Menus and tabs -----------------------------------------------------------------------

void KorvanetGUI::MainMenu(QMenuBar* bar)
{
    QMenu* radio = bar->addMenu(QStringLiteral("Radio"));
    // Filled here as well as on opening, so the menu has its entries before it is first shown.
    RadioMenu(radio);
    // The row commands follow the cursor: the menu is built again each time it opens.
    connect(radio, &QMenu::aboutToShow, this, [this, radio] {
        radio->clear();
        RadioMenu(radio);
    });
    // The console and the code panel add their own menus only while they are on show. The bar must
    // therefore be rebuilt after every switch of panel, which ShowTab does.
    if (ui->switcher->current == ConsolePanel)
        console.MainMenu(bar);
    if (ui->switcher->current == CodePanel)
        codeEditor.MainMenu(bar);
    AboutMenu(bar->addMenu(QStringLiteral("About")));
}

void KorvanetGUI::RadioMenu(QMenu* menu)
{
    // One answer serves all the commands that act on a row; adding a radio and the database
    // commands need no row.
    const bool row = radios.RowCommandsEnabled();
    menu->addAction(QStringLiteral("New radio.."), this, &KorvanetGUI::NewRadio);
    menu->addAction(QStringLiteral("Edit radio.."), this, &KorvanetGUI::EditRadio)->setEnabled(row);
    menu->addAction(QStringLiteral("Delete radio.."), this, &KorvanetGUI::DeleteRadio)->setEnabled(row);
    menu->addAction(QStringLiteral("Set as gateway.."), this, &KorvanetGUI::SetGatewayRadio)->setEnabled(row);
    menu->addAction(QStringLiteral("Set as local radio.."), this, &KorvanetGUI::SetLocalRadio)->setEnabled(row);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Import Database.."), this, &KorvanetGUI::ImportDatabase);
    menu->addAction(QStringLiteral("Export Database.."), this, &KorvanetGUI::ExportDatabase);
}

void KorvanetGUI::AboutMenu(QMenu* menu)
{
    menu->addAction(QStringLiteral("Greating.."), this, &KorvanetGUI::ShowGreetingTab);
    menu->addAction(QStringLiteral("Admin mode"), this, &KorvanetGUI::SetAdminLevel);
}

void KorvanetGUI::RebuildMenu()
{
    // A menu entry may be running the rebuild ("Greating.."): its menu is deleted only
    // once control is back in the event loop.
    QMenuBar* bar = ui->menu;
    // actions() returns a list of its own, so removing entries from the bar does not disturb the
    // loop.
    for (QAction* action : bar->actions()) {
        bar->removeAction(action);
        if (QMenu* menu = action->menu())
            menu->deleteLater();
    }
    MainMenu(bar);
}

void KorvanetGUI::SetTabStyles(int active)
{
    // The order must follow the panel numbers, because the tabs pass their panel as the index to
    // highlight. With -1 no index matches and all four buttons look inactive.
    QPushButton* const buttons[] = {ui->configButton, ui->terminalButton, ui->vmCodeEditorButton,
                                    ui->dynParametersButton};
    for (int i = 0; i < 4; ++i)
        buttons[i]->setStyleSheet(i == active ? activeTabStyle : inactiveTabStyle);
}

void KorvanetGUI::ShowTab(Panel panel)
{
    // The panel is switched first, as MainMenu reads the current panel to decide which menus
    // belong in the bar.
    ui->switcher->Set(panel);
    RebuildMenu();
}

void KorvanetGUI::ShowConfigTab()
{
    ShowTab(ConfigPanel);
    // A radio selected while another tab was on show has not reached this panel yet, so it is told
    // now. The console and code tabs do the same for theirs.
    configRadio.RadioSelected();
    SetTabStyles(ConfigPanel);
    configRadio.FillFilterList();
    update();
}

void KorvanetGUI::ShowConsoleTab()
{
    ShowTab(ConsolePanel);
    console.RadioSelected();
    SetTabStyles(ConsolePanel);
    update();
}

void KorvanetGUI::ShowCodeTab()
{
    ShowTab(CodePanel);
    codeEditor.SelectRadio();
    SetTabStyles(CodePanel);
    update();
}

void KorvanetGUI::ShowDynTab()
{
    ShowTab(DynPanel);
    const int row = ui->radiosList->CursorRow();
    // Without a cursor row the diagram is reset with -1, the value that also stands for the blank
    // gateway slot.
    dynParameters.ResetSlotDiagram(row >= 0 ? ui->radiosList->Key(row) : -1);
    SetTabStyles(DynPanel);
    update();
}

void KorvanetGUI::ShowGreetingTab()
{
    ShowTab(GreetingPanel);
    // The greeting page has no tab button of its own, so none is highlighted.
    SetTabStyles(-1);
    update();
}

// ---- Admin level ----------------------------------------------------------------------------

void KorvanetGUI::SetAdminLevel()
{
    AdminPassword dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Cancelling keeps the present level, but accepting sets it anew: a wrong or empty password
    // gives 0 and so ends an admin level reached before.
    context.adminLevel = AdminPassword::LevelFor(dialog.Password()->text());
    if (context.adminLevel > 0)
        OnRadioSelected();
    // Runs for level 0 too, so the filter list is also built again when the level has been lost.
    configRadio.FillFilterList();
}

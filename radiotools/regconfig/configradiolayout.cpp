/*
 * Shows the register map of the selected radio as a grid and reads, writes and stores the
 * registers' values. FillGrid takes the rows from the database; stored values, then values known
 * from the radio, are laid over the defaults. Each request first gets a Target, a snapshot of
 * radio, MAC and database epoch, and its reply is checked against the present state before it
 * touches the grid. Replies leave whole registers in knownRegisters, which later writes build on,
 * and decoded fields in pendingValues, which SaveToDatabase stores. Whatever changes radio, port
 * or database must cancel or invalidate these first.
 */
#include "configradiolayout.h"

#include "app/context/idecontext.h"
#include "app/context/macaddress.h"
#include "app/context/radiolist.h"
#include "app/context/sqlrunner.h"
#include "app/widgets/appimages.h"
#include "comm/appfolder.h"
#include "comm/applog.h"
#include "comm/eventdrivenserialiface.h"
#include "comm/hextext.h"
#include "comm/keyvaluefile.h"
#include "comm/prompts.h"
#include "radioproto/apicommand.h"
#include "radioproto/registercodec.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {

// The pause between the reply to one read-all step and the next request, not a period: a slow
// answer delays the next step rather than overlapping it.
constexpr int kReadAllPaceMs = 200;
constexpr int kBlinkMs = 1000;
constexpr int kResetAfterFactoryMs = 5000;
// A read-all gives up after this many registers in a row did not answer.
constexpr int kReadAllGiveUp = 3;

const QString kLinkDown = QStringLiteral("Serial port must be connected first.");
const QString kReadAllDone = QStringLiteral("All registers have been reed.");
const QString kReadAllFailed = QStringLiteral("READ ALL FAILED");
const QString kReadAllStopped = QStringLiteral("Stop reading all registers.");

void Log(const QString& text)
{
    AppLog::Write(QStringLiteral("CONFIG - ") + text + QStringLiteral("\r\n"));
}

QByteArray Bytes(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray out;
    for (std::uint8_t b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

// The names serve as keys for withdrawing requests, so the fixed widths matter: radio 7 and offset
// 12 give the prefix and "00007012", which no other pair within those widths can give.
QString Name(const char* prefix, int radio, int offset)
{
    return QString::asprintf("%s%05d%03d", prefix, radio, offset);
}

// The settings are read from disk on each call, so an edited value counts without a restart.
QString SettingsValue(const QString& key)
{
    KeyValueFile settings;
    settings.Read(AppPath(QStringLiteral("settings.ini")));
    return settings.Value(key).trimmed();
}

// The four bytes the radio wants in register 0x81 before a factory reset; they are no
// secret (the frame shows them), only an interlock against a reset by accident.
std::optional<QByteArray> FactoryGuard()
{
    QString text = SettingsValue(QStringLiteral("FACTORY_RESET_GUARD"));
    text.remove(u' ');
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    // The digits are checked first because fromHex skips characters that are not hexadecimal and
    // would quietly return fewer bytes. Blanks between the digits were removed above and are
    // allowed.
    if (!eightDigits.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

ConfigRadioLayout::ConfigRadioLayout(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    setWindowTitle(QStringLiteral("registers"));
    // The entry's index is itself the action code sent to the radio and also picks the success
    // text in SendTransfer, so the order of the list's entries must not change.
    connect(transfertBtn, &QPushButton::clicked, this, [this] {
        TransferConfig(memoryLocationDroplist->currentIndex(), context ? context->linkTimeoutMs : 0);
    });
    connect(btnResetFactory, &QPushButton::clicked, this, &ConfigRadioLayout::ResetToFactory);
    connect(cfgReadAllBtn, &QPushButton::clicked, this, &ConfigRadioLayout::ReadAll);
    connect(softwareResetBtn, &QPushButton::clicked, this, &ConfigRadioLayout::SoftwareReset);
    memoryLocationDroplist->addItems(
        {QStringLiteral("RAM -> TMP"), QStringLiteral("TMP -> RAM"), QStringLiteral("TMP -> EEPROM")});
    memoryLocationDroplist->setCurrentIndex(2);
    // ReadRegister sends this list's index as the memory location, so the order here is part of
    // the protocol too.
    memoryReadLocationDroplist->addItems({QStringLiteral("RAMBUF"), QStringLiteral("RAM"), QStringLiteral("EEPROM")});
    progressBar->hide();
    transfertBtn->setIcon(AppIcon(QStringLiteral("transfert_none")));
    autoSaveOption->setChecked(true);

    // The grid speaks in row numbers, which are indexes into templates: both must hold the same
    // rows in the same order. Writing passes the register's offset because a register is written
    // whole, whatever row was used; reading passes the row's template ID.
    regArray->onEdited = [this](int row) { RowEdited(row); };
    regArray->onWrite = [this](int row) { WriteRegister(radioId, templates[row].offset); };
    regArray->onRead = [this](int row) { ReadRegister(radioId, templates[row].id); };
    regArray->onInfo = [this] { OpenWebAddress(QStringLiteral("REGISTERS_HELP_PAGE")); };
    regArray->onDoubleClicked = [this] { OpenWebAddress(QStringLiteral("MAKER_WEB_SITE")); };
    connect(filterRadioConfigDroplist, &QComboBox::currentIndexChanged, this, &ConfigRadioLayout::RebuildGrid);

    // Single shot, since each reply starts it again; a read-all therefore never has more than one
    // request under way.
    readAllTimer.setSingleShot(true);
    readAllTimer.setInterval(kReadAllPaceMs);
    connect(&readAllTimer, &QTimer::timeout, this, [this] { ReadAllStep(chain.run); });
    blinkTimer.setInterval(kBlinkMs);
    connect(&blinkTimer, &QTimer::timeout, this, &ConfigRadioLayout::BlinkStep);
}

ConfigRadioLayout::~ConfigRadioLayout()
{
    // Replies still pending find their context gone and are dropped by the link; taking
    // them out now keeps the link's table clean.
    if (context && context->serial)
        context->serial->CancelExpectations(this);
}

// ---- Radio, categories and grid ------------------------------------------------------

void ConfigRadioLayout::RadioSelected()
{
    // With no row selected, or a row without a MAC, the window keeps the radio it shows.
    if (!context || !context->radioList)
        return;
    const RadioList* list = context->radioList;
    const int row = list->CursorRow();
    if (row < 0 || list->Mac(row).isEmpty())
        return;
    const int id = list->Key(row);
    const QString mac = list->Mac(row);
    const QString location = list->Tag(row, RadioList::LocationColumn);
    bool stopped = false;
    // Must come before the fields below are overwritten. A change of MAC or location under the
    // same ID counts as another radio, since requests already sent went out by the old path.
    // Selecting the same radio again lets a running read-all go on.
    if (id != radioId || mac != radioMac || location != radioLocation) {
        stopped = CancelReads();
        RestartPendingValues();
    }
    // Rebuilding the grid loses the cursor and the scroll position; they are kept here and set
    // again afterwards, the cursor only if its row still exists.
    const int cursorRow = regArray->currentRow();
    const int cursorColumn = regArray->currentColumn();
    const int scroll = regArray->verticalScrollBar()->value();

    radioName = list->Name(row);
    radioMac = mac;
    radioLocation = location;
    radioState = list->Tag(row, RadioList::RoleColumn);
    radioId = id;
    ShowRadio();
    RebuildGrid();

    if (cursorRow >= 0 && cursorRow < regArray->rowCount())
        regArray->setCurrentCell(cursorRow, cursorColumn);
    regArray->verticalScrollBar()->setValue(scroll);
    memoryReadLocationDroplist->setCurrentIndex(ApiCommand::Eeprom);
    // The text is remembered so that DropRadio can withdraw exactly this one. Ending a read-all
    // wrote its own status a moment ago, which this text replaces, so the news of the stop is
    // appended.
    selectedStatus = QStringLiteral("Radio ") + radioName + QStringLiteral(" selected.");
    if (stopped)
        selectedStatus += u' ' + kReadAllStopped;
    Status(selectedStatus);
}

void ConfigRadioLayout::ShowRadio()
{
    cfgRadioNameStaticText->setText(radioLocation.isEmpty() ? QStringLiteral("(Select a radio)") : radioName);
    cfgAddressStateStaticText->setText(radioMac);
    cfgLocationStateStaticText->setText(radioLocation);
}

// An empty location is what marks "no radio": SelectedTarget refuses to send then, and ShowRadio
// shows the prompt to select one. The reads are cancelled while the old identity is still in
// place.
void ConfigRadioLayout::DropRadio()
{
    CancelReads();
    radioId = 0;
    radioMac.clear();
    radioName.clear();
    radioLocation.clear();
    radioState.clear();
    ShowRadio();
    // The radio is gone from the window: the status bar no longer says it is selected.
    if (context)
        context->WithdrawStatus(selectedStatus);
    selectedStatus.clear();
}

void ConfigRadioLayout::DatabaseClosing()
{
    // Replies that come later find another database open and are dropped (the epoch).
    CancelReads();
    // Saving has to happen here, before the values are cleared and while their own database is
    // still open. If the save fails they are given up all the same, because their radio IDs mean
    // nothing in the next database.
    if (autoSaveOption->isChecked())
        SaveToDatabase();
    ++databaseEpoch;
    knownRegisters.clear();
    pendingValues.clear();
}

void ConfigRadioLayout::PortChanged()
{
    knownRegisters.clear();
    // Steps after a reopening would read the radio now on the port into the grid of the
    // one read so far.
    if (chain.running)
        EndReadAll(kLinkDown);
}

void ConfigRadioLayout::DatabaseChanged()
{
    // Targets taken before this point carry the old number, so their late replies are dropped in
    // Know and RegisterToWidgets.
    ++databaseEpoch;
    knownRegisters.clear();
    // Unsaved values belong to radios of the other database; a read-all ended now has
    // nothing to store here.
    pendingValues.clear();
    DropRadio();
    if (isVisible() && context && context->session.IsOpen()) {
        RebuildGrid();
    } else {
        // Showing the window fills the grid from the new map. With no database open the
        // status bar keeps the reason the opening gave.
        mapTemplates.clear();
        templates.clear();
        regArray->SetRows({});
    }
}

void ConfigRadioLayout::RadioChanged(int id)
{
    // Done for whichever radio changed, shown or not: bytes read before the change may no longer
    // be that radio's. The rest of the method compares the radio in the window with the list,
    // independently of the ID given.
    Forget(id);
    if (radioLocation.isEmpty() || !context || !context->radioList)
        return;
    const RadioList* list = context->radioList;
    const int row = list->FindKey(radioId);
    const QString mac = row >= 0 ? list->Mac(row) : QString();
    const QString location = row >= 0 ? list->Tag(row, RadioList::LocationColumn) : QString();
    // A radio removed from the list gives an empty MAC here, so its pending values go and the
    // window drops it. A switch from local to remote with the same MAC keeps the pending values. A
    // change of only name or role skips this block and just updates the texts.
    if (mac != radioMac || location != radioLocation) {
        // Read under another MAC, or from a radio no longer listed, the values are not
        // those of the radio now under this ID; read through the other path they are this
        // radio's, and are stored as at a radio switch.
        if (mac != radioMac) {
            const int was = radioId;
            pendingValues.removeIf([was](const RegisterValue& v) { return v.radioId == was; });
        }
        // CancelReads may store what is pending, so the values read under the old MAC had to be
        // removed before it.
        CancelReads();
        if (mac.isEmpty()) {
            DropRadio();
        } else {
            radioMac = mac;
            radioLocation = location;
        }
        // Nothing stays shown as read from the radio as it was reached before.
        if (isVisible())
            RebuildGrid();
        if (mac.isEmpty())
            return;
    }
    radioName = list->Name(row);
    radioState = list->Tag(row, RadioList::RoleColumn);
    ShowRadio();
}

// With automatic saving off, pending values gather only from one operation to the next, and the
// save after a TMP to EEPROM transfer stores just the last batch. With it on, they are kept,
// because anything still pending is left from a save that failed and should be tried again.
void ConfigRadioLayout::RestartPendingValues()
{
    if (!autoSaveOption->isChecked())
        pendingValues.clear();
}

void ConfigRadioLayout::FillFilterList()
{
    {
        // Clearing and refilling the list would signal index changes, each rebuilding the grid;
        // with signals blocked it is rebuilt once, below.
        const QSignalBlocker quiet(filterRadioConfigDroplist);
        filterRadioConfigDroplist->clear();
        filterRadioConfigDroplist->addItems(RegisterCategories(context ? context->adminLevel : 0));
        filterRadioConfigDroplist->setCurrentIndex(0);
    }
    RebuildGrid();
}

// The order matters: defaults first, then stored values, then what the radio itself answered, each
// overriding the one before.
void ConfigRadioLayout::RebuildGrid()
{
    FillGrid();
    // A read-all walks the rows it started with; another category or admin level ends it
    // (storing what it read, which the grid then loads).
    if (chain.running) {
        // Compared by ID and order, since the chain's index counts rows: the same registers in
        // another order would make it skip or repeat some. An unchanged grid lets the read-all
        // continue.
        QList<int> rows;
        for (const RegisterTemplate& t : templates)
            rows.append(t.id);
        if (rows != chain.rows)
            EndReadAll(kReadAllStopped);
    }
    LoadStoredValues(radioId);
    // What was read from the radio on this link is newer than what is stored, and rows the
    // rebuild brings in must show it: a write would otherwise send their defaults.
    ShowKnownRegisters();
}

// mapTemplates holds the whole map, templates only the rows that the admin level and category let
// through. The hidden ones are still needed, for a register's length and for writing a register of
// which only some fields are shown.
void ConfigRadioLayout::FillGrid()
{
    mapTemplates.clear();
    templates.clear();
    defaultShown.clear();
    if (!context || !context->session.IsOpen()) {
        regArray->SetRows({});
        Status(QStringLiteral("No radio database is open: add a radio or import a database to list its registers."));
        return;
    }
    {
        QSqlQuery query(context->session.Database());
        if (RunSql(query, QStringLiteral("select * from TABLE_TEMPLATE;"), {},
                   {.commandPrefix = QStringLiteral("CONFIG - ")})) {
            const QString category = filterRadioConfigDroplist->currentText();
            while (query.next()) {
                const QSqlRecord record = query.record();
                QVariantHash columns;
                // Column names are put in upper case so that the case used in the database's
                // schema does not matter to the lookup.
                for (int i = 0; i < record.count(); ++i)
                    columns.insert(record.fieldName(i).toUpper(), record.value(i));
                mapTemplates.append(RegisterTemplate::FromColumns(columns));
                if (mapTemplates.last().IsVisible(context->adminLevel, category))
                    templates.append(mapTemplates.last());
            }
        }
    }
    regArray->SetRows(templates);
    // At first each row shows a default that says nothing about the radio. An ID leaves this set
    // when a stored or read value really appears in its editor, or when the user edits the row;
    // until then WriteRegister does not send the row's value.
    for (const RegisterTemplate& t : templates)
        defaultShown.insert(t.id);
}

void ConfigRadioLayout::LoadStoredValues(int radio)
{
    if (!context || !context->session.IsOpen() || templates.isEmpty())
        return;
    const std::optional<QList<StoredValue>> stored = RegisterStore::Load(context->session, radio);
    if (!stored)
        return;
    QHash<int, int> rowOf;
    for (int row = 0; row < templates.size(); ++row)
        rowOf.insert(templates[row].id, row);
    for (const StoredValue& v : *stored) {
        const auto found = rowOf.constFind(v.templateId);
        if (found == rowOf.constEnd())
            continue;   // hidden here
        const int row = *found;
        const RegisterTemplate& t = templates[row];
        // The store holds raw values, while a drop list selects by its own key, so the value is
        // translated first.
        if (t.widget == RegisterTemplate::Widget::DropBox)
            ShowEditorValue(row, RegisterCodec::DropListKey(t, v.value));
        else if (t.widget == RegisterTemplate::Widget::Int || t.widget == RegisterTemplate::Widget::Text)
            ShowEditorValue(row, v.value);
        if (t.widget == RegisterTemplate::Widget::Reserved) {
            regArray->SetStatus(row, QString());
            continue;
        }
        // The stored status decides the lamp: "RECORDED" is blue, "CURRENT SESSION" green,
        // anything else white. Reserved rows were handled above and get neither.
        const QString lamp = v.status == QLatin1String("RECORDED")          ? QStringLiteral("BlueLed")
                             : v.status == QLatin1String("CURRENT SESSION") ? QStringLiteral("GreenLed")
                                                                            : QStringLiteral("WhiteLed");
        regArray->SetState(row, v.status, lamp);
    }
}

// Shows the value and then reads the editor back, because showing it can fail. Only a value that
// really appears stops the row from counting as a default.
void ConfigRadioLayout::ShowEditorValue(int row, const QString& value)
{
    regArray->ShowValue(row, value);
    // A drop list without an item of that raw value keeps showing its default.
    if (EditorShows(row, value))
        defaultShown.remove(templates[row].id);
}

bool ConfigRadioLayout::EditorShows(int row, const QString& value) const
{
    const QWidget* editor = regArray->Editor(row);
    if (const auto* list = qobject_cast<const QComboBox*>(editor))
        return list->currentData().toString() == value;
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text() == value;
    // A row with another kind of editor, or none, never counts as showing a value.
    return false;
}

void ConfigRadioLayout::RowEdited(int row)
{
    defaultShown.remove(templates[row].id);
    regArray->SetState(row, QStringLiteral("MODIFIED"), QStringLiteral("YellowLed"));
}

// Several fields can share one register, and the first one found in the map speaks for all, so
// they need the same nbBytes. An offset outside the map gives -1, which equals no size of received
// bytes.
int ConfigRadioLayout::RegisterLength(int offset) const
{
    for (const RegisterTemplate& t : mapTemplates)
        if (t.offset == offset)
            return t.nbBytes;
    return -1;
}

// ---- Checks ------------------------------------------------------------------------------

std::optional<ConfigRadioLayout::Target> ConfigRadioLayout::SelectedTarget()
{
    // The caller keeps this snapshot for the life of the request. Comparing it with the window
    // later is what keeps a late reply out of another radio's grid.
    Target to{.id = radioId, .mac = radioMac, .database = databaseEpoch};
    if (!context || !context->serial)
        return std::nullopt;
    if (radioLocation == QLatin1String("LOCAL"))
        return to;
    if (radioLocation != QLatin1String("REMOTE")) {
        Status(QStringLiteral("No radio selected: select one in the radio list."));
        return std::nullopt;
    }
    const QString macRule = MacRuleMessage(radioMac);
    // Only a remote radio needs an address in its frames; for a local one remote stays empty, and
    // IsRemote goes by that. An address that breaks a MAC rule or cannot be converted stops the
    // request here, before anything is sent.
    to.remote = RemoteAddress::FromMac(radioMac);
    if (!macRule.isEmpty() || !to.remote) {
        Status(QStringLiteral("Radio ") + radioName + QStringLiteral(": invalid MAC address ") + radioMac +
               QStringLiteral(", nothing was sent. ") + macRule);
        return std::nullopt;
    }
    return to;
}

bool ConfigRadioLayout::LinkUp() const
{
    return context && context->serial && context->serial->connectedState >= 1;
}

bool ConfigRadioLayout::RequireLink()
{
    if (LinkUp())
        return true;
    Status(kLinkDown);
    return false;
}

void ConfigRadioLayout::ShowHint(const QString& richText)
{
    if (context && context->showBanner)
        context->showBanner(richText);
}

bool ConfigRadioLayout::IsLocalListed()
{
    if (context && context->radioList &&
        context->radioList->AnyTag(RadioList::LocationColumn, QStringLiteral("local")))
        return true;
    ShowHint(QStringLiteral("[=3 Please identify a radio as local & Double click or Radio Menu bar ]"));
    return false;
}

bool ConfigRadioLayout::IsGatewayListed()
{
    // A gateway is looked for only once a local radio is listed, so the user gets one hint at a
    // time. IsLocalListed has also tested context and the radio list, which are used below without
    // another check.
    if (!IsLocalListed())
        return false;
    if (context->radioList->AnyTag(RadioList::RoleColumn, QStringLiteral("gateway")))
        return true;
    ShowHint(QStringLiteral("[=3 Please identify a radio as a Gateway & Double click or Radio Menu bar ]"));
    return false;
}

void ConfigRadioLayout::Status(const QString& text)
{
    if (context && context->statusBar)
        context->statusBar->setText(text);
}

// ---- Requests ------------------------------------------------------------------------------

void ConfigRadioLayout::Expect(const QByteArray& pattern, int timeoutMs, const QString& name, int arg1, int arg2,
                               Reply onReply, Reply onTimeout)
{
    // Both messages carry the same name and arguments, arg1 the radio's ID and arg2 the register
    // offset or transfer action, so the success and timeout handlers can tell what they belong to
    // without capturing it. Call this before Send, so that the reply finds its expectation.
    GenericMessage answered(name);
    answered.arg1 = arg1;
    answered.arg2 = arg2;
    answered.SetContext(this).SetReply(std::move(onReply));
    GenericMessage silent = answered;
    silent.SetReply(std::move(onTimeout));
    context->serial->Expect(pattern, timeoutMs, answered, silent);
}

void ConfigRadioLayout::Send(const Target& to, std::uint8_t command, const QByteArray& arguments)
{
    context->serial->WriteFrame(ApiCommand::Payload(command, arguments, to.remote));
}

void ConfigRadioLayout::ReadRegister(int radio, int templateId)
{
    const auto t = std::find_if(templates.cbegin(), templates.cend(),
                                [&](const RegisterTemplate& x) { return x.id == templateId; });
    if (t == templates.cend())
        return;
    // Checked before the offset and the byte count are cut down to one byte each below; a value
    // that does not fit would otherwise address a different register.
    if (const QString problem = RegisterCodec::RegisterProblem(*t); !problem.isEmpty()) {
        Status(QStringLiteral("Parameter ") + t->title + QStringLiteral(" cannot be read: ") + problem + u'.');
        return;
    }
    const std::optional<Target> to = SelectedTarget();
    if (!to || !RequireLink() || !Pass(to->IsRemote() ? WhenCheckGateway : WhenCheckLocal))
        return;
    const auto offset = static_cast<std::uint8_t>(t->offset);
    const auto count = static_cast<std::uint8_t>(t->nbBytes);
    // With no entry selected the index is -1, which would become 255 as a byte; it is raised to 0.
    const auto location = static_cast<std::uint8_t>(qMax(0, memoryReadLocationDroplist->currentIndex()));
    const QString name = Name("radio_get_reg_", radio, offset);
    // Counted rather than just noted, since the same register can be asked for twice before the
    // first answer. Two requests make 2; the first reply leaves 1, so CancelReads still withdraws
    // the other.
    ++pendingReads[name];
    Expect(
        ApiCommand::RegisterReadPattern(location, offset, count, to->IsRemote()), context->linkTimeoutMs, name, radio,
        offset,
        [this, from = *to](const GenericMessage& m) {
            ForgetRead(m.what);
            Status(QStringLiteral("REG:") + QString::number(m.arg2) + QStringLiteral(" -->") +
                   QString::fromLatin1(HexEncode0x(m.buffer)));
            // The order is fixed: drop the old batch if it is not saved automatically, let
            // RegisterToWidgets add the new values, then store them.
            RestartPendingValues();
            RegisterToWidgets(from, m.arg2, m.buffer);
            if (autoSaveOption->isChecked())
                SaveToDatabase();
            Log(QStringLiteral("Read to radio %1 register:%2 succeded. ").arg(m.arg1).arg(m.arg2));
        },
        [this](const GenericMessage& m) {
            ForgetRead(m.what);
            // A timeout that comes after another radio was selected is only logged; the same
            // offset in the present grid belongs to a different radio.
            if (m.arg1 == radioId) {
                MarkFailed(m.arg2);
                Status(QStringLiteral("READ FAILED"));
            }
            Log(QStringLiteral("Read to radio %1 register:%2 failed. ").arg(m.arg1).arg(m.arg2));
        });
    Send(*to, ApiCommand::RegisterRead, Bytes({location, offset, count}));
    Log(to->IsRemote() ? QStringLiteral("remote read command sent.") : QStringLiteral("local read command sent."));
}

void ConfigRadioLayout::ForgetRead(const QString& name)
{
    const auto it = pendingReads.find(name);
    // An entry may already be gone, because CancelReads empties the table; nothing happens then.
    if (it != pendingReads.end() && --*it <= 0)
        pendingReads.erase(it);
}

void ConfigRadioLayout::MarkFailed(int offset)
{
    for (int row = 0; row < templates.size(); ++row)
        if (templates[row].offset == offset)
            regArray->SetState(row, QStringLiteral("ERROR"), QStringLiteral("RedLed"));
}

// The MAC is stored beside the bytes, as an ID can later belong to a different radio; users of the
// entry compare it before they rely on it.
void ConfigRadioLayout::Know(const Target& from, int offset, const QByteArray& bytes)
{
    if (from.database == databaseEpoch)
        knownRegisters.insert({from.id, offset}, {from.mac, bytes});
}

void ConfigRadioLayout::Forget(int radio)
{
    knownRegisters.removeIf([radio](const auto& known) { return known.key().first == radio; });
}

void ConfigRadioLayout::RegisterToWidgets(const Target& from, int offset, const QByteArray& payload)
{
    // Only the radio that was asked, as the window still knows it, takes the values.
    if (from.database != databaseEpoch)
        return;
    const int length = RegisterLength(offset);
    const std::optional<QByteArray> bytes = RegisterCodec::ReplyData(payload, length);
    if (!bytes)
        return;
    // Only a complete register is remembered, because WriteRegister uses these bytes as the base
    // for the fields it does not set. A reply of another length may still be shown, but is no such
    // base.
    if (bytes->size() == length)
        Know(from, offset, *bytes);
    // From here on it concerns the grid. The bytes of a radio that is no longer shown were kept
    // above and appear when it is selected again, but its fields are not shown or queued for
    // storing now.
    if (from.id != radioId || from.mac != radioMac)
        return;
    // One reply fills each visible row of that register. A field that cannot be decoded is marked
    // by ShowField and adds nothing to the pending values.
    for (int row = 0; row < templates.size(); ++row)
        if (templates[row].offset == offset)
            if (const std::optional<QString> value = ShowField(row, *bytes))
                pendingValues.append({from.id, templates[row].id, *value});
}

// Returns the decoded raw value, not a drop list's key, because the raw value is what gets stored.
// An empty result means that the bytes did not fit the field and the row now shows an error.
std::optional<QString> ConfigRadioLayout::ShowField(int row, const QByteArray& bytes)
{
    using W = RegisterTemplate::Widget;
    const RegisterTemplate& t = templates[row];
    const std::optional<QString> value = RegisterCodec::DecodeField(t, bytes);
    if (!value) {
        regArray->SetState(row, QStringLiteral("ERROR"), QStringLiteral("RedLed"));
        return std::nullopt;
    }
    if (t.widget == W::DropBox)
        ShowEditorValue(row, RegisterCodec::DropListKey(t, *value));
    else if (t.widget == W::Int || (t.widget == W::Text && t.value == RegisterTemplate::Value::Hex))
        ShowEditorValue(row, *value);
    if (t.widget != W::Reserved)
        regArray->SetState(row, QStringLiteral("UPDATED"), QStringLiteral("GreenLed"));
    return value;
}

void ConfigRadioLayout::ShowKnownRegisters()
{
    for (int row = 0; row < templates.size(); ++row) {
        const RegisterTemplate& t = templates[row];
        const auto known = knownRegisters.constFind({radioId, t.offset});
        if (known == knownRegisters.constEnd() || known->mac != radioMac)
            continue;
        // A stored value that is the one known keeps its stored status.
        const std::optional<QString> value = RegisterCodec::DecodeField(t, known->bytes);
        // A default that happens to equal the known value is not skipped: it goes through
        // ShowField, which takes the row out of defaultShown so that a later write counts it as
        // the radio's value.
        if (value && !defaultShown.contains(t.id) &&
            EditorShows(row, t.widget == RegisterTemplate::Widget::DropBox ? RegisterCodec::DropListKey(t, *value)
                                                                           : *value))
            continue;
        ShowField(row, known->bytes);
    }
}

// The radio takes a register as a whole, so the image is built from every field of the map at this
// offset, visible or not. Edited or loaded rows supply their values; for the others the bytes last
// known of this radio serve as the base. A problem in the encoding is shown to the user and
// nothing is sent.
void ConfigRadioLayout::WriteRegister(int radio, int offset)
{
    RestartPendingValues();
    const std::optional<Target> to = SelectedTarget();
    if (!to || !RequireLink() || !Pass(WhenCheckLocal))
        return;
    QList<RegisterTemplate> fields;
    for (const RegisterTemplate& t : mapTemplates)
        if (t.offset == offset)
            fields.append(t);
    // A row still showing the map's default holds no value of the radio's: its field keeps
    // its bytes, as a hidden one does.
    QHash<int, QString> edits;
    for (int row = 0; row < templates.size(); ++row)
        if (templates[row].offset == offset && !defaultShown.contains(templates[row].id))
            if (const std::optional<QString> value = regArray->EditorValue(row))
                edits.insert(templates[row].id, *value);
    // Bytes known of another radio that once had this ID, or of this one under another
    // MAC, are not this radio's.
    const auto known = knownRegisters.constFind({radio, offset});
    // The MAC must match as well as the ID; otherwise no base is handed over, and the encoder has
    // to do without one.
    const bool ours = known != knownRegisters.constEnd() && known->mac == to->mac;
    const RegisterCodec::Encoded out =
        RegisterCodec::EncodeRegister(fields, edits, ours ? std::optional(known->bytes) : std::nullopt);
    if (!out.problem.isEmpty()) {
        Prompts::current().message(Prompts::Box::Exclamation, out.problem);
        return;
    }
    const auto at = static_cast<std::uint8_t>(offset);
    const QByteArray image = out.image;
    Expect(
        ApiCommand::ReplyPattern(ApiCommand::ReplyCode(ApiCommand::RegisterWrite), to->IsRemote()),
        context->linkTimeoutMs, Name("radio_set_reg", radio, at), radio, at,
        [this, image, from = *to](const GenericMessage& m) {
            // The image sent counts as the register's content only once the radio has acknowledged
            // it. After a timeout the earlier bytes stay known.
            Know(from, m.arg2, image);
            Status(QStringLiteral("REG:") + m.what + QStringLiteral(" <-- ") +
                   QString::fromLatin1(HexEncode0x(m.buffer)));
            StartBlink();
            Log(QStringLiteral("Write to radio %1 register:%2 succeded. ").arg(m.arg1).arg(m.arg2));
        },
        [this](const GenericMessage& m) {
            if (m.arg1 == radioId)
                Status(QStringLiteral("Write to radio %1 register:%2 failed.").arg(m.arg1).arg(m.arg2));
            Log(QStringLiteral("Write to radio %1 register:%2 failed. ").arg(m.arg1).arg(m.arg2));
        });
    // The length byte comes from the image itself, so it always agrees with the data that follows.
    Send(*to, ApiCommand::RegisterWrite, Bytes({0, at, static_cast<std::uint8_t>(image.size())}) + image);
}

// ---- Read all ------------------------------------------------------------------------------

void ConfigRadioLayout::ReadAll()
{
    const std::optional<Target> to = SelectedTarget();
    if (!to || (to->IsRemote() && !Pass(WhenCheckLocal)))
        return;
    // A new start ends the chain that runs: its pending step is withdrawn.
    readAllTimer.stop();
    if (chain.running && !chain.pendingStep.isEmpty())
        context->serial->CancelExpectations(this, {chain.pendingStep});
    Log(QStringLiteral("Read All pressed."));
    // A fresh chain starts with nothing done and nothing failed; only the run number is carried
    // on, raised by one. Callbacks of an earlier run hold the old number and return at once.
    chain = ReadAllChain{.running = true, .run = chain.run + 1, .target = *to};
    // Remembers which rows the run was started for; RebuildGrid compares them to decide whether
    // the run can go on.
    for (const RegisterTemplate& t : templates)
        chain.rows.append(t.id);
    progressBar->setRange(0, static_cast<int>(templates.size()));
    progressBar->setValue(0);
    progressBar->show();
    Status(QStringLiteral("Read all command."));
    RestartPendingValues();
    ReadAllStep(chain.run);
}

// Sends at most one request, for the next register not yet handled. With rows at offsets 10, 10
// and 12, the first step asks for 10; its reply fills both rows, so the next step passes over the
// second row and asks for 12. When no row is left, the run finishes.
void ConfigRadioLayout::ReadAllStep(int run)
{
    if (!chain.running || run != chain.run)
        return;
    if (!LinkUp()) {
        EndReadAll(kLinkDown);
        return;
    }
    // Rows of a register already read, or given up, in this run are passed over, and so
    // are rows that name no register a request can address.
    while (chain.index < templates.size() && (chain.done.contains(templates[chain.index].offset) ||
                                              !RegisterCodec::RegisterProblem(templates[chain.index]).isEmpty()))
        ++chain.index;
    progressBar->setValue(chain.index);
    if (chain.index >= templates.size()) {
        FinishReadAll();
        return;
    }
    // Checked again at each step, since the radio list can change while a long read-all is
    // running.
    if (!(chain.target.IsRemote() ? Pass(WhenCheckGateway) : IsLocalListed())) {
        EndReadAll(kReadAllStopped);
        return;
    }
    const RegisterTemplate& t = templates[chain.index];
    const auto offset = static_cast<std::uint8_t>(t.offset);
    const auto count = static_cast<std::uint8_t>(t.nbBytes);
    chain.pendingStep = Name("radio_getall_reg_", chain.target.id, offset);
    Expect(
        ApiCommand::ReadAllPattern(offset, count, chain.target.IsRemote()), context->linkTimeoutMs, chain.pendingStep,
        chain.target.id, offset, [this, run](const GenericMessage& m) { ReadAllReply(run, m, true); },
        [this, run](const GenericMessage& m) { ReadAllReply(run, m, false); });
    // A read-all reads from EEPROM, whatever the list of read locations says.
    Send(chain.target, ApiCommand::RegisterRead, Bytes({ApiCommand::Eeprom, offset, count}));
}

void ConfigRadioLayout::ReadAllReply(int run, const GenericMessage& reply, bool answered)
{
    if (!chain.running || run != chain.run)
        return;
    chain.pendingStep.clear();
    // Marked as done even after a timeout, so that other rows of a silent register do not each
    // cost another timeout.
    chain.done.insert(reply.arg2);
    if (answered) {
        // Any answer starts the count again: two silent registers, one answer and two more silent
        // ones do not end the run, while three in a row do. The failed flag stays set, so the
        // closing text still reports a failure.
        chain.failedInRow = 0;
        RegisterToWidgets(chain.target, reply.arg2, reply.buffer);
    } else {
        chain.failed = true;
        ++chain.failedInRow;
        MarkFailed(reply.arg2);
        Status(kReadAllFailed);
        Log(QStringLiteral("READ ALL FAILED."));
        if (chain.failedInRow >= kReadAllGiveUp) {
            EndReadAll(QStringLiteral("READ ALL FAILED: %1 registers in a row did not answer.").arg(kReadAllGiveUp));
            return;
        }
    }
    ++chain.index;
    progressBar->setValue(chain.index);
    readAllTimer.start();
}

void ConfigRadioLayout::FinishReadAll()
{
    chain.running = false;
    progressBar->hide();
    const QString text = chain.failed ? kReadAllFailed : kReadAllDone;
    Status(text);
    Log(chain.failed ? kReadAllFailed + u'.' : text);
    update();
    if (autoSaveOption->isChecked())
        SaveToDatabase();
}

// Ends a run early, whatever the cause, with text as the reason. The request under way is
// withdrawn, or its reply would be awaited in vain.
void ConfigRadioLayout::EndReadAll(const QString& text)
{
    if (!chain.pendingStep.isEmpty())
        context->serial->CancelExpectations(this, {chain.pendingStep});
    chain.pendingStep.clear();
    // The run is closed and the timer stopped before saving, because a failed save's message box
    // runs an event loop in which the next step could otherwise fire.
    chain.running = false;
    readAllTimer.stop();
    progressBar->hide();
    Status(text);
    Log(text);
    // What was read before the chain stopped is stored as a whole chain's would be.
    if (autoSaveOption->isChecked())
        SaveToDatabase();
}

// The result says whether a read-all was ended, which RadioSelected adds to its status text;
// cancelling single reads alone gives false.
bool ConfigRadioLayout::CancelReads()
{
    if (!pendingReads.isEmpty() && context && context->serial)
        context->serial->CancelExpectations(this, pendingReads.keys());
    pendingReads.clear();
    if (!chain.running)
        return false;
    EndReadAll(kReadAllStopped);
    return true;
}

// ---- Transfers and resets -----------------------------------------------------------------

void ConfigRadioLayout::TransferConfig(int action, int timeoutMs)
{
    const std::optional<Target> to = SelectedTarget();
    if (!to || !Pass(to->IsRemote() ? WhenCheckGateway : WhenCheckLocal))
        return;
    SendTransfer(*to, action, timeoutMs);
}

// The action is both the byte sent and arg2 of the reply, from which the handler picks its text
// and follow-up. The target is captured by value, so the follow-up concerns the radio that was
// asked even if another has been selected since.
void ConfigRadioLayout::SendTransfer(const Target& to, int action, int timeoutMs)
{
    Expect(
        ApiCommand::ReplyPattern(ApiCommand::ReplyCode(ApiCommand::MemoryTransfer), to.IsRemote()), timeoutMs,
        QStringLiteral("radio_transfert_config_reg action no:") + QString::number(action), to.id, action,
        [this, to](const GenericMessage& m) {
            StopBlink();
            static const QString texts[] = {
                QStringLiteral("Transfer config successfull: RAM -> TMP"),
                QStringLiteral("Transfer config successfull: TMP -> RAM"),
                QStringLiteral("Transfer config successfull: TMP -> ERPROM"),
                QStringLiteral("RESET TO FACTORY"),
            };
            const QString text = m.arg2 >= 0 && m.arg2 <= 3 ? texts[m.arg2] : QString();
            Status(text);
            // This save does not depend on the automatic saving option: with the option off, it is
            // here that values read earlier reach the database.
            if (m.arg2 == ApiCommand::TmpToEeprom)
                SaveToDatabase();
            if (m.arg2 == ApiCommand::FactoryReset) {
                // The radio's registers are the factory's now: what was known of them is not.
                if (to.database == databaseEpoch)
                    Forget(to.id);
                // Only an acknowledged factory transfer leads to the reset, after 5 s. Tied to
                // this window, the timer does nothing once the window is destroyed.
                QTimer::singleShot(kResetAfterFactoryMs, Qt::PreciseTimer, this, [this, to] { SendReset(to); });
            }
            Log(text);
        },
        [this](const GenericMessage&) {
            StopBlink();
            const QString text = QStringLiteral("Operation transfert configuration failed");
            Status(text);
            Log(text);
        });
    Send(to, ApiCommand::MemoryTransfer, QByteArray(1, char(action)));
    Log(QStringLiteral("Transfert config command."));
}

void ConfigRadioLayout::ResetToFactory()
{
    Log(QStringLiteral("Reset to factory."));
    if (!Prompts::current().yesNo(
            QStringLiteral("Are you sure you want to reset all parameters of the radio to factory setting?")))
        return;
    // The target is taken after the question has been answered, so it is the radio selected at
    // that moment.
    const std::optional<Target> to = SelectedTarget();
    if (!to)
        return;
    const std::optional<QByteArray> guard = FactoryGuard();
    if (!guard) {
        Prompts::current().message(Prompts::Box::Exclamation,
                                   QStringLiteral("No factory reset: FACTORY_RESET_GUARD in settings.ini must hold "
                                                  "the radio's four guard bytes in hexadecimal."));
        return;
    }
    // Both requests are checked before either goes: a guard alone, or a transfer the
    // radio refuses for want of its guard, would be no factory reset.
    if ((to->IsRemote() && !IsLocalListed()) || !Pass(to->IsRemote() ? WhenCheckGateway : WhenCheckLocal))
        return;
    // The guard has to arrive first, since the radio refuses the transfer without it.
    WriteRegisterBytes(*to, ApiCommand::kFactoryGuardOffset, *guard);
    SendTransfer(*to, ApiCommand::FactoryReset, context->linkTimeoutMs);
}

// Sends the bytes as given, without the map. Unlike WriteRegister it leaves knownRegisters alone
// and does not start the transfer button's blinking.
void ConfigRadioLayout::WriteRegisterBytes(const Target& to, std::uint8_t offset, const QByteArray& bytes)
{
    Expect(
        ApiCommand::ReplyPattern(ApiCommand::ReplyCode(ApiCommand::RegisterWrite), to.IsRemote()),
        context->linkTimeoutMs, Name("radio_set_reg_frame", to.id, offset), to.id, offset,
        [this](const GenericMessage& m) {
            Status(QStringLiteral("REG:") + m.what + QStringLiteral(" <-- ") +
                   QString::fromLatin1(HexEncode0x(m.buffer)));
        },
        [this](const GenericMessage&) { Status(QStringLiteral("WRITE FAILED")); });
    Send(to, ApiCommand::RegisterWrite, Bytes({0, offset, static_cast<std::uint8_t>(bytes.size())}) + bytes);
}

void ConfigRadioLayout::SoftwareReset()
{
    if (!Prompts::current().okCancel(QStringLiteral("Are you sure you want to reset selected module?")))
        return;
    const std::optional<Target> to = SelectedTarget();
    // A remote radio needs a gateway besides the local one; a local radio only has to be listed.
    if (!to || !(to->IsRemote() ? IsGatewayListed() : IsLocalListed()))
        return;
    SendReset(*to);
}

void ConfigRadioLayout::SendReset(const Target& to)
{
    // No reply is expected, so a reset that gets lost goes unnoticed here.
    Send(to, ApiCommand::Reset, QByteArray(1, '\0'));
}

// ---- Transfer button --------------------------------------------------------------------

void ConfigRadioLayout::StartBlink()
{
    // 0 means off, 1 and 2 are the two phases. A further write while the button blinks changes
    // nothing, so the rhythm is not disturbed.
    if (transferBlink != 0)
        return;
    transferBlink = 1;
    blinkTimer.start();
}

void ConfigRadioLayout::BlinkStep()
{
    // The timer is stopped here and not in StopBlink, which only sets the phase to 0; the next
    // tick ends the blinking.
    if (transferBlink < 1) {
        transfertBtn->setIcon(AppIcon(QStringLiteral("transfert_none")));
        blinkTimer.stop();
        return;
    }
    transfertBtn->setIcon(AppIcon(transferBlink == 1 ? QStringLiteral("transfert_none")
                                                     : QStringLiteral("transfert_needed")));
    // From phase 1 the first tick shows the plain icon and goes to 2; the second shows the
    // "needed" icon and goes back to 1. The changed icon thus first appears 2 s after the write.
    transferBlink = transferBlink == 1 ? 2 : 1;
}

void ConfigRadioLayout::StopBlink()
{
    transferBlink = 0;
    transfertBtn->setIcon(AppIcon(QStringLiteral("transfert_none")));
}

// ---- Stored values and web links ---------------------------------------------------------

bool ConfigRadioLayout::SaveToDatabase()
{
    // Having nothing to store counts as success, and no database is needed for it.
    if (pendingValues.isEmpty())
        return true;
    if (!context || !context->session.IsOpen()) {
        Status(QStringLiteral("No radio database is open: the values read are not stored."));
        return false;
    }
    // A failed save's box runs an event loop; replies handled in it leave their values
    // pending for the next save rather than start one of their own.
    if (saving)
        return false;
    saving = true;
    // Save gets a list of its own: replies handled while its message box is open append to
    // pendingValues, which must not change the list being worked through.
    const bool saved = RegisterStore::Save(context->session, QList<RegisterValue>(pendingValues));
    saving = false;
    if (!saved)
        return false;
    Log(QStringLiteral("List of element are sync into database."));
    // Cleared only after success, so that values whose save failed remain for the next attempt.
    pendingValues.clear();
    return true;
}

// The address comes from a file that users can edit. Requiring http or https and a host keeps file
// paths and other schemes from being handed to the system's browser; what is refused is named in
// the status bar by its key.
void ConfigRadioLayout::OpenWebAddress(const QString& key)
{
    const QUrl url(SettingsValue(key), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty()) {
        Status(key + QStringLiteral(" in settings.ini is no http or https address; nothing was opened."));
        return;
    }
    Prompts::current().openWebAddress(url.toString());
}

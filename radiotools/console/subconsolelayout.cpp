/*
 * Turns the fields of the console's command panels into commands. A panel's Build reads its
 * controls, writes the payload as text made of "0xHH" tokens and passes it through Emit to
 * WhenCommand, along with the code and pattern of the reply where one is given. User edits run
 * Build again, so the receiver gets the whole command each time and not just the change. The
 * script panel differs: it emits nothing and only lists files and reports its options.
 */
#include "subconsolelayout.h"

#include "ui_devicelayout.h"
#include "ui_dynconfiglayout.h"
#include "ui_enterprotocollayout.h"
#include "ui_exitprotocollayout.h"
#include "ui_scriptcommandlayout.h"
#include "ui_transparentlayout.h"
#include "ui_txlongdatalayout.h"
#include "ui_txreduxdatalayout.h"
#include "ui_vmexecutelayout.h"

#include "comm/hextext.h"
#include "radioproto/apicommand.h"
#include "radiotools/console/typedhex.h"

#include <QDir>

#include <initializer_list>

namespace {

// " 0xHH": one more byte of a payload.
QString NextByte(int v)
{
    // The leading blank lets calls be strung together into one payload. Only the low eight bits of
    // the value are kept.
    return QLatin1Char(' ') + QString::fromLatin1(HexEncode0x(QByteArray(1, char(v))));
}

// The UTF-8 bytes of a text as "0xHH" tokens.
QString HexOfText(const QString& text)
{
    // Bytes count here, not characters: "é" becomes two tokens and "€" three.
    return QString::fromLatin1(HexEncode0x(text.toUtf8()));
}

// Lists hold their values as item data; they start without a chosen entry, so that the
// first use can give each its default.
void Fill(QComboBox* list, std::initializer_list<std::pair<const char*, int>> entries)
{
    for (const auto& [text, value] : entries)
        list->addItem(QLatin1String(text), value);
    list->setCurrentIndex(-1);
}

void FillNumbers(QComboBox* list, int from, int to)
{
    for (int v = from; v <= to; ++v)
        list->addItem(QString::number(v), v);
    list->setCurrentIndex(-1);
}

void SelectValue(QComboBox* list, int value)
{
    const int i = list->findData(value);
    // A value that is not in the list selects the first entry instead of leaving the list without
    // a choice.
    list->setCurrentIndex(i >= 0 ? i : 0);
}

void DefaultIfEmpty(QComboBox* list, int value)
{
    // A choice made earlier survives when the panel is selected again; only a list still at -1
    // gets the default.
    if (list->currentIndex() < 0)
        SelectValue(list, value);
}

int Value(const QComboBox* list)
{
    return list->currentIndex() >= 0 ? list->currentData().toInt() : 0;
}

} // namespace

void SubConsoleLayout::Emit(int cmd, const QString& payload, int responseCode, const QString& responseTail) const
{
    // With no receiver set, the command is dropped.
    if (WhenCommand)
        WhenCommand(cmd, payload, responseCode, responseTail);
}

// ---- Protocol mode ------------------------------------------------------------------------

EnterProtocolLayout::EnterProtocolLayout(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::EnterProtocolLayout>())
{
    ui->setupUi(this);
}

EnterProtocolLayout::~EnterProtocolLayout() = default;

void EnterProtocolLayout::Build()
{
    // There is no command code here, hence -1, and the payload is a fixed byte sequence. The reply
    // code is written out because there is no command from which ReplyCode could derive it.
    Emit(-1, QStringLiteral("0x44 0x4E 0x54 0x43 0x46 0x47 0x0D 0x0A"), 0x10, QString());
}

ExitProtocolLayout::ExitProtocolLayout(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ExitProtocolLayout>())
{
    ui->setupUi(this);
}

ExitProtocolLayout::~ExitProtocolLayout() = default;

void ExitProtocolLayout::Build()
{
    // The command has no payload, and -1 with an empty pattern means that no reply is described.
    Emit(ApiCommand::ExitApi, QString(), -1, QString());
}

// ---- Data transmission -------------------------------------------------------------------

TXLongDataLayout::TXLongDataLayout(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TXLongDataLayout>())
{
    ui->setupUi(this);
    FillNumbers(ui->conBroadcastPhaseIDDropList, 0, 3);
    // The activated signal comes only from the user's choice, not from setCurrentIndex. That is
    // why Select has to call Build itself after it has set the default.
    connect(ui->conBroadcastPhaseIDDropList, &QComboBox::activated, this, &TXLongDataLayout::Build);
    connect(ui->conDataToTransmitDocEdit, &QPlainTextEdit::textChanged, this, &TXLongDataLayout::Build);
}

TXLongDataLayout::~TXLongDataLayout() = default;

void TXLongDataLayout::Select()
{
    DefaultIfEmpty(ui->conBroadcastPhaseIDDropList, 0);
    Build();
}

void TXLongDataLayout::Build()
{
    // The phase byte comes first and the text's bytes follow it, so the payload starts with the
    // phase even when the text is empty.
    const QString payload = NextByte(Value(ui->conBroadcastPhaseIDDropList)) + QLatin1Char(' ') +
                            HexOfText(ui->conDataToTransmitDocEdit->toPlainText());
    Emit(ApiCommand::LongData, payload, -1, QString());
}

TXReduxDataLayout::TXReduxDataLayout(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TXReduxDataLayout>())
{
    ui->setupUi(this);
    connect(ui->conDataToTransmitDocEdit, &QPlainTextEdit::textChanged, this, &TXReduxDataLayout::Build);
}

TXReduxDataLayout::~TXReduxDataLayout() = default;

void TXReduxDataLayout::Build()
{
    // Unlike the long form, this payload has no phase byte in front: it is the text's bytes alone.
    Emit(ApiCommand::ReducedData, HexOfText(ui->conDataToTransmitDocEdit->toPlainText()), -1, QString());
}

// ---- VM execute ------------------------------------------------------------------------------

VMExecuteLayout::VMExecuteLayout(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::VMExecuteLayout>())
{
    ui->setupUi(this);
    connect(ui->conCommandToTransmitDocEdit, &QPlainTextEdit::textChanged, this, &VMExecuteLayout::Build);
    connect(ui->includeMacOption, &QCheckBox::clicked, this, &VMExecuteLayout::Build);
}

VMExecuteLayout::~VMExecuteLayout() = default;

void VMExecuteLayout::Build()
{
    // The option changes the command code and leaves the payload as it is. Both commands are given
    // the reply code of the plain VmExecute below.
    const int cmd = ui->includeMacOption->isChecked() ? ApiCommand::VmExecuteWithMac : ApiCommand::VmExecute;
    // Text that the check refuses, such as a token still being typed, counts as an empty payload.
    // The command is emitted all the same, so an earlier payload does not linger at the receiver.
    const QString payload =
        TypedHex::Check(ui->conCommandToTransmitDocEdit->toPlainText(), TypedHex::Shape::Bytes).value_or(QString());
    Emit(cmd, payload, ApiCommand::ReplyCode(ApiCommand::VmExecute), QStringLiteral("( 0x[0-F]{2})*"));
}

// ---- Reset, read, write, transfer ---------------------------------------------------------------

DeviceLayout::DeviceLayout(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::DeviceLayout>())
{
    ui->setupUi(this);
    Fill(ui->conTransfertDropList,
         {{"RAM -> RAMBUFF", ApiCommand::RamToTmp},
          {"RAMBUFF -> RAM", ApiCommand::TmpToRam},
          {"RAMBUFF -> EEPROM", ApiCommand::TmpToEeprom},
          {"FACTORY RESET", ApiCommand::FactoryReset}});
    connect(ui->conRegisterTypeDropList, &QComboBox::activated, this, &DeviceLayout::Build);
    connect(ui->conTransfertDropList, &QComboBox::activated, this, &DeviceLayout::Build);
    // The register-info field holds at most "0x00 0x00": the layout limits its length.
    connect(ui->conRegisterInfoLineEdit, &QLineEdit::textEdited, this, &DeviceLayout::Build);
    // The textEdited signal is sent for typing only, so the setText in SetCommand does not run
    // Build halfway through the panel's change.
    connect(ui->conRegisterContentLineEdit, &QLineEdit::textEdited, this, &DeviceLayout::Build);
}

DeviceLayout::~DeviceLayout() = default;

// Switches the one panel between its four commands: it gives empty fields their defaults, refills
// the locations, shows the controls the command uses and then builds it. The register fields keep
// their text from one command to the next.
void DeviceLayout::SetCommand(int kind)
{
    command = kind;
    if (ui->conTransfertDropList->currentIndex() < 0)
        ui->conTransfertDropList->setCurrentIndex(0);
    if (ui->conRegisterInfoLineEdit->text().isEmpty())
        ui->conRegisterInfoLineEdit->setText(QStringLiteral("0x00 0x00"));

    const bool registers = kind == Read || kind == Write;
    if (registers) {
        QComboBox* locations = ui->conRegisterTypeDropList;
        // The locations are refilled at each switch because a write offers RAMBUFF alone while a
        // read offers three. A location chosen for an earlier read is therefore lost and the first
        // entry is selected again.
        locations->clear();
        if (kind == Read)
            Fill(locations, {{"RAMBUFF", ApiCommand::Tmp}, {"RAM", ApiCommand::Ram}, {"EEPROM", ApiCommand::Eeprom}});
        else
            Fill(locations, {{"RAMBUFF", ApiCommand::Tmp}});
        // Fill leaves the list without a choice, so the first entry has to be selected here.
        locations->setCurrentIndex(0);
    }
    // Only the panel's own controls: a drop list's popup is a widget of its own below
    // the list, and hiding it leaves the list opening onto an empty box.
    const std::pair<QWidget*, bool> controls[] = {
        {ui->conRegisterInfoLabel, registers},       {ui->conRegisterTypeDropList, registers},
        {ui->conRegisterInfoLineEdit, registers},    {ui->conTransfertLabel, kind == Transfert},
        {ui->conTransfertDropList, kind == Transfert}, {ui->conRegisterContentLabel, kind == Write},
        {ui->conRegisterContentLineEdit, kind == Write},
    };
    for (const auto& [control, shown] : controls)
        control->setVisible(shown);
    // None of the changes above triggers Build by itself, so it runs once here, when the fields
    // and lists agree with the new command.
    Build();
}

void DeviceLayout::Build()
{
    using namespace ApiCommand;
    // The byte is the entry's position in the list, not its item data, so the order of the entries
    // decides what is sent: EEPROM, third in the read list, gives 2. A list without a choice, at
    // -1, counts as 0.
    const QString location = NextByte(std::max(0, ui->conRegisterTypeDropList->currentIndex()));
    // Register info that the check refuses is replaced by two zero bytes, so the payload keeps its
    // length while the user is still typing.
    const QString info = TypedHex::Check(ui->conRegisterInfoLineEdit->text(), TypedHex::Shape::TwoBytes)
                             .value_or(QStringLiteral("0x00 0x00"));
    switch (command) {
    case Reset:
        Emit(ApiCommand::Reset, QStringLiteral(" 0x00"), -1, QString());
        break;
    case Read:
        // The pattern asks for three bytes, the first from 0x00 to 0x02 and the third with a high
        // digit of 0, and then accepts further bytes up to the end of the reply.
        Emit(RegisterRead, location + QLatin1Char(' ') + info, ReplyCode(RegisterRead),
             QStringLiteral(" 0x0[0-2] 0x[0-F]{2} 0x0[0-F]( 0x[0-F]{2})*$"));
        break;
    case Write: {
        // Refused content becomes empty text, and the write is still emitted with just its
        // location and register info.
        const QString content =
            TypedHex::Check(ui->conRegisterContentLineEdit->text(), TypedHex::Shape::BytesMaybeJoined)
                .value_or(QString());
        Emit(RegisterWrite, location + QLatin1Char(' ') + info + QLatin1Char(' ') + content, ReplyCode(RegisterWrite),
             QString());
        break;
    }
    case Transfert:
        // Here too the position is what is sent: the four entries give 0 to 3 in the order in
        // which the constructor fills them, so a new entry belongs at the end.
        Emit(MemoryTransfer, NextByte(std::max(0, ui->conTransfertDropList->currentIndex())),
             ReplyCode(MemoryTransfer), QString());
        break;
    default:
        break;
    }
}

// ---- Dynamic parameters ----------------------------------------------------------------------

DYNConfigLayout::DYNConfigLayout(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::DYNConfigLayout>())
{
    ui->setupUi(this);
    FillNumbers(ui->conPhaseOutDropList, 1, 4);
    FillNumbers(ui->conPhaseInDropList, 1, 4);
    FillNumbers(ui->conNumSeqDropList, 1, 31);
    FillNumbers(ui->conNumSeqReduxEditInt, 1, 1);
    FillNumbers(ui->conReduxDropList, 0, 1);
    // The item data is the divisor of 100 %: 100 / 40 gives the 2.5 % entry.
    Fill(ui->conDutyCycleDivDropList,
         {{"100%", 1}, {"50%", 2}, {"20%", 5}, {"10%", 10}, {"5%", 20}, {"2.5%", 40}, {"1.25%", 80}});
    // This finds the lists that setupUi created, so it must run after it. A drop list added to the
    // form is connected without further code, but its value reaches the payload only once Build
    // names it.
    for (QComboBox* list : findChildren<QComboBox*>())
        connect(list, &QComboBox::activated, this, &DYNConfigLayout::Build);
}

DYNConfigLayout::~DYNConfigLayout() = default;

void DYNConfigLayout::Select()
{
    DefaultIfEmpty(ui->conPhaseOutDropList, 1);
    DefaultIfEmpty(ui->conPhaseInDropList, 1);
    DefaultIfEmpty(ui->conNumSeqDropList, 5);
    DefaultIfEmpty(ui->conNumSeqReduxEditInt, 1);
    DefaultIfEmpty(ui->conReduxDropList, 0);
    // Defaults are values, not positions: 10 selects the "10%" entry, which is the fourth.
    DefaultIfEmpty(ui->conDutyCycleDivDropList, 10);
    Build();
}

void DYNConfigLayout::Build()
{
    QString payload;
    // The order of this list is the order of the payload's bytes. With the defaults from Select
    // they are 1, 1, 5, 1, 0 and 10.
    for (const QComboBox* list : {ui->conPhaseOutDropList, ui->conPhaseInDropList, ui->conNumSeqDropList,
                                  ui->conNumSeqReduxEditInt, ui->conReduxDropList, ui->conDutyCycleDivDropList})
        payload += NextByte(Value(list));
    Emit(ApiCommand::DynamicParameters, payload, ApiCommand::ReplyCode(ApiCommand::DynamicParameters), QString());
}

// ---- TRANSPARENT line ----------------------------------------------------------------------------

TransparentLayout::TransparentLayout(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TransparentLayout>())
{
    ui->setupUi(this);
    connect(ui->conDataToTransmitDocEdit, &QPlainTextEdit::textChanged, this, &TransparentLayout::Build);
    connect(ui->autoAddCrLfOption, &QCheckBox::clicked, this, &TransparentLayout::Build);
}

TransparentLayout::~TransparentLayout() = default;

QCheckBox* TransparentLayout::CrLfOption() const
{
    return ui->autoAddCrLfOption;
}

void TransparentLayout::Build()
{
    // As in the VM panel, refused text gives an empty payload and the line is still emitted.
    QString payload =
        TypedHex::Check(ui->conDataToTransmitDocEdit->toPlainText(), TypedHex::Shape::Bytes).value_or(QString());
    // The line framing of the mode ends every line with CR LF already. The two characters
    // added here are no "0x" token, so the frame stays as it is (and always has).
    if (ui->autoAddCrLfOption->isChecked())
        payload += QStringLiteral("\r\n");
    Emit(-1, payload, -1, QString());
}

// ---- Scripts -------------------------------------------------------------------------------------------

ScriptCommandLayout::ScriptCommandLayout(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ScriptCommandLayout>())
{
    ui->setupUi(this);
}

ScriptCommandLayout::~ScriptCommandLayout() = default;

void ScriptCommandLayout::Refresh(const QString& folder)
{
    QComboBox* list = ui->scriptCommandDroplist;
    // Refilling drops the earlier choice, so after a refresh the first file by name is selected.
    list->clear();
    // Every file, those whose names begin with a dot too.
    list->addItems(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name));
    // A folder that is empty or cannot be read gives no entries, and the list then stays without a
    // choice.
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

QString ScriptCommandLayout::ChosenScript() const
{
    // This is the bare file name, as entryList gives no path; the caller has to join it with the
    // folder passed to Refresh.
    return ui->scriptCommandDroplist->currentText();
}

bool ScriptCommandLayout::Loop() const
{
    return ui->loopOption->isChecked();
}

bool ScriptCommandLayout::UseEob() const
{
    return ui->eobOption->isChecked();
}

QPushButton* ScriptCommandLayout::LaunchButton() const
{
    return ui->launchScriptButton;
}

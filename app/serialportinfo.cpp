/*
 * Fills five drop lists and preselects the saved settings where the lists contain them. Each entry
 * carries a key beside its text; Select finds entries by that key, and the getters return the key
 * of the current entry, not its text. The saved settings are only read here, so storing a new
 * choice is left to the caller.
 */
#include "serialportinfo.h"

#include "ui_serialportinfolayout.h"

#include "app/context/idecontext.h"
#include "app/serialini.h"
#include "comm/threadedifaceserial.h"

namespace {

// Kept as text because the saved rate is text too and is compared with these keys.
const char* const kBaudRates[] = {"2400", "4800", "9600", "19200", "38400", "57600", "115200", "125000", "230400"};

struct Timeout {
    int ms;
    const char* text;
};
constexpr Timeout kTimeouts[] = {{1000, "1 sec"},   {2000, "2 sec"},   {5000, "5 sec"},  {10000, "10 sec"},
                                 {15000, "15 sec"}, {30000, "30 sec"}, {60000, "60 sec"}};

// Selects the entry with this key, else the fallback's; none when neither is there.
void Select(QComboBox* list, const QVariant& key, const QVariant& fallback = QVariant())
{
    int i = list->findData(key);
    // A saved port that is no longer there falls back to the first one. With an empty list
    // itemData(0) is invalid, so there is no fallback and the index stays -1.
    if (i < 0 && fallback.isValid())
        i = list->findData(fallback);
    list->setCurrentIndex(i);
}

} // namespace

SerialPortInfo::SerialPortInfo(const IdeContext& context, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SerialPortInfoLayout>())
{
    const SerialIni saved = SerialIni::Read();
    ui->setupUi(this);
    setFixedSize(size());
    // Has to run before the saved port is selected, because it empties the list and picks the
    // first port.
    RefreshPortList();
    Select(ui->localSerialPortDropList, saved.port, ui->localSerialPortDropList->itemData(0));
    for (const char* rate : kBaudRates)
        ui->localBaudrateDropList->addItem(QLatin1String(rate), QString::fromLatin1(rate));
    // A saved rate outside the table, such as 14400, gives 115200.
    Select(ui->localBaudrateDropList, saved.baudRate, QStringLiteral("115200"));
    for (const Timeout& t : kTimeouts)
        ui->localTimeoutDropList->addItem(QLatin1String(t.text), t.ms);
    // The timeout is not among the saved settings, so the dialog starts with "10 sec" each time.
    Select(ui->localTimeoutDropList, 10000);
    for (const QString& mode : context.linkModes)
        ui->protocolAtBeginingDropList->addItem(mode, mode);
    Select(ui->protocolAtBeginingDropList, saved.protocol, ui->protocolAtBeginingDropList->itemData(0));
    ui->flowControlDropList->addItem(QStringLiteral("CTS Disabled"), 0);
    ui->flowControlDropList->addItem(QStringLiteral("CTS Enabled"), 1);
    // Only the text "false" disables CTS; "true", as SerialIni::Write stores it, and the default
    // "1" both enable it.
    Select(ui->flowControlDropList, saved.cts == QLatin1String("false") ? 0 : 1);
}

SerialPortInfo::~SerialPortInfo() = default;

// The previous choice is lost: afterwards the first port is selected, or none when no port was
// found.
void SerialPortInfo::RefreshPortList()
{
    ui->localSerialPortDropList->clear();
    for (const QString& port : ThreadedIfaceSerial::GetPortList())
        ui->localSerialPortDropList->addItem(port, port);
    ui->localSerialPortDropList->setCurrentIndex(ui->localSerialPortDropList->count() > 0 ? 0 : -1);
}

QString SerialPortInfo::Port() const
{
    return ui->localSerialPortDropList->currentData().toString();
}

int SerialPortInfo::BaudRate() const
{
    // The key is text and is converted here; without a selection the result is 0.
    return ui->localBaudrateDropList->currentData().toString().toInt();
}

int SerialPortInfo::TimeoutMs() const
{
    return ui->localTimeoutDropList->currentData().toInt();
}

QString SerialPortInfo::Protocol() const
{
    return ui->protocolAtBeginingDropList->currentData().toString();
}

bool SerialPortInfo::Cts() const
{
    return ui->flowControlDropList->currentData().toInt() == 1;
}

PathComboBox* SerialPortInfo::PortList() const { return ui->localSerialPortDropList; }
QComboBox* SerialPortInfo::BaudList() const { return ui->localBaudrateDropList; }
QComboBox* SerialPortInfo::TimeoutList() const { return ui->localTimeoutDropList; }
QComboBox* SerialPortInfo::ProtocolList() const { return ui->protocolAtBeginingDropList; }
QComboBox* SerialPortInfo::FlowControlList() const { return ui->flowControlDropList; }
QPushButton* SerialPortInfo::OkButton() const { return ui->ok; }
QPushButton* SerialPortInfo::RefreshButton() const { return ui->findBtn; }

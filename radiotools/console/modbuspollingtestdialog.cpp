/*
 * Sets up the tester window from its generated form and hands out its controls, leaving their
 * owner to connect them and read their values. The one behaviour kept here is the width of the
 * grid's columns: an event filter on the grid's viewport has them fitted again at each resize, and
 * setting the model fits them once more.
 */
#include "modbuspollingtestdialog.h"

#include "ui_modbus.h"

#include "radiotools/console/modbusrequest.h"

#include <QEvent>
#include <QHeaderView>

ModbusPollingTestDialog::ModbusPollingTestDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::ModbusLayout>())
{
    ui->setupUi(this);
    // The tester never keeps the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    for (const ModbusRequest::Function& f : ModbusRequest::kFunctions)
        ui->functionDropList->addItem(QLatin1String(f.text), int(f.code));
    // This is a position in the list, not a function byte: entry 2 is the one whose item data is
    // 0x03.
    ui->functionDropList->setCurrentIndex(ModbusRequest::kDefaultFunction);
    QTableView* grid = ui->arrayRequest;
    grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The viewport is watched rather than the grid, since it also changes width when a vertical
    // scroll bar comes or goes.
    grid->viewport()->installEventFilter(this);
}

// Defined here, where the Ui class is complete, as unique_ptr cannot destroy a type that is only
// declared.
ModbusPollingTestDialog::~ModbusPollingTestDialog() = default;

void ModbusPollingTestDialog::SetRequests(QAbstractItemModel* model)
{
    ui->arrayRequest->setModel(model);
    // The header gets its sections from the model, so a fit made before this point had nothing to
    // size.
    FitColumns();
}

bool ModbusPollingTestDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->arrayRequest->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    return QDialog::eventFilter(watched, event);
}

void ModbusPollingTestDialog::FitColumns()
{
    // The columns share the grid's width 64 : 12 : 12 : 12.
    static constexpr int kShares[] = {64, 12, 12, 12};
    QHeaderView* header = ui->arrayRequest->horizontalHeader();
    const int width = ui->arrayRequest->viewport()->width();
    int used = 0;
    for (int c = 0; c < header->count() && c < 4; ++c) {
        // The last column takes what the integer divisions leave over: a width of 333 gives 213,
        // 39, 39 and then 42, where 12 % would give 39 and leave a gap of 3.
        const int w = c == 3 ? width - used : width * kShares[c] / 100;
        header->resizeSection(c, w);
        used += w;
    }
}

QSpinBox* ModbusPollingTestDialog::SlaveAddress() const { return ui->slaveAddressEditIntSpin; }
QComboBox* ModbusPollingTestDialog::Function() const { return ui->functionDropList; }
QSpinBox* ModbusPollingTestDialog::StartAddress() const { return ui->startAddressEditIntSpin; }
QSpinBox* ModbusPollingTestDialog::Quantity() const { return ui->nbCoilEditIntSpin; }
QSpinBox* ModbusPollingTestDialog::Timeout() const { return ui->timeoutEditIntSpin; }
QTableView* ModbusPollingTestDialog::Grid() const { return ui->arrayRequest; }
QLabel* ModbusPollingTestDialog::IndexPolled() const { return ui->indexPolled; }
QPushButton* ModbusPollingTestDialog::AddButton() const { return ui->addRequestButton; }
QPushButton* ModbusPollingTestDialog::DeleteButton() const { return ui->deleteRequestButton; }
QPushButton* ModbusPollingTestDialog::ClearButton() const { return ui->clearButton; }
QPushButton* ModbusPollingTestDialog::PollingButton() const { return ui->pollingButton; }
QCheckBox* ModbusPollingTestDialog::PrintRxFrame() const { return ui->printRxFrameOption; }
QCheckBox* ModbusPollingTestDialog::PrintTxFrame() const { return ui->printTxFrameOption; }

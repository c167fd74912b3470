#pragma once
// The "Modbus Tester" window: the fields of a new request, the request grid with its
// counters, and the polling controls. It only holds the controls; the console does the
// work (see ModbusPoller). Closing it hides it and leaves polling running.

#include <QDialog>

#include <memory>

namespace Ui {
class ModbusLayout;
}
class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

class ModbusPollingTestDialog : public QDialog {
    Q_OBJECT
public:
    explicit ModbusPollingTestDialog(QWidget* parent = nullptr);
    ~ModbusPollingTestDialog() override;

    // The grid shows the request list.
    void SetRequests(QAbstractItemModel* model);

    QSpinBox* SlaveAddress() const;
    QComboBox* Function() const;
    QSpinBox* StartAddress() const;
    QSpinBox* Quantity() const;
    QSpinBox* Timeout() const;
    QTableView* Grid() const;
    QLabel* IndexPolled() const;
    QPushButton* AddButton() const;
    QPushButton* DeleteButton() const;
    QPushButton* ClearButton() const;
    QPushButton* PollingButton() const;
    QCheckBox* PrintRxFrame() const;
    QCheckBox* PrintTxFrame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns();

    std::unique_ptr<Ui::ModbusLayout> ui;
};

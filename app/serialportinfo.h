#pragma once
// The serial settings dialog: port, baud rate, reply time-out, link mode and CTS flow
// control, preselected from serial.ini. Its owner binds "OK" and "REFRESH".

#include "app/widgets/pathcombobox.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SerialPortInfoLayout;
}
class QComboBox;
class QPushButton;
struct IdeContext;

class SerialPortInfo : public QDialog {
    Q_OBJECT
public:
    SerialPortInfo(const IdeContext& context, QWidget* parent = nullptr);
    ~SerialPortInfo() override;

    // Empties the port list, fills it again and selects its first entry.
    void RefreshPortList();

    // The chosen values; the port is empty when none is listed.
    QString Port() const;
    int BaudRate() const;
    int TimeoutMs() const;
    QString Protocol() const;
    bool Cts() const;

    PathComboBox* PortList() const;
    QComboBox* BaudList() const;
    QComboBox* TimeoutList() const;
    QComboBox* ProtocolList() const;
    QComboBox* FlowControlList() const;
    QPushButton* OkButton() const;
    QPushButton* RefreshButton() const;

private:
    std::unique_ptr<Ui::SerialPortInfoLayout> ui;
};

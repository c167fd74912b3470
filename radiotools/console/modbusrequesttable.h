#pragma once
// The Modbus tester's request list: each request's bytes with its "Packet", "Error" and
// "Retry" counters, as the tester's grid shows them. No widgets: the grid is a view of it.

#include <QAbstractTableModel>
#include <QByteArray>

#include <array>
#include <vector>

class ModbusRequestTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { RequestColumn = 0, PacketColumn, ErrorColumn, RetryColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // "Request" shows the bytes, CRC included, as lower-case hexadecimal text without
    // blanks; the counters show in decimal.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends a request with its counters at 0.
    void Add(const QByteArray& request);
    void Remove(int row);
    // Sets every counter of every row to 0 and keeps the requests.
    void ClearCounters();
    void Increment(int row, Column counter);

    QByteArray Request(int row) const;
    int Counter(int row, Column counter) const;

private:
    struct Row {
        QByteArray request;
        std::array<int, 3> counters{};
    };
    std::vector<Row> rows;
};

/*
 * Keeps the requests and their counters in one vector and presents it to Qt views as a flat table.
 * Changes go through the methods here, which wrap them in the model's notifications, so that an
 * attached view stays in step with the vector.
 */
#include "modbusrequesttable.h"

#include "comm/hextext.h"

int ModbusRequestTable::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int ModbusRequestTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ModbusRequestTable::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const Row& r = rows[static_cast<std::size_t>(index.row())];
    if (index.column() == RequestColumn)
        return QString::fromLatin1(HexEncode(r.request));
    // The counters array starts at the Packet column, so the Error column, 2, reads counters[1].
    return QString::number(r.counters[static_cast<std::size_t>(index.column() - PacketColumn)]);
}

QVariant ModbusRequestTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const kTitles[ColumnCount] = {"Request", "Packet", "Error", "Retry"};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(kTitles[section]);
}

void ModbusRequestTable::Add(const QByteArray& request)
{
    const int at = rowCount();
    beginInsertRows({}, at, at);
    rows.push_back({request, {}});
    endInsertRows();
}

void ModbusRequestTable::Remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Views must hear of the removal before the vector changes and again after it; otherwise their
    // indexes and selection would point at the wrong rows.
    beginRemoveRows({}, row, row);
    rows.erase(rows.begin() + row);
    endRemoveRows();
}

void ModbusRequestTable::ClearCounters()
{
    for (Row& r : rows)
        r.counters = {};
    // Without rows the last index would be row -1, so there is no range to report.
    if (!rows.empty())
        emit dataChanged(index(0, PacketColumn), index(rowCount() - 1, RetryColumn));
}

void ModbusRequestTable::Increment(int row, Column counter)
{
    // A row of -1, which the poller uses for a request deleted while in flight, is dropped here.
    if (row < 0 || row >= rowCount() || counter == RequestColumn)
        return;
    ++rows[static_cast<std::size_t>(row)].counters[static_cast<std::size_t>(counter - PacketColumn)];
    emit dataChanged(index(row, counter), index(row, counter));
}

QByteArray ModbusRequestTable::Request(int row) const
{
    return row >= 0 && row < rowCount() ? rows[static_cast<std::size_t>(row)].request : QByteArray();
}

int ModbusRequestTable::Counter(int row, Column counter) const
{
    if (row < 0 || row >= rowCount() || counter == RequestColumn)
        return 0;
    return rows[static_cast<std::size_t>(row)].counters[static_cast<std::size_t>(counter - PacketColumn)];
}

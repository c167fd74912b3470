/*
 * Turns the simulator's RAM, SP and SFP into table cells on demand, keeping only the row count
 * here. The owner has to call Refresh after the simulator changes, since the model connects to no
 * signal. The row count taken there bounds what data() answers until the next call.
 */
#include "stackmodel.h"

#include "listingmodel.h"
#include "simulator.h"

StackModel::StackModel(const Simulator& simulator, QObject* parent)
    : QAbstractTableModel(parent)
    , sim(simulator)
{
}

void StackModel::Refresh()
{
    // Views hold on to the row count, so a new one needs a reset; rows starts at 0, which makes
    // the first call with RAM take this path.
    if (rows != sim.RamRows()) {
        beginResetModel();
        rows = sim.RamRows();
        endResetModel();
    } else if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

int StackModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows;
}

int StackModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 7;
}

QVariant StackModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows)
        return {};
    const int address = index.row();
    if (role == Qt::DecorationRole) {
        static const QIcon spMark = MarkIcon(true), sfpMark = MarkIcon(false);
        // A pointer just past the RAM, such as 512 with 512 rows, equals no address and shows no
        // mark.
        if (index.column() == 0 && address == sim.Vm().sp)
            return spMark;
        if (index.column() == 1 && address == sim.Vm().sfp)
            return sfpMark;
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    const std::uint8_t byte = sim.Memory().Data()[address];
    switch (index.column()) {
    case 2: return QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
    // The int16 column shows the byte as well, as it always has.
    case 3:
    case 5: return int(byte);
    // A byte of 0xFF shows as 255 in column 3 and as -1 here.
    case 4: return int(static_cast<std::int8_t>(byte));
    case 6: return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    default: return {};
    }
}

QVariant StackModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* titles[] = {"SP\n", "SFP\n", "Addr\n(hex)", "Data\n(uint8)", "Data\n(int8)", "Data\n(int16)", "Data\n(hex)"};
    return QString::fromLatin1(titles[section]);
}

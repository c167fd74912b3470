/*
 * Shows the rows held by the AsmCore as a four-column table that reads them on demand. Since the
 * rows live outside the model, Reload must be called when they change, and SetMark after it to
 * place the mark again.
 */
#include "listingmodel.h"

#include <QPainter>
#include <QPixmap>

QIcon MarkIcon(bool red)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(red ? QColor(Qt::red) : QColor(Qt::black));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({{2, 1}, {10, 6}, {2, 11}}));
    return QIcon(pixmap);
}

ListingModel::ListingModel(const AsmCore& asmCore, QObject* parent)
    : QAbstractTableModel(parent)
    , core(asmCore)
{
}

void ListingModel::Reload()
{
    beginResetModel();
    // Cleared inside the reset because the row number belongs to the old listing.
    mark = -1;
    endResetModel();
}

void ListingModel::SetMark(int row)
{
    if (row == mark)
        return;
    const int previous = mark;
    mark = row;
    // The old row loses its icon and the new one gains it, so both are announced; -1 and rows past
    // the end are passed over.
    for (const int r : {previous, row})
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r, 0), index(r, 0), {Qt::DecorationRole});
}

int ListingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(core.Listing().size());
}

int ListingModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ListingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListingRow& row = core.Listing()[index.row()];
    if (role == Qt::DecorationRole && index.column() == 0 && index.row() == mark) {
        // Built on first use and kept, as a QPixmap needs the running QGuiApplication.
        static const QIcon icon = MarkIcon(false);
        return icon;
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 1: return row.AddressText();
    case 2: return row.BytesText();
    case 3: return row.line;
    default: return {};
    }
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* titles[] = {"", "Addr\n(hex)", "Opcode\n(hex)", "Line\n(dec)"};
    return QString::fromLatin1(titles[section]);
}

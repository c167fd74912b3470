#pragma once
// The assembler view's listing as a table over the last assembly's rows: the
// instruction-pointer mark, address, bytes and editor line. Nothing is copied; a new
// assembly resets the table, a moved mark changes one column.

#include "asmcore.h"

#include <QAbstractTableModel>
#include <QIcon>

class ListingModel : public QAbstractTableModel {
    Q_OBJECT

public:
    ListingModel(const AsmCore& core, QObject* parent = nullptr);

    void Reload();
    // The row carrying the mark, -1 for none.
    void SetMark(int row);
    int Mark() const { return mark; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const AsmCore& core;
    int mark = -1;
};

// The marks of the listing and the stack grid.
QIcon MarkIcon(bool red);

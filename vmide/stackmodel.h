#pragma once
// The simulator's data memory as a table, one row per RAM byte: the SP and SFP marks,
// the address and the byte in four forms. Rows are read from the memory when shown;
// a refresh is one dataChanged over the whole table (a reset when the row count changed).

#include <QAbstractTableModel>

class Simulator;

class StackModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit StackModel(const Simulator& simulator, QObject* parent = nullptr);

    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const Simulator& sim;
    int rows = 0;
};

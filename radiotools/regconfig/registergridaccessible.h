#pragma once
// What assistive technology finds of the register grid: a table laid out as Qt lays out a
// table view's children (the corner, the column headers, then per row its row header and
// its cells), where the Value cell of a parameter also holds the editor the grid put into
// it, and a cell the grid paints as a button is a button named by its tip that a press
// action presses. Qt's own table stops at the cells, so a screen reader could read a
// parameter's title and status but never reach its value's editor nor write it.

#include <QAccessibleWidget>
#include <QHash>
#include <QPair>

class RegisterGrid;

class RegisterGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit RegisterGridAccessible(RegisterGrid* grid);
    ~RegisterGridAccessible() override;

    // Makes every RegisterGrid answer with this interface; once is enough.
    static void Install();

    RegisterGrid* Grid() const;
    // The child index of a cell: row -1 is the header line, column -1 the row headers.
    int IndexOf(int row, int column) const;
    // The cell's interface, made once and kept while the table lives.
    QAccessibleInterface* Cell(int row, int column) const;

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    // The cells read the grid afresh on every question, so a change of rows leaves
    // nothing to move.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // A button cell pressed through its action, as a click on it presses it.
    static void Press(RegisterGrid* grid, int row, int column);

private:
    mutable QHash<QPair<int, int>, QAccessible::Id> cells;
};

/*
 * Presents the grid to assistive technology as a table whose cells, headers and painted buttons
 * are accessible objects, although the editors alone are widgets. Requests by index, position, row
 * and column or selection go through Cell, which makes a GridCellAccessible at first need and
 * keeps its ID in cells, so that the same object is given out again. Such a cell holds just the
 * grid pointer, its row and its column, and asks the grid at each call. A press runs from doAction
 * through Press into RegisterGrid::Clicked, the path of a mouse click.
 */
#include "registergridaccessible.h"

#include "registergrid.h"

#include "app/widgets/installaccessible.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>

namespace {

// One cell of the grid, or a header: row -1 is the header line, column -1 the (hidden)
// row headers, both -1 the corner. It keeps no model index: it reads the grid afresh, so
// it stays right through a rebuild of the rows and is invalid once its row is gone.
class GridCellAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
public:
    GridCellAccessible(RegisterGrid* owner, int r, int c) : grid(owner), row(r), column(c) {}

    // The grid pointer becomes null when the grid is deleted. A cell of row 9 turns invalid when a
    // rebuild leaves five rows, and valid again once there are ten or more.
    bool isValid() const override
    {
        return grid && row >= -1 && row < grid->rowCount() && column >= -1 && column < grid->columnCount();
    }
    // No QObject stands behind a cell, so Qt cannot find it by object; Cell registers it for an ID
    // instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return Table() ? Table()->window() : nullptr; }

    // The casts matter: the base classes lie at different addresses within this object, and a
    // plain this could give the caller the wrong one. Headers offer neither interface, and the
    // action interface is offered just while the cell is a button.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface && IsCell())
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface && IsButton())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QAccessibleInterface* parent() const override { return Table(); }
    int childCount() const override { return Editor() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        QWidget* editor = Editor();
        return index == 0 && editor ? QAccessible::queryAccessibleInterface(editor) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QWidget* editor = Editor();
        return child && editor && child->object() == editor ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QWidget* editor = Editor();
        if (editor && QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()).contains(x, y))
            return QAccessible::queryAccessibleInterface(editor);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name:
            return Name();
        case QAccessible::Description:
            if (QWidget* editor = Editor())
                return editor->toolTip();
            // A button's tip is already its name, so it is not given again as description.
            return Item() && !IsButton() ? Item()->toolTip() : QString();
        case QAccessible::Value:
            if (const auto* list = qobject_cast<const QComboBox*>(Editor()))
                return list->currentText();
            if (const auto* line = qobject_cast<const QLineEdit*>(Editor()))
                return line->text();
            return QString();
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    // Answers in screen coordinates. Header sections and cells are measured in different
    // viewports, each translated by its own origin. A row scrolled out of view gets a rectangle
    // outside the grid's viewport, by which state recognises it.
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        if (row == -1 && column >= 0) {
            QHeaderView* header = grid->horizontalHeader();
            if (header->isHidden())
                return QRect();
            const QRect local(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
            return local.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
        }
        if (row < 0 || column < 0)   // the corner and the row headers are not shown
            return QRect();
        const QRect local = grid->visualRect(grid->model()->index(row, column));
        return local.translated(grid->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    // The info cell is a button while the mouse is on its row and a plain cell otherwise, so its
    // role changes with Hover.
    QAccessible::Role role() const override
    {
        if (row == -1 && column == -1)
            return QAccessible::Pane;
        if (row == -1)
            return QAccessible::ColumnHeader;
        if (column == -1)
            return QAccessible::RowHeader;
        return IsButton() ? QAccessible::Button : QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const QRect shown = rect();
        const QRect view(grid->viewport()->mapToGlobal(QPoint(0, 0)), grid->viewport()->size());
        // Headers are left out: the header line lies above the viewport and would count as
        // scrolled away.
        if (row >= 0 && column >= 0 && !shown.intersects(view)) {
            st.invisible = true;
            st.offscreen = true;
        }
        if (!IsCell())
            return st;
        const QModelIndex index = grid->model()->index(row, column);
        if (grid->selectionModel()->isSelected(index))
            st.selected = true;
        if (grid->currentIndex() == index)
            st.focused = true;
        // Picture cells are made with the enabled flag alone, so they are neither selectable nor
        // focusable.
        if (Item() && (Item()->flags() & Qt::ItemIsSelectable)) {
            st.selectable = true;
            st.focusable = true;
        }
        if (QWidget* editor = Editor()) {
            st.editable = editor->isEnabled();
            st.disabled = !editor->isEnabled();
        }
        return st;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        return IsCell() && grid->selectionModel()->isSelected(grid->model()->index(row, column));
    }
    // Takes the header from the table's own Cell, so a cell in row 4, column 3 hands out the same
    // object for (-1, 3) as the table does.
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        if (!IsCell() || grid->horizontalHeader()->isHidden())
            return {};
        RegisterGridAccessible* owner = Owner();
        return owner ? QList<QAccessibleInterface*>{owner->Cell(-1, column)} : QList<QAccessibleInterface*>();
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column; }
    int rowIndex() const override { return row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return Table(); }

    // QAccessibleActionInterface, for the cells the grid paints as buttons.
    QStringList actionNames() const override
    {
        return IsButton() ? QStringList{pressAction()} : QStringList();
    }
    // Asks IsButton again, because an info cell that offered the action may have lost its button
    // when the mouse moved on.
    void doAction(const QString& name) override
    {
        if (name == pressAction() && IsButton())
            RegisterGridAccessible::Press(grid, row, column);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    bool Of(const RegisterGrid* g) const { return grid == g; }
    int Row() const { return row; }
    int Column() const { return column; }

private:
    bool IsCell() const { return isValid() && row >= 0 && column >= 0; }
    bool IsButton() const { return IsCell() && grid->IsButton(row, column); }
    QTableWidgetItem* Item() const { return IsCell() ? grid->item(row, column) : nullptr; }
    QWidget* Editor() const
    {
        return IsCell() && column == RegisterGrid::ValueColumn ? grid->Editor(row) : nullptr;
    }
    QAccessibleInterface* Table() const { return grid ? QAccessible::queryAccessibleInterface(grid) : nullptr; }
    RegisterGridAccessible* Owner() const { return dynamic_cast<RegisterGridAccessible*>(Table()); }

    // Row headers count from 1, so row 0 is named "1". AddRow puts no item into the Value column,
    // hence the name from the title column; a row without editor gets none there.
    QString Name() const
    {
        if (row == -1 && column >= 0) {
            const QTableWidgetItem* header = grid->horizontalHeaderItem(column);
            return header ? header->text() : QString();
        }
        if (row >= 0 && column == -1)
            return QString::number(row + 1);
        if (!IsCell())
            return QString();
        // A button is named by what it does; a value by the parameter it holds.
        if (IsButton())
            return Item()->toolTip();
        if (column == RegisterGrid::ValueColumn) {
            const QTableWidgetItem* title = grid->item(row, RegisterGrid::TitleColumn);
            return Editor() && title ? title->text() : QString();
        }
        return Item() ? Item()->text() : QString();
    }

    QPointer<RegisterGrid> grid;
    const int row;
    const int column;
};

} // namespace

RegisterGridAccessible::RegisterGridAccessible(RegisterGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

// Cells are kept until the table's interface goes, also those whose row is gone. Deleting by ID
// takes each out of Qt's registry as well.
RegisterGridAccessible::~RegisterGridAccessible()
{
    for (QAccessible::Id id : std::as_const(cells))
        QAccessible::deleteAccessibleInterface(id);
}

void RegisterGridAccessible::Install()
{
    InstallAccessible<RegisterGrid, RegisterGridAccessible>();
}

RegisterGrid* RegisterGridAccessible::Grid() const
{
    return static_cast<RegisterGrid*>(widget());
}

// Clicked is private and the grid's friend is this class, not GridCellAccessible, so the cell
// presses through here.
void RegisterGridAccessible::Press(RegisterGrid* grid, int row, int column)
{
    grid->Clicked(row, column);
}

// Counts line by line with the headers included, so a grid of 8 columns has 9 children per line:
// the corner is 0, cell (0, 0) is 10 and cell (2, 3) is 3 * 9 + 3 + 1 = 31. child undoes this: 31
// / 9 - 1 = 2 and 31 % 9 - 1 = 3.
int RegisterGridAccessible::IndexOf(int row, int column) const
{
    return (row + 1) * (Grid()->columnCount() + 1) + column + 1;
}

// Row or column -1 means a header and is accepted; anything further out gives null. An entry stays
// in cells when its row goes and serves again if a row of that number returns.
QAccessibleInterface* RegisterGridAccessible::Cell(int row, int column) const
{
    const RegisterGrid* grid = Grid();
    if (row < -1 || row >= grid->rowCount() || column < -1 || column >= grid->columnCount())
        return nullptr;
    const QPair<int, int> key(row, column);
    if (const auto found = cells.constFind(key); found != cells.constEnd())
        if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*found))
            return cell;
    auto* cell = new GridCellAccessible(Grid(), row, column);
    // Registering hands the cell over to Qt, so from here on it is deleted through its ID.
    cells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

void* RegisterGridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int RegisterGridAccessible::childCount() const
{
    return (Grid()->rowCount() + 1) * (Grid()->columnCount() + 1);
}

QAccessibleInterface* RegisterGridAccessible::child(int index) const
{
    const int columns = Grid()->columnCount() + 1;
    if (index < 0 || index >= childCount())
        return nullptr;
    return Cell(index / columns - 1, index % columns - 1);
}

// An editor's interface is refused by the cast, being the child of a cell and not of the table; a
// cell of another grid or of a row that is gone gets -1 too.
int RegisterGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* cell = dynamic_cast<const GridCellAccessible*>(child);
    if (!cell || !cell->Of(Grid()) || !cell->isValid())
        return -1;
    return IndexOf(cell->Row(), cell->Column());
}

// The header is tried first because it has its own viewport, outside the one indexAt looks in. A
// position over an editor gives its cell, whose own childAt then finds the editor.
QAccessibleInterface* RegisterGridAccessible::childAt(int x, int y) const
{
    RegisterGrid* grid = Grid();
    QHeaderView* header = grid->horizontalHeader();
    const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
    if (!header->isHidden() && header->viewport()->rect().contains(inHeader))
        return Cell(-1, header->logicalIndexAt(inHeader.x()));
    const QModelIndex index = grid->indexAt(grid->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? Cell(index.row(), index.column()) : nullptr;
}

// Climbs from the focused widget to the one placed directly in the viewport, so focus on a part
// inside an editor still finds the editor. Failing that, the grid's current cell is the answer, or
// null.
QAccessibleInterface* RegisterGridAccessible::focusChild() const
{
    RegisterGrid* grid = Grid();
    // An editor with the keyboard focus is what the user works on.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w->parentWidget() == grid->viewport())
            return QAccessible::queryAccessibleInterface(w);
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? Cell(current.row(), current.column()) : nullptr;
}

// Unlike Cell, refuses -1: a header is no table cell. The upper bounds are left to Cell.
QAccessibleInterface* RegisterGridAccessible::cellAt(int row, int column) const
{
    if (row < 0 || column < 0)
        return nullptr;
    return Cell(row, column);
}

int RegisterGridAccessible::selectedCellCount() const
{
    return int(Grid()->selectionModel()->selectedIndexes().size());
}

QList<QAccessibleInterface*> RegisterGridAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> selected;
    for (const QModelIndex& index : Grid()->selectionModel()->selectedIndexes())
        selected << Cell(index.row(), index.column());
    return selected;
}

QString RegisterGridAccessible::columnDescription(int column) const
{
    const QTableWidgetItem* header = Grid()->horizontalHeaderItem(column);
    return header ? header->text() : QString();
}

QString RegisterGridAccessible::rowDescription(int row) const
{
    const QTableWidgetItem* title = Grid()->item(row, RegisterGrid::TitleColumn);
    return title ? title->text() : QString();
}

int RegisterGridAccessible::columnCount() const
{
    return Grid()->columnCount();
}

int RegisterGridAccessible::rowCount() const
{
    return Grid()->rowCount();
}

int RegisterGridAccessible::selectedColumnCount() const
{
    return int(selectedColumns().size());
}

int RegisterGridAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

// The selection model names a column here when all its rows are selected, so one selected cell in
// a longer grid gives an empty list.
QList<int> RegisterGridAccessible::selectedColumns() const
{
    QList<int> columns;
    for (const QModelIndex& index : Grid()->selectionModel()->selectedColumns())
        columns << index.column();
    return columns;
}

QList<int> RegisterGridAccessible::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : Grid()->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

bool RegisterGridAccessible::isColumnSelected(int column) const
{
    return Grid()->selectionModel()->isColumnSelected(column);
}

bool RegisterGridAccessible::isRowSelected(int row) const
{
    return Grid()->selectionModel()->isRowSelected(row);
}

// The grid selects one cell at a time: a row or a column is never selected as a whole.
bool RegisterGridAccessible::selectRow(int)
{
    return false;
}

bool RegisterGridAccessible::selectColumn(int)
{
    return false;
}

// Answers false unless the row is selected as a whole. Clearing everything loses no other cell,
// since the grid selects one at a time.
bool RegisterGridAccessible::unselectRow(int row)
{
    if (!isRowSelected(row))
        return false;
    Grid()->clearSelection();
    return true;
}

bool RegisterGridAccessible::unselectColumn(int column)
{
    if (!isColumnSelected(column))
        return false;
    Grid()->clearSelection();
    return true;
}

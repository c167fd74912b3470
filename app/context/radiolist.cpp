/*
 * Draws the radio records as table rows and answers questions about them from the cells alone,
 * with no copy of the records kept. Fill rebuilds the rows: SetRow writes texts and key, SetMark
 * lays a picture widget over the two mark cells, and PlateMarks then matches those widgets to the
 * selection. The lookups read the same cells back: the key from the name cell's user data,
 * location and role from the marks' tags. Column widths follow each resize.
 */
#include "radiolist.h"

#include "app/widgets/appimages.h"
#include "app/widgets/paintedbutton.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSignalBlocker>

namespace {

struct MarkKind {
    const char* value;
    const char* image;
    const char* tip;
};

constexpr MarkKind kLocationMarks[] = {{"LOCAL", "list_radio_local_red", "Local Radio"},
                                   {"REMOTE", "list_radio_remote", "Remote Radio"}};
constexpr MarkKind kRoleMarks[] = {{"NODE", "list_radio_node", "Node"}, {"GATEWAY", "list_radio_gateway", "Gateway"}};

// Relative widths of the five columns.
constexpr int kWidths[] = {4, 15, 4, 15, 15};

} // namespace

RadioList::RadioList(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    setStyleSheet(QStringLiteral("QTableWidget { gridline-color: white; }"));
    QPalette p = palette();
    p.setColor(QPalette::AlternateBase, QColor(230, 230, 255));
    setPalette(p);
}

void RadioList::Reset()
{
    const QSignalBlocker blocker(this);
    // Having no columns is what makes the next Fill call SetupColumns, and what makes FitColumns
    // do nothing meanwhile.
    setRowCount(0);
    setColumnCount(0);
}

void RadioList::SetupColumns()
{
    setColumnCount(5);
    setHorizontalHeaderLabels({QString(), QStringLiteral("Name"), QString(), QStringLiteral("MAC"),
                               QStringLiteral("PROJECT")});
    horizontalHeader()->show();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 8);
    setAlternatingRowColors(true);
    FitColumns();
}

void RadioList::Fill(const QList<RadioRecord>& radios)
{
    const QSignalBlocker blocker(this);
    // Taken before the rows go: setRowCount(0) loses the cursor.
    const int cursor = CursorRow();
    setRowCount(0);
    if (columnCount() == 0)
        SetupColumns();
    setRowCount(1);
    // Row 0 starts as the blank gateway slot and stays so unless a gateway turns up in the list
    // below.
    SetRow(0, RadioRecord{});
    int next = 1;
    for (const RadioRecord& radio : radios) {
        int r;
        // The gateway goes to row 0 wherever it stands in the list; the others fill up from row 1.
        // For node, gateway, node the rows become 1, 0, 2, and next ends at 3, the row count.
        if (radio.state == QLatin1String("GATEWAY")) {
            r = 0;
        } else {
            r = next++;
            setRowCount(next);
        }
        SetRow(r, radio);
    }
    // A cursor on row 5 of a list that now has 3 rows lands on row 2.
    if (cursor >= 0)
        SetCursorRow(qMin(cursor, rowCount() - 1));
    if (Mac(0).isEmpty())
        item(0, NameColumn)->setData(Qt::UserRole, QStringLiteral("-1"));
    // The marks are new widgets without plates, so they are matched to the selection even when the
    // cursor was not set again.
    PlateMarks();
}

void RadioList::SetRow(int row, const RadioRecord& radio)
{
    const QString values[] = {QString(), radio.name, QString(), radio.mac, radio.script};
    for (int c = 0; c < 5; ++c)
        setItem(row, c, new QTableWidgetItem(values[c]));
    // The key travels as text in the name cell's user data; KeyText and Key read it back from
    // there.
    item(row, NameColumn)->setData(Qt::UserRole, QString::number(radio.id));
    // Row 0 can be written twice in one Fill, first blank and then with the gateway, so old marks
    // are taken off before new ones are decided on.
    removeCellWidget(row, LocationColumn);
    removeCellWidget(row, RoleColumn);
    if (radio.id < 0 && radio.mac.isEmpty())
        return;   // the blank gateway slot: no marks
    SetMark(row, LocationColumn, radio.location);
    SetMark(row, RoleColumn, radio.state);
}

void RadioList::SetMark(int row, Column column, const QString& value)
{
    auto* mark = new PaintedButton;
    // Clicks fall through to the list, so a click on a mark selects its row. The hover
    // falls through as well, so the tip that the mouse finds is the cell's.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The two tables must keep the same length: the choice between them compiles as an array only
    // while both have the same type.
    for (const MarkKind& m : column == LocationColumn ? kLocationMarks : kRoleMarks) {
        if (value == QLatin1String(m.value)) {
            mark->SetImage(AppImage(QLatin1String(m.image)), QLatin1String(m.value));
            mark->setToolTip(QLatin1String(m.tip));
            item(row, column)->setToolTip(QLatin1String(m.tip));
        }
    }
    setCellWidget(row, column, mark);
}

int RadioList::CursorRow() const
{
    const int row = currentRow();
    return row >= 0 && row < rowCount() ? row : -1;
}

void RadioList::SetCursorRow(int row)
{
    // A negative row makes both indexes -1, which leaves the table without a current cell.
    setCurrentCell(row, row < 0 ? -1 : NameColumn);
}

QString RadioList::KeyText(int row) const
{
    const QTableWidgetItem* it = item(row, NameColumn);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

int RadioList::Key(int row) const
{
    bool ok = false;
    const int key = KeyText(row).toInt(&ok);
    return ok ? key : -1;
}

QString RadioList::Text(int row, Column column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

PaintedButton* RadioList::Mark(int row, Column column) const
{
    return qobject_cast<PaintedButton*>(cellWidget(row, column));
}

QString RadioList::Tag(int row, Column column) const
{
    const PaintedButton* mark = Mark(row, column);
    return mark ? mark->GetTag() : QString();
}

bool RadioList::AnyTag(Column column, const QString& lowerTag) const
{
    // The test for a mark comes first because Tag gives empty text for a row without one, which
    // would match an empty lowerTag.
    for (int row = 0; row < rowCount(); ++row)
        if (Mark(row, column) && Tag(row, column).toLower() == lowerTag)
            return true;
    return false;
}

int RadioList::FindMac(const QString& mac) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (Mac(row) == mac)
            return row;
    return -1;
}

int RadioList::FindKey(int id) const
{
    // The test of id keeps -1 from finding the blank gateway slot, whose key is also -1.
    for (int row = 0; id >= 0 && row < rowCount(); ++row)
        if (Key(row) == id)
            return row;
    return -1;
}

bool RadioList::ShowsRadio(int row, int id, const QString& mac, const QString& location) const
{
    return row >= 0 && row < rowCount() && Key(row) == id && Mac(row) == mac && Tag(row, LocationColumn) == location;
}

void RadioList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableWidget::selectionChanged(selected, deselected);
    PlateMarks();
}

void RadioList::PlateMarks()
{
    const QColor plate = palette().color(QPalette::Base);
    for (int row = 0; row < rowCount(); ++row) {
        const bool highlighted = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
        // Rows that are not highlighted get an invalid colour, which takes back the plate of a row
        // that has lost the selection.
        for (Column column : {LocationColumn, RoleColumn})
            if (PaintedButton* mark = Mark(row, column))
                mark->SetPlate(highlighted ? plate : QColor());
    }
}

void RadioList::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    FitColumns();
}

void RadioList::FitColumns()
{
    if (columnCount() != 5)
        return;
    int total = 0;
    for (int w : kWidths)
        total += w;
    // The viewport's width leaves out the vertical scroll bar, so the columns fill just what can
    // be seen.
    const int width = viewport()->width();
    int used = 0;
    for (int c = 0; c < 4; ++c) {
        const int w = width * kWidths[c] / total;
        setColumnWidth(c, w);
        used += w;
    }
    // The last column takes what the divisions dropped. At width 500 with a total of 53 the first
    // four get 37, 141, 37 and 141, together 356, and this one gets 144.
    setColumnWidth(4, qMax(0, width - used));
}

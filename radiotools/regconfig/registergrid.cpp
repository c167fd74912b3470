/*
 * Builds a table with one row per register parameter and turns edits and clicks in it into calls
 * of the functions its owner sets. SetRows empties the table and lets AddRow fill each row: a real
 * widget edits the value, while buttons and lamp are table items that hold a pixmap and its name.
 * The edit handlers keep the row number they were built with, so rows change place only through a
 * new SetRows. IsButton decides for clicks and double clicks alike what a button is; for the info
 * button this depends on hoverRow, which Hover keeps.
 */
#include "registergrid.h"

#include "registergridaccessible.h"

#include "app/widgets/appimages.h"
#include "app/widgets/paintedbutton.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

// Column widths in proportion, as the window has always laid them out.
constexpr int kWidths[RegisterGrid::ColumnCount] = {8, 30, 4, 30, 4, 4, 4, 14};
// The name of a cell's picture; its pixmap is the item's decoration.
constexpr int kPictureRole = Qt::UserRole;

// A line whose typing replaces the character after the cursor, as hex digits are
// typed over a key of fixed length.
class OverwriteLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // Selects the character after the cursor and lets the base class type over it, so the length
    // stays the same: typing F in "A1B2" with the cursor after the A gives "AFB2". At the end of
    // the text the character is appended, and an existing selection is replaced as in any line.
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString typed = event->text();
        // Backspace also carries a text, but a control character; without isPrint it would delete
        // the character after the cursor instead of the one before.
        if (!typed.isEmpty() && typed[0].isPrint() && !hasSelectedText() && cursorPosition() < text().size())
            setSelection(cursorPosition(), 1);
        QLineEdit::keyPressEvent(event);
    }
};

// The application's style with white grid lines. Set on the grid alone: a style sheet
// would reach every editor in the grid and make a large map slow to show.
class WhiteGridStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_Table_GridLineColor)
            return static_cast<int>(qRgb(255, 255, 255));
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Draws a cell's picture in its middle, as the painted buttons do.
class CentredPictureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two steps: the style paints the cell without its icon, so that background and
    // selection look as usual, then the pixmap goes in the middle.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        // This fills in the icon from the item, so the icon can be taken out only after it.
        initStyleOption(&background, index);
        background.icon = QIcon();
        background.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget* view = option.widget;
        (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        PaintCentred(*painter, option.rect, index.data(Qt::DecorationRole).value<QPixmap>(), QString(), option.font,
                     option.palette.color(QPalette::Text));
    }
};

} // namespace

RegisterGrid::RegisterGrid(QWidget* parent) : QTableWidget(parent)
{
    RegisterGridAccessible::Install();
    // Without tracking, cellEntered comes only while a mouse button is held, and the info button
    // would not follow the mouse.
    setMouseTracking(true);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* whiteLines = new WhiteGridStyle;
    // setStyle does not take ownership; the grid as parent deletes the style.
    whiteLines->setParent(this);
    setStyle(whiteLines);
    auto* pictures = new CentredPictureDelegate(this);
    for (Column c : {InfoColumn, WriteColumn, ReadColumn, LampColumn})
        setItemDelegateForColumn(c, pictures);
    connect(this, &QTableWidget::cellEntered, this, [this](int row, int) { Hover(row); });
    connect(this, &QTableWidget::cellClicked, this, &RegisterGrid::Clicked);
    // The first click of a double click on a button has pressed it; the second opens
    // nothing.
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (!IsButton(row, column) && onDoubleClicked)
            onDoubleClicked();
    });
}

void RegisterGrid::SetupColumns()
{
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QStringLiteral("Register"), QStringLiteral("Parameter"), QString(),
                               QStringLiteral("Value"), QString(), QString(), QString(), QStringLiteral("Status")});
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // minimumSizeHint counts its rows with the same height; change both together.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    FitColumns();
}

// Shares the viewport's width out by kWidths, whose sum is 98. Division rounds down, so the
// columns never exceed the viewport: 1000 pixels give 81, 306, 40, 306, 40, 40, 40 and 142,
// together 995. Before SetupColumns there are no columns and the loop does nothing.
void RegisterGrid::FitColumns()
{
    int sum = 0;
    for (int w : kWidths)
        sum += w;
    const int total = viewport()->width();
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, total * kWidths[c] / sum);
}

QSize RegisterGrid::minimumSizeHint() const
{
    constexpr int kRows = 6;
    QSize hint = QTableWidget::minimumSizeHint();
    hint.setHeight(qMax(hint.height(), horizontalHeader()->sizeHint().height() +
                                           kRows * (fontMetrics().height() + 8) + 2 * frameWidth()));
    return hint;
}

void RegisterGrid::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    FitColumns();
}

bool RegisterGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel scrolls the grid. A drop list the user has not taken up (clicked, or
    // reached with the keyboard) passes it on, so that scrolling over the Value column
    // changes no parameter.
    if (event->type() == QEvent::Wheel) {
        const auto* list = qobject_cast<QComboBox*>(watched);
        if (list && !list->hasFocus()) {
            // Returning true keeps the wheel from the list, and ignoring the event lets Qt offer
            // it to the parent, the viewport, which scrolls.
            event->ignore();
            return true;
        }
    }
    // Over an editor the grid sees no mouse moves and sends no cellEntered. The editor is a child
    // of the viewport, so its geometry is already in the coordinates indexAt takes.
    if (event->type() == QEvent::Enter)
        if (auto* editor = qobject_cast<QWidget*>(watched))
            Hover(indexAt(editor->geometry().center()).row());
    return QTableWidget::eventFilter(watched, event);
}

void RegisterGrid::SetRows(const QList<RegisterTemplate>& templates)
{
    setUpdatesEnabled(false);
    // Removing all rows deletes the old items and editors. AddRow sets just the cells a parameter
    // needs, so a row that was kept could show the buttons of an earlier parameter.
    setRowCount(0);
    if (columnCount() == 0)
        SetupColumns();
    // The number named an old row; if it stayed, Hover would return early on the new row of that
    // number and show no info picture.
    hoverRow = -1;
    setRowCount(static_cast<int>(templates.size()));
    for (int row = 0; row < templates.size(); ++row)
        AddRow(row, templates[row]);
    setUpdatesEnabled(true);
}

void RegisterGrid::AddRow(int row, const RegisterTemplate& t)
{
    using W = RegisterTemplate::Widget;
    setItem(row, LabelColumn, new QTableWidgetItem(t.label));
    setItem(row, TitleColumn, new QTableWidgetItem(t.title));
    setItem(row, StatusColumn, new QTableWidgetItem(QStringLiteral("UNKNOWN")));
    SetPicture(row, InfoColumn, QString(), QString());

    QWidget* editor = nullptr;
    if (t.widget == W::DropBox) {
        auto* list = new QComboBox;
        for (int i = 0; i < t.items.size(); ++i)
            list->addItem(t.items[i], t.RawValue(i) ? QVariant(*t.RawValue(i)) : QVariant());
        bool isIndex = false;
        const int index = t.defaultWidget.toInt(&isIndex);
        // The default is a position in the list: "2" selects the third item. No number, a negative
        // one or one past the end selects nothing. It is set before the connect below, so it
        // reports no edit.
        list->setCurrentIndex(isIndex && index >= 0 && index < list->count() ? index : -1);
        list->setFocusPolicy(Qt::StrongFocus);   // the wheel gives it no focus
        connect(list, &QComboBox::currentIndexChanged, this, [this, row] {
            if (onEdited)
                onEdited(row);
        });
        editor = list;
    } else if (t.widget == W::Int || t.widget == W::Text) {
        const bool overwrite = t.widget == W::Text && t.value == RegisterTemplate::Value::Hex;
        QLineEdit* line = overwrite ? new OverwriteLineEdit(t.defaultWidget) : new QLineEdit(t.defaultWidget);
        // textEdited, unlike textChanged, stays silent on setText, so a value put in by code is no
        // edit.
        connect(line, &QLineEdit::textEdited, this, [this, row] {
            if (onEdited)
                onEdited(row);
        });
        editor = line;
    }
    if (editor) {
        editor->installEventFilter(this);
        editor->setEnabled(!t.readOnly);
        editor->setToolTip(t.description);
        // A screen reader names the value by its parameter, as the eye reads the row.
        editor->setAccessibleName(t.title);
        setCellWidget(row, ValueColumn, editor);
    }
    if (t.widget == W::Reserved)
        return;
    SetPicture(row, WriteColumn, QStringLiteral("Write"), QStringLiteral("Write in temporary memory"));
    SetPicture(row, ReadColumn, QStringLiteral("Refresh"), QStringLiteral("Read parameter from EEPROM"));
    // Comes after the write picture, because SetState gives a lamp just to rows that have one.
    SetState(row, QStringLiteral("UNKNOWN"), QStringLiteral("WhiteLed"));
}

// Makes the cell's item at first use and changes it afterwards. The name is stored beside the
// pixmap because Picture and Lamp answer with it, and the tip also names a button for screen
// readers.
void RegisterGrid::SetPicture(int row, Column column, const QString& name, const QString& tip)
{
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        // A picture is pressed, not selected: a selected cell would be painted over it.
        it->setFlags(Qt::ItemIsEnabled);
        setItem(row, column, it);
    }
    it->setData(Qt::DecorationRole, name.isEmpty() ? QPixmap() : AppImage(name));
    it->setData(kPictureRole, name);
    it->setToolTip(tip);
}

// An existing item is the mark, whatever its picture. For a row outside the table, such as -1,
// item returns null, so Hover may ask without a check.
bool RegisterGrid::HasButton(int row, Column column) const
{
    return item(row, column) != nullptr;
}

bool RegisterGrid::IsButton(int row, int column) const
{
    switch (column) {
    case InfoColumn: return row == hoverRow && HasButton(row, InfoColumn);
    case WriteColumn:
    case ReadColumn: return HasButton(row, static_cast<Column>(column));
    default: return false;
    }
}

QString RegisterGrid::Picture(int row, Column column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->data(kPictureRole).toString() : QString();
}

// RegisterGridAccessible::Press comes through here too. A click on text, on the lamp or on an info
// button that is not shown does nothing.
void RegisterGrid::Clicked(int row, int column)
{
    if (!IsButton(row, column))
        return;
    if (column == InfoColumn && onInfo)
        onInfo();
    else if (column == WriteColumn && onWrite)
        onWrite(row);
    else if (column == ReadColumn && onRead)
        onRead(row);
}

void RegisterGrid::SetState(int row, const QString& status, const QString& lamp)
{
    SetStatus(row, status);
    if (HasButton(row, WriteColumn))   // reserved rows have no lamp
        SetPicture(row, LampColumn, lamp, QString());
}

void RegisterGrid::SetStatus(int row, const QString& status)
{
    if (QTableWidgetItem* it = item(row, StatusColumn))
        it->setText(status);
}

QString RegisterGrid::Status(int row) const
{
    const QTableWidgetItem* it = item(row, StatusColumn);
    return it ? it->text() : QString();
}

QString RegisterGrid::Lamp(int row) const
{
    return Picture(row, LampColumn);
}

// An empty line gives an empty string, not nothing; a list without a selection has no valid data
// and gives nothing.
std::optional<QString> RegisterGrid::EditorValue(int row) const
{
    const QWidget* editor = Editor(row);
    if (!editor || !editor->isEnabled())
        return std::nullopt;
    if (const auto* list = qobject_cast<const QComboBox*>(editor)) {
        const QVariant raw = list->currentData();
        return raw.isValid() ? std::optional(raw.toString()) : std::nullopt;
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    return std::nullopt;
}

void RegisterGrid::ShowValue(int row, const QString& value)
{
    QWidget* editor = Editor(row);
    if (!editor)
        return;
    // A drop list reports a changed index even when code sets it; blocking its signals until the
    // end of this method keeps onEdited from being called.
    const QSignalBlocker quiet(editor);
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        const int index = list->findData(value);
        if (index >= 0)
            list->setCurrentIndex(index);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(value);
    }
}

// Moves the info picture from the old row to the new one, so a mouse move changes two cells at
// most. Row -1, from a position outside the rows, just removes the old picture.
void RegisterGrid::Hover(int row)
{
    if (row == hoverRow)
        return;
    if (HasButton(hoverRow, InfoColumn))
        SetPicture(hoverRow, InfoColumn, QString(), QString());
    hoverRow = row;
    if (HasButton(row, InfoColumn))
        SetPicture(row, InfoColumn, QStringLiteral("info"), QStringLiteral("Hyperlink"));
}

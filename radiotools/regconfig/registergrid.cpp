#include "registergrid.h"

#include "app/widgets/appimages.h"
#include "app/widgets/ledctrl.h"
#include "app/widgets/paintedbutton.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// Column widths in proportion, as the window has always laid them out.
constexpr int kWidths[RegisterGrid::ColumnCount] = {8, 30, 4, 30, 4, 4, 4, 14};

// A line whose typing replaces the character after the cursor, as hex digits are
// typed over a key of fixed length.
class OverwriteLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString typed = event->text();
        if (!typed.isEmpty() && typed[0].isPrint() && !hasSelectedText() && cursorPosition() < text().size())
            setSelection(cursorPosition(), 1);
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

RegisterGrid::RegisterGrid(QWidget* parent) : QTableWidget(parent)
{
    setMouseTracking(true);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setStyleSheet(QStringLiteral("QTableWidget { gridline-color: rgb(255, 255, 255); }"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QTableWidget::cellEntered, this, [this](int row, int) { Hover(row); });
}

void RegisterGrid::SetupColumns()
{
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QStringLiteral("Register"), QStringLiteral("Parameter"), QString(),
                               QStringLiteral("Value"), QString(), QString(), QString(), QStringLiteral("Status")});
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    FitColumns();
}

void RegisterGrid::FitColumns()
{
    int sum = 0;
    for (int w : kWidths)
        sum += w;
    const int total = viewport()->width();
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, total * kWidths[c] / sum);
}

void RegisterGrid::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    FitColumns();
}

void RegisterGrid::SetRows(const QList<RegisterTemplate>& templates)
{
    setUpdatesEnabled(false);
    setRowCount(0);
    if (columnCount() == 0)
        SetupColumns();
    hoverRow = -1;
    lamps = QStringList(templates.size(), QString());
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
    setCellWidget(row, InfoColumn, new PaintedButton);

    QWidget* editor = nullptr;
    if (t.widget == W::DropBox) {
        auto* list = new QComboBox;
        for (int i = 0; i < t.items.size(); ++i)
            list->addItem(t.items[i], t.RawValue(i) ? QVariant(*t.RawValue(i)) : QVariant());
        bool isIndex = false;
        const int index = t.defaultWidget.toInt(&isIndex);
        list->setCurrentIndex(isIndex && index >= 0 && index < list->count() ? index : -1);
        connect(list, &QComboBox::currentIndexChanged, this, [this, row] {
            if (onEdited)
                onEdited(row);
        });
        editor = list;
    } else if (t.widget == W::Int || t.widget == W::Text) {
        const bool overwrite = t.widget == W::Text && t.value == RegisterTemplate::Value::Hex;
        QLineEdit* line = overwrite ? new OverwriteLineEdit(t.defaultWidget) : new QLineEdit(t.defaultWidget);
        connect(line, &QLineEdit::textEdited, this, [this, row] {
            if (onEdited)
                onEdited(row);
        });
        editor = line;
    }
    if (editor) {
        editor->setEnabled(!t.readOnly);
        editor->setToolTip(t.description);
        setCellWidget(row, ValueColumn, editor);
    }
    if (t.widget == W::Reserved)
        return;

    const struct {
        Column column;
        const char* image;
        const char* tip;
        std::function<void(int)> RegisterGrid::*action;
    } buttons[] = {
        {WriteColumn, "Write", "Write in temporary memory", &RegisterGrid::onWrite},
        {ReadColumn, "Refresh", "Read parameter from EEPROM", &RegisterGrid::onRead},
    };
    for (const auto& b : buttons) {
        auto* button = new PaintedButton;
        button->SetImage(AppImage(QLatin1String(b.image)));
        button->setToolTip(QLatin1String(b.tip));
        button->click = [this, row, action = b.action] {
            if (this->*action)
                (this->*action)(row);
        };
        setCellWidget(row, b.column, button);
    }
    setCellWidget(row, LampColumn, new LedCtrl);
    SetState(row, QStringLiteral("UNKNOWN"), QStringLiteral("WhiteLed"));
}

void RegisterGrid::SetState(int row, const QString& status, const QString& lamp)
{
    SetStatus(row, status);
    if (auto* led = qobject_cast<LedCtrl*>(cellWidget(row, LampColumn))) {
        led->SetImage(AppImage(lamp));
        lamps[row] = lamp;
    }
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
    return row >= 0 && row < lamps.size() ? lamps[row] : QString();
}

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
    const QSignalBlocker quiet(editor);
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        const int index = list->findData(value);
        if (index >= 0)
            list->setCurrentIndex(index);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(value);
    }
}

void RegisterGrid::Hover(int row)
{
    if (row == hoverRow)
        return;
    if (auto* old = qobject_cast<PaintedButton*>(cellWidget(hoverRow, InfoColumn))) {
        old->SetImage(QPixmap());
        old->setToolTip(QString());
        old->click = nullptr;
    }
    hoverRow = row;
    if (auto* info = qobject_cast<PaintedButton*>(cellWidget(row, InfoColumn))) {
        info->SetImage(AppImage(QStringLiteral("info")));
        info->setToolTip(QStringLiteral("Hyperlink"));
        info->click = [this] {
            if (onInfo)
                onInfo();
        };
    }
}

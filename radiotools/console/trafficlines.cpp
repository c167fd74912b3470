#include "trafficlines.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

TrafficLines::TrafficLines(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UpdateScrollBars();
}

TrafficLines::~TrafficLines() = default;

void TrafficLines::AppendLines(const QStringList& added)
{
    if (added.isEmpty())
        return;
    for (const QString& line : added)
        lines.push_back(line);
    UpdateScrollBars();
    viewport()->update();
    emit Changed();
}

void TrafficLines::RemoveFirst(qsizetype count)
{
    count = std::min(count, LineCount());
    if (count <= 0)
        return;
    lines.erase(lines.begin(), lines.begin() + count);
    first += count;
    layouts.erase(layouts.begin(), layouts.lower_bound(first));
    anchor = Clamped(anchor);
    cursor = Clamped(cursor);
    QScrollBar* vertical = verticalScrollBar();
    const int top = vertical->value();
    UpdateScrollBars();
    vertical->setValue(static_cast<int>(std::max<qsizetype>(0, top - count)));
    viewport()->update();
    emit Changed();
}

void TrafficLines::SetLines(std::deque<QString> replacement)
{
    first += LineCount();
    lines = std::move(replacement);
    layouts.clear();
    anchor = cursor = Place{first, 0};
    UpdateScrollBars();
    viewport()->update();
    emit Changed();
}

QString TrafficLines::Text() const
{
    QString text;
    for (const QString& line : lines) {
        if (&line != &lines.front())
            text += QLatin1Char('\n');
        text += line;
    }
    return text;
}

QString TrafficLines::SelectedText() const
{
    const Place from = std::min(anchor, cursor), to = std::max(anchor, cursor);
    if (from == to)
        return {};
    if (from.line == to.line)
        return LineAt(from.line).mid(from.column, to.column - from.column);
    QString text = LineAt(from.line).mid(from.column);
    for (qint64 line = from.line + 1; line < to.line; ++line)
        text += QLatin1Char('\n') + LineAt(line);
    return text + QLatin1Char('\n') + LineAt(to.line).left(to.column);
}

void TrafficLines::SelectAll()
{
    if (lines.empty())
        return;
    anchor = {first, 0};
    cursor = End();
    viewport()->update();
}

void TrafficLines::Copy() const
{
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

void TrafficLines::ScrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

const QString& TrafficLines::LineAt(qint64 line) const
{
    return lines[static_cast<std::size_t>(line - first)];
}

qint64 TrafficLines::TopLine() const
{
    return first + verticalScrollBar()->value();
}

const QTextLayout& TrafficLines::LayoutOf(qint64 line) const
{
    std::unique_ptr<QTextLayout>& layout = layouts[line];
    if (layout)
        return *layout;
    layout = std::make_unique<QTextLayout>(LineAt(line), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    const qreal width = std::max(1, viewport()->width() - 2 * margin);
    const int rowHeight = RowHeight();
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine part = layout->createLine();
        if (!part.isValid())
            break;
        part.setLineWidth(width);
        part.setPosition(QPointF(0, row * rowHeight));
    }
    layout->endLayout();
    return *layout;
}

int TrafficLines::HeightOf(qint64 line) const
{
    return std::max(1, LayoutOf(line).lineCount()) * RowHeight();
}

int TrafficLines::RowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int TrafficLines::Room() const
{
    return std::max(1, viewport()->height() - 2 * margin);
}

int TrafficLines::Rows() const
{
    return std::max(1, Room() / RowHeight());
}

qint64 TrafficLines::TopShowingAtBottom(qint64 line) const
{
    qint64 top = line;
    int used = HeightOf(line);
    while (top > first) {
        used += HeightOf(top - 1);
        if (used > Room())
            break;
        --top;
    }
    return top;
}

void TrafficLines::UpdateScrollBars()
{
    QScrollBar* vertical = verticalScrollBar();
    const qint64 lowest = lines.empty() ? first : TopShowingAtBottom(LastLine());
    vertical->setRange(0, static_cast<int>(lowest - first));
    vertical->setPageStep(Rows());
    vertical->setSingleStep(1);
}

void TrafficLines::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const qint64 top = TopLine();
    const Place from = std::min(anchor, cursor), to = std::max(anchor, cursor);
    const QPalette& colours = palette();
    QTextLayout::FormatRange selected;
    selected.format.setBackground(colours.brush(QPalette::Highlight));
    selected.format.setForeground(colours.brush(QPalette::HighlightedText));
    painter.setPen(colours.color(QPalette::Text));
    int y = margin;
    qint64 line = top;
    for (; line <= LastLine() && y < viewport()->height(); ++line) {
        const QTextLayout& layout = LayoutOf(line);
        const int length = static_cast<int>(LineAt(line).size());
        QList<QTextLayout::FormatRange> ranges;
        if (from.line <= line && line <= to.line && from != to) {
            selected.start = line == from.line ? from.column : 0;
            selected.length = (line == to.line ? to.column : length) - selected.start;
            ranges << selected;
        }
        const QPointF at(margin, y);
        layout.draw(&painter, at, ranges);
        if (line == cursor.line && hasFocus())
            layout.drawCursor(&painter, at, cursor.column);
        y += HeightOf(line);
    }
    // Only what is in sight stays laid out.
    layouts.erase(layouts.begin(), layouts.lower_bound(top));
    layouts.erase(layouts.lower_bound(line), layouts.end());
}

void TrafficLines::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    layouts.clear();
    UpdateScrollBars();
    if (atEnd)
        ScrollToEnd();
}

TrafficLines::Place TrafficLines::PlaceAt(const QPoint& point) const
{
    if (lines.empty())
        return {first, 0};
    const qint64 top = TopLine();
    // Above the view: the line before it, where a drag upwards goes on.
    if (point.y() < 0)
        return {std::max(first, top - 1), 0};
    int y = margin;
    for (qint64 line = top; line <= LastLine(); ++line) {
        const int height = HeightOf(line);
        if (point.y() < y + height || line == LastLine() || y + height >= viewport()->height()) {
            const QTextLayout& layout = LayoutOf(line);
            if (point.y() >= y + height && line == LastLine())
                return End();
            if (point.y() >= y + height)
                return {line + 1, 0};
            const int row = std::clamp((point.y() - y) / RowHeight(), 0, std::max(0, layout.lineCount() - 1));
            return {line, layout.lineAt(row).xToCursor(point.x() - margin)};
        }
        y += height;
    }
    return End();
}

TrafficLines::Place TrafficLines::Clamped(Place place) const
{
    if (lines.empty())
        return {first, 0};
    if (place.line < first)
        return {first, 0};
    if (place.line > LastLine())
        place.line = LastLine();
    place.column = std::clamp(place.column, 0, static_cast<int>(LineAt(place.line).size()));
    return place;
}

void TrafficLines::MoveCursor(Place to, bool select)
{
    cursor = Clamped(to);
    if (!select)
        anchor = cursor;
    EnsureVisible(cursor);
    viewport()->update();
}

void TrafficLines::EnsureVisible(const Place& place)
{
    if (lines.empty())
        return;
    QScrollBar* vertical = verticalScrollBar();
    const qint64 top = TopLine();
    if (place.line < top) {
        vertical->setValue(static_cast<int>(place.line - first));
        return;
    }
    // Every line takes a row at least: one further down than the rows is out of sight.
    if (place.line - top < Rows()) {
        int used = 0;
        for (qint64 line = top; line <= place.line; ++line)
            used += HeightOf(line);
        if (used <= Room())
            return;
    }
    vertical->setValue(static_cast<int>(TopShowingAtBottom(place.line) - first));
}

void TrafficLines::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    dragging = true;
    setFocus(Qt::MouseFocusReason);
    MoveCursor(PlaceAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TrafficLines::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging || !(event->buttons() & Qt::LeftButton))
        return;
    dragAt = event->position().toPoint();
    MoveCursor(PlaceAt(dragAt), true);
    if (dragAt.y() < 0 || dragAt.y() >= viewport()->height())
        dragScroll.start(50, this);
    else
        dragScroll.stop();
}

void TrafficLines::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging)
        return;
    dragging = false;
    dragScroll.stop();
    QClipboard* clipboard = QApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TrafficLines::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click selects the word under the pointer, as in a text box.
    if (event->button() != Qt::LeftButton || lines.empty())
        return;
    const Place at = PlaceAt(event->position().toPoint());
    const QString& text = LineAt(at.line);
    const auto isWord = [&](int i) { return i >= 0 && i < text.size() && !text[i].isSpace(); };
    int from = at.column, to = at.column;
    while (isWord(from - 1))
        --from;
    while (isWord(to))
        ++to;
    anchor = {at.line, from};
    cursor = {at.line, to};
    viewport()->update();
}

void TrafficLines::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    if (lines.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    Place to = cursor;
    const int length = static_cast<int>(LineAt(cursor.line).size());
    switch (event->key()) {
    case Qt::Key_Left:
        if (to.column > 0)
            --to.column;
        else if (to.line > first)
            to = {to.line - 1, static_cast<int>(LineAt(to.line - 1).size())};
        break;
    case Qt::Key_Right:
        if (to.column < length)
            ++to.column;
        else if (to.line < LastLine())
            to = {to.line + 1, 0};
        break;
    case Qt::Key_Up:
        --to.line;
        if (to.line < first)
            to = {first, 0};
        break;
    case Qt::Key_Down:
        ++to.line;
        if (to.line > LastLine())
            to = End();
        break;
    case Qt::Key_PageUp:
        to.line -= Rows();
        break;
    case Qt::Key_PageDown:
        to.line += Rows();
        break;
    case Qt::Key_Home:
        to = control ? Place{first, 0} : Place{to.line, 0};
        break;
    case Qt::Key_End:
        to = control ? End() : Place{to.line, length};
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    MoveCursor(to, select);
}

void TrafficLines::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), this, &TrafficLines::Copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All"), this, &TrafficLines::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!lines.empty());
    menu.exec(event->globalPos());
}

void TrafficLines::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layouts.clear();
        UpdateScrollBars();
    }
}

void TrafficLines::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != dragScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    MoveCursor(PlaceAt(dragAt), true);
}

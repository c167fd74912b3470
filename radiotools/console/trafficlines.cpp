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

namespace {

// The space around the text, as a text box leaves it.
constexpr int margin = 4;

} // namespace

TrafficLines::TrafficLines(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    UpdateScrollBars();
}

TrafficLines::~TrafficLines() = default;

void TrafficLines::AppendLines(const QStringList& added)
{
    if (added.isEmpty())
        return;
    for (const QString& line : added) {
        Widen(line);
        lines.push_back(line);
    }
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
    widest = 0;
    for (const QString& line : lines)
        Widen(line);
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
    cursor = {LastLine(), static_cast<int>(lines.back().size())};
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

std::unique_ptr<QTextLayout> TrafficLines::LayOut(const QString& text) const
{
    auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLeadingIncluded(true);
    layout->endLayout();
    return layout;
}

int TrafficLines::RowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int TrafficLines::Rows() const
{
    return std::max(1, (viewport()->height() - 2 * margin) / RowHeight());
}

void TrafficLines::Widen(const QString& line)
{
    // Monospaced text in the usual case: the width follows from the length alone, and a
    // line no longer than the widest so far cannot be wider.
    const qreal estimate = line.size() * fontMetrics().averageCharWidth();
    if (estimate * 2 < widest)
        return;
    widest = std::max(widest, fontMetrics().horizontalAdvance(line) + 0.0);
}

void TrafficLines::UpdateScrollBars()
{
    QScrollBar* vertical = verticalScrollBar();
    const int rows = Rows();
    vertical->setRange(0, static_cast<int>(std::max<qsizetype>(0, LineCount() - rows)));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    horizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(widest)) + 2 * margin - width));
    horizontal->setPageStep(width);
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

void TrafficLines::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int rowHeight = RowHeight();
    const qint64 top = first + verticalScrollBar()->value();
    const qint64 bottom = std::min(LastLine(), top + Rows());
    const qreal left = margin - horizontalScrollBar()->value();
    const Place from = std::min(anchor, cursor), to = std::max(anchor, cursor);
    const QPalette& colours = palette();
    QTextLayout::FormatRange selected;
    selected.format.setBackground(colours.brush(QPalette::Highlight));
    selected.format.setForeground(colours.brush(QPalette::HighlightedText));
    painter.setPen(colours.color(QPalette::Text));
    for (qint64 line = top; line <= bottom; ++line) {
        const QString& text = LineAt(line);
        const auto layout = LayOut(text);
        QList<QTextLayout::FormatRange> ranges;
        if (from.line <= line && line <= to.line && from != to) {
            selected.start = line == from.line ? from.column : 0;
            // The line break of a selected line shows as one more selected character.
            const int end = line == to.line ? to.column : static_cast<int>(text.size()) + 1;
            selected.length = end - selected.start;
            ranges << selected;
        }
        const QPointF at(left, margin + (line - top) * rowHeight);
        layout->draw(&painter, at, ranges);
        if (line == cursor.line && hasFocus())
            layout->drawCursor(&painter, at, cursor.column);
    }
}

void TrafficLines::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    UpdateScrollBars();
    if (atEnd)
        ScrollToEnd();
}

TrafficLines::Place TrafficLines::PlaceAt(const QPoint& point) const
{
    if (lines.empty())
        return {first, 0};
    const qint64 row = std::clamp<qint64>(verticalScrollBar()->value() + (point.y() - margin) / RowHeight() -
                                              (point.y() < margin ? 1 : 0),
                                          0, LineCount() - 1);
    const QString& text = lines[static_cast<std::size_t>(row)];
    const auto layout = LayOut(text);
    const qreal x = point.x() - margin + horizontalScrollBar()->value();
    return {first + row, layout->lineAt(0).xToCursor(x)};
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
    QScrollBar* vertical = verticalScrollBar();
    const qint64 row = place.line - first;
    if (row < vertical->value())
        vertical->setValue(static_cast<int>(row));
    else if (row >= vertical->value() + Rows())
        vertical->setValue(static_cast<int>(row - Rows() + 1));
    if (lines.empty())
        return;
    const auto layout = LayOut(LineAt(place.line));
    const qreal x = layout->lineAt(0).cursorToX(place.column);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width() - 2 * margin;
    if (x < horizontal->value())
        horizontal->setValue(static_cast<int>(x));
    else if (x > horizontal->value() + width)
        horizontal->setValue(static_cast<int>(std::ceil(x)) - width);
}

void TrafficLines::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    dragging = true;
    MoveCursor(PlaceAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TrafficLines::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging || !(event->buttons() & Qt::LeftButton))
        return;
    MoveCursor(PlaceAt(event->position().toPoint()), true);
}

void TrafficLines::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging)
        return;
    dragging = false;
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
            to = {LastLine(), static_cast<int>(lines.back().size())};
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
        to = control ? Place{LastLine(), static_cast<int>(lines.back().size())} : Place{to.line, length};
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
        widest = 0;
        for (const QString& line : lines)
            Widen(line);
        UpdateScrollBars();
    }
}

#include "trafficlines.h"

#include "trafficlinesaccessible.h"

#include <QAccessible>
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

QString Joined(const std::deque<QString>& lines, std::size_t from, std::size_t to)
{
    QString text;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            text += QLatin1Char('\n');
        text += lines[i];
    }
    return text;
}

} // namespace

TrafficLines::TrafficLines(QWidget* parent) : QAbstractScrollArea(parent)
{
    TrafficLinesAccessible::Install();
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    laidOut = viewport()->size();
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TrafficLines::OnScrollAction);
    UpdateScrollBars();
}

TrafficLines::~TrafficLines() = default;

void TrafficLines::AppendLines(const QStringList& added)
{
    if (added.isEmpty())
        return;
    const int end = CharacterCount();
    const bool wasEmpty = lines.empty();
    for (const QString& line : added) {
        starts.push_back(lines.empty() ? 0 : starts.back() + lines.back().size() + 1);
        lines.push_back(line);
    }
    counts.Append(added.size());
    UpdateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, end, (wasEmpty ? QString() : QStringLiteral("\n")) + added.join('\n'));
        QAccessible::updateAccessibility(&inserted);
    }
    emit Changed();
}

void TrafficLines::RemoveFirst(qsizetype count)
{
    count = std::min(count, LineCount());
    if (count <= 0)
        return;
    const auto n = static_cast<std::size_t>(count);
    QString removed;
    if (QAccessible::isActive())
        removed = Joined(lines, 0, n) + (n < lines.size() ? QStringLiteral("\n") : QString());
    lines.erase(lines.begin(), lines.begin() + count);
    starts.erase(starts.begin(), starts.begin() + count);
    first += count;
    counts.RemoveFirst(count);
    layouts.erase(layouts.begin(), layouts.lower_bound(first));
    anchor = Clamped(anchor);
    cursor = Clamped(cursor);
    if (top.line < first)
        top = {first, 0};
    UpdateScrollBars();
    viewport()->update();
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent gone(this, 0, removed);
        QAccessible::updateAccessibility(&gone);
    }
    emit Changed();
}

void TrafficLines::SetLines(std::deque<QString> replacement)
{
    const bool announce = QAccessible::isActive();
    const QString old = announce ? Text() : QString();
    first += LineCount();
    lines = std::move(replacement);
    starts.clear();
    qint64 at = 0;
    for (const QString& line : lines) {
        starts.push_back(at);
        at += line.size() + 1;
    }
    layouts.clear();
    counts.Reset(first, LineCount());
    anchor = cursor = Place{first, 0};
    top = {first, 0};
    UpdateScrollBars();
    viewport()->update();
    if (announce) {
        QAccessibleTextUpdateEvent updated(this, 0, old, Text());
        QAccessible::updateAccessibility(&updated);
    }
    emit Changed();
}

QString TrafficLines::Text() const
{
    return Joined(lines, 0, lines.size());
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
    OfferSelection();
    AnnounceCursor();
}

void TrafficLines::Copy() const
{
    if (anchor != cursor)
        QApplication::clipboard()->setText(SelectedText());
}

void TrafficLines::ScrollToEnd()
{
    if (!lines.empty())
        SetTop(counts.Find(LowestTop()));
}

QList<TrafficLines::ShownRow> TrafficLines::ShownRows() const
{
    QList<ShownRow> shown;
    if (lines.empty())
        return shown;
    Spot spot = top;
    for (int i = 0; i < Rows(); ++i) {
        const QTextLine row = LayoutOf(spot.line).lineAt(spot.row);
        shown.append({static_cast<qsizetype>(spot.line - first), spot.row,
                      LineAt(spot.line).mid(row.textStart(), row.textLength())});
        bool last = false;
        spot = Moved(spot, 1, &last);
        if (last)
            break;
    }
    return shown;
}

// ---- Offsets in the text ---------------------------------------------------------------------

int TrafficLines::CharacterCount() const
{
    return lines.empty() ? 0 : static_cast<int>(starts.back() - starts.front() + lines.back().size());
}

QString TrafficLines::TextBetween(int from, int to) const
{
    from = std::clamp(from, 0, CharacterCount());
    to = std::clamp(to, from, CharacterCount());
    QString text;
    if (from == to)
        return text;
    for (qsizetype line = LineHolding(from); line < LineCount() && LineStart(line) < to; ++line) {
        const int start = LineStart(line);
        const int end = start + static_cast<int>(Line(line).size());
        const int a = std::max(from, start), b = std::min(to, end);
        if (b > a)
            text += Line(line).mid(a - start, b - a);
        if (end < to)
            text += QLatin1Char('\n');
    }
    return text;
}

qsizetype TrafficLines::LineHolding(int offset) const
{
    if (lines.empty())
        return 0;
    const auto after = std::upper_bound(starts.begin(), starts.end(), starts.front() + offset);
    return std::max<qsizetype>(0, (after - starts.begin()) - 1);
}

int TrafficLines::LineStart(qsizetype line) const
{
    return static_cast<int>(starts[static_cast<std::size_t>(line)] - starts.front());
}

QList<int> TrafficLines::RowStarts(qsizetype line) const
{
    const QTextLayout& layout = LayoutOf(first + line);
    QList<int> rows;
    for (int row = 0; row < layout.lineCount(); ++row)
        rows.append(layout.lineAt(row).textStart());
    if (rows.isEmpty())
        rows.append(0);
    return rows;
}

int TrafficLines::Offset(const Place& place) const
{
    return lines.empty() ? 0 : LineStart(place.line - first) + place.column;
}

TrafficLines::Place TrafficLines::PlaceOf(int offset) const
{
    if (lines.empty())
        return {first, 0};
    offset = std::clamp(offset, 0, CharacterCount());
    const qsizetype line = LineHolding(offset);
    return Clamped({first + line, offset - LineStart(line)});
}

void TrafficLines::Select(int anchorOffset, int cursorOffset)
{
    if (lines.empty())
        return;
    MoveCursor(PlaceOf(anchorOffset), false);
    MoveCursor(PlaceOf(cursorOffset), true);
}

QRect TrafficLines::CharacterRect(int offset) const
{
    if (lines.empty())
        return {};
    const Place place = PlaceOf(offset);
    const Spot spot = SpotOf(place);
    const qint64 fromTop = RowsFromTop(spot, Rows() + 1);
    if (fromTop < 0 || fromTop > Rows())
        return {};
    const QTextLine row = LayoutOf(place.line).lineAt(spot.row);
    const int length = static_cast<int>(LineAt(place.line).size());
    const qreal x = row.cursorToX(place.column);
    const qreal right = place.column < length ? row.cursorToX(place.column + 1) : x + fontMetrics().averageCharWidth();
    return QRectF(margin + x, margin + fromTop * RowHeight(), std::max<qreal>(1, right - x), RowHeight()).toRect();
}

int TrafficLines::OffsetAt(const QPoint& point) const
{
    if (lines.empty() || !viewport()->rect().contains(point))
        return -1;
    return Offset(PlaceAt(point));
}

void TrafficLines::ShowOffset(int offset)
{
    EnsureVisible(PlaceOf(offset));
}

// ---- Rows ----------------------------------------------------------------------------------------

const QString& TrafficLines::LineAt(qint64 line) const
{
    return lines[static_cast<std::size_t>(line - first)];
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
    // The glyphs are kept with the layout: otherwise each paint would shape its rows anew.
    layout->setCacheEnabled(true);
    // The width the rows are counted for: while a resize is handled, the old one.
    const qreal width = std::max(1, laidOut.width() - 2 * margin);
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
    counts.Set(line, layout->lineCount());
    return *layout;
}

int TrafficLines::RowsOf(qint64 line) const
{
    if (!counts.Known(line))
        LayoutOf(line);
    return counts.Rows(line);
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

TrafficLines::Spot TrafficLines::Moved(Spot at, qint64 by, bool* clamped) const
{
    if (clamped)
        *clamped = false;
    while (by > 0) {
        const int rows = RowsOf(at.line);
        if (at.row + by < rows)
            return {at.line, static_cast<int>(at.row + by)};
        if (at.line == LastLine()) {
            if (clamped)
                *clamped = true;
            return {at.line, rows - 1};
        }
        by -= rows - at.row;
        at = {at.line + 1, 0};
    }
    while (by < 0) {
        if (at.row + by >= 0)
            return {at.line, static_cast<int>(at.row + by)};
        if (at.line == first) {
            if (clamped)
                *clamped = true;
            return {at.line, 0};
        }
        by += at.row + 1;
        at = {at.line - 1, RowsOf(at.line - 1) - 1};
    }
    return at;
}

qint64 TrafficLines::LowestTop() const
{
    // The rows at the end are counted exactly, whatever the rows before them.
    int rows = 0;
    for (qint64 line = LastLine(); line >= first && rows < Rows(); --line)
        rows += RowsOf(line);
    return std::max<qint64>(0, counts.Total() - Rows());
}

qint64 TrafficLines::RowsFromTop(const Spot& spot, qint64 limit) const
{
    if (spot.line < top.line || (spot.line == top.line && spot.row < top.row))
        return -1;
    qint64 rows = -top.row;
    for (qint64 line = top.line; line < spot.line && rows <= limit; ++line)
        rows += RowsOf(line);
    return rows + spot.row;
}

TrafficLines::Spot TrafficLines::SpotOf(const Place& place) const
{
    const QTextLayout& layout = LayoutOf(place.line);
    const QTextLine row = layout.lineForTextPosition(place.column);
    return {place.line, row.isValid() ? row.lineNumber() : std::max(0, layout.lineCount() - 1)};
}

TrafficLines::Place TrafficLines::PlaceOn(const Spot& spot, qreal x) const
{
    const QTextLayout& layout = LayoutOf(spot.line);
    if (layout.lineCount() == 0)
        return {spot.line, 0};
    const QTextLine row = layout.lineAt(std::min(spot.row, layout.lineCount() - 1));
    int column = row.xToCursor(x);
    // The end of a wrapped row is the start of the next one: stay on this row.
    const int end = row.textStart() + row.textLength();
    if (row.lineNumber() + 1 < layout.lineCount() && column >= end && row.textLength() > 0)
        column = end - 1;
    return {spot.line, column};
}

qreal TrafficLines::XOf(const Place& place) const
{
    const QTextLayout& layout = LayoutOf(place.line);
    const QTextLine row = layout.lineForTextPosition(place.column);
    return row.isValid() ? row.cursorToX(place.column) : 0;
}

void TrafficLines::SetTop(const Spot& spot)
{
    // Following the end is asked for with every entry: where nothing moves, nothing is done.
    if (spot.line == top.line && spot.row == top.row)
        return;
    top = spot;
    UpdateScrollBars();
    viewport()->update();
}

void TrafficLines::UpdateScrollBars()
{
    if (lines.empty()) {
        top = {first, 0};
    } else {
        const qint64 lowest = LowestTop();
        top.line = std::clamp(top.line, first, LastLine());
        top.row = std::clamp(top.row, 0, RowsOf(top.line) - 1);
        if (RowNumber(top) > lowest)
            top = counts.Find(lowest);
        // The rows in view, which a paint lays out anyway. The rows above them are counted
        // only when a step of the scroll bar goes there: counting a page above at every
        // batch of entries would double the layouts of a busy view that follows the end.
        Moved(top, Rows());
    }
    QScrollBar* vertical = verticalScrollBar();
    const bool was = syncing;
    syncing = true;
    vertical->setRange(0, lines.empty() ? 0 : static_cast<int>(LowestTop()));
    vertical->setPageStep(Rows());
    vertical->setSingleStep(1);
    vertical->setValue(lines.empty() ? 0 : static_cast<int>(RowNumber(top)));
    syncing = was;
    TrimLayouts();
}

void TrafficLines::TrimLayouts() const
{
    // Around the top row, and at the end, where following the end puts the top next: the
    // lines counted for the scroll bar's range are those the next paint shows.
    const qint64 reach = Rows() + 2;
    const qint64 end = LastLine() - reach;
    layouts.erase(layouts.begin(), layouts.lower_bound(top.line - reach));
    if (end > top.line + reach)
        layouts.erase(layouts.upper_bound(top.line + reach), layouts.lower_bound(end));
}

void TrafficLines::OnScrollAction(int action)
{
    // A step, a page or a turn of the wheel moves from the top row by rows, walked line by
    // line: it lands on the row it means however the lines on the way were counted. A drag
    // of the handle, the first and the last row go where the scroll bar points.
    QScrollBar* vertical = verticalScrollBar();
    // By the action, not by where the scroll bar put its handle: the rows above the top
    // row, not all counted yet, may be fewer on the scroll bar than on the screen.
    qint64 by = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        by = vertical->singleStep();
        break;
    case QAbstractSlider::SliderSingleStepSub:
        by = -vertical->singleStep();
        break;
    case QAbstractSlider::SliderPageStepAdd:
        by = vertical->pageStep();
        break;
    case QAbstractSlider::SliderPageStepSub:
        by = -vertical->pageStep();
        break;
    case QAbstractSlider::SliderMove:
        // The wheel; a drag holds the handle down.
        if (!vertical->isSliderDown())
            by = qint64(vertical->sliderPosition()) - vertical->value();
        break;
    default:
        break;
    }
    if (by == 0 || lines.empty())
        return;
    SetTop(Moved(top, by));
    // The scroll bar now shows the top row; what it was about to apply is done.
    const bool was = syncing;
    syncing = true;
    vertical->setSliderPosition(vertical->value());
    syncing = was;
}

void TrafficLines::scrollContentsBy(int, int)
{
    // The scroll bar moved (a drag, a click, the wheel): it counts rows.
    if (syncing || lines.empty())
        return;
    const qint64 row = std::clamp<qint64>(verticalScrollBar()->value(), 0, std::max<qint64>(0, counts.Total() - 1));
    SetTop(counts.Find(row));
}

// ---- Painting and events -------------------------------------------------------------------------

void TrafficLines::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    // The rows of the top line above the top row stay out of the margin.
    const QRect shown(0, margin, viewport()->width(), viewport()->height() - margin);
    painter.setClipRect(shown);
    const Place from = std::min(anchor, cursor), to = std::max(anchor, cursor);
    const QPalette& colours = palette();
    QTextLayout::FormatRange selected;
    selected.format.setBackground(colours.brush(QPalette::Highlight));
    selected.format.setForeground(colours.brush(QPalette::HighlightedText));
    painter.setPen(colours.color(QPalette::Text));
    int y = margin - top.row * RowHeight();
    for (qint64 line = top.line; !lines.empty() && line <= LastLine() && y < viewport()->height(); ++line) {
        const QTextLayout& layout = LayoutOf(line);
        const int length = static_cast<int>(LineAt(line).size());
        QList<QTextLayout::FormatRange> ranges;
        if (from.line <= line && line <= to.line && from != to) {
            selected.start = line == from.line ? from.column : 0;
            selected.length = (line == to.line ? to.column : length) - selected.start;
            ranges << selected;
        }
        const QPointF at(margin, y);
        // Only the rows in the viewport are drawn: a tall line's rows above the top row
        // would cost as much as those shown.
        layout.draw(&painter, at, ranges, shown);
        if (line == cursor.line && hasFocus())
            layout.drawCursor(&painter, at, cursor.column);
        y += RowsOf(line) * RowHeight();
    }
    TrimLayouts();
}

void TrafficLines::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    QScrollBar* vertical = verticalScrollBar();
    const bool atEnd = vertical->value() == vertical->maximum();
    const QSize was = laidOut;
    laidOut = viewport()->size();
    if (laidOut.width() != was.width() && !lines.empty()) {
        // Every line wraps anew, as in a text box: the character that began the top row
        // stays on the top row, and a caret that was in sight stays in sight. Until then
        // the rows are those of the old width.
        laidOut = was;
        const QTextLine topRow = LayoutOf(top.line).lineAt(top.row);
        const Place topPlace{top.line, topRow.isValid() ? topRow.textStart() : 0};
        const int rowsWere = std::max(1, std::max(1, was.height() - 2 * margin) / RowHeight());
        const qint64 caretRow = RowsFromTop(SpotOf(cursor), rowsWere);
        const bool caretShown = caretRow >= 0 && caretRow < rowsWere;
        laidOut = viewport()->size();
        // Each line counts as one row until it is laid out again.
        layouts.clear();
        counts.Reset(first, LineCount());
        top = SpotOf(topPlace);
        UpdateScrollBars();
        if (caretShown)
            EnsureVisible(cursor);
    }
    UpdateScrollBars();
    if (atEnd)
        ScrollToEnd();
}

TrafficLines::Place TrafficLines::PlaceAt(const QPoint& point) const
{
    if (lines.empty())
        return {first, 0};
    // Above the view: the row before it, where a drag upwards goes on; below it, the row
    // after the last one shown whole.
    const int row = point.y() < 0 ? -1 : std::min(Rows(), std::max(0, point.y() - margin) / RowHeight());
    bool beyond = false;
    const Spot spot = Moved(top, row, &beyond);
    if (beyond && row > 0)
        return End();
    return PlaceOn(spot, point.x() - margin);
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
    const Place was = cursor;
    cursor = Clamped(to);
    if (!select)
        anchor = cursor;
    EnsureVisible(cursor);
    viewport()->update();
    if (cursor != was)
        AnnounceCursor();
}

void TrafficLines::EnsureVisible(const Place& place)
{
    if (lines.empty())
        return;
    const Spot spot = SpotOf(place);
    const qint64 fromTop = RowsFromTop(spot, Rows());
    if (fromTop < 0)
        SetTop(spot);
    else if (fromTop >= Rows())
        SetTop(Moved(spot, -(Rows() - 1)));
}

void TrafficLines::Page(int direction, bool select)
{
    // As a text box pages: the row after the last one wholly shown comes to the top (or
    // the row before the first one to the bottom), and the cursor keeps its place on the
    // screen; where the view can go no further, the cursor goes to the end.
    const Spot cursorRow = SpotOf(cursor);
    qint64 onScreen = RowsFromTop(cursorRow, Rows());
    if (onScreen < 0 || onScreen >= Rows())
        onScreen = 0;
    const Spot was = top;
    const qreal x = wantedX;
    SetTop(Moved(top, direction * qint64(Rows())));
    if (top.line == was.line && top.row == was.row) {
        MoveCursor(direction > 0 ? End() : Place{first, 0}, select);
        return;
    }
    bool beyond = false;
    const Spot row = Moved(top, onScreen, &beyond);
    MoveCursor(beyond ? End() : PlaceOn(row, x), select);
}

void TrafficLines::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    dragging = true;
    wantedX = -1;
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
    OfferSelection();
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
    OfferSelection();
    AnnounceCursor();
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
    const int key = event->key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!vertical)
        wantedX = -1;
    else if (wantedX < 0)
        wantedX = XOf(cursor);
    Place to = cursor;
    const int length = static_cast<int>(LineAt(cursor.line).size());
    switch (key) {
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
    case Qt::Key_Down: {
        // By rows, as a text box moves through a wrapped line.
        bool beyond = false;
        const Spot row = Moved(SpotOf(cursor), key == Qt::Key_Up ? -1 : 1, &beyond);
        to = !beyond ? PlaceOn(row, wantedX) : key == Qt::Key_Up ? Place{first, 0} : End();
        break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        Page(key == Qt::Key_PageUp ? -1 : 1, select);
        return;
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
    copy->setEnabled(anchor != cursor);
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
        counts.Reset(first, LineCount());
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

void TrafficLines::OfferSelection() const
{
    // As from a text box, a selection made with the mouse is the X primary selection.
    QClipboard* clipboard = QApplication::clipboard();
    if (anchor != cursor && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void TrafficLines::AnnounceCursor() const
{
    if (!QAccessible::isActive())
        return;
    auto* self = const_cast<TrafficLines*>(this);
    if (anchor != cursor) {
        QAccessibleTextSelectionEvent selection(self, std::min(AnchorOffset(), CursorOffset()),
                                                std::max(AnchorOffset(), CursorOffset()));
        selection.setCursorPosition(CursorOffset());
        QAccessible::updateAccessibility(&selection);
    } else {
        QAccessibleTextCursorEvent moved(self, CursorOffset());
        QAccessible::updateAccessibility(&moved);
    }
}

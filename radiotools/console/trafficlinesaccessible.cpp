#include "trafficlinesaccessible.h"

#include "trafficlines.h"

#include "app/widgets/installaccessible.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace {

struct Range {
    int start = 0;
    int end = 0;
};

// The item of the given kind that holds an offset (0 up to the length of the text), as a
// read-only text box's cursor finds it. Only the line that holds the offset and the line
// after it are looked at (a character at the end of a line reaches over its line feed),
// never the whole text: a request costs as little at the end of a long list as at its top.
Range ItemAt(const TrafficLines& view, int offset, QAccessible::TextBoundaryType boundary)
{
    if (boundary == QAccessible::NoBoundary)
        return {0, view.CharacterCount()};
    if (view.LineCount() == 0)
        return {0, 0};
    const qsizetype line = view.LineHolding(offset);
    const int lineStart = view.LineStart(line);
    const QString& text = view.Line(line);
    if (boundary == QAccessible::LineBoundary) {
        // A row as the view wraps it. A row that wraps after a blank ends before the
        // blank, as the end of a row does in a text box.
        const QList<int> rows = view.RowStarts(line);
        const int column = offset - lineStart;
        qsizetype row = rows.size() - 1;
        if (column < text.size()) {
            while (row > 0 && rows[row] > column)
                --row;
        }
        const bool wrapped = row + 1 < rows.size();
        int end = wrapped ? rows[row + 1] : static_cast<int>(text.size());
        if (wrapped && end > rows[row] && text[end - 1].isSpace())
            --end;
        return {lineStart + rows[row], lineStart + end};
    }
    // Characters, words, sentences and paragraphs by Qt's rules for a text cursor.
    const qsizetype last = std::min(line + 1, view.LineCount() - 1);
    QTextDocument excerpt;
    excerpt.setPlainText(view.TextBetween(lineStart, view.LineStart(last) + static_cast<int>(view.Line(last).size())));
    QTextCursor cursor(&excerpt);
    cursor.setPosition(offset - lineStart);
    const QPair<int, int> found = QAccessible::qAccessibleTextBoundaryHelper(cursor, boundary);
    return {lineStart + found.first, lineStart + found.second};
}

} // namespace

TrafficLinesAccessible::TrafficLinesAccessible(TrafficLines* view) : QAccessibleWidget(view, QAccessible::EditableText)
{
}

void TrafficLinesAccessible::Install()
{
    InstallAccessible<TrafficLines, TrafficLinesAccessible>();
}

TrafficLines* TrafficLinesAccessible::View() const
{
    return static_cast<TrafficLines*>(widget());
}

void* TrafficLinesAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TrafficLinesAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString TrafficLinesAccessible::text(QAccessible::Text type) const
{
    // As a text box answers: its value is its text.
    if (type == QAccessible::Value)
        return View()->Text();
    return QAccessibleWidget::text(type);
}

void TrafficLinesAccessible::selection(int index, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (index != 0 || selectionCount() == 0)
        return;
    *startOffset = std::min(View()->AnchorOffset(), View()->CursorOffset());
    *endOffset = std::max(View()->AnchorOffset(), View()->CursorOffset());
}

int TrafficLinesAccessible::selectionCount() const
{
    return View()->AnchorOffset() != View()->CursorOffset() ? 1 : 0;
}

void TrafficLinesAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection, as in a text box.
    if (selectionCount() == 0)
        View()->Select(startOffset, endOffset);
}

void TrafficLinesAccessible::removeSelection(int index)
{
    if (index == 0)
        View()->Select(View()->CursorOffset(), View()->CursorOffset());
}

void TrafficLinesAccessible::setSelection(int index, int startOffset, int endOffset)
{
    if (index == 0)
        View()->Select(startOffset, endOffset);
}

int TrafficLinesAccessible::cursorPosition() const
{
    return View()->CursorOffset();
}

void TrafficLinesAccessible::setCursorPosition(int position)
{
    View()->Select(position, position);
}

QString TrafficLinesAccessible::text(int startOffset, int endOffset) const
{
    return View()->TextBetween(startOffset, endOffset);
}

QString TrafficLinesAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                                 int* startOffset, int* endOffset) const
{
    return Item(Before, offset, boundary, startOffset, endOffset);
}

QString TrafficLinesAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                                int* startOffset, int* endOffset) const
{
    return Item(After, offset, boundary, startOffset, endOffset);
}

QString TrafficLinesAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                             int* endOffset) const
{
    return Item(At, offset, boundary, startOffset, endOffset);
}

QString TrafficLinesAccessible::Item(Where where, int offset, QAccessible::TextBoundaryType boundary,
                                     int* startOffset, int* endOffset) const
{
    // As a read-only text box answers, offset for offset, so that a screen reader reads
    // this view as it reads one: an offset outside the text asks at the caret; before the
    // first item comes that item again, and so it does after an item whose end still
    // belongs to it (a line; a word that a blank follows).
    const int count = characterCount();
    if (offset < 0 || offset > count)
        offset = cursorPosition();
    Range item = ItemAt(*View(), offset, boundary);
    if (where == Before && item.start > 0)
        item = ItemAt(*View(), item.start - 1, boundary);
    else if (where == After)
        item = ItemAt(*View(), item.end, boundary);
    *startOffset = item.start;
    *endOffset = item.end;
    return text(item.start, item.end);
}

int TrafficLinesAccessible::characterCount() const
{
    return View()->CharacterCount();
}

QRect TrafficLinesAccessible::characterRect(int offset) const
{
    const QRect rect = View()->CharacterRect(offset);
    if (rect.isEmpty())
        return rect;
    return QRect(View()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TrafficLinesAccessible::offsetAtPoint(const QPoint& point) const
{
    return View()->OffsetAt(View()->viewport()->mapFromGlobal(point));
}

void TrafficLinesAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    View()->ShowOffset(endIndex);
    View()->ShowOffset(startIndex);
}

QString TrafficLinesAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    // One font and colour throughout.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

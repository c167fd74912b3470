#include "trafficlinesaccessible.h"

#include "trafficlines.h"

#include <QWidget>

#include <algorithm>

namespace {

// The line that holds an offset and its neighbours (reaching over empty lines) as a text
// of its own: Qt's rules for characters, words, sentences and lines then run on these
// few lines instead of on the whole text. None of these reaches over a line with text.
class Neighbourhood : public QAccessibleTextInterface {
public:
    Neighbourhood(const TrafficLines& view, int offset)
    {
        const qsizetype line = view.LineHolding(offset);
        qsizetype from = line, to = line;
        constexpr int reach = 8;
        while (from > 0 && line - from < reach && (from == line || view.Line(from).isEmpty()))
            --from;
        while (to + 1 < view.LineCount() && to - line < reach && (to == line || view.Line(to).isEmpty()))
            ++to;
        start = view.LineStart(from);
        content = view.TextBetween(start, view.LineStart(to) + static_cast<int>(view.Line(to).size()));
    }

    // Runs one of Qt's boundary rules on the neighbourhood, in offsets of the whole text.
    template <class Rule>
    QString Run(Rule rule, int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
    {
        const QString found = (this->*rule)(offset - start, boundary, startOffset, endOffset);
        if (*startOffset >= 0)
            *startOffset += start;
        if (*endOffset >= 0)
            *endOffset += start;
        return found;
    }

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return content.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(content.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        return {};
    }

private:
    int start = 0;
    QString content;
};

} // namespace

TrafficLinesAccessible::TrafficLinesAccessible(TrafficLines* view) : QAccessibleWidget(view, QAccessible::EditableText)
{
}

void TrafficLinesAccessible::Install()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& key, QObject* object) -> QAccessibleInterface* {
            auto* view = qobject_cast<TrafficLines*>(object);
            if (key == QLatin1String("TrafficLines") && view)
                return new TrafficLinesAccessible(view);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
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
    return Neighbourhood(*View(), offset)
        .Run(&QAccessibleTextInterface::textBeforeOffset, offset, boundary, startOffset, endOffset);
}

QString TrafficLinesAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                                int* startOffset, int* endOffset) const
{
    return Neighbourhood(*View(), offset)
        .Run(&QAccessibleTextInterface::textAfterOffset, offset, boundary, startOffset, endOffset);
}

QString TrafficLinesAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                             int* endOffset) const
{
    if (boundary == QAccessible::NoBoundary) {
        *startOffset = 0;
        *endOffset = characterCount();
        return View()->Text();
    }
    return Neighbourhood(*View(), offset)
        .Run(&QAccessibleTextInterface::textAtOffset, offset, boundary, startOffset, endOffset);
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

#pragma once
// What assistive technology finds of a TrafficLines view: a read-only, multi-line text
// with its characters, caret and selection, as a read-only text box offers them, and its
// characters, words, sentences, paragraphs and rows where a text box finds them. A range
// of the text is built from the lines that hold it, never from the whole text, so that
// reading a line of a hundred thousand costs as little as reading one of ten.

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>

class TrafficLines;

class TrafficLinesAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TrafficLinesAccessible(TrafficLines* view);

    // Makes every TrafficLines answer with this interface; once is enough.
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int index, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int index) override;
    void setSelection(int index, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    enum Where { Before, At, After };

    TrafficLines* View() const;
    QString Item(Where where, int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                 int* endOffset) const;
};

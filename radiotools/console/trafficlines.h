#pragma once
// Lines of text shown read-only, laid out only where they are visible: the cost of adding
// lines at the end or taking them from the top does not grow with the lines held, which a
// text document of a hundred thousand lines cannot promise (it copies its whole text now
// and then). As in a text box, a line longer than the width wraps into rows, and the view
// scrolls by rows: the wheel, the keys and the scroll bar reach every row of every line,
// however tall. A line counts as one row until it has been laid out, as in a text box.
// The user selects with the mouse and the keyboard and copies as from a read-only text
// box; assistive technology reads the text as that of a read-only multi-line text box.
// GUI thread only.

#include "rowcounts.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>

class QTextLayout;

class TrafficLines : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The space around the text, as a text box leaves it.
    static constexpr int margin = 4;

    explicit TrafficLines(QWidget* parent = nullptr);
    ~TrafficLines() override;

    void AppendLines(const QStringList& lines);
    // The view keeps showing the lines it showed, unless they went.
    void RemoveFirst(qsizetype count);
    // Replaces every line; the selection goes.
    void SetLines(std::deque<QString> lines);

    qsizetype LineCount() const { return static_cast<qsizetype>(lines.size()); }
    // Every line, each ended by a line feed but the last.
    QString Text() const;
    QString SelectedText() const;
    void SelectAll();
    void Copy() const;
    void ScrollToEnd();

    // A row wholly in view: the line (0 the first line held), the row within it and its text.
    struct ShownRow {
        qsizetype line = 0;
        int row = 0;
        QString text;
    };
    // What the view shows, top to bottom.
    QList<ShownRow> ShownRows() const;
    // The lines laid out and kept for painting.
    qsizetype LaidOutLines() const { return static_cast<qsizetype>(layouts.size()); }

    // The text as one string of characters, Text() without building it: offsets count the
    // characters of the lines and one for each line feed between them.
    int CharacterCount() const;
    QString TextBetween(int from, int to) const;
    // The line that holds the offset (a line feed belongs to the line it ends), and where
    // a line starts.
    qsizetype LineHolding(int offset) const;
    int LineStart(qsizetype line) const;
    // Where each row of a line begins in it, as the view wraps the line (the first at 0).
    QList<int> RowStarts(qsizetype line) const;
    const QString& Line(qsizetype line) const { return lines[static_cast<std::size_t>(line)]; }
    int CursorOffset() const { return Offset(cursor); }
    int AnchorOffset() const { return Offset(anchor); }
    void Select(int anchorOffset, int cursorOffset);
    // Where a character is drawn in the viewport; empty when it is not in view.
    QRect CharacterRect(int offset) const;
    // The character at a point of the viewport, -1 outside the text.
    int OffsetAt(const QPoint& point) const;
    void ShowOffset(int offset);

signals:
    // Once for each edit of the lines.
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A place between two characters; line counts every line ever added, so that a place
    // keeps its meaning when lines leave the top.
    struct Place {
        qint64 line = 0;
        int column = 0;
        auto operator<=>(const Place&) const = default;
    };
    // A row of a line.
    using Spot = RowCounts::Spot;

    const QString& LineAt(qint64 line) const;
    qint64 LastLine() const { return first + LineCount() - 1; }
    // After the last character of the last line; there must be a line.
    Place End() const { return {LastLine(), static_cast<int>(lines.back().size())}; }
    int Offset(const Place& place) const;
    Place PlaceOf(int offset) const;

    // The line laid out to the width; laying it out counts its rows.
    const QTextLayout& LayoutOf(qint64 line) const;
    int RowsOf(qint64 line) const;
    int RowHeight() const;
    int Room() const;
    // The rows wholly in view.
    int Rows() const;
    // The row by rows further down (up when negative), walked line by line; clamped says
    // that the first or last row stopped the walk short.
    Spot Moved(Spot from, qint64 by, bool* clamped = nullptr) const;
    qint64 RowNumber(const Spot& spot) const { return counts.Before(spot.line) + spot.row; }
    // The top row that shows the last row at the bottom.
    qint64 LowestTop() const;
    // Rows from the top row to this one, counted up to limit.
    qint64 RowsFromTop(const Spot& spot, qint64 limit) const;
    Spot SpotOf(const Place& place) const;
    Place PlaceOn(const Spot& spot, qreal x) const;
    qreal XOf(const Place& place) const;
    Place PlaceAt(const QPoint& point) const;
    Place Clamped(Place place) const;
    void MoveCursor(Place to, bool select);
    void Page(int direction, bool select);
    void EnsureVisible(const Place& place);
    void SetTop(const Spot& spot);
    // A step of the scroll bar, before it applies.
    void OnScrollAction(int action);
    // Fits the top row and the scroll bar to the lines: the rows at the end and those in
    // view are counted; a page or a step of the scroll bar walks from the top row
    // (OnScrollAction), so that it lands on the row it means.
    void UpdateScrollBars();
    // Layouts are kept only for the rows near the top: a view that is not painted still
    // keeps few.
    void TrimLayouts() const;
    void OfferSelection() const;
    void AnnounceCursor() const;

    std::deque<QString> lines;
    // Where each line starts in the text of every line ever added; only differences count.
    std::deque<qint64> starts;
    qint64 first = 0;   // the number of lines[0]
    Place anchor, cursor;
    Spot top;   // the row shown first
    mutable RowCounts counts;
    mutable std::map<qint64, std::unique_ptr<QTextLayout>> layouts;
    // The viewport's size the lines are laid out for.
    QSize laidOut;
    bool syncing = false;
    // Up and down keep the column where they began, as in a text box.
    qreal wantedX = -1;
    bool dragging = false;
    // While a drag holds the pointer above or below the lines, they scroll on.
    QBasicTimer dragScroll;
    QPoint dragAt;
};

#pragma once
// Lines of text shown read-only, laid out only where they are visible: the cost of adding
// lines at the end or taking them from the top does not grow with the lines held, which a
// text document of a hundred thousand lines cannot promise (it copies its whole text now
// and then). As in a text box, a line longer than the width wraps; the scroll bar counts
// lines, the top one shown whole. The user selects with the mouse and the keyboard and
// copies as from a read-only text box. GUI thread only.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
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

signals:
    // Once for each edit of the lines.
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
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

    const QString& LineAt(qint64 line) const;
    qint64 LastLine() const { return first + LineCount() - 1; }
    // After the last character of the last line; there must be a line.
    Place End() const { return {LastLine(), static_cast<int>(lines.back().size())}; }
    qint64 TopLine() const;
    // The line laid out to the width, kept while it is in sight.
    const QTextLayout& LayoutOf(qint64 line) const;
    int HeightOf(qint64 line) const;
    int Room() const;
    // The first line of the lowest view that still shows the line whole at its bottom.
    qint64 TopShowingAtBottom(qint64 line) const;
    Place PlaceAt(const QPoint& point) const;
    Place Clamped(Place place) const;
    void MoveCursor(Place to, bool select);
    void EnsureVisible(const Place& place);
    void UpdateScrollBars();
    int RowHeight() const;
    int Rows() const;
    bool HasSelection() const { return anchor != cursor; }

    std::deque<QString> lines;
    qint64 first = 0;   // the number of lines[0]
    Place anchor, cursor;
    mutable std::map<qint64, std::unique_ptr<QTextLayout>> layouts;
    bool dragging = false;
    // While a drag holds the pointer above or below the lines, they scroll on.
    QBasicTimer dragScroll;
    QPoint dragAt;
};

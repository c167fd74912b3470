#pragma once
// How many rows each line of a view takes on the screen, and which line holds a given row:
// the scroll bar of a view whose lines wrap counts rows, as a text box does. A line counts
// as one row until it has been laid out and its count set. Lines are numbered as their
// view numbers them (every line ever added); they are added at the end and leave from the
// front. Counting rows before a line and finding the line of a row cost a few steps
// however many lines there are.

#include <QtGlobal>

#include <algorithm>

#include <vector>

class RowCounts {
public:
    // Lines first .. first + count - 1, none of them laid out.
    void Reset(qint64 first, qint64 count);
    void Append(qint64 count);
    void RemoveFirst(qint64 count);

    // The line laid out into this many rows (at least one).
    void Set(qint64 line, int rows);
    bool Known(qint64 line) const { return rows[Index(line)] > 0; }
    int Rows(qint64 line) const { return std::max(1, rows[Index(line)]); }

    // The rows of the lines before this one; line may be one past the last.
    qint64 Before(qint64 line) const { return Prefix(line - base) - Prefix(first - base); }
    qint64 Total() const { return Before(first + Count()); }
    qint64 Count() const { return base + static_cast<qint64>(rows.size()) - first; }

    struct Spot {
        qint64 line = 0;
        int row = 0;
    };
    // The line that holds this row (0 the first row of the first line) and the row within
    // it; row must be below Total().
    Spot Find(qint64 row) const;

private:
    std::size_t Index(qint64 line) const { return static_cast<std::size_t>(line - base); }
    // The rows of the first n entries of rows.
    qint64 Prefix(qint64 n) const;
    void Add(std::size_t index, qint64 delta);
    // Builds the tree again from the lines still held.
    void Rebuild();

    qint64 base = 0;    // the line of rows[0]; lines before first are gone
    qint64 first = 0;
    std::vector<int> rows;         // 0: not laid out yet, one row
    // Fenwick sums of the rows, 1-based: node 0 is never read, but it is there from the
    // start, so that lines can be appended to counts that were never reset.
    std::vector<qint64> tree{0};
};

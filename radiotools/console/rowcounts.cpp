#include "rowcounts.h"

namespace {

std::size_t LowBit(std::size_t i)
{
    return i & (~i + 1);
}

} // namespace

void RowCounts::Reset(qint64 from, qint64 count)
{
    base = first = from;
    rows.assign(static_cast<std::size_t>(count), 0);
    tree.assign(rows.size() + 1, 0);
    // Every line one row: each node sums as many lines as it covers.
    for (std::size_t i = 1; i < tree.size(); ++i)
        tree[i] = static_cast<qint64>(LowBit(i));
}

void RowCounts::Append(qint64 count)
{
    for (qint64 k = 0; k < count; ++k) {
        rows.push_back(0);
        const std::size_t n = rows.size();
        // The node of the new line sums it and the lines before it that it covers.
        const qint64 before = Prefix(static_cast<qint64>(n - 1));
        tree.push_back(1 + before - Prefix(static_cast<qint64>(n - LowBit(n))));
    }
}

void RowCounts::RemoveFirst(qint64 count)
{
    first += std::min(count, Count());
    // The lines gone stay in the tree, where they cost nothing, until they are the most.
    const qint64 gone = first - base;
    if (gone > 4096 && gone > Count())
        Rebuild();
}

void RowCounts::Set(qint64 line, int count)
{
    count = std::max(1, count);
    const std::size_t i = Index(line);
    const int old = std::max(1, rows[i]);
    rows[i] = count;
    if (count != old)
        Add(i, count - old);
}

RowCounts::Spot RowCounts::Find(qint64 row) const
{
    qint64 left = row + Prefix(first - base);
    std::size_t at = 0;
    std::size_t step = 1;
    while (step * 2 <= rows.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        if (at + step <= rows.size() && tree[at + step] <= left) {
            at += step;
            left -= tree[at];
        }
    }
    return {base + static_cast<qint64>(at), static_cast<int>(left)};
}

qint64 RowCounts::Prefix(qint64 n) const
{
    qint64 sum = 0;
    for (auto i = static_cast<std::size_t>(n); i > 0; i -= LowBit(i))
        sum += tree[i];
    return sum;
}

void RowCounts::Add(std::size_t index, qint64 delta)
{
    for (std::size_t i = index + 1; i < tree.size(); i += LowBit(i))
        tree[i] += delta;
}

void RowCounts::Rebuild()
{
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(first - base));
    base = first;
    tree.assign(rows.size() + 1, 0);
    for (std::size_t i = 1; i < tree.size(); ++i) {
        tree[i] += std::max(1, rows[i - 1]);
        const std::size_t up = i + LowBit(i);
        if (up < tree.size())
            tree[up] += tree[i];
    }
}

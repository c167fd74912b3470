/*
 * Keeps pending replies in a map from deadline to list, so walking it front to back gives table
 * order without sorting. Payloads are tried through TakeMatch and the clock through TakeDue; both
 * move a single entry out to the caller and deliver nothing themselves. Every removal also drops a
 * list it has emptied, because IsEmpty looks only at the map.
 */
#include "expectationtable.h"

#include "systemclock.h"

namespace {

QRegularExpression Compile(const QByteArray& pattern)
{
    const qsizetype nul = pattern.indexOf('\0');
    return QRegularExpression(QString::fromLatin1(nul < 0 ? pattern : pattern.left(nul)));
}

} // namespace

QString Expectation::ToString() const
{
    return QStringLiteral("rx.What:") + onMatch.what + QStringLiteral("\ttm.What:") + onTimeout.what +
           QStringLiteral("\trgx:") + QString::fromLatin1(regex) + QStringLiteral("\ttmtAbs:") +
           QString::number(deadline) + QStringLiteral("\ttmtRel:") + QString::number(deadline - GetSystemMs());
}

bool Expectation::Matches(const QString& payloadLatin1) const
{
    // Compiled once and kept, so regex must not change after the first call: the old pattern would
    // stay in use.
    if (!compiled)
        compiled = Compile(regex);
    return compiled->isValid() && compiled->match(payloadLatin1).hasMatch();
}

bool RegExpMatch(const QByteArray& text, const QByteArray& pattern)
{
    const QRegularExpression re = Compile(pattern);
    return re.isValid() && re.match(QString::fromLatin1(text)).hasMatch();
}

void ExpectationTable::Add(Expectation e)
{
    // std::move is only a cast here; e is emptied inside push_back, after its deadline has picked
    // the list.
    entries[e.deadline].push_back(std::move(e));
}

std::size_t ExpectationTable::Size() const
{
    std::size_t n = 0;
    for (const auto& [deadline, list] : entries)
        n += list.size();
    return n;
}

std::optional<Expectation> ExpectationTable::TakeMatch(const QByteArray& payload)
{
    const QString text = QString::fromLatin1(payload);
    for (auto slot = entries.begin(); slot != entries.end(); ++slot) {
        auto& list = slot->second;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (!it->Matches(text))
                continue;
            Expectation taken = std::move(*it);
            list.erase(it);
            // This invalidates slot, so the function must return without another loop step.
            if (list.empty())
                entries.erase(slot);
            return taken;
        }
    }
    return std::nullopt;
}

// Gives one entry per call, so a caller repeats it until nothing comes back. With single entries
// at -1, 500 and 900 and now at 600, the first call returns the 500 entry and the second nothing.
std::optional<Expectation> ExpectationTable::TakeDue(std::int64_t now)
{
    // Never-expiring entries sit under -1, before every real deadline.
    for (auto slot = entries.lower_bound(0); slot != entries.end() && slot->first <= now; ++slot) {
        auto& list = slot->second;
        if (list.empty())
            continue;
        Expectation taken = std::move(list.front());
        list.pop_front();
        if (list.empty())
            entries.erase(slot);
        return taken;
    }
    return std::nullopt;
}

std::size_t ExpectationTable::RemoveIf(const std::function<bool(const Expectation&)>& which)
{
    std::size_t removed = 0;
    for (auto slot = entries.begin(); slot != entries.end();) {
        removed += slot->second.remove_if(which);
        // erase yields the following slot; an erased iterator must not be stepped.
        slot = slot->second.empty() ? entries.erase(slot) : std::next(slot);
    }
    return removed;
}

#pragma once
// Pending request/response pairs: each waits for a payload that its pattern finds, or
// for its deadline. Entries that never time out come first, then by deadline, then in
// the order they were registered. Everything here runs on the GUI thread.

#include "genericmessage.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>

struct Expectation {
    GenericMessage onMatch;
    GenericMessage onTimeout;
    QByteArray regex;
    std::int64_t deadline = -1;   // program milliseconds, -1: never

    // "rx.What:…\ttm.What:…\trgx:…\ttmtAbs:…\ttmtRel:…", for the table's log lines.
    QString ToString() const;
    bool Matches(const QString& payloadLatin1) const;

private:
    mutable std::optional<QRegularExpression> compiled;   // built on first use
};

// Payload and pattern are bytes. The search is unanchored, case-sensitive and byte by
// byte (each byte one Latin-1 character), so "\xHH" in a pattern stands for a byte; the
// pattern ends at its first zero byte; a pattern that does not compile finds nothing.
bool RegExpMatch(const QByteArray& text, const QByteArray& pattern);

class ExpectationTable {
public:
    void Add(Expectation e);
    void Clear() { entries.clear(); }
    bool IsEmpty() const { return entries.empty(); }
    std::size_t Size() const;

    // Removes and returns the first entry, in table order, whose pattern the payload
    // contains. The entry leaves the table before its messages are delivered, so a
    // reply that runs a nested event loop can never see it delivered twice.
    std::optional<Expectation> TakeMatch(const QByteArray& payload);
    // Removes and returns the first entry, in table order, whose deadline is not later
    // than now.
    std::optional<Expectation> TakeDue(std::int64_t now);
    // Removes, without delivering them, the entries for which which() is true.
    std::size_t RemoveIf(const std::function<bool(const Expectation&)>& which);

private:
    std::map<std::int64_t, std::list<Expectation>> entries;
};

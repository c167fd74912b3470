#pragma once
// The register values kept per radio and parameter in TABLE_REGISTER of the working
// database, so that a radio's parameters show again when it is selected, even without
// a link. Statements go through the shell's SQL runner: values only as bound parameters,
// each statement logged "CONFIG - SQL CMD: …", errors shown and logged.

#include <QList>
#include <QString>

#include <optional>

class DbSession;

// A value text decoded from a radio, waiting to be stored.
struct RegisterValue {
    int radioId = 0;
    int templateId = 0;
    QString value;
};

// A stored value with the text of its status.
struct StoredValue {
    int templateId = 0;
    QString value;
    QString status;
};

namespace RegisterStore {

// The status every saved value gets ("RECORDED" in the template database).
constexpr int kSavedStatus = 3;

// One transaction: each value replaces what its radio had stored for its parameter (a
// delete before the insert, so that no schema gathers duplicates). On any error the
// transaction is rolled back first, then one message shows the failing statement, and
// the result is false.
bool Save(DbSession& session, const QList<RegisterValue>& values);
// The radio's stored values; nothing when the statement failed (shown and logged).
std::optional<QList<StoredValue>> Load(DbSession& session, int radioId);

} // namespace RegisterStore

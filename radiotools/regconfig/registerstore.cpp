/*
 * Stores and reads a radio's parameter values in TABLE_REGISTER through RunSql, both on the
 * database the session hands out. Saving deletes and reinserts each value inside one transaction,
 * keeps the first failure aside, and reports it only once the transaction has ended. Loading
 * leaves the reporting to the runner and fetches the status as text through a join.
 */
#include "registerstore.h"

#include "app/context/dbsession.h"
#include "app/context/sqlrunner.h"

namespace RegisterStore {

namespace {

const QString kPrefix = QStringLiteral("CONFIG - ");

} // namespace

bool Save(DbSession& session, const QList<RegisterValue>& values)
{
    const SqlReport quiet{.commandPrefix = kPrefix, .reportErrors = false};
    QSqlQuery query(session.Database());
    QSqlError error;
    QString failed;
    const auto run = [&](const QString& sql, const QVariantList& bound) {
        if (RunSql(query, sql, bound, quiet))
            return true;
        // Kept at the moment of failure, because the message is built from it only after the
        // rollback has run, and that uses a query of its own.
        error = query.lastError();
        failed = SqlForLog(sql, bound);
        return false;
    };
    // A failed BEGIN skips the rollback, since no transaction was opened, and goes straight to the
    // message. An empty list begins, commits and returns true.
    if (run(QStringLiteral("BEGIN TRANSACTION;"), {})) {
        bool ok = true;
        for (const RegisterValue& v : values) {
            ok = run(QStringLiteral("delete from TABLE_REGISTER where RADIO_ID = ? and TEMPLATE_ID = ?;"),
                     {v.radioId, v.templateId}) &&
                 run(QStringLiteral("insert into TABLE_REGISTER (RADIO_ID, R_VALUE, STATUS_ID, TEMPLATE_ID) "
                                    "values(?, ?, ?, ?);"),
                     {v.radioId, v.value, kSavedStatus, v.templateId});
            if (!ok)
                break;
        }
        if (ok && run(QStringLiteral("COMMIT;"), {}))
            return true;
        // Ended before the box: the box runs an event loop, and whatever saves from
        // within it must find no transaction open.
        QSqlQuery rollback(session.Database());
        RunSql(rollback, QStringLiteral("ROLLBACK;"), {}, quiet);
    }
    ReportSqlError(error, failed, QStringLiteral("Config "), kPrefix);
    return false;
}

std::optional<QList<StoredValue>> Load(DbSession& session, int radioId)
{
    QSqlQuery query(session.Database());
    const QString sql = QStringLiteral(
        "select TABLE_REGISTER.TEMPLATE_ID, TABLE_REGISTER.R_VALUE, TABLE_STATUS.STATUS from TABLE_REGISTER "
        "join TABLE_STATUS on TABLE_REGISTER.STATUS_ID = TABLE_STATUS.ID where TABLE_REGISTER.RADIO_ID = ?;");
    if (!RunSql(query, sql, {radioId}, {.commandPrefix = kPrefix}))
        return std::nullopt;
    QList<StoredValue> out;
    // A radio without stored rows gives an empty list, which callers can tell from the nullopt of
    // a failed statement.
    while (query.next())
        out.append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString()});
    return out;
}

} // namespace RegisterStore

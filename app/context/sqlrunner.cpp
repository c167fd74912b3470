/*
 * Runs a statement in the order prepare, bind, execute, and then builds a readable copy with the
 * values written in. That copy goes to the log and the error box, not to the database.
 */
#include "sqlrunner.h"

#include "comm/applog.h"
#include "comm/prompts.h"

QString SqlForLog(const QString& sql, const QVariantList& values)
{
    QString out;
    qsizetype next = 0;
    for (const QChar c : sql) {
        // Values are used up from left to right; a "?" beyond the last value stays as it is. "a =
        // ? AND b = ?" with 5 and "it's" gives "a = 5 AND b = 'it''s'".
        if (c != '?' || next >= values.size()) {
            out += c;
            continue;
        }
        const QVariant& v = values[next++];
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            out += QString::number(v.toLongLong());
        else
            out += '\'' + v.toString().replace('\'', QStringLiteral("''")) + '\'';
    }
    return out;
}

QString SqlErrorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

void ReportSqlError(const QSqlError& error, const QString& shownStatement, const QString& errorPrefix,
                    const QString& boxPrefix)
{
    const QString text = SqlErrorText(error);
    Prompts::current().message(Prompts::Box::Exclamation, boxPrefix + QStringLiteral("SQL ERROR: ") + text +
                                                              QStringLiteral(" With following command   <--   ") +
                                                              shownStatement);
    AppLog::Write(errorPrefix + QStringLiteral("Error in the last SQL command: ") + text + QStringLiteral("\r\n"));
}

bool RunSql(QSqlQuery& query, const QString& sql, const QVariantList& values, const SqlReport& report)
{
    bool ok = query.prepare(sql);
    if (ok) {
        // Binding is by position, so the values must stand in the order of the question marks.
        for (const QVariant& v : values)
            query.addBindValue(v);
        ok = query.exec();
    }
    const QString shown = SqlForLog(sql, values);
    if (report.logStatement)
        AppLog::Write(report.commandPrefix + QStringLiteral("SQL CMD: ") + shown + QStringLiteral("\r\n"));
    // Covers a failed prepare as well as a failed run: the query's last error holds either.
    if (!ok && report.reportErrors)
        ReportSqlError(query.lastError(), shown, report.errorPrefix);
    return ok;
}

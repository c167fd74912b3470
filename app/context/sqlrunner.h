#pragma once
// Runs one SQL statement with bound values on the working database, logs it and reports
// its error the program's way: a log line with the statement after running it, and on an
// error a message box with the error and the statement plus a log line.
//
// Values only ever reach SQL as bound parameters ("?" in the statement); the log shows
// the statement with the values written in.

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

struct SqlReport {
    // Before "SQL CMD: " in the log; the statement is not logged when unset.
    QString commandPrefix;
    bool logStatement = true;
    // Before "Error in the last SQL command: " in the log.
    QString errorPrefix;
    // Show errors in a message box and the log; otherwise the caller decides.
    bool reportErrors = true;
};

// The statement as the log shows it: each "?" replaced by its value (numbers in
// decimal, texts quoted).
QString SqlForLog(const QString& sql, const QVariantList& values);

// The error's text as SQLite gives it.
QString SqlErrorText(const QSqlError& error);

// Prepares and runs the statement on the query; false on any error.
bool RunSql(QSqlQuery& query, const QString& sql, const QVariantList& values, const SqlReport& report);

// Shows and logs an error of a statement as RunSql does; boxPrefix goes before "SQL
// ERROR: " in the message box.
void ReportSqlError(const QSqlError& error, const QString& shownStatement, const QString& errorPrefix,
                    const QString& boxPrefix = QString());

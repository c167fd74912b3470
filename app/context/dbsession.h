#pragma once
// The one session on the working database (SQLite). It is open exactly while a working
// database is open; closing it, or destroying it, releases the file.
//
// Every query made on Database() must be gone before the session closes.

#include <QSqlDatabase>
#include <QString>

class DbSession {
public:
    DbSession();
    ~DbSession();
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    // Closes a session that is open, then opens one on path (SQLite creates a missing file).
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const;
    QString Path() const { return path; }
    QSqlDatabase Database() const;

private:
    QString connection;
    QString path;
};

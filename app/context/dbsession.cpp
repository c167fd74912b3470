/*
 * Keeps one named SQLite connection in Qt's registry; Close and IsOpen take the session's state
 * from whether that name is registered.
 */
#include "dbsession.h"

#include <atomic>

namespace {

std::atomic<int> sessions{0};

} // namespace

DbSession::DbSession() : connection(QStringLiteral("korvanet-session-%1").arg(sessions.fetch_add(1))) {}

DbSession::~DbSession()
{
    Close();
}

bool DbSession::Open(const QString& file)
{
    Close();
    path = file;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    if (db.open())
        return true;
    // removeDatabase wants no handle left on the connection, so db is emptied first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
    return false;
}

void DbSession::Close()
{
    if (!QSqlDatabase::contains(connection))
        return;
    {
        // The inner scope drops this handle before removeDatabase; false keeps the lookup from
        // opening the file.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

bool DbSession::IsOpen() const
{
    return QSqlDatabase::contains(connection) && QSqlDatabase::database(connection, false).isOpen();
}

QSqlDatabase DbSession::Database() const
{
    return QSqlDatabase::database(connection, false);
}

#pragma once
// The base of the table classes: SimStore owns the connection name and the last error, so that
// an error of any table shows in SimStore::lastError().
#include <QSqlDatabase>
#include <QString>

class StoreTable
{
public:
    StoreTable(const QString &connection, QString &error)
        : m_connection(connection)
        , m_error(error)
    { }
    StoreTable(const StoreTable &) = delete;
    StoreTable &operator=(const StoreTable &) = delete;

protected:
    // This thread's connection; SimStore opened it.
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection, false); }

    const QString &m_connection;
    QString &m_error;
};

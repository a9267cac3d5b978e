/*
 * Keeps two logs: operations, which can be listed by time range and user, and posted documents,
 * which are only added here. Both are stamped with the current time in seconds when they are
 * inserted, so callers pass no time of their own.
 */
#include "store/logstore.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

void LogStore::addOperation(const QString &user, const QString &unitName, const QString &text,
    const QString &type, const QString &address)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral(
        "INSERT INTO operations (at, user, unit, text, type, address) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    q.addBindValue(user);
    q.addBindValue(unitName);
    q.addBindValue(text);
    q.addBindValue(type);
    q.addBindValue(address);
    q.exec();
}

// Both ends of the range are included. Entries made in the same second are ordered by id.
QList<QStringList> LogStore::operations(qint64 from, qint64 to, const QString &user)
{
    QList<QStringList> out;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT user, unit, text, type, at, address FROM operations WHERE at"
                             " BETWEEN ? AND ? AND (? = '' OR user = ?) ORDER BY at, id"));
    // A null text would bind as NULL, and NULL = '' is not true.
    const QString who = user.isEmpty() ? QStringLiteral("") : user;
    q.addBindValue(from);
    q.addBindValue(to);
    // The user is bound twice, once for each placeholder in the condition. An empty name makes the
    // first half true for every row and so switches the filter off; any other name must match
    // exactly.
    q.addBindValue(who);
    q.addBindValue(who);
    if (q.exec()) {
        while (q.next()) {
            // The order of the texts is user, unit, text, type, time, address, and readers depend
            // on these positions. The time is formatted as local time.
            out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                q.value(3).toString(),
                QDateTime::fromSecsSinceEpoch(q.value(4).toLongLong())
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                q.value(5).toString()});
        }
    }
    return out;
}

// The document is stored as the text given, without being parsed. On failure the reason is left in
// m_error.
bool LogStore::addPost(const QString &type, const QString &user, const QString &document)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral(
        "INSERT INTO posts (type, user, document, received_at) VALUES (?, ?, ?, ?)"));
    q.addBindValue(type);
    q.addBindValue(user);
    q.addBindValue(document);
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

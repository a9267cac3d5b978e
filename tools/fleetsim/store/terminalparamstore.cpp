/*
 * Keeps name and value pairs per device in terminal_params. read() gives them in no set order, and
 * an empty list stands for a failed query as well as for an unknown device.
 */
#include "store/terminalparamstore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QList<QPair<QString, QString>> TerminalParamStore::read(const QString &device)
{
    QList<QPair<QString, QString>> result;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT param, value FROM terminal_params WHERE device = ?"));
    q.addBindValue(device);
    if (q.exec()) {
        while (q.next())
            result.append({q.value(0).toString(), q.value(1).toString()});
    }
    return result;
}

bool TerminalParamStore::write(const QString &device, const QList<QPair<QString, QString>> &items)
{
    QSqlDatabase db = database();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO terminal_params (device, param, value) VALUES (?, ?, ?)"));
    // One failed item undoes the whole list. For a name given twice the later value stays, and
    // stored parameters not in items are kept.
    for (const auto &item : items) {
        q.addBindValue(device);
        q.addBindValue(item.first);
        q.addBindValue(item.second);
        if (!q.exec()) {
            m_error = q.lastError().text();
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

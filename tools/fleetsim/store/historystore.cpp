/*
 * Appends position rows and answers range queries on them. A write stores each batch in one
 * transaction and also copies the position into the vehicles table, so the current state can be
 * read without searching the history. The two range queries share a helper that turns a set of
 * vehicle ids into an SQL list, and they return an empty list when the query fails.
 */
#include "store/historystore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// An empty set becomes "(NULL)", which no id matches, so a query for no vehicles returns no rows
// and is still valid SQL. The ids 3 and 7 give "(3,7)", in whatever order the set yields them.
QString inList(const QSet<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts.append(QString::number(id)); // integers only: nothing of the caller's text
    return parts.isEmpty() ? QStringLiteral("(NULL)") : u'(' + parts.join(u',') + u')';
}

} // namespace

// Either all rows are stored or none: the first failing statement rolls the batch back. An empty
// batch succeeds without opening a transaction.
bool HistoryStore::write(const QList<HistoryRow> &rows)
{
    if (rows.isEmpty())
        return true;
    QSqlDatabase db = database();
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    // Both statements are prepared once and run again for each row, which saves parsing the SQL
    // thousands of times in a large batch.
    QSqlQuery ins(db);
    ins.prepare(
        QStringLiteral("INSERT INTO positions (vehicle_id, report_time, lon, lat, speed,"
                       " heading, mileage, acc, alarm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery last(db);
    last.prepare(QStringLiteral("UPDATE vehicles SET lon = ?, lat = ?, heading = ?, mileage = ?,"
                                " report_time = ? WHERE id = ?"));
    for (const HistoryRow &r : rows) {
        ins.addBindValue(r.vehicleId);
        ins.addBindValue(r.time);
        ins.addBindValue(r.lon);
        ins.addBindValue(r.lat);
        ins.addBindValue(r.speed);
        ins.addBindValue(r.heading);
        ins.addBindValue(r.mileage);
        ins.addBindValue(r.acc ? 1 : 0);
        // No alarm is stored as NULL and not as an empty text, because positions() finds alarms
        // with IS NOT NULL.
        ins.addBindValue(r.alarm.isEmpty() ? QVariant() : QVariant(r.alarm));
        // Times are not compared here. When a batch holds several rows of one vehicle, the last in
        // the list sets its position, so rows should arrive in time order.
        last.addBindValue(r.lon);
        last.addBindValue(r.lat);
        last.addBindValue(r.heading);
        last.addBindValue(r.mileage);
        last.addBindValue(r.time);
        last.addBindValue(r.vehicleId);
        if (!ins.exec() || !last.exec()) {
            m_error = ins.lastError().isValid() ? ins.lastError().text() : last.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        m_error = db.lastError().text();
        return false;
    }
    return true;
}

// Gives -1 when the query fails, which keeps a failure apart from an empty history.
int HistoryStore::count()
{
    QSqlQuery q(database());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM positions")) && q.next() ? q.value(0).toInt()
                                                                                : -1;
}

// The limit applies to the sorted rows of all vehicles together. With a limit of 100 and 150
// matching rows for the lowest id, only that vehicle appears in the result.
QList<HistoryRow> HistoryStore::positions(
    qint64 from, qint64 to, const QSet<int> &vehicles, bool alarmsOnly, int limit)
{
    QList<HistoryRow> out;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT vehicle_id, report_time, lon, lat, speed, heading, mileage, acc,"
                       " alarm FROM positions WHERE report_time BETWEEN ? AND ? AND vehicle_id IN ")
        + inList(vehicles) + (alarmsOnly ? QStringLiteral(" AND alarm IS NOT NULL") : QString())
        + QStringLiteral(" ORDER BY vehicle_id, report_time LIMIT ?"));
    q.addBindValue(from);
    q.addBindValue(to);
    q.addBindValue(limit);
    if (!q.exec())
        return out;
    while (q.next()) {
        HistoryRow r;
        r.vehicleId = q.value(0).toInt();
        r.time = q.value(1).toLongLong();
        r.lon = q.value(2).toDouble();
        r.lat = q.value(3).toDouble();
        r.speed = q.value(4).toDouble();
        r.heading = q.value(5).toDouble();
        r.mileage = q.value(6).toDouble();
        r.acc = q.value(7).toInt() != 0;
        r.alarm = q.value(8).toString();
        out.append(r);
    }
    return out;
}

// Groups the rows by vehicle and by their local time formatted with the bucket format. The start
// and end readings are the lowest and highest mileage of the group, which matches the first and
// last row as long as a vehicle's mileage does not fall.
QList<HistoryStore::MileageRow> HistoryStore::mileage(
    qint64 from, qint64 to, const QSet<int> &vehicles, const QString &bucketFormat)
{
    QList<MileageRow> out;
    QSqlQuery q(database());
    // The bucket format is one of the caller's three constants, bound as a value.
    q.prepare(
        QStringLiteral("SELECT vehicle_id, strftime(?, report_time, 'unixepoch', 'localtime') AS b,"
                       " MIN(report_time), MAX(report_time), MIN(mileage), MAX(mileage)"
                       " FROM positions WHERE report_time BETWEEN ? AND ? AND vehicle_id IN ")
        + inList(vehicles) + QStringLiteral(" GROUP BY vehicle_id, b ORDER BY vehicle_id, b"));
    // A format without any % code is returned unchanged by strftime, so "all" puts the whole range
    // of a vehicle into one bucket with that name.
    q.addBindValue(bucketFormat.isEmpty() ? QStringLiteral("all") : bucketFormat);
    q.addBindValue(from);
    q.addBindValue(to);
    if (!q.exec())
        return out;
    while (q.next()) {
        MileageRow r;
        r.vehicleId = q.value(0).toInt();
        r.bucket = q.value(1).toString();
        r.first = q.value(2).toLongLong();
        r.last = q.value(3).toLongLong();
        r.startKm = q.value(4).toDouble();
        r.endKm = q.value(5).toDouble();
        out.append(r);
    }
    return out;
}

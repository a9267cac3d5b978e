/*
 * Stores fences, map markers and the assignment of fences to terminal devices in SQL tables, and
 * answers queries on them and on recorded positions. A posted document passes through bodyOf, its
 * fields are checked and then bound to a statement, and answer wraps the outcome in an envelope
 * with 1 or 0 and a message. recordSetAreas maintains the assignments that fenceList joins to
 * vehicles and that deleteFence clears with the fence. history builds its own GBK document instead
 * of an envelope. The named connection must already be open, since the lookups pass false and do
 * not open it.
 */
#include "server/fenceservice.h"

#include "core/gbk.h"
#include "server/wireform.h"

#include <QDomDocument>
#include <QDomElement>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// The order is part of the contract: saveFence binds these ten by position, so it must match the
// placeholders of both its UPDATE and its INSERT.
const QStringList kFenceFields = {QStringLiteral("areaname"), QStringLiteral("areatype"),
    QStringLiteral("points"), QStringLiteral("speed"), QStringLiteral("speedtime"),
    QStringLiteral("starttime"), QStringLiteral("endtime"), QStringLiteral("remark"),
    QStringLiteral("alarmtype"), QStringLiteral("gdspeed")};

QByteArray answer(bool ok, const QString &msg, const QString &extra = {})
{
    return wireform::envelope(ok ? QStringLiteral("1") : QStringLiteral("0"), msg, extra);
}

// The "row" (U021) or the "body" children of a posted document.
QDomElement bodyOf(const QByteArray &document)
{
    // A document that does not parse, or has no body, gives a null element. Callers need no
    // separate check, because child then returns empty text and their field checks refuse the
    // request.
    QDomDocument doc;
    if (!doc.setContent(gbk::decode(document)))
        return {};
    return doc.documentElement().firstChildElement(QStringLiteral("body"));
}

// A missing element and an empty one both come back as empty text, so callers cannot tell them
// apart.
QString child(const QDomElement &e, const QString &name)
{
    return e.firstChildElement(name).text();
}
} // namespace

FenceService::FenceService(const QString &connection)
    : m_connection(connection)
{ }

// Can be run repeatedly, as each statement skips a table that exists. It stops at the first
// failure and keeps its text in m_error. The vehicles and positions tables, which fenceList and
// history read, are not created here.
bool FenceService::ensureSchema()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    for (const char *s :
        {"CREATE TABLE IF NOT EXISTS fences (id INTEGER PRIMARY KEY, areaname TEXT, areatype "
         "INTEGER,"
         " points TEXT, speed TEXT, speedtime TEXT, starttime TEXT, endtime TEXT, remark TEXT,"
         " alarmtype TEXT, gdspeed TEXT, saved_by TEXT)",
            "CREATE TABLE IF NOT EXISTS map_markers (id INTEGER PRIMARY KEY, name TEXT, point TEXT,"
            " saved_by TEXT)",
            "CREATE TABLE IF NOT EXISTS terminal_fences (device TEXT NOT NULL, fence_id INTEGER "
            "NOT NULL,"
            " PRIMARY KEY (device, fence_id))"}) {
        if (!q.exec(QString::fromLatin1(s))) {
            m_error = q.lastError().text();
            return false;
        }
    }
    return true;
}

QByteArray FenceService::fenceList()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // The subquery gathers the plates of a fence's devices into one comma-separated value. A
    // device without a vehicles row adds nothing, and a fence without any plate gives NULL, which
    // is written as an empty car element.
    if (!q.exec(QStringLiteral("SELECT f.id, f.areaname, f.areatype, f.points, f.speed, "
                               "f.speedtime, f.starttime, f.endtime,"
                               " f.remark, f.alarmtype, f.gdspeed,"
                               " (SELECT group_concat(v.plate, ',') FROM terminal_fences t JOIN "
                               "vehicles v ON v.device = t.device"
                               "  WHERE t.fence_id = f.id) FROM fences f ORDER BY f.id")))
        return answer(false, QStringLiteral("查询失败"));
    QString body = QStringLiteral("<body>");
    // Element names by column position: these twelve must stay in the order of the SELECT above,
    // from id as areaid to the plate list as car.
    const QStringList names
        = {QStringLiteral("areaid"), QStringLiteral("areaname"), QStringLiteral("areatype"),
            QStringLiteral("points"), QStringLiteral("speed"), QStringLiteral("speedtime"),
            QStringLiteral("starttime"), QStringLiteral("endtime"), QStringLiteral("remark"),
            QStringLiteral("alarmtype"), QStringLiteral("gdspeed"), QStringLiteral("car")};
    while (q.next()) {
        body += QStringLiteral("<row>");
        for (int i = 0; i < names.size(); ++i)
            body += u'<' + names[i] + u'>' + wireform::escapeXml(q.value(i).toString())
                + QStringLiteral("</") + names[i] + u'>';
        body += QStringLiteral("</row>");
    }
    body += QStringLiteral("</body>");
    return answer(true, QStringLiteral("查询成功"), body);
}

QByteArray FenceService::saveFence(const QByteArray &document, const QString &user)
{
    // The fence's fields sit one level deeper than those of deleteFence and saveMarker, which read
    // directly from the body.
    const QDomElement row = bodyOf(document).firstChildElement(QStringLiteral("row"));
    if (row.isNull())
        return answer(false, QStringLiteral("数据格式错误：缺少row"));
    if (child(row, QStringLiteral("areaname")).trimmed().isEmpty())
        return answer(false, QStringLiteral("区域名称不能为空"));
    // The flag is needed because toInt returns 0 for text that is not a number, and 0 is itself an
    // accepted type.
    bool okType = false;
    const int type = child(row, QStringLiteral("areatype")).toInt(&okType);
    if (!okType || type < 0 || type > 3)
        return answer(false, QStringLiteral("区域类型错误"));
    if (child(row, QStringLiteral("points")).trimmed().isEmpty())
        return answer(false, QStringLiteral("区域坐标不能为空"));
    // Decides between update and insert: a missing or non-numeric areaid converts to 0, which
    // means a new fence.
    const int id = child(row, QStringLiteral("areaid")).toInt();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (id > 0) {
        q.prepare(QStringLiteral(
            "UPDATE fences SET areaname=?, areatype=?, points=?, speed=?, speedtime=?,"
            " starttime=?, endtime=?, remark=?, alarmtype=?, gdspeed=?, saved_by=? WHERE id=?"));
    } else {
        q.prepare(QStringLiteral(
            "INSERT INTO fences (areaname, areatype, points, speed, speedtime, starttime,"
            " endtime, remark, alarmtype, gdspeed, saved_by) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    }
    // Values are bound by position: the ten fields, then the user, then, for an update only, the
    // id of the WHERE clause. That makes 11 values for the INSERT and 12 for the UPDATE.
    for (const QString &f : kFenceFields)
        q.addBindValue(child(row, f));
    q.addBindValue(user);
    if (id > 0)
        q.addBindValue(id);
    if (!q.exec())
        return answer(false, QStringLiteral("保存失败"));
    // An UPDATE that matches no row still executes successfully, so the row count is what reveals
    // an unknown id.
    if (id > 0 && q.numRowsAffected() == 0)
        return answer(false, QStringLiteral("围栏不存在：") + QString::number(id));
    // The reply carries the fence's number in either case: the given one after an update, the one
    // the database assigned after an insert.
    const qint64 saved = id > 0 ? id : q.lastInsertId().toLongLong();
    return answer(true, QStringLiteral("保存成功"),
        QStringLiteral("<fid>") + QString::number(saved) + QStringLiteral("</fid>"));
}

QByteArray FenceService::deleteFence(const QByteArray &document)
{
    bool ok = false;
    const int id = child(bodyOf(document), QStringLiteral("areaid")).trimmed().toInt(&ok);
    if (!ok || id <= 0)
        return answer(false, QStringLiteral("围栏编号错误"));
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM fences WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return answer(false, QStringLiteral("删除失败"));
    // Deleting an unknown id is reported as an error, and the assignments are then left alone.
    if (q.numRowsAffected() == 0)
        return answer(false, QStringLiteral("围栏不存在：") + QString::number(id));
    // terminal_fences declares no foreign key, so removing the fence does not remove its
    // assignments; they need this second statement.
    QSqlQuery t(QSqlDatabase::database(m_connection, false));
    t.prepare(QStringLiteral("DELETE FROM terminal_fences WHERE fence_id = ?"));
    t.addBindValue(id);
    t.exec();
    return answer(true, QStringLiteral("删除成功"));
}

QByteArray FenceService::saveMarker(const QByteArray &document, const QString &user)
{
    const QDomElement body = bodyOf(document);
    const QString name = child(body, QStringLiteral("fname")).trimmed();
    const QString point = child(body, QStringLiteral("fpoint")).trimmed();
    // Two decimal numbers with one comma and no space between them: 116.39,39.9 passes, while
    // "116.39, 39.9" and "116.39" do not. Only the form is checked, not the range.
    static const QRegularExpression pointForm(
        QStringLiteral("^-?\\d+(\\.\\d+)?,-?\\d+(\\.\\d+)?$"));
    if (name.isEmpty() || !pointForm.match(point).hasMatch())
        return answer(false, QStringLiteral("标注名称或坐标错误"));
    // As with fences, a missing or non-numeric number becomes 0 and leads to a new marker.
    const int fid = child(body, QStringLiteral("fid")).toInt();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (fid > 0)
        q.prepare(QStringLiteral("UPDATE map_markers SET name=?, point=?, saved_by=? WHERE id=?"));
    else
        q.prepare(QStringLiteral("INSERT INTO map_markers (name, point, saved_by) VALUES (?,?,?)"));
    q.addBindValue(name);
    q.addBindValue(point);
    q.addBindValue(user);
    if (fid > 0)
        q.addBindValue(fid);
    if (!q.exec())
        return answer(false, QStringLiteral("保存失败"));
    const qint64 saved = fid > 0 ? fid : q.lastInsertId().toLongLong();
    return answer(true, QStringLiteral("保存成功"),
        QStringLiteral("<fid>") + QString::number(saved) + QStringLiteral("</fid>"));
}

// Returns -1 when the query fails, so that a failure differs from an empty table, which gives 0.
int FenceService::markerCount()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM map_markers")) && q.next()
        ? q.value(0).toInt()
        : -1;
}

// Mode "0" adds the listed fences to the device, mode "3" removes them, and other modes are
// refused. The ids are separated by semicolons.
bool FenceService::recordSetAreas(const QString &device, const QString &mode, const QString &ids)
{
    // Makes sure the assignment table exists before it is written, whether or not the schema was
    // set up earlier.
    if (!ensureSchema())
        return false;
    QList<int> list;
    // The whole list is parsed before anything is written, so "5;x" is refused without assigning
    // 5. Empty parts are skipped: "5;;7" gives 5 and 7.
    for (const QString &p : ids.split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = p.trimmed().toInt(&ok);
        if (!ok || id <= 0)
            return false;
        list.append(id);
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // Adding needs at least one id. A pair that is already stored is ignored through the primary
    // key, so repeating the same command succeeds and changes nothing.
    if (mode == QLatin1String("0")) {
        if (list.isEmpty())
            return false;
        q.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO terminal_fences (device, fence_id) VALUES (?, ?)"));
    } else if (mode == QLatin1String("3")) {
        // An empty list in this mode means all fences of the device, hence the statement without a
        // fence id.
        if (list.isEmpty()) {
            q.prepare(QStringLiteral("DELETE FROM terminal_fences WHERE device = ?"));
            q.addBindValue(device);
            return q.exec();
        }
        q.prepare(QStringLiteral("DELETE FROM terminal_fences WHERE device = ? AND fence_id = ?"));
    } else {
        return false;
    }
    // One prepared statement serves all ids; device and id are bound again for each run, in the
    // order both statements expect.
    for (int id : list) {
        q.addBindValue(device);
        q.addBindValue(id);
        if (!q.exec())
            return false;
    }
    return true;
}

// A failed query gives an empty list, the same result as a device without fences.
QStringList FenceService::fencesOf(const QString &device)
{
    QStringList out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(
        QStringLiteral("SELECT fence_id FROM terminal_fences WHERE device = ? ORDER BY fence_id"));
    q.addBindValue(device);
    if (q.exec())
        while (q.next())
            out << q.value(0).toString();
    return out;
}

QByteArray FenceService::history(
    const QString &plate, const QString &start, const QString &end, int limit)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime from = QDateTime::fromString(start.trimmed(), format);
    const QDateTime to = QDateTime::fromString(end.trimmed(), format);
    // Both times must match the format exactly apart from outer spaces. Errors in this method are
    // returned as plain GBK text, not as an envelope.
    if (!from.isValid() || !to.isValid())
        return gbk::encode(QStringLiteral("时间参数错误"));
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT p.report_time, p.lon, p.lat, p.speed, p.heading, p.mileage, p.acc, p.alarm, v.plate"
        " FROM positions p JOIN vehicles v ON v.id = p.vehicle_id"
        " WHERE v.plate = ? AND p.report_time BETWEEN ? AND ? ORDER BY p.report_time LIMIT ?"));
    // BETWEEN includes both ends. With ascending order, the limit keeps the earliest positions of
    // the range and drops the later ones.
    q.addBindValue(plate.trimmed());
    q.addBindValue(from.toSecsSinceEpoch());
    q.addBindValue(to.toSecsSinceEpoch());
    q.addBindValue(limit);
    if (!q.exec())
        return gbk::encode(QStringLiteral("查询失败"));
    // Eight sectors clockwise from north, 45 degrees each; the index computed for the heading
    // below depends on this order.
    static const char *const sectors[]
        = {"正北", "东北", "正东", "东南", "正南", "西南", "正西", "西北"};
    QByteArray out = "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><carPosition>";
    // Element names are Chinese, so the tag is encoded to GBK as well as the value; the value is
    // escaped first, while it is still text.
    auto add = [&out](const char *name, const QString &value) {
        const QByteArray n = gbk::encode(QString::fromUtf8(name));
        out += '<' + n + '>' + gbk::encode(wireform::escapeXml(value)) + "</" + n + '>';
    };
    while (q.next()) {
        // Brings the heading into 0 to 359. The remainder of a negative number is negative, so 360
        // is added before the second one: -10 becomes 350.
        const int heading = ((int(q.value(4).toDouble()) % 360) + 360) % 360;
        out += "<item>";
        add("车牌号", q.value(8).toString());
        // Stored as epoch seconds and printed in local time, the same way the start and end
        // arguments were read.
        add("GPS时间", QDateTime::fromSecsSinceEpoch(q.value(0).toLongLong()).toString(format));
        add("速度", QString::number(q.value(3).toDouble(), 'f', 1));
        // Doubling keeps the half-sector offset of 22.5 degrees in whole numbers. 22 gives 89 / 90
        // = 0, north; 23 gives 91 / 90 = 1, northeast; 350 gives 745 / 90 = 8, which the remainder
        // turns back to north.
        add("方向",
            QString::fromUtf8(sectors[((heading * 2 + 45) / 90) % 8]) + u'('
                + QString::number(heading) + u')');
        add("里程", QString::number(q.value(5).toDouble(), 'f', 1));
        add("ACC状态", q.value(6).toInt() ? QStringLiteral("ACC开") : QStringLiteral("ACC关"));
        add("东经", QString::number(q.value(1).toDouble(), 'f', 6));
        add("北纬", QString::number(q.value(2).toDouble(), 'f', 6));
        // A position stored without an alarm value is reported as 0, so the element is not left
        // empty for NULL.
        add("警情", q.value(7).isNull() ? QStringLiteral("0") : q.value(7).toString());
        out += "</item>";
    }
    out += "</carPosition></Root>";
    return out;
}

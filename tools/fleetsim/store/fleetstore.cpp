/*
 * Reads and edits the tree of units and the vehicles that belong to them. Each unit or vehicle is
 * split in two: typed columns in its main table, and the full set of form fields as JSON in a
 * record table. The record readers start from the JSON and write the column values over it, so the
 * columns win where both hold a value. The save methods validate first, then write the main row,
 * then the JSON, and return the id used; the delete methods remove both parts.
 */
#include "store/fleetstore.h"

#include "simulation/cities.h"
#include "store/recordjson.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

using recordjson::fromJson;
using recordjson::toJson;

// Ties in the sort key are broken by id, which keeps the order stable between calls. A failed
// query gives an empty list with m_error set, so an empty list alone does not prove that there are
// no units.
QList<SimUnit> FleetStore::units()
{
    QList<SimUnit> result;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral(
            "SELECT id, parent_id, name, sort_key, region FROM units ORDER BY sort_key, id"))) {
        m_error = q.lastError().text();
        return result;
    }
    while (q.next())
        result.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
            q.value(3).toInt(), q.value(4).toInt()});
    return result;
}

// The column numbers below follow the order of the SELECT list, so a new column has to be added in
// both places. The left join keeps vehicles without a record row.
QList<SimVehicle> FleetStore::vehicles()
{
    QList<SimVehicle> result;
    QSqlQuery q(database());
    // The rows are read once from front to back, so the driver need not cache them for moving
    // backwards.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT id, unit_id, plate, sim, device, cameras, driver, driver_info, owner, phone,"
            " speed_limit, route, transport_kind, video_no, install_date, home_city, lon, lat,"
            " heading, mileage, report_time,"
            " COALESCE(CAST(json_extract(r.fields, '$.voice') AS INTEGER), 0)"
            " FROM vehicles LEFT JOIN vehicle_records r ON r.vehicle_id = id ORDER BY id"))) {
        m_error = q.lastError().text();
        return result;
    }
    while (q.next()) {
        SimVehicle v;
        v.id = q.value(0).toInt();
        v.unitId = q.value(1).toInt();
        v.plate = q.value(2).toString();
        v.sim = q.value(3).toString();
        v.device = q.value(4).toString();
        v.cameras = q.value(5).toInt();
        v.driver = q.value(6).toString();
        v.driverInfo = q.value(7).toString();
        v.owner = q.value(8).toString();
        v.phone = q.value(9).toString();
        v.speedLimit = q.value(10).toInt();
        v.route = q.value(11).toString();
        v.transportKind = q.value(12).toString();
        v.videoNo = q.value(13).toString();
        v.installDate = q.value(14).toString();
        v.homeCity = q.value(15).toInt();
        v.lon = q.value(16).toDouble();
        v.lat = q.value(17).toDouble();
        v.heading = q.value(18).toDouble();
        v.mileage = q.value(19).toDouble();
        v.reportTime = q.value(20).toLongLong();
        // The voice flag exists only in the JSON. A missing record or key becomes 0 through
        // COALESCE, and any other nonzero number, such as 2, is reduced to 1.
        v.voice = q.value(21).toInt() != 0 ? 1 : 0;
        result.append(v);
    }
    return result;
}

// Empty both when the id is unknown and when the query fails. The save and delete methods use this
// as their existence test.
std::optional<SimUnit> FleetStore::unit(int id)
{
    QSqlQuery q(database());
    q.prepare(
        QStringLiteral("SELECT id, parent_id, name, sort_key, region FROM units WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return SimUnit {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
        q.value(3).toInt(), q.value(4).toInt()};
}

std::optional<RecordFields> FleetStore::unitRecord(int id)
{
    const auto u = unit(id);
    if (!u)
        return std::nullopt;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT fields FROM unit_records WHERE unit_id = ?"));
    q.addBindValue(id);
    RecordFields f = q.exec() && q.next() ? fromJson(q.value(0).toString()) : RecordFields();
    // The id, parent and name are taken from the units table even if the JSON holds other values.
    // A unit without a record row still yields these three fields.
    f.insert(QStringLiteral("fid"), QString::number(u->id));
    f.insert(QStringLiteral("pid"), QString::number(u->parentId));
    f.insert(QStringLiteral("companyname"), u->name);
    return f;
}

int FleetStore::saveUnit(int id, const RecordFields &fields, QString *error)
{
    QSqlDatabase db = database();
    // A missing or non-numeric parent becomes 0, which makes the unit a top-level one. Only a
    // positive parent id is looked up and required to exist.
    const int parentId = fields.value(QStringLiteral("pid")).toInt();
    const QString name = fields.value(QStringLiteral("companyname")).trimmed();
    if (name.isEmpty()) {
        *error = QStringLiteral("单位名称不能为空");
        return 0;
    }
    std::optional<SimUnit> parent = parentId > 0 ? unit(parentId) : std::nullopt;
    if (parentId > 0 && !parent) {
        *error = QStringLiteral("上级单位不存在");
        return 0;
    }
    // A unit may not become its own ancestor.
    for (std::optional<SimUnit> p = parent; p && id > 0;
         p = p->parentId > 0 ? unit(p->parentId) : std::nullopt) {
        // The walk starts at the chosen parent and climbs until there is no further parent. If 3
        // lies below 2 and 2 below 1, saving 1 with parent 3 visits 3, 2 and 1 and is refused.
        // Choosing the unit itself is caught on the first step. Other code that climbs the tree
        // relies on it having no such loop.
        if (p->id == id) {
            *error = QStringLiteral("不能把单位放到它自己的下级单位中");
            return 0;
        }
    }
    QSqlQuery q(db);
    // A positive id that no unit has takes the insert path too, and is given a new number instead
    // of the one passed in.
    if (id > 0 && unit(id)) {
        q.prepare(QStringLiteral("UPDATE units SET parent_id = ?, name = ? WHERE id = ?"));
        q.addBindValue(parentId);
        q.addBindValue(name);
        q.addBindValue(id);
    } else {
        if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM units")) || !q.next()) {
            *error = q.lastError().text();
            return 0;
        }
        // The parameter is overwritten, so the record row and the return value below use the new
        // id. In an empty table the first id is 1.
        id = q.value(0).toInt();
        q.prepare(QStringLiteral(
            "INSERT INTO units (id, parent_id, name, sort_key, region) VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(parentId);
        q.addBindValue(name);
        // The sort key starts out equal to the id, and the region is inherited from the parent, or
        // is 0 for a top-level unit. An update leaves both columns alone.
        q.addBindValue(id);
        q.addBindValue(parent ? parent->region : 0);
    }
    if (!q.exec()) {
        *error = q.lastError().text();
        return 0;
    }
    RecordFields extra = fields;
    // The id is the key of the record row and unitRecord() adds it again on reading, so the
    // submitted value is not stored; for a new unit it would not match the id just assigned.
    extra.remove(QStringLiteral("fid"));
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO unit_records (unit_id, fields) VALUES (?, ?)"));
    q.addBindValue(id);
    q.addBindValue(toJson(extra));
    if (!q.exec()) {
        *error = q.lastError().text();
        return 0;
    }
    return id;
}

// Only a unit with no child units, vehicles or accounts can be deleted, since those rows refer to
// it by id.
bool FleetStore::deleteUnit(int id, QString *error)
{
    QSqlQuery q(database());
    const auto count = [&](const QString &sql) {
        q.prepare(sql);
        q.addBindValue(id);
        // A failed count gives -1. The test below compares with 0 and not with greater than 0, so
        // a failure blocks the deletion just as a remaining row does.
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    if (!unit(id)) {
        *error = QStringLiteral("单位不存在");
        return false;
    }
    if (count(QStringLiteral("SELECT COUNT(*) FROM units WHERE parent_id = ?")) != 0
        || count(QStringLiteral("SELECT COUNT(*) FROM vehicles WHERE unit_id = ?")) != 0
        || count(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE unit_id = ?")) != 0) {
        *error = QStringLiteral("该单位下还有单位、车辆或用户，不能删除");
        return false;
    }
    q.prepare(QStringLiteral("DELETE FROM units WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    q.prepare(QStringLiteral("DELETE FROM unit_records WHERE unit_id = ?"));
    q.addBindValue(id);
    q.exec();
    return true;
}

// Searches the full list from vehicles(), so the column mapping and the voice rule exist in one
// place only. Each call therefore reads the whole table, which matters when calling it in a loop.
std::optional<SimVehicle> FleetStore::vehicle(int id)
{
    for (const SimVehicle &v : vehicles()) {
        if (v.id == id)
            return v;
    }
    return std::nullopt;
}

std::optional<RecordFields> FleetStore::vehicleRecord(int id)
{
    const auto v = vehicle(id);
    if (!v)
        return std::nullopt;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT fields FROM vehicle_records WHERE vehicle_id = ?"));
    q.addBindValue(id);
    RecordFields f = q.exec() && q.next() ? fromJson(q.value(0).toString()) : RecordFields();
    // The columns overwrite what the JSON holds under the same keys. Fields without a column, such
    // as carsort, come from the JSON alone.
    f.insert(QStringLiteral("fid"), QString::number(v->id));
    f.insert(QStringLiteral("pid"), QString::number(v->unitId));
    f.insert(QStringLiteral("carno"), v->plate);
    f.insert(QStringLiteral("sim"), v->sim);
    f.insert(QStringLiteral("gpsno"), v->device);
    f.insert(QStringLiteral("drivername"), v->driver);
    // saveVehicle() joins driver and phone with a slash, and this takes everything after the first
    // one: "A/555" gives "555", "A/55/66" gives "55/66", and a text without a slash gives an empty
    // phone.
    f.insert(QStringLiteral("drivertel"), v->driverInfo.section(u'/', 1));
    f.insert(QStringLiteral("manname"), v->owner);
    f.insert(QStringLiteral("mantel"), v->phone);
    f.insert(QStringLiteral("video"), QString::number(v->cameras));
    f.insert(QStringLiteral("f3gno"), v->videoNo);
    f.insert(QStringLiteral("xl"), v->route);
    f.insert(QStringLiteral("insertdate"), v->installDate);
    if (!f.contains(QStringLiteral("voice")))
        f.insert(QStringLiteral("voice"), QStringLiteral("0"));
    return f;
}

// Needs an existing unit and a plate, SIM and device number that are not blank after trimming.
// Returns the vehicle's id, or 0 with *error set.
int FleetStore::saveVehicle(int id, const RecordFields &f, QString *error)
{
    QSqlDatabase db = database();
    const auto u = unit(f.value(QStringLiteral("pid")).toInt());
    if (!u) {
        *error = QStringLiteral("请选择车辆所属单位");
        return 0;
    }
    const QString plate = f.value(QStringLiteral("carno")).trimmed();
    const QString device = f.value(QStringLiteral("gpsno")).trimmed();
    if (plate.isEmpty() || device.isEmpty() || f.value(QStringLiteral("sim")).trimmed().isEmpty()) {
        *error = QStringLiteral("车牌号、卡号和终端号不能为空");
        return 0;
    }
    QSqlQuery q(db);
    // A device number may belong to one vehicle only. The vehicle being saved may keep its own, so
    // a hit counts as a conflict only when its id differs.
    q.prepare(QStringLiteral("SELECT id FROM vehicles WHERE device = ?"));
    q.addBindValue(device);
    if (q.exec() && q.next() && q.value(0).toInt() != id) {
        *error = QStringLiteral("终端号%1已被其他车辆使用").arg(device);
        return 0;
    }
    // This lookup, not the id alone, chooses between update and insert: an unknown positive id is
    // saved as a new vehicle under a new id.
    const std::optional<SimVehicle> old = id > 0 ? vehicle(id) : std::nullopt;
    const QString driver = f.value(QStringLiteral("drivername")).trimmed();
    const QString driverTel = f.value(QStringLiteral("drivertel")).trimmed();
    if (old) {
        // The first 13 placeholders stand in the same order in both statements, with the id as the
        // thirteenth, so one run of bindings serves both. Changing the order in one statement
        // means changing the other and the bindings too. The update leaves out speed limit,
        // transport kind, home city, position and mileage, so editing a record does not move the
        // vehicle.
        q.prepare(QStringLiteral(
            "UPDATE vehicles SET unit_id = ?, plate = ?, sim = ?, device = ?, cameras = ?, driver "
            "= ?,"
            " driver_info = ?, owner = ?, phone = ?, route = ?, video_no = ?, install_date = ?"
            " WHERE id = ?"));
    } else {
        if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM vehicles")) || !q.next()) {
            *error = q.lastError().text();
            return 0;
        }
        id = q.value(0).toInt();
        // The speed limit of 80 and the zero heading, mileage and report time are fixed in the
        // text. The four placeholders after the 80 are bound further down, for new vehicles only.
        q.prepare(QStringLiteral(
            "INSERT INTO vehicles (unit_id, plate, sim, device, cameras, driver, driver_info, "
            "owner,"
            " phone, route, video_no, install_date, id, speed_limit, transport_kind, home_city, "
            "lon,"
            " lat, heading, mileage, report_time)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 80, ?, ?, ?, ?, 0, 0, 0)"));
    }
    q.addBindValue(u->id);
    q.addBindValue(plate);
    q.addBindValue(f.value(QStringLiteral("sim")).trimmed());
    q.addBindValue(device);
    // Keeps the camera count within 0 to 4: "7" becomes 4, "-1" becomes 0, and a text that is not
    // a number becomes 0.
    q.addBindValue(std::clamp(f.value(QStringLiteral("video")).toInt(), 0, 4));
    q.addBindValue(driver);
    // The slash is added only when there is a phone number, and vehicleRecord() depends on this
    // form to split the two again.
    q.addBindValue(driverTel.isEmpty() ? driver : driver + u'/' + driverTel);
    q.addBindValue(f.value(QStringLiteral("manname")).trimmed());
    q.addBindValue(f.value(QStringLiteral("mantel")).trimmed());
    q.addBindValue(f.value(QStringLiteral("xl")).trimmed());
    q.addBindValue(f.value(QStringLiteral("f3gno")).trimmed());
    q.addBindValue(f.value(QStringLiteral("insertdate")).trimmed());
    q.addBindValue(id);
    if (!old) {
        // A new vehicle starts parked in the first city of its unit's region.
        int city = 0;
        // If no city has the unit's region, index 0 remains and the first city is used. The list
        // must not be empty, because the entry is read without a further check.
        const auto &cities = simgeo::cities();
        for (int i = 0; i < cities.size(); ++i) {
            if (cities[i].region == u->region) {
                city = i;
                break;
            }
        }
        const QString sort = f.value(QStringLiteral("carsort"));
        // A kind that contains 客 or 旅游, or that is exactly 出租车 or 公交车, is stored as "1"; anything
        // else, including an empty kind, is stored as "2". So 旅游客车 gives "1" and 货车 gives "2".
        q.addBindValue(sort.contains(QStringLiteral("客")) || sort.contains(QStringLiteral("旅游"))
                    || sort == u"出租车" || sort == u"公交车"
                ? QStringLiteral("1")
                : QStringLiteral("2"));
        q.addBindValue(city);
        q.addBindValue(cities[city].lon);
        q.addBindValue(cities[city].lat);
    }
    if (!q.exec()) {
        *error = q.lastError().text();
        return 0;
    }
    // The whole form apart from fid is kept as JSON, including fields that also have a column.
    // That is where vehicles() finds the voice flag.
    RecordFields extra = f;
    extra.remove(QStringLiteral("fid"));
    q.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO vehicle_records (vehicle_id, fields) VALUES (?, ?)"));
    q.addBindValue(id);
    q.addBindValue(toJson(extra));
    if (!q.exec()) {
        *error = q.lastError().text();
        return 0;
    }
    return id;
}

bool FleetStore::deleteVehicle(int id, QString *error)
{
    if (!vehicle(id)) {
        *error = QStringLiteral("车辆不存在");
        return false;
    }
    QSqlQuery q(database());
    // Account assignments have to go as well, because new ids are the highest id plus one. If
    // vehicle 12 is the last one and is deleted, the next vehicle becomes 12 and would inherit the
    // old assignments.
    for (const char *sql :
        {"DELETE FROM vehicles WHERE id = ?", "DELETE FROM vehicle_records WHERE vehicle_id = ?",
            "DELETE FROM account_vehicles WHERE vehicle_id = ?"}) {
        q.prepare(QString::fromLatin1(sql));
        q.addBindValue(id);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

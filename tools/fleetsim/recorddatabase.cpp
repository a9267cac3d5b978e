// SimDatabase: vehicle, unit and account records, the operation log and the history reads.
#include "cities.h"
#include "passwordhash.h"
#include "simdatabase.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
// The form fields are kept as one JSON text per record, so a new form field needs no new column.
QString toJson(const SimDatabase::RecordFields &fields)
{
    QJsonObject o;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Null, empty or unreadable text gives an empty set; accounts() relies on this for accounts
// without a stored record. Values that are not strings become empty strings.
SimDatabase::RecordFields fromJson(const QString &text)
{
    SimDatabase::RecordFields out;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

// Builds the list for an SQL IN: the ids 3 and 7 give (3,7), in whatever order the set yields
// them. No ids give (NULL), which matches no row, so an empty selection finds nothing instead of
// everything.
QString inList(const QSet<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts.append(QString::number(id)); // integers only: nothing of the caller's text
    return parts.isEmpty() ? QStringLiteral("(NULL)") : u'(' + parts.join(u',') + u')';
}
} // namespace

// Can run on every opening, since each statement leaves existing tables alone. Stops at the first
// one that fails.
bool SimDatabase::createRecordSchema()
{
    // The extra tables for accounts are keyed by name, so saveAccount() has to carry them along on
    // a rename. account_assigned only marks that an account has a vehicle list of its own, which
    // tells an empty list from none at all.
    const char *const statements[] = {
        "CREATE TABLE IF NOT EXISTS unit_records (unit_id INTEGER PRIMARY KEY, fields TEXT)",
        "CREATE TABLE IF NOT EXISTS vehicle_records (vehicle_id INTEGER PRIMARY KEY, fields TEXT)",
        "CREATE TABLE IF NOT EXISTS account_records (name TEXT PRIMARY KEY, fields TEXT)",
        "CREATE TABLE IF NOT EXISTS account_vehicles (name TEXT NOT NULL, vehicle_id INTEGER NOT "
        "NULL,"
        " PRIMARY KEY (name, vehicle_id))",
        "CREATE TABLE IF NOT EXISTS account_assigned (name TEXT PRIMARY KEY)",
        "CREATE TABLE IF NOT EXISTS operations (id INTEGER PRIMARY KEY, at INTEGER NOT NULL,"
        " user TEXT, unit TEXT, text TEXT, type TEXT, address TEXT)",
        "CREATE INDEX IF NOT EXISTS operations_by_time ON operations (at)",
    };
    for (const char *s : statements) {
        if (!exec(QString::fromLatin1(s)))
            return false;
    }
    return true;
}

// Gives nullopt for a missing unit and for a failed query alike.
std::optional<SimUnit> SimDatabase::unit(int id)
{
    // With false, Qt hands out the connection without trying to open it if it is closed.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(
        QStringLiteral("SELECT id, parent_id, name, sort_key, region FROM units WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return SimUnit {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
        q.value(3).toInt(), q.value(4).toInt()};
}

// Merges the stored form fields with the columns of the units table; nullopt if the unit does not
// exist.
std::optional<SimDatabase::RecordFields> SimDatabase::unitRecord(int id)
{
    const auto u = unit(id);
    if (!u)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT fields FROM unit_records WHERE unit_id = ?"));
    q.addBindValue(id);
    // A unit without a stored record is no error; it simply has the column values alone.
    RecordFields f = q.exec() && q.next() ? fromJson(q.value(0).toString()) : RecordFields();
    // The columns are written over the JSON, because saveUnit() stores pid and companyname there
    // too and the table is the one that counts.
    f.insert(QStringLiteral("fid"), QString::number(u->id));
    f.insert(QStringLiteral("pid"), QString::number(u->parentId));
    f.insert(QStringLiteral("companyname"), u->name);
    return f;
}

// Inserts or updates a unit and returns its id, or 0 with the reason in *error. The name, the
// parent and the ancestry are checked before anything is written.
int SimDatabase::saveUnit(int id, const RecordFields &fields, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // A missing or non-numeric pid reads as 0, which stands for a unit without a parent.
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
        // The walk starts at the new parent and climbs. With unit 1 above 2 above 3, moving 1
        // below 3 visits 3, 2 and 1 and is refused; without this check the three would form a ring
        // and later walks would never end.
        if (p->id == id) {
            *error = QStringLiteral("不能把单位放到它自己的下级单位中");
            return 0;
        }
    }
    QSqlQuery q(db);
    // A positive id that is not in the table leads to an insert as well, and then gets a fresh
    // number instead of the one asked for.
    if (id > 0 && unit(id)) {
        q.prepare(QStringLiteral("UPDATE units SET parent_id = ?, name = ? WHERE id = ?"));
        q.addBindValue(parentId);
        q.addBindValue(name);
        q.addBindValue(id);
    } else {
        // COALESCE covers the empty table, where MAX is NULL: the first unit gets 0 + 1 = 1.
        if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM units")) || !q.next()) {
            *error = q.lastError().text();
            return 0;
        }
        id = q.value(0).toInt();
        q.prepare(QStringLiteral(
            "INSERT INTO units (id, parent_id, name, sort_key, region) VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(parentId);
        q.addBindValue(name);
        q.addBindValue(id);
        // A new unit takes over its parent's region, or 0 without a parent. saveVehicle() uses the
        // region to choose a home city. An update leaves the region as it was.
        q.addBindValue(parent ? parent->region : 0);
    }
    if (!q.exec()) {
        *error = q.lastError().text();
        return 0;
    }
    // The form's fid is not stored: the row key already holds the id, and for a new unit the form
    // cannot know it. unitRecord() puts it back when reading.
    RecordFields extra = fields;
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

// Deletes only an empty unit, so that no unit, vehicle or account is left pointing to a parent
// that is gone.
bool SimDatabase::deleteUnit(int id, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    const auto count = [&](const QString &sql) {
        q.prepare(sql);
        q.addBindValue(id);
        // A failed query counts as -1, which is not 0, so the unit is kept when its contents
        // cannot be determined.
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
    // The result is ignored because a leftover record does no harm: unitRecord() looks for the
    // unit itself first.
    q.exec();
    return true;
}

// Searches the complete list from vehicles(), so each call costs a pass over the fleet; avoid it
// inside loops over vehicles.
std::optional<SimVehicle> SimDatabase::vehicle(int id)
{
    for (const SimVehicle &v : vehicles()) {
        if (v.id == id)
            return v;
    }
    return std::nullopt;
}

// Works like unitRecord(): the stored form fields first, then the columns of the vehicles table
// over them.
std::optional<SimDatabase::RecordFields> SimDatabase::vehicleRecord(int id)
{
    const auto v = vehicle(id);
    if (!v)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT fields FROM vehicle_records WHERE vehicle_id = ?"));
    q.addBindValue(id);
    RecordFields f = q.exec() && q.next() ? fromJson(q.value(0).toString()) : RecordFields();
    f.insert(QStringLiteral("fid"), QString::number(v->id));
    f.insert(QStringLiteral("pid"), QString::number(v->unitId));
    f.insert(QStringLiteral("carno"), v->plate);
    f.insert(QStringLiteral("sim"), v->sim);
    f.insert(QStringLiteral("gpsno"), v->device);
    f.insert(QStringLiteral("drivername"), v->driver);
    // saveVehicle() stores the driver as name/phone. "Wang/555" gives "555" here, and a text
    // without a slash gives an empty phone.
    f.insert(QStringLiteral("drivertel"), v->driverInfo.section(u'/', 1));
    f.insert(QStringLiteral("manname"), v->owner);
    f.insert(QStringLiteral("mantel"), v->phone);
    f.insert(QStringLiteral("video"), QString::number(v->cameras));
    f.insert(QStringLiteral("f3gno"), v->videoNo);
    f.insert(QStringLiteral("xl"), v->route);
    f.insert(QStringLiteral("insertdate"), v->installDate);
    // This field has no column, so it comes from the stored form or falls back to "0".
    if (!f.contains(QStringLiteral("voice")))
        f.insert(QStringLiteral("voice"), QStringLiteral("0"));
    return f;
}

// Inserts or updates a vehicle and returns its id, or 0 with the reason in *error. The unit must
// exist, and plate, device and SIM must not be blank.
int SimDatabase::saveVehicle(int id, const RecordFields &f, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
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
    q.prepare(QStringLiteral("SELECT id FROM vehicles WHERE device = ?"));
    q.addBindValue(device);
    // A device number belongs to one vehicle. The row found may be the vehicle being saved, which
    // is why the ids are compared; a new vehicle clashes with whichever row has the number.
    if (q.exec() && q.next() && q.value(0).toInt() != id) {
        *error = QStringLiteral("终端号%1已被其他车辆使用").arg(device);
        return 0;
    }
    // Without an existing row the insert path is taken, even for a positive id, and the vehicle
    // gets a new number.
    const std::optional<SimVehicle> old = id > 0 ? vehicle(id) : std::nullopt;
    const QString driver = f.value(QStringLiteral("drivername")).trimmed();
    const QString driverTel = f.value(QStringLiteral("drivertel")).trimmed();
    if (old) {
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
        // The column order is chosen to fit the UPDATE above: its first thirteen placeholders,
        // ending with id, are the same. Four more follow for transport kind, city and position,
        // around the fixed speed limit.
        q.prepare(QStringLiteral(
            "INSERT INTO vehicles (unit_id, plate, sim, device, cameras, driver, driver_info, "
            "owner,"
            " phone, route, video_no, install_date, id, speed_limit, transport_kind, home_city, "
            "lon,"
            " lat, heading, mileage, report_time)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 80, ?, ?, ?, ?, 0, 0, 0)"));
    }
    // These thirteen values are bound by position for both statements, so a column added to one
    // must be added at the same place in the other.
    q.addBindValue(u->id);
    q.addBindValue(plate);
    q.addBindValue(f.value(QStringLiteral("sim")).trimmed());
    q.addBindValue(device);
    // Text that is no number counts as 0 cameras, and "9" is cut to 4.
    q.addBindValue(std::clamp(f.value(QStringLiteral("video")).toInt(), 0, 4));
    q.addBindValue(driver);
    // Without a phone the slash is left out as well; vehicleRecord() splits this text again.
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
        const auto &cities = simgeo::cities();
        // If no city has the region, the index stays 0 and the first city of the list is used.
        for (int i = 0; i < cities.size(); ++i) {
            if (cities[i].region == u->region) {
                city = i;
                break;
            }
        }
        // The sort decides the transport kind only when the vehicle is created: 旅游客车 gives "1", an
        // empty or other sort "2". A later change of carsort reaches the stored form fields but
        // not this column.
        const QString sort = f.value(QStringLiteral("carsort"));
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
    // As with units, the id is kept out of the JSON and added again by vehicleRecord().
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

// Returns false with a reason if the vehicle does not exist or a statement fails.
bool SimDatabase::deleteVehicle(int id, QString *error)
{
    if (!vehicle(id)) {
        *error = QStringLiteral("车辆不存在");
        return false;
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The assignments must go too: new vehicles are numbered from the highest id plus one, so a
    // later vehicle can get this number again and would otherwise show up in the lists of the old
    // one's accounts.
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

// Lists accounts in order of their rowid, which serves as the account id everywhere in this
// class's record methods. The outer join keeps accounts without a stored record; their fields are
// empty. A failed query gives an empty list.
QList<SimDatabase::AccountRow> SimDatabase::accounts()
{
    QList<AccountRow> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT a.rowid, a.name, a.level, a.edit_flag, a.unit_id, r.fields"
                               " FROM accounts a LEFT JOIN account_records r ON r.name = a.name"
                               " ORDER BY a.rowid")))
        return out;
    while (q.next()) {
        AccountRow a;
        a.id = q.value(0).toInt();
        a.name = q.value(1).toString();
        a.level = q.value(2).toInt();
        a.editFlag = q.value(3).toInt();
        a.unitId = q.value(4).toInt();
        a.fields = fromJson(q.value(5).toString());
        out.append(a);
    }
    return out;
}

// Creates or changes an account and returns its rowid, or 0 with the reason in *error. An empty
// password is refused for a new account and means "keep the old one" for an existing one. The
// vehicles argument distinguishes no list (nullopt) from an empty list.
int SimDatabase::saveAccount(const AccountRow &a, const QString &password,
    const std::optional<QList<int>> &vehicles, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!unit(a.unitId)) {
        *error = QStringLiteral("请选择用户所属单位");
        return 0;
    }
    // Stays empty for a new account and also for an id that is not found; everything below takes
    // an empty old name as the sign to create the account.
    QString oldName;
    if (a.id > 0) {
        q.prepare(QStringLiteral("SELECT name FROM accounts WHERE rowid = ?"));
        q.addBindValue(a.id);
        if (q.exec() && q.next())
            oldName = q.value(0).toString();
    }
    q.prepare(QStringLiteral("SELECT rowid FROM accounts WHERE name = ?"));
    q.addBindValue(a.name);
    // An existing account may keep its own name, so the match only counts as a clash if it is a
    // different row.
    if (q.exec() && q.next() && (oldName.isEmpty() || q.value(0).toInt() != a.id)) {
        *error = QStringLiteral("用户名%1已经存在").arg(a.name);
        return 0;
    }
    int id = a.id;
    if (oldName.isEmpty()) {
        if (password.isEmpty()) {
            *error = QStringLiteral("密码不能为空");
            return 0;
        }
        if (!addAccount(a.name, password, a.level, a.editFlag, a.unitId)) {
            *error = m_error;
            return 0;
        }
        // addAccount() only reports success, so the new rowid is looked up by the name, which was
        // just checked to be free.
        q.prepare(QStringLiteral("SELECT rowid FROM accounts WHERE name = ?"));
        q.addBindValue(a.name);
        id = q.exec() && q.next() ? q.value(0).toInt() : 0;
    } else {
        // The password columns are left out here and written separately, only if a new password
        // was given.
        q.prepare(QStringLiteral(
            "UPDATE accounts SET name = ?, level = ?, edit_flag = ?, unit_id = ? WHERE rowid = ?"));
        q.addBindValue(a.name);
        q.addBindValue(a.level);
        q.addBindValue(a.editFlag);
        q.addBindValue(a.unitId);
        q.addBindValue(a.id);
        if (!q.exec()) {
            *error = q.lastError().text();
            return 0;
        }
        // These tables refer to the account by name. Without the update a renamed account would
        // lose its stored fields and its vehicles. With an unchanged name the statements change
        // nothing.
        for (const char *sql : {"UPDATE account_records SET name = ? WHERE name = ?",
                 "UPDATE account_vehicles SET name = ? WHERE name = ?",
                 "UPDATE account_assigned SET name = ? WHERE name = ?"}) {
            q.prepare(QString::fromLatin1(sql));
            q.addBindValue(a.name);
            q.addBindValue(oldName);
            q.exec();
        }
        if (!password.isEmpty()) {
            // Salt and hash are replaced in one statement, because the hash can only be checked
            // with the salt it was made from.
            const QByteArray salt = passwordhash::newSalt();
            q.prepare(QStringLiteral("UPDATE accounts SET salt = ?, hash = ? WHERE rowid = ?"));
            q.addBindValue(salt);
            q.addBindValue(passwordhash::hash(password, salt));
            q.addBindValue(a.id);
            if (!q.exec()) {
                *error = q.lastError().text();
                return 0;
            }
        }
    }
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO account_records (name, fields) VALUES (?, ?)"));
    q.addBindValue(a.name);
    q.addBindValue(toJson(a.fields));
    q.exec();
    // A given list replaces the old one completely and sets the marker in account_assigned, even
    // if the list is empty. Without a list the marker is removed, and assignedVehicles() then
    // reports nullopt.
    if (vehicles) {
        q.prepare(QStringLiteral("DELETE FROM account_vehicles WHERE name = ?"));
        q.addBindValue(a.name);
        q.exec();
        q.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO account_vehicles (name, vehicle_id) VALUES (?, ?)"));
        // After exec() the binding starts again at the first placeholder, so one prepared
        // statement serves the whole list. Repeated ids are skipped by the OR IGNORE on the
        // primary key.
        for (int v : *vehicles) {
            q.addBindValue(a.name);
            q.addBindValue(v);
            q.exec();
        }
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO account_assigned (name) VALUES (?)"));
    } else {
        q.prepare(QStringLiteral("DELETE FROM account_assigned WHERE name = ?"));
    }
    // Binds the name for whichever of the two marker statements was prepared above.
    q.addBindValue(a.name);
    q.exec();
    return id;
}

// Takes the rowid, while the list is stored under the name, hence the join. The ids come out in
// ascending order.
QList<int> SimDatabase::accountVehicles(int accountId)
{
    QList<int> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT v.vehicle_id FROM account_vehicles v JOIN accounts a ON"
                             " a.name = v.name WHERE a.rowid = ? ORDER BY v.vehicle_id"));
    q.addBindValue(accountId);
    if (q.exec()) {
        while (q.next())
            out.append(q.value(0).toInt());
    }
    return out;
}

// Nullopt means that the account has no list of its own, or that the marker could not be read; an
// empty set means that it has a list with nothing in it. Callers must keep the two apart.
std::optional<QSet<int>> SimDatabase::assignedVehicles(const QString &name)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM account_assigned WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next() || q.value(0).toInt() == 0)
        return std::nullopt;
    QSet<int> out;
    q.prepare(QStringLiteral("SELECT vehicle_id FROM account_vehicles WHERE name = ?"));
    q.addBindValue(name);
    if (q.exec()) {
        while (q.next())
            out.insert(q.value(0).toInt());
    }
    return out;
}

// Stamps the entry with the current time in seconds. A failed insert is not reported, so logging
// never stops the operation being logged.
void SimDatabase::logOperation(const QString &user, const QString &unitName, const QString &text,
    const QString &type, const QString &address)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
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

// Both bounds are in epoch seconds and included. Each row holds user, unit, text, type, local time
// and address, in that order; an empty user selects everyone. Entries of the same second are
// ordered by id.
QList<QStringList> SimDatabase::operations(qint64 from, qint64 to, const QString &user)
{
    QList<QStringList> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT user, unit, text, type, at, address FROM operations WHERE at"
                             " BETWEEN ? AND ? AND (? = '' OR user = ?) ORDER BY at, id"));
    // A null text would bind as NULL, and NULL = '' is not true.
    const QString who = user.isEmpty() ? QStringLiteral("") : user;
    q.addBindValue(from);
    q.addBindValue(to);
    // Bound twice, because the condition names the user in two placeholders: once to test for "no
    // filter" and once to compare.
    q.addBindValue(who);
    q.addBindValue(who);
    if (q.exec()) {
        while (q.next()) {
            out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                q.value(3).toString(),
                QDateTime::fromSecsSinceEpoch(q.value(4).toLongLong())
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                q.value(5).toString()});
        }
    }
    return out;
}

// Reads stored positions between two inclusive times. The rows are sorted by vehicle first, so the
// limit cuts off the vehicles with the highest ids: with a limit of 100, 80 rows of vehicle 3 and
// 60 of vehicle 7 give all 80 and then only 20.
QList<HistoryRow> SimDatabase::positions(
    qint64 from, qint64 to, const QSet<int> &vehicles, bool alarmsOnly, int limit)
{
    QList<HistoryRow> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Lets Qt drop each row once it has been read instead of caching a possibly long result.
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
        // A NULL alarm becomes an empty string, so rows without an alarm can be told by that.
        r.alarm = q.value(8).toString();
        out.append(r);
    }
    return out;
}

// Groups the positions by vehicle and by a formatted local time: a format of %Y-%m-%d gives one
// row per vehicle and day. Each row has the first and last time and the lowest and highest mileage
// reading. Distance covered between the last report of one bucket and the first of the next is in
// neither row.
QList<SimDatabase::MileageRow> SimDatabase::mileage(
    qint64 from, qint64 to, const QSet<int> &vehicles, const QString &bucketFormat)
{
    QList<MileageRow> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The bucket format is one of the caller's three constants, bound as a value.
    q.prepare(
        QStringLiteral("SELECT vehicle_id, strftime(?, report_time, 'unixepoch', 'localtime') AS b,"
                       " MIN(report_time), MAX(report_time), MIN(mileage), MAX(mileage)"
                       " FROM positions WHERE report_time BETWEEN ? AND ? AND vehicle_id IN ")
        + inList(vehicles) + QStringLiteral(" GROUP BY vehicle_id, b ORDER BY vehicle_id, b"));
    // The word has no % in it, so strftime returns it unchanged for every row and each vehicle
    // gets a single bucket for the whole period.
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

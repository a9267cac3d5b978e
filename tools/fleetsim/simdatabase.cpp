/*
 * Keeps units, vehicles, accounts, registrations, posts and positions in one SQLite file, and can
 * fill a new file with invented fleet data. The object holds just a connection name and the last
 * error text; its methods look the connection up by that name, so open must succeed first. seed
 * inserts fixed ids and therefore needs a file without units, which hasFleet can tell.
 * writeHistory appends positions and also moves the vehicle rows on, so vehicles() returns the
 * last written state. The methods here do not clear the error text on success, so judge a call by
 * its result and not by lastError.
 */
#include "simdatabase.h"

#include "cities.h"
#include "passwordhash.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <random>

namespace {

// Random source for seed. The C++ standard fixes the output of mt19937_64 but not that of its
// distributions, so the numbers are scaled by hand to come out the same with every standard
// library.
class Rng
{
public:
    explicit Rng(quint64 seed)
        : m_engine(seed)
    { }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result is at least 0 and below 1; all 64 bits could round up to 1.
    double uniform() { return double(m_engine() >> 11) * 0x1.0p-53; }
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Gives 0 to n - 1. For n of 0 or less it gives 0 without drawing, so the sequence does not
    // move on.
    int below(int n) { return n <= 0 ? 0 : int(m_engine() % quint64(n)); }

private:
    std::mt19937_64 m_engine;
};

const char *const DriverNames[] = {
    "张伟",
    "王芳",
    "李娜",
    "刘洋",
    "陈杰",
    "杨磊",
    "赵强",
    "黄勇",
    "周敏",
    "吴军",
    "徐静",
    "孙涛",
    "马超",
    "朱明",
    "胡斌",
    "郭鹏",
    "何丽",
    "林峰",
    "高翔",
    "罗刚",
};
constexpr int DriverCount = int(sizeof(DriverNames) / sizeof(DriverNames[0]));

// Takes one draw per digit; leading zeros are possible and kept.
QString digits(Rng &rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + rng.below(10));
    return s;
}

} // namespace

SimDatabase::SimDatabase(const QString &connectionName)
    : m_connection(connectionName)
{ }

// The connection is closed before its name is removed, and the handle used for closing is a
// temporary that is gone by then; Qt warns when a connection is removed while still in use. The
// check covers an object whose open was not called.
SimDatabase::~SimDatabase()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool SimDatabase::open(const QString &file, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file);
    // A statement that meets another connection's lock waits up to 10000 ms before it fails. The
    // option is read when the connection opens, so it must be set before that.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        if (error)
            *error = m_error;
        return false;
    }
    // WAL lets the history writer's connection and the main one work side by side.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        || !exec(QStringLiteral("PRAGMA synchronous=NORMAL")) || !createSchema()) {
        // exec has already put the cause in m_error. The connection stays registered until the
        // destructor removes it.
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}

bool SimDatabase::exec(const QString &sql)
{
    // The false argument keeps Qt from opening a closed connection as a side effect of the
    // look-up.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql)) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

bool SimDatabase::createSchema()
{
    // IF NOT EXISTS lets open run on a filled file without touching its rows. It also means that a
    // column added to this list does not reach a table that already exists.
    const char *const statements[] = {
        "CREATE TABLE IF NOT EXISTS units (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL,"
        " name TEXT NOT NULL, sort_key INTEGER NOT NULL DEFAULT 0, region INTEGER NOT NULL DEFAULT "
        "0)",
        "CREATE TABLE IF NOT EXISTS accounts (name TEXT PRIMARY KEY, salt BLOB NOT NULL,"
        " hash BLOB NOT NULL, level INTEGER NOT NULL, edit_flag INTEGER NOT NULL,"
        " unit_id INTEGER NOT NULL REFERENCES units(id))",
        "CREATE TABLE IF NOT EXISTS vehicles (id INTEGER PRIMARY KEY,"
        " unit_id INTEGER NOT NULL REFERENCES units(id), plate TEXT NOT NULL, sim TEXT,"
        " device TEXT NOT NULL UNIQUE, cameras INTEGER, driver TEXT, driver_info TEXT, owner TEXT,"
        " phone TEXT, speed_limit INTEGER, route TEXT, transport_kind TEXT, video_no TEXT,"
        " install_date TEXT, home_city INTEGER, lon REAL, lat REAL, heading REAL, mileage REAL,"
        " report_time INTEGER)",
        "CREATE TABLE IF NOT EXISTS mac_registrations (id INTEGER PRIMARY KEY,"
        " mac TEXT NOT NULL UNIQUE, company TEXT, contact TEXT, registered_by TEXT,"
        " registered_at INTEGER)",
        "CREATE TABLE IF NOT EXISTS posts (id INTEGER PRIMARY KEY, type TEXT NOT NULL, user TEXT,"
        " document TEXT, received_at INTEGER)",
        "CREATE TABLE IF NOT EXISTS terminal_params (device TEXT NOT NULL, param TEXT NOT NULL,"
        " value TEXT, PRIMARY KEY (device, param))",
        "CREATE TABLE IF NOT EXISTS positions (id INTEGER PRIMARY KEY, vehicle_id INTEGER NOT NULL,"
        " report_time INTEGER NOT NULL, lon REAL, lat REAL, speed REAL, heading REAL,"
        " mileage REAL, acc INTEGER, alarm TEXT)",
        "CREATE INDEX IF NOT EXISTS positions_by_vehicle ON positions (vehicle_id, report_time)",
    };
    // Stops at the first failure; tables made before it remain, and the next open passes over
    // them.
    for (const char *s : statements) {
        if (!exec(QString::fromLatin1(s)))
            return false;
    }
    return createRecordSchema();
}

bool SimDatabase::hasFleet()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A failed query also counts as having no fleet.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM units")) && q.next()
        && q.value(0).toInt() > 0;
}

bool SimDatabase::seed(int vehicleCount, quint64 seed)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Every draw moves the sequence on. Adding, removing or reordering calls that use rng changes
    // the values that follow for the same seed.
    Rng rng(seed);

    // The ids run from 1 in list order, because a unit is looked up below as units[id - 1]. A
    // parent also stands before its children.
    QList<SimUnit> units = {
        {1, 0, QStringLiteral("鑫达物流有限公司"), 1, 0},
        {2, 1, QStringLiteral("北京分公司"), 2, 0},
        {3, 2, QStringLiteral("第一车队"), 3, 0},
        {4, 2, QStringLiteral("第二车队"), 4, 0},
        {5, 1, QStringLiteral("上海分公司"), 5, 1},
        {6, 5, QStringLiteral("冷链车队"), 6, 1},
        {7, 1, QStringLiteral("华南客运部"), 7, 2},
        {8, 1, QStringLiteral("西南物流中心"), 8, 3},
    };
    // Vehicles are dealt to these units in turn. Units 3, 6 and 7 are listed twice and so get a
    // double share; unit 1 gets none directly.
    QList<int> hosts = {3, 4, 2, 6, 5, 7, 8, 3, 6, 7};
    // A large fleet gets more fleets so that no group holds thousands of vehicles.
    const QList<int> branches = {2, 5, 7, 8};
    // One more unit for each full 250 vehicles beyond 60: 309 vehicles add none, 310 add one, and
    // 1060 add four with ids 9 to 12 under parents 2, 5, 7 and 8. Counts below 60 give zero or a
    // negative number, and the loop does not run.
    for (int extra = 0; extra < (vehicleCount - 60) / 250; ++extra) {
        const int parent = branches[extra % branches.size()];
        SimUnit u;
        u.id = 9 + extra;
        u.parentId = parent;
        u.name = QStringLiteral("第%1车队").arg(extra + 3);
        u.sortKey = u.id;
        // The region follows the parent, so plates and home cities match the branch.
        u.region = units[parent - 1].region;
        units.append(u);
        hosts.append(u.id);
    }

    // Units and vehicles share one transaction: a failed insert leaves neither. It also saves a
    // separate commit for every row.
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    // Takes the error text before the rollback and returns false, so that a caller can return its
    // result directly.
    auto fail = [&](const QSqlQuery &q) {
        m_error = q.lastError().text();
        db.rollback();
        return false;
    };
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO units (id, parent_id, name, sort_key, region) VALUES (?, ?, ?, ?, ?)"));
    // Values are bound by position, in the order of the column list; after exec the binding starts
    // again at the first placeholder.
    for (const SimUnit &u : units) {
        q.addBindValue(u.id);
        q.addBindValue(u.parentId);
        q.addBindValue(u.name);
        q.addBindValue(u.sortKey);
        q.addBindValue(u.region);
        if (!q.exec())
            return fail(q);
    }

    // Groups city indexes by region, which must be 0 to 3. The index is what home_city stores, so
    // reordering the city list changes the meaning of rows already written.
    QList<QList<int>> citiesByRegion(4);
    const auto &cityList = simgeo::cities();
    for (int i = 0; i < cityList.size(); ++i)
        citiesByRegion[cityList[i].region].append(i);
    static const char *const platePrefix[] = {"京", "沪", "粤", "川"};
    static const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";

    q.prepare(QStringLiteral(
        "INSERT INTO vehicles (id, unit_id, plate, sim, device, cameras, driver, driver_info,"
        " owner, phone, speed_limit, route, transport_kind, video_no, install_date, home_city,"
        " lon, lat, heading, mileage, report_time)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < vehicleCount; ++i) {
        const int unitId = hosts[i % hosts.size()];
        const SimUnit &unit = units[unitId - 1];
        // True for unit 7 and its direct children, such as the added unit 11. It decides the speed
        // limit and the transport kind.
        const bool passenger = unitId == 7 || (unit.parentId == 7);
        const int id = i + 1;
        QString plate = QString::fromUtf8(platePrefix[unit.region]);
        plate += QChar::fromLatin1(letters[rng.below(8)]);
        // Each of the first two places is a letter one time in four, otherwise a digit; the last
        // three are digits. Two vehicles may draw the same plate, which the table allows.
        for (int k = 0; k < 5; ++k)
            plate += k < 2 && rng.below(4) == 0 ? QChar::fromLatin1(letters[rng.below(24)])
                                                : QChar(u'0' + rng.below(10));
        const QString driver = QString::fromUtf8(DriverNames[rng.below(DriverCount)]);
        const QString driverPhone = QStringLiteral("13") + digits(rng, 9);
        const QList<int> &regionCities = citiesByRegion[unit.region];
        // Every region in use needs at least one city: for an empty list below(0) gives 0, and
        // there is no element 0.
        const int home = regionCities[rng.below(int(regionCities.size()))];
        const double angle = rng.between(0, 6.283185307179586);
        const double km = rng.between(0.5, 8.0);
        // Moves the vehicle 0.5 to 8 km from the city in a random direction, dividing by
        // kilometres per degree. 8 km due east adds 8 / 85, about 0.094 degrees of longitude; 8 km
        // due north adds 8 / 110.57, about 0.072 of latitude. The fixed 85 is approximate, as a
        // degree of longitude shrinks towards the poles.
        const double lon = cityList[home].lon + std::cos(angle) * km / 85.0;
        const double lat = cityList[home].lat + std::sin(angle) * km / 110.57;

        q.addBindValue(id);
        q.addBindValue(unitId);
        q.addBindValue(plate);
        // The second digit is 3, 5 or 7, and nine more make eleven digits.
        q.addBindValue(
            QStringLiteral("1") + QString::number(3 + rng.below(3) * 2) + digits(rng, 9));
        // The id is padded to eight digits, so vehicle 42 gets "60000000042". Being built from the
        // id, it meets the UNIQUE rule of the device column.
        q.addBindValue(QStringLiteral("600%1").arg(id, 8, 10, QLatin1Char('0')));
        q.addBindValue(rng.below(3));
        q.addBindValue(driver);
        q.addBindValue(driver + QLatin1Char('/') + driverPhone);
        q.addBindValue(QString::fromUtf8(DriverNames[rng.below(DriverCount)]));
        q.addBindValue(QStringLiteral("139") + digits(rng, 8));
        q.addBindValue(passenger ? 100 : (rng.below(2) ? 80 : 90));
        q.addBindValue(QStringLiteral("%1号线").arg(1 + rng.below(40)));
        q.addBindValue(passenger ? QStringLiteral("1") : QStringLiteral("2"));
        // About one vehicle in five gets a number, the others a null string.
        q.addBindValue(rng.below(5) == 0 ? QStringLiteral("80%1").arg(id, 8, 10, QLatin1Char('0'))
                                         : QString());
        // Years run from 2012 to 2018. Days stop at 28 so that the date exists in every month.
        q.addBindValue(QStringLiteral("%1-%2-%3")
                           .arg(2012 + rng.below(7))
                           .arg(1 + rng.below(12), 2, 10, QLatin1Char('0'))
                           .arg(1 + rng.below(28), 2, 10, QLatin1Char('0')));
        q.addBindValue(home);
        q.addBindValue(lon);
        q.addBindValue(lat);
        q.addBindValue(rng.between(0, 360));
        // Rounded to a tenth of a kilometre.
        q.addBindValue(std::round(rng.between(5000, 300000) * 10) / 10);
        // Zero marks a vehicle that has not reported; writeHistory replaces it with the time of a
        // row.
        q.addBindValue(0);
        if (!q.exec())
            return fail(q);
    }
    if (!db.commit()) {
        m_error = db.lastError().text();
        return false;
    }

    struct Seeded
    {
        const char *name;
        const char *password;
        int level;
        int edit;
        int unit;
    };
    const Seeded accounts[] = {
        {"admin", "admin123", 1, 0, 1},
        {"demo", "demo123", 0, 0, 1},
        {"manager", "manager123", 2, 0, 1},
        {"viewer", "viewer123", 3, 0, 3},
        {"clerk", "clerk123", 1, 1, 5},
    };
    // The accounts follow the commit and go through addAccount, which makes the salt and hash.
    // Their units 1, 3 and 5 are in the fixed list above.
    for (const Seeded &a : accounts) {
        if (!addAccount(QString::fromLatin1(a.name), QString::fromLatin1(a.password), a.level,
                a.edit, a.unit))
            return false;
    }
    return true;
}

QList<SimUnit> SimDatabase::units()
{
    QList<SimUnit> result;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The id breaks ties between equal sort keys. A failed query gives an empty list with m_error
    // set, as in vehicles().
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

QList<SimVehicle> SimDatabase::vehicles()
{
    QList<SimVehicle> result;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Must come before exec; the rows are read once in order, so Qt need not keep the earlier
    // ones.
    q.setForwardOnly(true);
    // The LEFT JOIN keeps vehicles that have no record, and COALESCE turns their missing voice
    // value into 0. The vehicle columns are unqualified, so a column of the same name in
    // vehicle_records would make the query ambiguous.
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
        // The numbers follow the SELECT list; a column put in the middle shifts all that come
        // after it.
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
        v.voice = q.value(21).toInt() != 0 ? 1 : 0;
        result.append(v);
    }
    return result;
}

bool SimDatabase::addAccount(
    const QString &name, const QString &password, int level, int editFlag, int unitId)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A fresh salt is made on every call and stored beside the hash, since checkAccount needs
    // both. An existing name has its whole row replaced, so columns not listed here fall back to
    // their defaults.
    const QByteArray salt = passwordhash::newSalt();
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO accounts (name, salt, hash, level, edit_flag,"
                             " unit_id) VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(salt);
    q.addBindValue(passwordhash::hash(password, salt));
    q.addBindValue(level);
    q.addBindValue(editFlag);
    q.addBindValue(unitId);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<SimAccount> SimDatabase::checkAccount(const QString &name, const QString &password)
{
    if (name.isEmpty())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "SELECT salt, hash, level, edit_flag, unit_id FROM accounts WHERE name = ?"));
    q.addBindValue(name);
    // A failed query, an unknown name and a wrong password all look the same to the caller, and
    // m_error is left as it was.
    if (!q.exec() || !q.next())
        return std::nullopt;
    if (!passwordhash::verify(password, q.value(0).toByteArray(), q.value(1).toByteArray()))
        return std::nullopt;
    return SimAccount {name, q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()};
}

SimDatabase::MacResult SimDatabase::registerMac(
    const QString &mac, const QString &company, const QString &contact, const QString &byUser)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Addresses are compared as text, so the same one written in another case or with other
    // separators counts as new. The UNIQUE column backs up this look-up: a row added by another
    // connection in between makes the insert fail, which is reported as Failed.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM mac_registrations WHERE mac = ?"));
    q.addBindValue(mac);
    if (!q.exec() || !q.next()) {
        m_error = q.lastError().text();
        return MacResult::Failed;
    }
    if (q.value(0).toInt() > 0)
        return MacResult::Duplicate;
    q.prepare(QStringLiteral("INSERT INTO mac_registrations (mac, company, contact, registered_by,"
                             " registered_at) VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(mac);
    q.addBindValue(company);
    q.addBindValue(contact);
    q.addBindValue(byUser);
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    if (!q.exec()) {
        m_error = q.lastError().text();
        return MacResult::Failed;
    }
    return MacResult::Added;
}

int SimDatabase::macCount()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // -1 means the query failed, while 0 is an empty table. historyCount follows the same rule.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM mac_registrations")) && q.next()
        ? q.value(0).toInt()
        : -1;
}

bool SimDatabase::storePost(const QString &type, const QString &user, const QString &document)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral(
        "INSERT INTO posts (type, user, document, received_at) VALUES (?, ?, ?, ?)"));
    q.addBindValue(type);
    q.addBindValue(user);
    q.addBindValue(document);
    // The time of receipt comes from this machine's clock, in whole seconds.
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

QList<QPair<QString, QString>> SimDatabase::terminalParams(const QString &device)
{
    QList<QPair<QString, QString>> result;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT param, value FROM terminal_params WHERE device = ?"));
    q.addBindValue(device);
    // A failed query gives the same empty list as a device without parameters. The query sets no
    // order, so callers must not rely on one.
    if (q.exec()) {
        while (q.next())
            result.append({q.value(0).toString(), q.value(1).toString()});
    }
    return result;
}

bool SimDatabase::setTerminalParams(
    const QString &device, const QList<QPair<QString, QString>> &items)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.transaction();
    QSqlQuery q(db);
    // The key is device and param together: a known parameter is overwritten, one not in items
    // keeps its value, and of two equal names in items the later wins.
    q.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO terminal_params (device, param, value) VALUES (?, ?, ?)"));
    for (const auto &item : items) {
        q.addBindValue(device);
        q.addBindValue(item.first);
        q.addBindValue(item.second);
        if (!q.exec()) {
            m_error = q.lastError().text();
            // Takes back the items already written, so a failed item does not leave the device
            // half updated.
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

bool SimDatabase::writeHistory(const QList<HistoryRow> &rows)
{
    // Returns before a transaction is opened, so an empty batch does not touch the database.
    if (rows.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    QSqlQuery ins(db);
    ins.prepare(
        QStringLiteral("INSERT INTO positions (vehicle_id, report_time, lon, lat, speed,"
                       " heading, mileage, acc, alarm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Runs for every row, so the last row of a vehicle in list order sets its stored position.
    // Rows must therefore come in time order per vehicle: times 100 and then 90 would leave 90. An
    // id that matches no vehicle changes nothing here and is no error, yet its history row is
    // kept.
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
        // No alarm is stored as NULL and not as an empty text, so queries must test for NULL.
        ins.addBindValue(r.alarm.isEmpty() ? QVariant() : QVariant(r.alarm));
        last.addBindValue(r.lon);
        last.addBindValue(r.lat);
        last.addBindValue(r.heading);
        last.addBindValue(r.mileage);
        last.addBindValue(r.time);
        last.addBindValue(r.vehicleId);
        // If the insert fails, the update is not run. The error is therefore looked for in the
        // insert first, and its text is taken before the rollback.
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

int SimDatabase::historyCount()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM positions")) && q.next() ? q.value(0).toInt()
                                                                                : -1;
}

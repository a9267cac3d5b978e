/*
 * Opens one named SQLite connection, creates the tables and fills them with a generated demo
 * company. open() has to succeed before hasFleet() or seed(), because both look the connection up
 * by name. seed() writes the units and vehicles in one transaction and then adds the accounts
 * through AccountStore.
 */
#include "store/simstore.h"

#include "simulation/cities.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <random>

namespace {

// The seed alone fixes the sequence, since the C++ standard defines the output of mt19937_64.
// Adding or dropping a draw in seed() shifts the draws that follow it.
class Rng
{
public:
    explicit Rng(quint64 seed)
        : m_engine(seed)
    { }
    // Keeps the top 53 of 64 bits, as many as a double holds exactly, and scales them by 2 to the
    // power -53, which gives a value in [0, 1).
    double uniform() { return double(m_engine() >> 11) * 0x1.0p-53; }
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Gives 0 to n - 1; for n <= 0 it returns 0 without a draw and so avoids a modulo by zero.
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

QString digits(Rng &rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + rng.below(10));
    return s;
}

} // namespace

// StoreTable only keeps the name and looks the connection up on each database() call, so the
// tables can be built before open().
SimStore::SimStore(const QString &connectionName)
    : m_connection(connectionName)
    , m_fleet(m_connection, m_error)
    , m_accounts(m_connection, m_error, m_fleet)
    , m_history(m_connection, m_error)
    , m_terminalParams(m_connection, m_error)
    , m_logs(m_connection, m_error)
{ }

SimStore::~SimStore()
{
    // open() may never have run, hence the test. The handle used for close() is a temporary that
    // is gone before removeDatabase(), because Qt warns when a connection is removed while a
    // handle to it is alive.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// Returns false with the reason in m_error and, if error is not null, in *error. After a failed
// open the connection stays registered until the destructor removes it.
bool SimStore::open(const QString &file, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file);
    // Takes effect only when set before open(). A statement that meets another connection's lock
    // then waits up to 10000 ms before it fails.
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
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}

// A success does not clear m_error, so the text belongs to this call only after it returned false.
bool SimStore::exec(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql)) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

// Runs on each open() that gets this far. IF NOT EXISTS leaves existing tables as they are, so a
// column added here does not reach a database file made earlier.
bool SimStore::createSchema()
{
    // INTEGER PRIMARY KEY makes id the SQLite rowid, so an insert may leave it out and gets a
    // number. The key (device, param) is what lets TerminalParamStore::write() replace a value.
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

// A failed query gives false too, the same answer as an empty table.
bool SimStore::hasFleet()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM units")) && q.next()
        && q.value(0).toInt() > 0;
}

// Needs empty tables: ids start at 1, so a second run fails on the primary key of units and is
// rolled back.
bool SimStore::seed(int vehicleCount, quint64 seed)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    Rng rng(seed);

    // Each unit's id must be its list position plus one, because units[parent - 1] and
    // units[unitId - 1] find it that way.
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
    // Vehicles are dealt out over this list in turn, so a repeated id gets a larger share: with
    // these ten entries units 3, 6 and 7 take two of every ten vehicles, and unit 1 takes none.
    QList<int> hosts = {3, 4, 2, 6, 5, 7, 8, 3, 6, 7};
    // A large fleet gets more fleets so that no group holds thousands of vehicles.
    const QList<int> branches = {2, 5, 7, 8};
    // One more unit for each full 250 vehicles above 60. 309 vehicles give 249 / 250 = 0; 560 give
    // 500 / 250 = 2, which are unit 9 under 2 and unit 10 under 5.
    for (int extra = 0; extra < (vehicleCount - 60) / 250; ++extra) {
        const int parent = branches[extra % branches.size()];
        SimUnit u;
        u.id = 9 + extra;
        u.parentId = parent;
        u.name = QStringLiteral("第%1车队").arg(extra + 3);
        u.sortKey = u.id;
        u.region = units[parent - 1].region;
        units.append(u);
        hosts.append(u.id);
    }

    if (!db.transaction()) {
        m_error = db.lastError().text();
        return false;
    }
    // Reads the error text before the rollback and returns false, so a caller can end with return
    // fail(q).
    auto fail = [&](const QSqlQuery &q) {
        m_error = q.lastError().text();
        db.rollback();
        return false;
    };
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO units (id, parent_id, name, sort_key, region) VALUES (?, ?, ?, ?, ?)"));
    for (const SimUnit &u : units) {
        q.addBindValue(u.id);
        q.addBindValue(u.parentId);
        q.addBindValue(u.name);
        q.addBindValue(u.sortKey);
        q.addBindValue(u.region);
        if (!q.exec())
            return fail(q);
    }

    // Indexed by region like platePrefix, so regions must be 0 to 3. A region with vehicles needs
    // at least one city, or the pick of home would read from an empty list.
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
        const bool passenger = unitId == 7 || (unit.parentId == 7);
        const int id = i + 1;
        QString plate = QString::fromUtf8(platePrefix[unit.region]);
        plate += QChar::fromLatin1(letters[rng.below(8)]);
        // Each of the first two characters is a letter one time in four, the last three are
        // digits. Testing k < 2 first means those three spend no draw on the choice.
        for (int k = 0; k < 5; ++k)
            plate += k < 2 && rng.below(4) == 0 ? QChar::fromLatin1(letters[rng.below(24)])
                                                : QChar(u'0' + rng.below(10));
        const QString driver = QString::fromUtf8(DriverNames[rng.below(DriverCount)]);
        const QString driverPhone = QStringLiteral("13") + digits(rng, 9);
        const QList<int> &regionCities = citiesByRegion[unit.region];
        const int home = regionCities[rng.below(int(regionCities.size()))];
        // A random direction and distance from the city's point, turned into degrees by the
        // kilometres in one degree. 8 km due north is 8 / 110.57, about 0.072 degrees of latitude;
        // 8 km due east is 8 / 85, about 0.094 degrees of longitude.
        const double angle = rng.between(0, 6.283185307179586);
        const double km = rng.between(0.5, 8.0);
        const double lon = cityList[home].lon + std::cos(angle) * km / 85.0;
        const double lat = cityList[home].lat + std::sin(angle) * km / 110.57;

        // Values are bound by position, so their order must follow the column list of the INSERT.
        q.addBindValue(id);
        q.addBindValue(unitId);
        q.addBindValue(plate);
        q.addBindValue(
            QStringLiteral("1") + QString::number(3 + rng.below(3) * 2) + digits(rng, 9));
        // Built from the id because the column is UNIQUE: vehicle 1 gets 60000000001.
        q.addBindValue(QStringLiteral("600%1").arg(id, 8, 10, QLatin1Char('0')));
        q.addBindValue(rng.below(3));
        q.addBindValue(driver);
        q.addBindValue(driver + QLatin1Char('/') + driverPhone);
        q.addBindValue(QString::fromUtf8(DriverNames[rng.below(DriverCount)]));
        q.addBindValue(QStringLiteral("139") + digits(rng, 8));
        q.addBindValue(passenger ? 100 : (rng.below(2) ? 80 : 90));
        q.addBindValue(QStringLiteral("%1号线").arg(1 + rng.below(40)));
        q.addBindValue(passenger ? QStringLiteral("1") : QStringLiteral("2"));
        q.addBindValue(rng.below(5) == 0 ? QStringLiteral("80%1").arg(id, 8, 10, QLatin1Char('0'))
                                         : QString());
        // Days stop at 28, so the date exists in every month.
        q.addBindValue(QStringLiteral("%1-%2-%3")
                           .arg(2012 + rng.below(7))
                           .arg(1 + rng.below(12), 2, 10, QLatin1Char('0'))
                           .arg(1 + rng.below(28), 2, 10, QLatin1Char('0')));
        q.addBindValue(home);
        q.addBindValue(lon);
        q.addBindValue(lat);
        q.addBindValue(rng.between(0, 360));
        // Rounds to one decimal: 12345.678 becomes 123456.78, then 123457, then 12345.7.
        q.addBindValue(std::round(rng.between(5000, 300000) * 10) / 10);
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
    for (const Seeded &a : accounts) {
        if (!m_accounts.add(QString::fromLatin1(a.name), QString::fromLatin1(a.password), a.level,
                a.edit, a.unit))
            return false;
    }
    return true;
}

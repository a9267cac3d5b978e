#pragma once
// The simulator's SQLite store: accounts, nested units, vehicles, MAC registrations, posted
// records, terminal parameters and the position history. One instance per thread (each has its
// own connection); every statement is parameterised.
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <optional>

struct SimUnit
{
    int id = 0;
    int parentId = 0; // 0: top level
    QString name;
    int sortKey = 0;
    int region = 0; // home region of its vehicles (cities.h)
};

struct SimAccount
{
    QString name;
    int level = 0;
    int editFlag = 0;
    int unitId = 0;
};

struct SimVehicle
{
    int id = 0;
    int unitId = 0;
    QString plate;
    QString sim;
    QString device;
    int cameras = 0;
    QString driver;
    QString driverInfo;
    QString owner;
    QString phone;
    int speedLimit = 80;
    QString route;
    QString transportKind;
    QString videoNo;
    QString installDate;
    int homeCity = 0;
    double lon = 0;
    double lat = 0;
    double heading = 0;
    double mileage = 0; // km
    qint64 reportTime = 0; // seconds since the epoch, 0: never reported
    int voice = 0; // the record's voice flag, sent as field 16 of its vehicle list line
};

struct HistoryRow
{
    int vehicleId = 0;
    qint64 time = 0; // seconds since the epoch
    double lon = 0;
    double lat = 0;
    double speed = 0;
    double heading = 0;
    double mileage = 0;
    bool acc = false;
    QString alarm; // empty: none
};

class SimDatabase
{
public:
    explicit SimDatabase(const QString &connectionName);
    ~SimDatabase();
    SimDatabase(const SimDatabase &) = delete;
    SimDatabase &operator=(const SimDatabase &) = delete;

    bool open(const QString &file, QString *error);
    QString lastError() const { return m_error; }
    QString connectionName() const { return m_connection; }

    bool hasFleet();
    // Seeds the demo company: nested units, the accounts of all four levels and `vehicles`
    // vehicles, all derived from `seed` (the password salts excepted).
    bool seed(int vehicles, quint64 seed);

    QList<SimUnit> units();
    QList<SimVehicle> vehicles();

    bool addAccount(
        const QString &name, const QString &password, int level, int editFlag, int unitId);
    // The account when the name exists and the password matches.
    std::optional<SimAccount> checkAccount(const QString &name, const QString &password);

    enum class MacResult { Added, Duplicate, Failed };
    MacResult registerMac(
        const QString &mac, const QString &company, const QString &contact, const QString &byUser);
    int macCount();
    bool storePost(const QString &type, const QString &user, const QString &document);

    QList<QPair<QString, QString>> terminalParams(const QString &device);
    bool setTerminalParams(const QString &device, const QList<QPair<QString, QString>> &items);

    // One transaction: the rows go into the history, and each vehicle's last position is kept.
    bool writeHistory(const QList<HistoryRow> &rows);
    int historyCount();

    // Records of the record windows, accounts, the operation log and the history reads
    // (recorddatabase.cpp).
    using RecordFields = QHash<QString, QString>;
    std::optional<SimUnit> unit(int id);
    std::optional<RecordFields> unitRecord(int id);
    // The record's id (a new one when id <= 0), 0 on failure with *error set.
    int saveUnit(int id, const RecordFields &fields, QString *error);
    bool deleteUnit(int id, QString *error);
    std::optional<SimVehicle> vehicle(int id);
    std::optional<RecordFields> vehicleRecord(int id);
    int saveVehicle(int id, const RecordFields &fields, QString *error);
    bool deleteVehicle(int id, QString *error);

    struct AccountRow
    {
        int id = 0;
        QString name;
        int level = 0;
        int editFlag = 0;
        int unitId = 0;
        RecordFields fields; // xm, dh, ml, mo, sm
    };
    QList<AccountRow> accounts();
    // An empty password keeps the stored one; `vehicles` replaces the assignment when given.
    int saveAccount(const AccountRow &account, const QString &password,
        const std::optional<QList<int>> &vehicles, QString *error);
    QList<int> accountVehicles(int accountId);
    // The vehicles an account is limited to; nothing when it sees its whole unit.
    std::optional<QSet<int>> assignedVehicles(const QString &name);

    void logOperation(const QString &user, const QString &unit, const QString &text,
        const QString &type, const QString &address);
    // un, dw, ms, tp, time, ad of the entries in [from, to], optionally of one user.
    QList<QStringList> operations(qint64 from, qint64 to, const QString &user);

    // History rows of the vehicles in [from, to] (seconds), by vehicle and time.
    QList<HistoryRow> positions(
        qint64 from, qint64 to, const QSet<int> &vehicles, bool alarmsOnly, int limit);
    struct MileageRow
    {
        int vehicleId = 0;
        QString bucket;
        qint64 first = 0, last = 0;
        double startKm = 0, endKm = 0;
    };
    // Per vehicle and bucket ("%Y-%m-%d", "%Y-%m" or "" for the whole range).
    QList<MileageRow> mileage(
        qint64 from, qint64 to, const QSet<int> &vehicles, const QString &bucketFormat);

private:
    bool createRecordSchema();
    bool exec(const QString &sql);
    bool createSchema();

    QString m_connection;
    QString m_error;
};

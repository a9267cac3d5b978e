#pragma once
// The simulator's SQLite store: accounts, nested units, vehicles, MAC registrations, posted
// records, terminal parameters and the position history. One instance per thread (each has its
// own connection); every statement is parameterised.
#include <QList>
#include <QPair>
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

    bool addAccount(const QString &name, const QString &password, int level, int editFlag,
                    int unitId);
    // The account when the name exists and the password matches.
    std::optional<SimAccount> checkAccount(const QString &name, const QString &password);

    enum class MacResult { Added, Duplicate, Failed };
    MacResult registerMac(const QString &mac, const QString &company, const QString &contact,
                          const QString &byUser);
    int macCount();
    bool storePost(const QString &type, const QString &user, const QString &document);

    QList<QPair<QString, QString>> terminalParams(const QString &device);
    bool setTerminalParams(const QString &device, const QList<QPair<QString, QString>> &items);

    // One transaction: the rows go into the history, and each vehicle's last position is kept.
    bool writeHistory(const QList<HistoryRow> &rows);
    int historyCount();

private:
    bool exec(const QString &sql);
    bool createSchema();

    QString m_connection;
    QString m_error;
};

#pragma once
// Accounts (salted password hashes), the extra fields of their records, the vehicles an account
// is limited to, and the MAC addresses registered by the users.
#include "store/simrows.h"
#include "store/storetable.h"

#include <QList>
#include <QSet>
#include <optional>

class FleetStore;

class AccountStore : public StoreTable
{
public:
    // `fleet`: an account's unit has to exist.
    AccountStore(const QString &connection, QString &error, FleetStore &fleet);

    bool add(const QString &name, const QString &password, int level, int editFlag, int unitId);
    // The account when the name exists and the password matches.
    std::optional<SimAccount> check(const QString &name, const QString &password);

    struct Row
    {
        int id = 0;
        QString name;
        int level = 0;
        int editFlag = 0;
        int unitId = 0;
        RecordFields fields; // xm, dh, ml, mo, sm
    };
    QList<Row> list();
    // An empty password keeps the stored one; `vehicles` replaces the assignment when given.
    int save(const Row &account, const QString &password, const std::optional<QList<int>> &vehicles,
        QString *error);
    QList<int> vehicles(int accountId);
    // The vehicles an account is limited to; nothing when it sees its whole unit.
    std::optional<QSet<int>> assignedVehicles(const QString &name);

    enum class MacResult { Added, Duplicate, Failed };
    MacResult registerMac(
        const QString &mac, const QString &company, const QString &contact, const QString &byUser);
    int macCount();

private:
    FleetStore &m_fleet;
};

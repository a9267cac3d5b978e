/*
 * Stores accounts, their extra record fields, their vehicle limits and registered MAC addresses
 * through SQL queries. Callers identify an account by its rowid when editing and by its name when
 * logging in, while the side tables are keyed by name, so save() has to carry a rename over to
 * them. A row in account_assigned marks that an account has a vehicle list at all, which keeps an
 * empty list apart from no list. Passwords are stored as a salt and a hash, and check() verifies
 * against that pair.
 */
#include "store/accountstore.h"

#include "store/fleetstore.h"
#include "store/passwordhash.h"
#include "store/recordjson.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using recordjson::fromJson;
using recordjson::toJson;

AccountStore::AccountStore(const QString &connection, QString &error, FleetStore &fleet)
    : StoreTable(connection, error)
    , m_fleet(fleet)
{ }

// Each call draws a new salt, so two accounts with the same password get different hashes. An
// existing row that collides on a unique key is replaced and not rejected, which is why save()
// looks for a taken name before it calls this.
bool AccountStore::add(
    const QString &name, const QString &password, int level, int editFlag, int unitId)
{
    QSqlQuery q(database());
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

// An empty name, an unknown name, a failed query and a wrong password all give the same empty
// result, so the caller cannot tell them apart.
std::optional<SimAccount> AccountStore::check(const QString &name, const QString &password)
{
    if (name.isEmpty())
        return std::nullopt;
    QSqlQuery q(database());
    q.prepare(QStringLiteral(
        "SELECT salt, hash, level, edit_flag, unit_id FROM accounts WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return std::nullopt;
    // The stored salt goes into the verification together with the hash. The level, edit flag and
    // unit are handed out only after it succeeds.
    if (!passwordhash::verify(password, q.value(0).toByteArray(), q.value(1).toByteArray()))
        return std::nullopt;
    return SimAccount {name, q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()};
}

// The id of each entry is the rowid, which is what save() and vehicles() expect back. The left
// join keeps accounts that have no record row; their fields are parsed from an empty text.
QList<AccountStore::Row> AccountStore::list()
{
    QList<Row> out;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT a.rowid, a.name, a.level, a.edit_flag, a.unit_id, r.fields"
                               " FROM accounts a LEFT JOIN account_records r ON r.name = a.name"
                               " ORDER BY a.rowid")))
        return out;
    while (q.next()) {
        Row a;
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

// Creates or updates an account and returns its rowid, or 0 with *error set when a check or a
// write to the accounts table fails. The checks on unit, name and password come before the first
// write, so a refused account leaves the tables as they were.
int AccountStore::save(const Row &a, const QString &password,
    const std::optional<QList<int>> &vehicles, QString *error)
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    if (!m_fleet.unit(a.unitId)) {
        *error = QStringLiteral("请选择用户所属单位");
        return 0;
    }
    // The old name decides between the two paths below: it stays empty for an id of 0 and also for
    // an id that no row has, and both are then treated as a new account.
    QString oldName;
    if (a.id > 0) {
        q.prepare(QStringLiteral("SELECT name FROM accounts WHERE rowid = ?"));
        q.addBindValue(a.id);
        if (q.exec() && q.next())
            oldName = q.value(0).toString();
    }
    q.prepare(QStringLiteral("SELECT rowid FROM accounts WHERE name = ?"));
    q.addBindValue(a.name);
    // For a new account any hit is a conflict. For an existing one only another row counts:
    // account 5 may keep its own name, but not take the name that row 8 holds.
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
        if (!add(a.name, password, a.level, a.editFlag, a.unitId)) {
            *error = m_error;
            return 0;
        }
        // add() reports only success, so the new rowid is read back by name.
        q.prepare(QStringLiteral("SELECT rowid FROM accounts WHERE name = ?"));
        q.addBindValue(a.name);
        id = q.exec() && q.next() ? q.value(0).toInt() : 0;
    } else {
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
        // These tables refer to the account by name. Without this step a renamed account would
        // lose its record fields and its vehicle list.
        for (const char *sql : {"UPDATE account_records SET name = ? WHERE name = ?",
                 "UPDATE account_vehicles SET name = ? WHERE name = ?",
                 "UPDATE account_assigned SET name = ? WHERE name = ?"}) {
            q.prepare(QString::fromLatin1(sql));
            q.addBindValue(a.name);
            q.addBindValue(oldName);
            q.exec();
        }
        if (!password.isEmpty()) {
            // A changed password gets a new salt as well, and both columns are set in one
            // statement because a hash can be verified only with its own salt.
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
    // Runs for new and existing accounts alike. It has to follow the rename above, so that the row
    // replaced is the one already moved to the new name.
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO account_records (name, fields) VALUES (?, ?)"));
    q.addBindValue(a.name);
    q.addBindValue(toJson(a.fields));
    q.exec();
    // The old list is deleted first, so vehicles missing from the new one lose their assignment.
    // OR IGNORE passes over an id that would break a unique key, such as one given twice.
    if (vehicles) {
        q.prepare(QStringLiteral("DELETE FROM account_vehicles WHERE name = ?"));
        q.addBindValue(a.name);
        q.exec();
        q.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO account_vehicles (name, vehicle_id) VALUES (?, ?)"));
        for (int v : *vehicles) {
            q.addBindValue(a.name);
            q.addBindValue(v);
            q.exec();
        }
        // Both branches only prepare a statement; the shared bind and exec after them run it. The
        // marker is written even for an empty list, which then means no vehicles, while removing
        // it lifts the limit.
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO account_assigned (name) VALUES (?)"));
    } else {
        q.prepare(QStringLiteral("DELETE FROM account_assigned WHERE name = ?"));
    }
    q.addBindValue(a.name);
    q.exec();
    return id;
}

// The join through accounts turns the rowid into the name that account_vehicles is keyed by. The
// result is empty for an account without a list, so use assignedVehicles() to learn whether a
// limit exists.
QList<int> AccountStore::vehicles(int accountId)
{
    QList<int> out;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT v.vehicle_id FROM account_vehicles v JOIN accounts a ON"
                             " a.name = v.name WHERE a.rowid = ? ORDER BY v.vehicle_id"));
    q.addBindValue(accountId);
    if (q.exec()) {
        while (q.next())
            out.append(q.value(0).toInt());
    }
    return out;
}

std::optional<QSet<int>> AccountStore::assignedVehicles(const QString &name)
{
    QSqlQuery q(database());
    // The marker is read before the list: an account with a marker but no vehicles gets an empty
    // set, which is not the same as no value.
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

// The count before the insert is what lets the caller tell an address that is already registered
// from a database error. Addresses are compared as the text given, without normalizing case or
// separators here.
AccountStore::MacResult AccountStore::registerMac(
    const QString &mac, const QString &company, const QString &contact, const QString &byUser)
{
    QSqlQuery q(database());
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

// Gives -1 when the query fails, so that 0 can only mean an empty table.
int AccountStore::macCount()
{
    QSqlQuery q(database());
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM mac_registrations")) && q.next()
        ? q.value(0).toInt()
        : -1;
}

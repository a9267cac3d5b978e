#pragma once
// The simulator's SQLite store: opens the connection, creates the schema, seeds the demo company
// and hands out one object per group of tables. One instance per thread (each has its own
// connection); every statement is parameterised.
#include "store/accountstore.h"
#include "store/fleetstore.h"
#include "store/historystore.h"
#include "store/logstore.h"
#include "store/terminalparamstore.h"

#include <QString>

class SimStore
{
public:
    explicit SimStore(const QString &connectionName);
    ~SimStore();
    SimStore(const SimStore &) = delete;
    SimStore &operator=(const SimStore &) = delete;

    bool open(const QString &file, QString *error);
    QString lastError() const { return m_error; }
    QString connectionName() const { return m_connection; }

    bool hasFleet();
    // Seeds the demo company: nested units, the accounts of all four levels and `vehicles`
    // vehicles, all derived from `seed` (the password salts excepted).
    bool seed(int vehicles, quint64 seed);

    FleetStore &fleet() { return m_fleet; }
    AccountStore &accounts() { return m_accounts; }
    HistoryStore &history() { return m_history; }
    TerminalParamStore &terminalParams() { return m_terminalParams; }
    LogStore &logs() { return m_logs; }

private:
    bool exec(const QString &sql);
    bool createSchema();

    // Declared before the tables, which keep references to both.
    QString m_connection;
    QString m_error;
    FleetStore m_fleet;
    AccountStore m_accounts;
    HistoryStore m_history;
    TerminalParamStore m_terminalParams;
    LogStore m_logs;
};

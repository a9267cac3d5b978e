#pragma once
// The monitoring server: CR LF GBK lines both ways, logins checked against the accounts, the
// vehicle list of the account's units, the live stream of the fleet, command replies, and the
// fault drills of the options.
#include "core/textcipher.h"
#include "server/commandlog.h"
#include "server/dutycheckservice.h"
#include "simoptions.h"
#include "simulation/fleetengine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <optional>
#include <random>

class SimStore;
class MediaService;
class QTcpSocket;
class MonitorServer;

// One client connection. Lives on the main thread.
class MonitorSession : public QObject
{
    Q_OBJECT
public:
    MonitorSession(QTcpSocket *socket, MonitorServer *server);

    bool isLoggedIn() const { return m_loggedIn; }
    // Sends the parts of a round that this connection's account may see.
    void sendBatch(const FleetBatch &batch);
    // A line from the service side (duty checks and their answers), to logged-in connections.
    void deliver(const QByteArray &line);

private:
    void onReadyRead();
    void handleLine(const QByteArray &line);
    void handleLogin(const QByteArray &kind, const QList<QByteArray> &items);
    void handleCommand(const QByteArray &type, const QByteArray &argument);
    void sendLine(const QByteArray &line);
    void sendList();
    void write(const QByteArray &data, int lines);
    void writePiece(const QByteArray &piece);
    QByteArray garbageLine();
    bool canSee(int vehicle) const;

    MonitorServer *m_server;
    QTcpSocket *m_socket;
    QString m_peer;
    QByteArray m_buffer;
    bool m_loggedIn = false;
    SimAccount m_account;
    QList<bool> m_visibleUnits;
    // An account limited to assigned vehicles sees only their devices.
    std::optional<QSet<int>> m_assigned;
    QSet<QByteArray> m_assignedDevices;
    qint64 m_linesSent = 0;
    qint64 m_droppedLines = 0;
    bool m_silent = false;
    bool m_closing = false;
    std::mt19937 m_rng;
};

class MonitorServer : public QObject
{
    Q_OBJECT
public:
    MonitorServer(
        FleetEngine *engine, SimStore *db, const SimOptions &options, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;

    FleetEngine *engine() const { return m_engine; }
    SimStore *store() const { return m_db; }
    const SimOptions &options() const { return m_options; }
    const TextCipher &cipher() const { return m_cipher; }
    // The login code the drills force for the next login, if any.
    std::optional<int> forcedLoginCode();
    int sessionCount() const { return int(m_sessions.size()); }
    void setMedia(MediaService *media) { m_media = media; }
    MediaService *media() const { return m_media; }
    CommandLog &commandLog() { return m_commandLog; }
    DutyCheckService &dutyChecks() { return *m_dutyChecks; }
    // Opens the command log and starts the duty checks of the options.
    bool startServices(QString *error);

private:
    void onNewConnection();
    void broadcast(const FleetBatch &batch);

    FleetEngine *m_engine;
    SimStore *m_db;
    SimOptions m_options;
    TextCipher m_cipher;
    QTcpServer m_server;
    QList<QPointer<MonitorSession>> m_sessions;
    int m_loginCount = 0;
    CommandLog m_commandLog;
    DutyCheckService *m_dutyChecks;
    MediaService *m_media = nullptr;
};

#pragma once
// The HTTP query service: numbered queries (Q001 settings and a few plain-text ones), record
// posts in the client's wire form, and the position-to-address services.
#include "core/textcipher.h"
#include "faultdrills.h"
#include "simdatabase.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <optional>

class QueryService : public QAbstractHttpServer
{
    Q_OBJECT
public:
    QueryService(SimDatabase *db, const QString &cipherKey, QObject *parent = nullptr);

    bool listenOn(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_port; }
    void setFaultDrills(const FaultDrills &drills) { m_faults = drills; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply
    {
        QByteArray body;
        QByteArray contentType;
        int status = 200;
    };
    Reply query(const QHttpServerRequest &request);
    Reply post(const QHttpServerRequest &request);
    Reply address(const QHttpServerRequest &request, bool sixtieths);
    std::optional<SimAccount> credentials(const QHttpServerRequest &request, QString *user);
    QString hostForLinks(const QHttpServerRequest &request) const;

    SimDatabase *m_db;
    TextCipher m_cipher;
    quint16 m_port = 0;
    FaultDrills m_faults;
    // Verified (user, password digest) pairs: a query window asks many times in a row and a
    // fresh key derivation each time would slow it down.
    QHash<QByteArray, SimAccount> m_verified;
};

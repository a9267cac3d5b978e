#pragma once
// The HTTP query service: numbered queries (Q001 settings and a few plain-text ones), record
// posts in the client's wire form, and the position-to-address services.
#include "core/textcipher.h"
#include "server/fenceservice.h"
#include "server/updateservice.h"
#include "simulation/faultdrills.h"
#include "store/simstore.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <memory>
#include <optional>

class RecordService;
class MediaService;

class QueryService : public QAbstractHttpServer
{
    Q_OBJECT
public:
    QueryService(SimStore *db, const QString &cipherKey, QObject *parent = nullptr);

    bool listenOn(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_port; }
    void setMedia(MediaService *media) { m_media = media; }
    void setFaultDrills(const FaultDrills &drills) { m_faults = drills; }
    void setUpdateFolder(const UpdateFolder &folder) { m_updateFolder = folder; }
    // The record and history requests (recordservice.h); without it they are refused.
    void setRecordService(RecordService *records) { m_records = records; }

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
    Reply history(const QHttpServerRequest &request);
    std::optional<SimAccount> credentials(const QHttpServerRequest &request, QString *user);
    QString hostForLinks(const QHttpServerRequest &request) const;

    SimStore *m_db;
    std::unique_ptr<FenceService> m_fences;
    RecordService *m_records = nullptr;
    TextCipher m_cipher;
    quint16 m_port = 0;
    MediaService *m_media = nullptr;
    FaultDrills m_faults;
    UpdateFolder m_updateFolder;
    // Verified (user, password digest) pairs: a query window asks many times in a row and a
    // fresh key derivation each time would slow it down.
    QHash<QByteArray, SimAccount> m_verified;
};

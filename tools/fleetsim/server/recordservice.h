#pragma once
// The query service's record and history requests: unit, vehicle and account records (Q003 to
// Q006 reads, U001/U002/U003/U005/U006 posts, applied to the database and the running fleet),
// the history queries (QA013, the alarm statistics, Q007 pictures, Q008 mileage, Q019 and Q005A
// operation log, the driver card service) and the operation log they all write.
#include "core/textcipher.h"
#include "server/wireform.h"
#include "store/simstore.h"

#include <QByteArray>
#include <QString>
#include <optional>

class FleetEngine;
class QHttpServerRequest;

class RecordService
{
public:
    RecordService(SimStore *db, FleetEngine *engine, const TextCipher &cipher);

    struct Reply
    {
        QByteArray body;
        QByteArray contentType;
        int status = 200;
    };

    // The settings the login hands out for these services (templates with "%addr" and "%port").
    static QList<QPair<QString, QString>> settings();
    // The password the account list shows instead of the real one; a save that sends it back
    // keeps the stored password.
    static QString passwordMask() { return QStringLiteral("******"); }

    // A numbered query of these windows; nothing for the numbers it does not own.
    std::optional<Reply> query(
        const QString &number, const QHttpServerRequest &request, const SimAccount &account);
    // The URL-template services ("/dbserver/statalarm", "/dbserver/qdivinfo").
    std::optional<Reply> service(const QString &path, const QHttpServerRequest &request);
    // A record post of these windows; nothing for other types.
    std::optional<Reply> post(const wireform::PostDocument &doc, const QHttpServerRequest &request,
        const SimAccount &account);

private:
    QSet<int> visibleVehicles(const SimAccount &account) const;
    // The ids among `ids` of vehicles with that plate and unit name (empty: any).
    QSet<int> matchingVehicles(
        const QSet<int> &ids, const QString &plate, const QString &unit, bool camerasOnly) const;
    QString unitName(int unitId) const;
    void log(const SimAccount &account, const QHttpServerRequest &request, const QString &text,
        const QString &type);
    Reply alarms(const QHttpServerRequest &request);
    Reply driverCards(const QHttpServerRequest &request);
    Reply pictures(const QHttpServerRequest &request, const SimAccount &account);
    Reply mileage(const QHttpServerRequest &request, const SimAccount &account);

    SimStore *m_db;
    FleetEngine *m_engine;
    TextCipher m_cipher;
};

#pragma once
// Fences, map markers and the track history of the query service: Q022 lists the fences, U021
// saves one, U022 deletes one, UT003 saves a named map point, and the `historyurl` service
// answers the recorded positions of one vehicle. Fences configured on terminals by
// CS_SETAREAS are kept per device, so that Q022 can name the vehicles of each fence.
#include <QByteArray>
#include <QDateTime>
#include <QString>

class FenceService
{
public:
    // `connection` is an open SQLite connection name of this thread (SimStore's).
    explicit FenceService(const QString &connection);

    bool ensureSchema();
    QString lastError() const { return m_error; }

    QByteArray fenceList();
    // The posted GBK document (already decoded from the wire form).
    QByteArray saveFence(const QByteArray &document, const QString &user);
    QByteArray deleteFence(const QByteArray &document);
    QByteArray saveMarker(const QByteArray &document, const QString &user);
    int markerCount();

    // A CS_SETAREAS line's argument: device, mode ("0" configure, "3" remove) and ids ("3;5;").
    // False for a malformed argument.
    bool recordSetAreas(const QString &device, const QString &mode, const QString &ids);
    QStringList fencesOf(const QString &device);

    // The track of one plate between two local times ("yyyy-MM-dd hh:mm:ss"), at most
    // `limit` points.
    QByteArray history(
        const QString &plate, const QString &start, const QString &end, int limit = 200000);

private:
    QString m_connection;
    QString m_error;
};

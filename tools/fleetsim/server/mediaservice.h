#pragma once
// Photographs and the video service stand-in. Photographs: a CS_GETPIC is answered a little later
// with SC_GETPIC and a picture rendered here (served by the query service under
// /dbserver/pic/), or now and then with SC_GETPIC_ERROR. The pictures the picture query lists
// are drawn when first asked for under the same path. Video: plain HTTP on its own port:
//   /live?dev=&ch=            live Motion-JPEG AVI without end, 10 frames a second
//   /search?dev=&date=&start=&end=   recordings of a day: "file,channel,bytes,hh:mm:ss-hh:mm:ss;"
//   /record?name=             a recording, Motion-JPEG AVI (byte ranges honoured)
//   /talk?dev=                talk, a WebSocket: binary messages of 8 kHz 16-bit mono PCM in,
//                             as many samples of a 440 Hz tone back (404 for an unknown device)
//   /talkrecord?dev=          the PCM heard in the device's last talk (at most a minute)
#include "simoptions.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>
#include <functional>
#include <optional>

class FleetEngine;
class QTcpSocket;

class MediaService : public QObject
{
    Q_OBJECT
public:
    MediaService(FleetEngine *engine, const SimOptions &options, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_server.serverPort(); }
    void setQueryPort(quint16 port) { m_queryPort = port; }

    // Answers a photograph of the vehicle through send (called later, while context lives).
    void takePicture(int vehicle, int channel, int sizeIndex, QObject *context,
        std::function<void(const QByteArray &line)> send);
    // A photograph taken since the start, or a stored one the picture query (Q007) lists.
    std::optional<QByteArray> picture(const QString &name);

    // The recordings of a device on a day between two times, as the search answers them.
    QString recordingList(
        const QString &videoNo, const QDate &date, const QTime &start, const QTime &end) const;
    QByteArray recording(const QString &name);

private:
    void onConnection();
    static bool isTalkUpgrade(const QByteArray &head);
    void upgradeTalk(QTcpSocket *socket, const QByteArray &head);
    void onTalkConnection();
    static QByteArray tone(int samples, double *phase);
    void handle(QTcpSocket *socket, const QByteArray &head);
    void startLive(QTcpSocket *socket, int vehicle, int channel);
    int vehicleByVideoNo(const QString &videoNo) const;
    std::optional<QByteArray> storedPicture(const QString &name);

    FleetEngine *m_engine;
    SimOptions m_options;
    QTcpServer m_server;
    QWebSocketServer m_talkServer; // takes the talk connections m_server accepted
    QHash<QString, QByteArray> m_heard; // by video number
    quint16 m_queryPort = 0;
    int m_pictureCount = 0;
    QHash<QString, QByteArray> m_pictures;
    QStringList m_pictureOrder;
    QHash<QString, QByteArray> m_stored; // drawn stored pictures, the last MaxPictures
    QStringList m_storedOrder;
    QHash<QString, QByteArray> m_recordings;
    QStringList m_recordingOrder;
    QHash<QString, int> m_byVideoNo;
};

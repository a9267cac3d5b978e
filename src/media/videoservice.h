#pragma once
// The video service over HTTP: the addresses of live streams, recordings and talk (a WebSocket),
// the recording search and recording downloads. Main thread; results come back as signals.
#include <QDate>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QUrl>

class QSaveFile;

class VideoServiceClient : public QObject
{
    Q_OBJECT
public:
    explicit VideoServiceClient(QObject *parent = nullptr);
    ~VideoServiceClient() override;

    void setServer(const QString &address, int port);
    QUrl liveUrl(const QString &deviceNo, int channel) const;
    QUrl recordingUrl(const QString &fileName) const;
    QUrl searchUrl(
        const QString &deviceNo, const QDate &date, const QTime &start, const QTime &end) const;
    // ws://server:port/talk?dev=...: TalkSession speaks it.
    QUrl talkUrl(const QString &deviceNo) const;

    // Answered by searchFinished; a newer search drops the older one, which is never answered.
    void search(const QString &deviceNo, const QDate &date, const QTime &start, const QTime &end);
    // Into the folder under the recording's name; the file appears under that name only when
    // complete. Answered by downloadProgress and downloadFinished.
    void download(const QString &fileName, const QString &folder);
    bool downloading() const { return m_download != nullptr; }
    void cancelDownload();
    // A live stream as a device the player reads; owned by the caller.
    QNetworkReply *openStream(const QUrl &url);

Q_SIGNALS:
    void searchFinished(const QString &text, const QString &error);
    void downloadProgress(qint64 received, qint64 total);
    void downloadFinished(const QString &path, const QString &error);

private:
    void finishDownload();
    using QueryItem = std::pair<QString, QString>;
    QUrl url(const QString &path, const QList<QueryItem> &items) const;

    QNetworkAccessManager m_net;
    QString m_address;
    int m_port = 0;
    QPointer<QNetworkReply> m_search;
    QPointer<QNetworkReply> m_download;
    QSaveFile *m_file = nullptr;
    QString m_target;
};

/*
 * Runs the searches, downloads and streams of the video service through one network manager, with
 * addresses built from the host and port given to setServer, which therefore has to come first.
 * One search and one download can be current; m_search and m_download point at their replies, and
 * the handlers check them before acting. Download data flows into m_file as it arrives, and
 * finishDownload then either commits or discards it and emits the result.
 */
#include "media/videoservice.h"

#include "core/gbk.h"
#include "media/videologic.h"

#include <QDir>
#include <QNetworkReply>
#include <QSaveFile>
#include <QUrlQuery>

namespace {
constexpr int TimeoutMs = 30000;

// Prefers the service's own GBK text when the status is 400 or more. Without any HTTP answer the
// attribute is missing, toInt gives 0 and Qt's description is used.
QString replyError(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString body = gbk::decode(reply->readAll()).trimmed();
    if (status >= 400 && !body.isEmpty())
        return body;
    return reply->errorString();
}
} // namespace

VideoServiceClient::VideoServiceClient(QObject *parent)
    : QObject(parent)
{
    // Applies to each request that does not set its own value, as openStream does. It limits the
    // time without any data moving, not the length of the whole transfer.
    m_net.setTransferTimeout(TimeoutMs);
}

VideoServiceClient::~VideoServiceClient()
{
    // m_file has no parent object, so it has to be deleted here. The reply is disconnected as
    // well, so its abort cannot call into a half-destroyed client.
    cancelDownload();
}

void VideoServiceClient::setServer(const QString &address, int port)
{
    m_address = address;
    m_port = port;
}

// Values go into the query as given, so text that may hold "&" or "=" must be percent-encoded by
// the caller.
QUrl VideoServiceClient::url(const QString &path, const QList<QueryItem> &items) const
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(m_address);
    u.setPort(m_port);
    u.setPath(path);
    QUrlQuery q;
    for (const auto &[name, value] : items)
        q.addQueryItem(name, value);
    u.setQuery(q);
    return u;
}

namespace {
// Device numbers and file names come from the server: encoded, they cannot add a parameter.
QString encoded(const QString &value)
{
    // The value "A&ch=2" becomes "A%26ch%3D2" and stays one parameter. The result is pure ASCII,
    // so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

QUrl VideoServiceClient::liveUrl(const QString &deviceNo, int channel) const
{
    return url(QStringLiteral("/live"),
        {{QStringLiteral("dev"), encoded(deviceNo)},
            {QStringLiteral("ch"), QString::number(channel)}});
}

QUrl VideoServiceClient::recordingUrl(const QString &fileName) const
{
    return url(QStringLiteral("/record"), {{QStringLiteral("name"), encoded(fileName)}});
}

QUrl VideoServiceClient::searchUrl(
    const QString &deviceNo, const QDate &date, const QTime &start, const QTime &end) const
{
    return url(QStringLiteral("/search"),
        {{QStringLiteral("dev"), encoded(deviceNo)},
            {QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("start"), start.toString(QStringLiteral("hh:mm:ss"))},
            {QStringLiteral("end"), end.toString(QStringLiteral("hh:mm:ss"))}});
}

QUrl VideoServiceClient::talkUrl(const QString &deviceNo) const
{
    QUrl u = url(QStringLiteral("/talk"), {{QStringLiteral("dev"), encoded(deviceNo)}});
    u.setScheme(QStringLiteral("ws"));
    return u;
}

void VideoServiceClient::search(
    const QString &deviceNo, const QDate &date, const QTime &start, const QTime &end)
{
    // The older search ends without a word: its abort finishes it at once, and that would say
    // "Operation canceled" before the newer list arrives.
    if (QNetworkReply *older = m_search) {
        // After a finished search the pointer stays set until the event loop deletes the reply;
        // the QPointer then reads null. A reply found here therefore still exists, finished or
        // not.
        m_search = nullptr;
        older->disconnect(this);
        older->abort();
        older->deleteLater();
    }
    QNetworkReply *reply = m_net.get(QNetworkRequest(searchUrl(deviceNo, date, start, end)));
    m_search = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_search)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            Q_EMIT searchFinished({}, replyError(reply));
            return;
        }
        Q_EMIT searchFinished(gbk::decode(reply->readAll()), {});
    });
}

void VideoServiceClient::download(const QString &fileName, const QString &folder)
{
    // The trimmed name is used both for the local file and for the request, so the two cannot
    // differ.
    const QString name = video::safeRecordingName(fileName);
    if (name.isEmpty()) {
        Q_EMIT downloadFinished({}, QStringLiteral("录像文件名无效：") + fileName);
        return;
    }
    // A second request is refused, not queued, and the running transfer keeps its reply and file.
    if (m_download) {
        Q_EMIT downloadFinished({}, QStringLiteral("正在下载另一个录像"));
        return;
    }
    if (!QDir().mkpath(folder)) {
        Q_EMIT downloadFinished({}, QStringLiteral("无法创建文件夹：") + folder);
        return;
    }
    m_target = QDir(folder).filePath(name);
    // QSaveFile writes beside the target and renames only on commit: a broken transfer never
    // leaves a half file under the recording's name.
    m_file = new QSaveFile(m_target);
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString error = m_file->errorString();
        delete m_file;
        m_file = nullptr;
        Q_EMIT downloadFinished({}, QStringLiteral("无法写入文件：") + m_target + u' ' + error);
        return;
    }
    QNetworkReply *reply = m_net.get(QNetworkRequest(recordingUrl(name)));
    m_download = reply;
    // Each chunk is moved to disk as it comes, so a long recording does not pile up in memory.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_download && m_file)
            m_file->write(reply->readAll());
    });
    connect(reply, &QNetworkReply::downloadProgress, this, &VideoServiceClient::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, &VideoServiceClient::finishDownload);
}

void VideoServiceClient::finishDownload()
{
    QNetworkReply *reply = m_download;
    if (!reply || !m_file)
        return;
    // Cleared before any signal goes out, so downloading() is already false for whoever receives
    // downloadFinished.
    m_download = nullptr;
    reply->deleteLater();
    QString error;
    const qint64 expected = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (reply->error() != QNetworkReply::NoError) {
        error = replyError(reply);
    } else {
        m_file->write(reply->readAll());
        // Catches a connection that closed early without an error: 1000 bytes announced and 900
        // written is a failure. Without a length header expected is 0 and the check is skipped.
        if (expected > 0 && m_file->size() != expected)
            error = QStringLiteral("录像未下载完整");
    }
    // commit() runs only when nothing has failed so far, and its own failure becomes the error. An
    // earlier error skips it and discards the temporary file, so an older recording under that
    // name survives.
    if (error.isEmpty() && !m_file->commit())
        error = m_file->errorString();
    else if (!error.isEmpty())
        m_file->cancelWriting();
    delete m_file;
    m_file = nullptr;
    if (error.isEmpty())
        Q_EMIT downloadFinished(m_target, {});
    else
        Q_EMIT downloadFinished({}, error);
}

void VideoServiceClient::cancelDownload()
{
    if (QNetworkReply *reply = m_download) {
        m_download = nullptr;
        // abort() emits finished at once; disconnecting first keeps a cancelled download silent,
        // with no downloadFinished.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->cancelWriting();
        delete m_file;
        m_file = nullptr;
    }
}

QNetworkReply *VideoServiceClient::openStream(const QUrl &url)
{
    QNetworkRequest request(url);
    // A live stream never ends: no transfer time-out, only the player's own.
    request.setTransferTimeout(0);
    return m_net.get(request);
}

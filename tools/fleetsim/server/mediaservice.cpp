/*
 * Renders and serves simulated camera material: photographs on request, recordings, endless live
 * video and talk audio. A picture request waits on a timer, stores the rendered JPEG under its
 * name and then sends the line that tells the client where to fetch it. HTTP connections are
 * peeked until the request head is complete, then go either to the WebSocket server for talk or to
 * a path dispatcher that answers once and closes, live video excepted. Rendered pictures and
 * recordings are kept in hashes by name, each with a list of names in insertion order that decides
 * what is discarded first.
 */
#include "server/mediaservice.h"

#include "common/simlog.h"
#include "core/gbk.h"
#include "core/mjpegavi.h"
#include "media/mediarender.h"
#include "simulation/fleetengine.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtEndian>
#include <cmath>
#include <memory>

namespace {
// Applies separately to the pictures taken on request and to the stored ones drawn on demand, so
// up to 600 JPEGs can be held in memory.
constexpr int MaxPictures = 300;
// Small because each entry is a whole file of 40 JPEG frames (8 seconds at 5 frames a second).
constexpr int MaxRecordings = 8;
constexpr int RecordingSeconds = 8;
constexpr int RecordingFps = 5;
constexpr int LiveFps = 10;
constexpr int Channels = 4;
// 60 s * 8000 samples * 2 bytes = 960000 bytes for each video number.
constexpr qsizetype MaxHeardBytes = 60 * 8000 * 2; // a minute of talk

// Content-Length is taken from the body as passed, so text has to be encoded before it gets here.
// Each line in extraHeaders must bring its own CRLF, because only the blank line that ends the
// head is added after it.
QByteArray response(int status, const QByteArray &reason, const QByteArray &type,
    const QByteArray &body, const QByteArray &extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n"
        + extraHeaders + "\r\n" + body;
}

QByteArray textResponse(int status, const QByteArray &reason, const QString &text)
{
    return response(status, reason, "text/plain; charset=GBK", gbk::encode(text));
}

// disconnectFromHost lets Qt send the queued bytes before it closes; an abort here would cut off
// the answer just written.
void writeAndClose(QTcpSocket *socket, const QByteArray &data)
{
    socket->write(data);
    socket->disconnectFromHost();
}
} // namespace

// The index by video number is built once, from the vehicles the engine holds at this moment; a
// vehicle without a number is left out and cannot be reached through the video service. The talk
// server is not told to listen anywhere: it gets its sockets from upgradeTalk.
MediaService::MediaService(FleetEngine *engine, const SimOptions &options, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_options(options)
    , m_talkServer(QStringLiteral("fleetsim"), QWebSocketServer::NonSecureMode)
{
    for (int v = 0; v < m_engine->vehicleCount(); ++v) {
        const QString no = m_engine->record(v).videoNo;
        if (!no.isEmpty())
            m_byVideoNo.insert(no, v);
    }
    connect(&m_server, &QTcpServer::newConnection, this, &MediaService::onConnection);
    connect(&m_talkServer, &QWebSocketServer::newConnection, this, &MediaService::onTalkConnection);
}

// error must point to a string, since it is written without a check when the port cannot be
// opened.
bool MediaService::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server.listen(address, port))
        return true;
    *error = m_server.errorString();
    return false;
}

// Gives -1 for an unknown number; the callers test for a negative index before they ask the engine
// for a record.
int MediaService::vehicleByVideoNo(const QString &videoNo) const
{
    return m_byVideoNo.value(videoNo, -1);
}

// The number, the plate and the decision to fail are fixed when the request arrives; the rendering
// and the answer follow after the configured delay. The captured `this` means the service must
// outlive pending timers unless their context is destroyed first.
void MediaService::takePicture(int vehicle, int channel, int sizeIndex, QObject *context,
    std::function<void(const QByteArray &line)> send)
{
    const int n = ++m_pictureCount;
    const QString device = m_engine->record(vehicle).device;
    const QString plate = m_engine->record(vehicle).plate;
    // With pictureErrorEvery at 5, requests 5, 10, 15 and so on fail, counted over all vehicles
    // together; zero turns the failures off.
    const bool fails = m_options.pictureErrorEvery > 0 && n % m_options.pictureErrorEvery == 0;
    // Passing context makes Qt drop the call when that object is destroyed, so send is not invoked
    // for a requester that has gone.
    QTimer::singleShot(m_options.pictureDelayMs, context, [=, this] {
        if (fails) {
            send("SC_GETPIC_ERROR " + gbk::encode(device + u'_' + QString::number(channel)));
            return;
        }
        const QDateTime now = QDateTime::currentDateTime();
        const QString name = QStringLiteral("%1_%2_%3.jpg")
                                 .arg(device)
                                 .arg(channel)
                                 .arg(now.toString(QStringLiteral("yyyyMMddhhmmsszzz")));
        // The picture is stored before its address is sent, so a client that fetches it at once
        // finds it.
        m_pictures.insert(name,
            mediarender::jpeg(mediarender::cameraFrame(
                plate, channel, now, n, mediarender::photoSize(sizeIndex))));
        m_pictureOrder.append(name);
        // Oldest names go first. The hash and the list have to change together, or entries would
        // stay in the hash with nothing left to evict them.
        while (m_pictureOrder.size() > MaxPictures)
            m_pictures.remove(m_pictureOrder.takeFirst());
        // Both address forms of the service: relative to the picture base, and absolute with the
        // server address left for the client to fill in.
        const QString address = n % 2
            ? QStringLiteral("pic/") + name
            : QStringLiteral("http://%ADDR:%1/dbserver/pic/").arg(m_queryPort) + name;
        // Fields are device, running number, channel and address. Request 3 is odd and gets the
        // "pic/" form, request 4 the absolute one.
        send("SC_GETPIC "
            + gbk::encode(device + u',' + QString::number(n) + u',' + QString::number(channel)
                + u',' + address));
    });
}

// Pictures taken on request are tried first. Their names carry a channel between two underscores,
// so a discarded one does not match the form of a stored picture and comes back as not found.
std::optional<QByteArray> MediaService::picture(const QString &name)
{
    if (const auto it = m_pictures.constFind(name); it != m_pictures.cend())
        return *it;
    return storedPicture(name);
}

std::optional<QByteArray> MediaService::storedPicture(const QString &name)
{
    // "DEVICE_yyyyMMddHHmmss.jpg", as the picture query names them: drawn when first asked for.
    static const QRegularExpression form(QStringLiteral("^([0-9A-Za-z]+)_([0-9]{14})\\.jpg$"));
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    if (const auto it = m_stored.constFind(name); it != m_stored.cend())
        return *it;
    const int v = m_engine->vehicleIndex(m.captured(1));
    const QDateTime time = QDateTime::fromString(m.captured(2), QStringLiteral("yyyyMMddHHmmss"));
    // Up to a minute ahead of this clock is accepted, which leaves room for a name formed from a
    // slightly later time; beyond that there is no picture yet.
    if (v < 0 || m_engine->isRemoved(v) || m_engine->record(v).cameras <= 0 || !time.isValid()
        || time > QDateTime::currentDateTime().addSecs(60))
        return std::nullopt;
    // The drawing depends only on the plate and the time in the name, so a picture that was
    // evicted is drawn again from the same inputs. The last argument is the second within the
    // hour: 5 minutes 10 seconds past a full hour of UTC gives 310.
    const QByteArray jpeg = mediarender::jpeg(mediarender::cameraFrame(
        m_engine->record(v).plate, 1, time, double(time.toSecsSinceEpoch() % 3600)));
    m_stored.insert(name, jpeg);
    m_storedOrder.append(name);
    while (m_storedOrder.size() > MaxPictures)
        m_stored.remove(m_storedOrder.takeFirst());
    return jpeg;
}

// Recordings are not stored anywhere: the list is computed from the date alone, so repeated
// searches agree. Channel 1 starts at 00:30, 03:30, 06:30 and so on, and each further channel five
// minutes later. An unknown device, an invalid date or a future day yields an empty string.
QString MediaService::recordingList(
    const QString &videoNo, const QDate &date, const QTime &start, const QTime &end) const
{
    const int v = vehicleByVideoNo(videoNo);
    const QDateTime now = QDateTime::currentDateTime();
    if (v < 0 || !date.isValid() || date > now.date())
        return {};
    QString out;
    // Every three hours, per channel a ten-minute recording a few minutes apart.
    for (int slot = 0; slot < 8; ++slot) {
        for (int ch = 0; ch < Channels; ++ch) {
            const QTime from(slot * 3, 30 + ch * 5, 0);
            const QTime to = from.addSecs(600);
            // Only recordings that lie wholly within the asked times and have already ended are
            // listed. A search from 03:00 to 03:45 finds 03:30-03:40 and 03:35-03:45, but not
            // 03:40-03:50.
            if (from < start || to > end || QDateTime(date, to) > now)
                continue;
            // The name carries all that recording() needs to draw the file: video number, channel
            // counted from 1, day and start time. A change of this layout must be made in the
            // pattern there as well.
            const QString name = QStringLiteral("%1_%2_%3_%4.avi")
                                     .arg(videoNo)
                                     .arg(ch + 1)
                                     .arg(date.toString(QStringLiteral("yyyyMMdd")))
                                     .arg(from.toString(QStringLiteral("hhmmss")));
            // The size is a nominal 8 * 5 * 9000 = 360000 bytes, because the file is not rendered
            // for the list; the real length is known only after recording() has run.
            out += QStringLiteral("%1,%2,%3,%4-%5;")
                       .arg(name)
                       .arg(ch + 1)
                       .arg(RecordingSeconds * RecordingFps * 9000)
                       .arg(from.toString(QStringLiteral("hh:mm:ss")),
                           to.toString(QStringLiteral("hh:mm:ss")));
        }
    }
    return out;
}

// Renders a file from its name and returns an empty array for a name it can't use, which the
// caller turns into a 404. The name is not compared with the search list, so other valid start
// times play too.
QByteArray MediaService::recording(const QString &name)
{
    if (const auto it = m_recordings.constFind(name); it != m_recordings.cend())
        return *it;
    static const QRegularExpression form(QStringLiteral("^(\\w+)_(\\d)_(\\d{8})_(\\d{6})\\.avi$"));
    const auto m = form.match(name);
    if (!m.hasMatch())
        return {};
    const int v = vehicleByVideoNo(m.captured(1));
    const QDateTime start(QDate::fromString(m.captured(3), QStringLiteral("yyyyMMdd")),
        QTime::fromString(m.captured(4), QStringLiteral("hhmmss")));
    if (v < 0 || !start.isValid())
        return {};
    // Undoes the + 1 of the list: frames are drawn with channels counted from 0.
    const int channel = m.captured(2).toInt() - 1;
    QList<QByteArray> frames;
    // 40 frames, 0.2 seconds apart: t runs from 0 to 7.8, and the clock passed to each frame
    // advances with it from the start time in the name.
    for (int i = 0; i < RecordingSeconds * RecordingFps; ++i) {
        const double t = double(i) / RecordingFps;
        frames.append(mediarender::jpeg(mediarender::cameraFrame(
            m_engine->record(v).plate, channel, start.addMSecs(qint64(t * 1000)), t)));
    }
    // The size given to the AVI has to agree with the size the frames were drawn at, here the
    // default of cameraFrame.
    const QByteArray file = mjpegAvi(frames, 320, 240, RecordingFps);
    m_recordings.insert(name, file);
    m_recordingOrder.append(name);
    while (m_recordingOrder.size() > MaxRecordings)
        m_recordings.remove(m_recordingOrder.takeFirst());
    return file;
}

void MediaService::onConnection()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // The socket deletes itself once the connection ends, whichever answer it got; upgradeTalk
        // undoes this when it gives the socket away.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Peeked, not read: a talk request goes to the WebSocket server with its head unread.
            const QByteArray data = socket->peek(socket->bytesAvailable());
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end < 0) {
                // Without this bound, a client that never finishes its head would have its bytes
                // collected without end.
                if (data.size() > 16 * 1024)
                    writeAndClose(
                        socket, textResponse(400, "Bad Request", QStringLiteral("请求过长")));
                return;
            }
            // One request per connection: later bytes are ignored.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            // The four bytes of the blank line are not part of head, which is why the code that
            // consumes it adds 4.
            const QByteArray head = data.left(end);
            if (isTalkUpgrade(head)) {
                upgradeTalk(socket, head);
                return;
            }
            socket->read(end + 4);
            handle(socket, head);
        });
    }
}

// True only for a GET of /talk with an Upgrade header naming websocket, compared without regard to
// case. A plain GET of /talk falls through to handle(), which answers 426.
bool MediaService::isTalkUpgrade(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() < 2 || request[0] != "GET"
        || QUrl(QString::fromLatin1(request[1])).path() != QLatin1String("/talk"))
        return false;
    for (const QByteArray &l : lines) {
        const QByteArray line = l.trimmed().toLower();
        if (line.startsWith("upgrade:") && line.mid(8).trimmed() == "websocket")
            return true;
    }
    return false;
}

// The device is checked while the socket is still plain HTTP, so an unknown one gets an ordinary
// 404 instead of a WebSocket that opens and closes.
void MediaService::upgradeTalk(QTcpSocket *socket, const QByteArray &head)
{
    const QByteArray target = head.left(head.indexOf('\n')).trimmed().split(' ').value(1);
    const QUrl url(QString::fromLatin1(target));
    const QString device = QUrlQuery(url).queryItemValue(QStringLiteral("dev"), QUrl::FullyDecoded);
    simlog::write(QStringLiteral("video talk ") + QString::fromLatin1(target));
    if (vehicleByVideoNo(device) < 0) {
        // The head was only peeked so far; it is taken out of the buffer before the refusal is
        // written.
        socket->read(head.size() + 4);
        writeAndClose(socket, textResponse(404, "Not Found", QStringLiteral("没有这个设备")));
        return;
    }
    // The WebSocket server owns the socket from here on.
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The WebSocket server reads the untouched head itself, completes the handshake and then
    // announces the connection to onTalkConnection.
    m_talkServer.handleConnection(socket);
}

void MediaService::onTalkConnection()
{
    while (QWebSocket *ws = m_talkServer.nextPendingConnection()) {
        const QString device
            = QUrlQuery(ws->requestUrl()).queryItemValue(QStringLiteral("dev"), QUrl::FullyDecoded);
        // A new talk replaces what was heard in the last one.
        m_heard.insert(device, QByteArray());
        // The phase is kept for the whole connection, so the tone runs on smoothly from one
        // message to the next; starting at zero each time would click.
        auto phase = std::make_shared<double>(0.0);
        connect(ws, &QWebSocket::binaryMessageReceived, this,
            [this, ws, device, phase](const QByteArray &pcm) {
                // A reference into the hash, valid only while nothing is inserted or removed; it
                // is fetched anew for each message.
                QByteArray &heard = m_heard[device];
                // Only what still fits is kept: with 959000 bytes held, a message of 1600 adds its
                // first 1000. The tone is sent back even when the limit is reached.
                if (heard.size() < MaxHeardBytes)
                    heard += pcm.left(MaxHeardBytes - heard.size());
                ws->sendBinaryMessage(tone(int(pcm.size() / 2), phase.get()));
            });
        // What was heard stays in m_heard after the end, so that /talkrecord can still deliver it.
        connect(ws, &QWebSocket::disconnected, this, [ws, device, this] {
            simlog::write(QStringLiteral("video talk ended: %1, %2 bytes heard")
                              .arg(device)
                              .arg(m_heard.value(device).size()));
            ws->deleteLater();
        });
    }
}

QByteArray MediaService::tone(int samples, double *phase)
{
    // 440 Hz at 8000 samples a second, little-endian 16-bit: the vehicle's side of the talk.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // An amplitude of 8000 stays well inside 16 bits. The phase advances by about 0.3456
        // radians a sample, some 18 samples to a period, and is wrapped at a full turn so that it
        // does not grow over a long talk.
        const auto v = qint16(std::lround(8000 * std::sin(*phase)));
        qToLittleEndian(v, pcm.data() + 2 * i);
        *phase = std::fmod(*phase + 2 * M_PI * 440 / 8000, 2 * M_PI);
    }
    return pcm;
}

// Routes one complete request by its path. Every branch but /live writes one response and closes;
// /live leaves the socket open to its timer.
void MediaService::handle(QTcpSocket *socket, const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() < 2 || request[0] != "GET") {
        writeAndClose(socket, textResponse(405, "Method Not Allowed", QStringLiteral("只支持GET")));
        return;
    }
    QByteArray range;
    // The request line is among these lines too but begins with GET, so it cannot be taken for the
    // header. If the header is repeated, the last one counts.
    for (const QByteArray &l : lines) {
        if (l.toLower().startsWith("range:"))
            range = l.mid(6).trimmed();
    }
    const QUrl url(QString::fromLatin1(request[1]));
    const QUrlQuery query(url);
    const QString path = url.path();
    simlog::write(QStringLiteral("video GET ") + QString::fromLatin1(request[1]));
    const auto value = [&](const char *key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    if (path == QLatin1String("/live")) {
        const int v = vehicleByVideoNo(value("dev"));
        bool ok = false;
        // A missing or non-numeric channel leaves ok false and is refused, instead of passing as
        // channel 0.
        const int ch = value("ch").toInt(&ok);
        if (v < 0 || !ok || ch < 0 || ch >= 16) {
            writeAndClose(
                socket, textResponse(404, "Not Found", QStringLiteral("没有这个设备或通道")));
            return;
        }
        startLive(socket, v, ch);
    } else if (path == QLatin1String("/search")) {
        // An unknown device or unreadable date is not an error here: the answer is a 200 with an
        // empty body.
        const QString text = recordingList(value("dev"),
            QDate::fromString(value("date"), QStringLiteral("yyyy-MM-dd")),
            QTime::fromString(value("start"), QStringLiteral("hh:mm:ss")),
            QTime::fromString(value("end"), QStringLiteral("hh:mm:ss")));
        writeAndClose(socket, response(200, "OK", "text/plain; charset=GBK", gbk::encode(text)));
    } else if (path == QLatin1String("/record")) {
        const QByteArray file = recording(value("name"));
        if (file.isEmpty()) {
            writeAndClose(socket, textResponse(404, "Not Found", QStringLiteral("没有这个录像")));
            return;
        }
        // Understands "bytes=from-to" and "bytes=from-". Other forms, such as "bytes=-500" or
        // several ranges, do not match and get the whole file with a 200.
        static const QRegularExpression bytes(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
        const auto m = bytes.match(QString::fromLatin1(range));
        if (m.hasMatch()) {
            const qint64 from = m.captured(1).toLongLong();
            // With a file of 1000 bytes, "bytes=900-" and "bytes=900-5000" both end at 999, while
            // "bytes=1000-" starts past the end and gets the 416.
            qint64 to = m.captured(2).isEmpty() ? file.size() - 1 : m.captured(2).toLongLong();
            to = qMin(to, qint64(file.size()) - 1);
            if (from > to) {
                writeAndClose(socket,
                    response(416, "Range Not Satisfiable", "text/plain", {},
                        "Content-Range: bytes */" + QByteArray::number(file.size()) + "\r\n"));
                return;
            }
            // Both ends are inclusive, hence the + 1 in the length: 900 to 999 is 100 bytes.
            writeAndClose(socket,
                response(206, "Partial Content", "video/x-msvideo", file.mid(from, to - from + 1),
                    "Accept-Ranges: bytes\r\nContent-Range: bytes " + QByteArray::number(from) + '-'
                        + QByteArray::number(to) + '/' + QByteArray::number(file.size()) + "\r\n"));
            return;
        }
        writeAndClose(
            socket, response(200, "OK", "video/x-msvideo", file, "Accept-Ranges: bytes\r\n"));
    } else if (path == QLatin1String("/talk")) {
        writeAndClose(
            socket, textResponse(426, "Upgrade Required", QStringLiteral("对讲需要WebSocket连接")));
    } else if (path == QLatin1String("/talkrecord")) {
        // Not found means no talk has been opened for this number; a talk in which nothing was
        // said gives a 200 with an empty body.
        const auto it = m_heard.constFind(value("dev"));
        if (it == m_heard.cend()) {
            writeAndClose(socket, textResponse(404, "Not Found", QStringLiteral("没有对讲录音")));
            return;
        }
        writeAndClose(socket, response(200, "OK", "application/octet-stream", *it));
    } else {
        writeAndClose(
            socket, textResponse(404, "Not Found", QStringLiteral("没有这个服务：") + path));
    }
}

void MediaService::startLive(QTcpSocket *socket, int vehicle, int channel)
{
    // An endless Motion-JPEG AVI: players know the stream from its header at once (a multipart
    // stream keeps GStreamer waiting for further parts before it shows the first).
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/x-msvideo\r\n"
                  "Cache-Control: no-cache\r\nConnection: close\r\n\r\n"
        + mjpegAviStreamHeader(320, 240, LiveFps));
    // As a child of the socket the timer goes when the socket does, which is what ends the stream.
    auto *timer = new QTimer(socket);
    const QString plate = m_engine->record(vehicle).plate;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    QPointer<QTcpSocket> guard(socket);
    // The plate and the start time are copied in, so the frames need neither the engine nor this
    // service once the stream runs.
    connect(timer, &QTimer::timeout, socket, [guard, plate, channel, started] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        // A client that does not read loses frames instead of piling them up here.
        if (guard->bytesToWrite() > 512 * 1024)
            return;
        // The last argument is the seconds since the stream began, so the movement in the picture
        // follows real time even when frames were skipped.
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray frame = mediarender::jpeg(mediarender::cameraFrame(
            plate, channel, now, (now.toMSecsSinceEpoch() - started) / 1000.0));
        guard->write(mjpegAviChunk(frame));
    });
    timer->start(1000 / LiveFps);
}

#include "link/monitorlink.h"

#include "core/gbk.h"
#include "link/asynccall.h"
#include "link/clientsocket.h"
#include "link/socketreader.h"
#include "link/socketwriter.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

MonitorLink::MonitorLink(const LoginState *state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_shared(std::make_shared<LinkShared>())
    , m_connectPool(std::make_unique<QThreadPool>())
    , m_writer(std::make_unique<SocketWriter>())
{
    m_writer->setTimeoutMs(m_sendTimeoutMs);
    connect(m_writer.get(), &SocketWriter::writeFailed, this,
        [this](quint64 serial) { tellWriteFailure(serial); });
    m_writer->start();
    m_drainTimer.setInterval(DrainIntervalMs);
    m_watchdogTimer.setInterval(WatchdogTickMs);
    m_keepAliveTimer.setInterval(KeepAliveMs);
    connect(&m_drainTimer, &QTimer::timeout, this, &MonitorLink::drain);
    connect(&m_watchdogTimer, &QTimer::timeout, this, &MonitorLink::watchdog);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &MonitorLink::keepAlive);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_state->loggedIn)
            reconnect();
    });
    m_drainTimer.start();
}

MonitorLink::~MonitorLink()
{
    close();
    m_writer.reset(); // the close woke a write that waited
    if (m_reader) {
        m_reader->requestInterruption();
        m_reader->wait();
        delete m_reader;
    }
}

void MonitorLink::setIntervals(int keepAliveMs, int watchdogTickMs, int silenceLimitMs)
{
    m_keepAliveTimer.setInterval(keepAliveMs);
    m_watchdogTimer.setInterval(watchdogTickMs);
    m_silenceLimitMs = silenceLimitMs;
}

void MonitorLink::setLineCap(qsizetype bytes)
{
    m_shared->lineCap = bytes;
}

void MonitorLink::setQueueCap(qsizetype bytes)
{
    m_shared->queueCap = bytes;
}

void MonitorLink::setConnectTimeoutMs(int ms)
{
    m_connectTimeoutMs = ms;
    setSendTimeoutMs(ms);
}

void MonitorLink::setSendTimeoutMs(int ms)
{
    m_sendTimeoutMs = ms;
    m_writer->setTimeoutMs(ms);
}

void MonitorLink::setWriteBacklogCap(qsizetype bytes)
{
    m_writer->setBacklogCap(bytes);
}

void MonitorLink::setBackoff(int firstMs, int maxMs)
{
    m_backoffFirstMs = firstMs;
    m_backoffMaxMs = maxMs;
}

int MonitorLink::backoffDelayMs(int failures, int firstMs, int maxMs)
{
    if (failures <= 0)
        return 0;
    qint64 delay = firstMs;
    for (int i = 1; i < failures && delay < maxMs; ++i)
        delay *= 2;
    return int(std::min<qint64>(delay, maxMs));
}

void MonitorLink::connectMonitor(
    const QString &host, int port, QObject *context, std::function<void(bool connected)> done)
{
    Q_EMIT connecting();
    m_connectCount += 1;
    close();
    Q_EMIT statusText(QStringLiteral("状态：连接已断开，正在尝试第 %1 次连接").arg(m_connectCount));
    // Lines of the old connection are dropped before the new one can deliver any: once it is
    // replaced the reader queues none of them, so the queue is emptied after.
    m_shared->replace(nullptr);
    m_shared->queue.clear();
    m_lastReceive = QDateTime();
    m_watchdogTimer.start();
    m_keepAliveTimer.start();
    const QPointer<QObject> asker = context;
    m_connect = runAsync<std::shared_ptr<ClientSocket>>(
        m_connectPool.get(), this,
        [host, port, timeoutMs = m_connectTimeoutMs] {
            return ClientSocket::connectTo(host, port, timeoutMs);
        },
        [this, asker, hasContext = context != nullptr, done = std::move(done)](
            std::shared_ptr<ClientSocket> socket) {
            m_connect.reset();
            m_shared->replace(socket);
            m_lastConnect = QDateTime::currentDateTime();
            if (!m_reader || m_reader->isFinished()) {
                delete m_reader;
                m_reader = new SocketReader(m_shared);
                connect(m_reader, &SocketReader::connectionLost, this,
                    [this](quint64 serial, bool overflow) {
                        onConnectionLost(serial,
                            overflow
                                ? QStringLiteral("接收数据过多，连接已断开，系统将尝试重新连接")
                                : QStringLiteral("连接读取数据超时，系统将尝试重新连接"));
                    });
                m_reader->start();
            }
            if (done && (!hasContext || asker))
                done(isConnected());
        });
}

void MonitorLink::dropPendingConnect()
{
    if (m_connect)
        m_connect->cancel();
    m_connect.reset();
}

bool MonitorLink::isConnected() const
{
    const auto socket = m_shared->current();
    return socket && socket->isConnected();
}

qsizetype MonitorLink::pendingLines() const
{
    return m_shared->queue.size();
}

qsizetype MonitorLink::pendingBytes() const
{
    return m_shared->queue.bytes();
}

qsizetype MonitorLink::pendingWriteBytes() const
{
    return m_writer->backlog();
}

bool MonitorLink::sendLine(const QString &text)
{
    quint64 serial = 0;
    const auto socket = m_shared->current(&serial);
    if (socket && socket->isConnected()
        && m_writer->send(socket, serial, gbk::encode(text) + "\r\n"))
        return true;
    // A write that failed on this connection just now, or that failed on the writer thread and
    // is not yet told: its notice covers this line too.
    if (!tellWriteFailure(serial))
        Q_EMIT notice(QStringLiteral("错误"), QStringLiteral("连接已经断开系统将再次尝试连接！"));
    return false;
}

bool MonitorLink::tellWriteFailure(quint64 serial)
{
    const auto failure = m_writer->takeFailure(serial);
    if (!failure)
        return false;
    // A failed write (perhaps after part of the line) leaves the connection useless; a timed-out
    // one means the server stopped reading. The operator must learn that the line is lost, also
    // when the reader closed the connection first: its notice does not say so.
    const bool failed = failure->result == ClientSocket::Write::Failed;
    if (failed || failure->closedHere)
        Q_EMIT notice(QStringLiteral("错误"),
            failed ? QStringLiteral("发送数据失败，连接已断开")
                   : QStringLiteral("发送数据超时，连接已断开"));
    if (failure->closedHere)
        onConnectionLost(serial, QString());
    return true;
}

void MonitorLink::close()
{
    dropPendingConnect();
    quint64 serial = 0;
    const auto socket = m_shared->current(&serial);
    // What still waits to be written goes with the connection the link leaves.
    m_writer->discard(serial, false);
    if (socket)
        socket->close();
}

void MonitorLink::abandon()
{
    close();
    quint64 serial = 0;
    m_shared->current(&serial);
    // Nothing of the connection is told afterwards either.
    m_writer->discard(serial, true);
    m_shared->replace(nullptr);
    m_shared->queue.clear();
    m_lossPending = false;
    m_lossDeferred = false;
}

void MonitorLink::stopSupervision()
{
    m_watchdogTimer.stop();
    m_keepAliveTimer.stop();
    m_retry.stop();
    m_failures = 0;
    m_lossPending = false;
}

QString MonitorLink::loginLine(
    const TextCipher &cipher, const QString &user, const QString &password)
{
    return QStringLiteral("$WGX,LOGIN,") + cipher.encryptToHex(user) + u','
        + cipher.encryptToHex(password) + u',' + LoginState::versionText();
}

QString MonitorLink::reloginLine(
    const TextCipher &cipher, const QString &user, const QString &password)
{
    return QStringLiteral("CS_RELOGIN ") + cipher.encryptToHex(user) + u','
        + cipher.encryptToHex(password) + u',' + LoginState::versionText();
}

QString MonitorLink::listRefreshLine(
    const TextCipher &cipher, const QString &user, const QString &password)
{
    return QStringLiteral("CS_LOGINGETINFO ") + cipher.encryptToHex(user) + u','
        + cipher.encryptToHex(password) + u',' + LoginState::versionText();
}

void MonitorLink::drain()
{
    m_drainTimer.stop();
    // A bounded slice per tick keeps the window responsive under a flood; the rest waits 10 ms.
    const QDeadlineTimer slice(50);
    while (!slice.hasExpired()) {
        // Taken before it is handled: a handler that reconnects empties the queue, and the
        // lines of the new connection stay.
        const auto line = m_shared->queue.takeFront();
        if (!line)
            break;
        // The backoff starts again only once a connection has held for a while: a server that
        // drops every connection after a few lines must not be hammered without a pause.
        if (m_failures && m_lastConnect.isValid()
            && m_lastConnect.msecsTo(QDateTime::currentDateTime()) >= StableConnectionMs)
            m_failures = 0;
        stampReceive();
        if (m_handler)
            m_handler(*line);
    }
    // A lost connection is taken up once the lines it delivered before are handled.
    if (m_lossPending && m_shared->queue.size() == 0) {
        m_lossPending = false;
        quint64 serial = 0;
        m_shared->current(&serial);
        if (serial == m_lossSerial)
            recover(m_lossNotice);
    }
    // Lines left after a full slice (a login's list) go on at the next turn of the event loop,
    // without the pause: input and painting still run between the slices.
    m_drainTimer.start(m_shared->queue.size() > 0 ? 0 : DrainIntervalMs);
}

void MonitorLink::stampReceive()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_stampMs >= StampResolutionMs || now < m_stampMs || !m_lastReceive.isValid()) {
        m_lastReceive = QDateTime::currentDateTime();
        m_stampMs = now;
    }
}

void MonitorLink::onConnectionLost(quint64 serial, const QString &noticeText)
{
    quint64 current = 0;
    m_shared->current(&current);
    if (serial != current)
        return; // an old connection, already replaced
    m_lossPending = true;
    m_lossSerial = serial;
    m_lossNotice = noticeText;
}

void MonitorLink::setLoginWaiting(bool waiting)
{
    m_loginWaiting = waiting;
    if (waiting || !m_lossDeferred)
        return;
    m_lossDeferred = false;
    // After the login's success step, which still reads the reply's values.
    QTimer::singleShot(0, this, [this] {
        if (m_state->loginResult == 2)
            recover(m_lossNotice);
    });
}

void MonitorLink::recover(const QString &noticeText)
{
    if (!m_state->loggedIn)
        return;
    if (m_loginWaiting) {
        m_lossDeferred = true;
        m_lossNotice = noticeText;
        return;
    }
    // One notice per outage, not one per attempt.
    if (m_failures == 0 && !noticeText.isEmpty())
        Q_EMIT notice(QStringLiteral("提示"), noticeText);
    Q_EMIT statusText(QStringLiteral("状态：连接断开"));
    if (m_failures == 0)
        reconnect();
    else if (!m_retry.isActive())
        m_retry.start(backoffDelayMs(m_failures, m_backoffFirstMs, m_backoffMaxMs));
}

void MonitorLink::reconnect()
{
    m_retry.stop();
    ++m_failures;
    connectMonitor(m_state->serverAddress, m_state->monitorPort, this, [this](bool connected) {
        // The link is up again as soon as the connect succeeds, as the status says.
        if (connected && sendLine(reloginLine(m_cipher, m_state->userName, m_state->password)))
            Q_EMIT statusText(QStringLiteral("状态：正常"));
        if (!isConnected() && !m_retry.isActive())
            m_retry.start(backoffDelayMs(m_failures, m_backoffFirstMs, m_backoffMaxMs));
    });
}

void MonitorLink::keepAlive()
{
    if (isConnected())
        sendLine(QStringLiteral("CS_CONTEST"));
}

void MonitorLink::watchdog()
{
    if (!m_state->loggedIn)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime last = m_lastReceive;
    const bool silent = last.isValid() && last.msecsTo(now) > m_silenceLimitMs;
    // A connection that is down with no attempt under way (a list refresh whose connect failed)
    // is tried again after the same interval.
    const bool failed = !last.isValid() && !isConnected() && !isConnecting() && !m_retry.isActive()
        && !m_lossPending && m_lastConnect.isValid()
        && m_lastConnect.msecsTo(now) > m_silenceLimitMs;
    if (silent || failed) {
        close();
        Q_EMIT notice(
            QStringLiteral("提示"), QStringLiteral("连接读取数据超时，系统将尝试重新连接"));
        Q_EMIT statusText(QStringLiteral("状态：连接断开"));
        m_failures = 0;
        reconnect();
    }
    if (isConnected())
        Q_EMIT statusText(QStringLiteral("状态：正常"));
}

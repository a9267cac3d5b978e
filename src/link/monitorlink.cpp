#include "link/monitorlink.h"

#include "core/gbk.h"
#include "link/clientsocket.h"
#include "link/treadthread.h"

#include <QDeadlineTimer>

MonitorLink::MonitorLink(LoginState *state, QObject *parent)
    : QObject(parent), m_state(state), m_shared(std::make_shared<LinkShared>())
{
    m_tmr2.setInterval(10);
    m_tmrcheckcon.setInterval(WatchdogTickMs);
    m_tmrcontest.setInterval(KeepAliveMs);
    connect(&m_tmr2, &QTimer::timeout, this, &MonitorLink::drain);
    connect(&m_tmrcheckcon, &QTimer::timeout, this, &MonitorLink::watchdog);
    connect(&m_tmrcontest, &QTimer::timeout, this, &MonitorLink::keepAlive);
    m_tmr2.start();
}

MonitorLink::~MonitorLink()
{
    close();
    if (m_reader) {
        m_reader->requestInterruption();
        m_reader->wait();
        delete m_reader;
    }
}

void MonitorLink::setIntervals(int keepAliveMs, int watchdogTickMs, int silenceLimitMs)
{
    m_tmrcontest.setInterval(keepAliveMs);
    m_tmrcheckcon.setInterval(watchdogTickMs);
    m_silenceLimitMs = silenceLimitMs;
}

void MonitorLink::setLineCap(qsizetype bytes)
{
    m_shared->lineCap = bytes;
}

void MonitorLink::connectMonitor(const QString &host, int port)
{
    m_state->loginResult = -1;
    m_state->userLevel = 0;
    m_state->reconnectCount += 1;
    close();
    Q_EMIT statusText(QStringLiteral("状态：连接已断开，正在尝试第 %1 次连接").arg(m_state->reconnectCount));
    // Lines of the old connection are dropped before the new one can deliver any.
    m_shared->queue.clear();
    m_shared->replace(ClientSocket::connectTo(host, port, m_connectTimeoutMs));
    m_lastConnect = QDateTime::currentDateTime();
    if (!m_reader || m_reader->isFinished()) {
        delete m_reader;
        m_reader = new TreadThread(m_shared);
        m_reader->start();
    }
    m_state->lastReceive = QDateTime();
    m_tmrcheckcon.start();
    m_tmrcontest.start();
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

bool MonitorLink::sendLine(const QString &text)
{
    const auto socket = m_shared->current();
    if (!socket || !socket->isConnected()) {
        Q_EMIT notice(QStringLiteral("错误"), QStringLiteral("连接已经断开系统将再次尝试连接！"));
        return false;
    }
    return socket->write(gbk::encode(text) + "\r\n");
}

void MonitorLink::close()
{
    if (const auto socket = m_shared->current())
        socket->close();
}

void MonitorLink::stopSupervision()
{
    m_tmrcheckcon.stop();
    m_tmrcontest.stop();
}

QString MonitorLink::loginLine(const TextCipher &cipher, const QString &user, const QString &password)
{
    return QStringLiteral("$WGX,LOGIN,") + cipher.encryptToHex(user) + u',' + cipher.encryptToHex(password)
           + u',' + LoginState::versionText();
}

QString MonitorLink::reloginLine(const TextCipher &cipher, const QString &user, const QString &password)
{
    return QStringLiteral("CS_RELOGIN ") + cipher.encryptToHex(user) + u',' + cipher.encryptToHex(password)
           + u',' + LoginState::versionText();
}

QString MonitorLink::listRefreshLine(const TextCipher &cipher, const QString &user, const QString &password)
{
    return QStringLiteral("CS_LOGINGETINFO ") + cipher.encryptToHex(user) + u',' + cipher.encryptToHex(password)
           + u',' + LoginState::versionText();
}

void MonitorLink::drain()
{
    m_tmr2.stop();
    // A bounded slice per tick keeps the window responsive under a flood; the rest waits 10 ms.
    const QDeadlineTimer slice(50);
    while (!slice.hasExpired()) {
        const auto line = m_shared->queue.peek();
        if (!line)
            break;
        const quint64 generation = m_shared->queue.generation();
        if (m_handler)
            m_handler(*line);
        // A handler that reconnected has emptied the queue: its front is a new line now.
        if (m_shared->queue.generation() != generation)
            continue;
        m_shared->queue.removeFront();
    }
    m_tmr2.start();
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
    const QDateTime last = m_state->lastReceive;
    const bool silent = last.isValid() && last.msecsTo(now) > m_silenceLimitMs;
    // A reconnect that failed is tried again after the same interval, so the client does not
    // stay disconnected until the operator logs in again.
    const bool failed = !last.isValid() && !isConnected() && m_lastConnect.isValid()
                        && m_lastConnect.msecsTo(now) > m_silenceLimitMs;
    if (silent || failed) {
        close();
        Q_EMIT notice(QStringLiteral("提示"), QStringLiteral("连接读取数据超时，系统将尝试重新连接"));
        Q_EMIT statusText(QStringLiteral("状态：连接断开"));
        connectMonitor(m_state->serverAddress, m_state->monitorPort);
        sendLine(reloginLine(m_cipher, m_state->userName, m_state->password));
    }
    if (isConnected())
        Q_EMIT statusText(QStringLiteral("状态：正常"));
}

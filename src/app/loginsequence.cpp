#include "app/loginsequence.h"

#include "link/asynccall.h"
#include "link/monitorlink.h"
#include "link/xmlreply.h"
#include "service/serviceclient.h"

LoginSequence::LoginSequence(
    const LoginState *state, ServerSettings *settings, MonitorLink *monitor, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_settings(settings)
    , m_monitor(monitor)
{
    fetch = [](const QString &url, const std::atomic_bool *cancelled) {
        return ServiceClient::exchange(ServiceRequest(url), cancelled).body;
    };
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Fetching)
            return finish(
                {LoginOutcome::Kind::Error, QStringLiteral("无法连接到服务器，网络出现异常")});
        if (m_phase != Phase::Waiting)
            return;
        // A reply handled before the time-out wins.
        if (m_state->loggedIn)
            concludeWait();
        else
            fail({LoginOutcome::Kind::Error, QStringLiteral("连接服务器超时，请进检查网络")});
    });
}

bool LoginSequence::start(const QString &userName, const QString &password)
{
    if (running())
        return false;
    m_userName = userName;
    m_password = password;
    startAttempt();
    return true;
}

void LoginSequence::cancel()
{
    if (running())
        fail({LoginOutcome::Kind::Cancelled, {}});
}

void LoginSequence::replyReceived()
{
    if (m_phase != Phase::Waiting)
        return;
    // After the lines handled with the reply; a cancel in between still wins.
    QMetaObject::invokeMethod(
        this,
        [this, id = m_attemptId] {
            if (id == m_attemptId && m_phase == Phase::Waiting)
                concludeWait();
        },
        Qt::QueuedConnection);
}

void LoginSequence::startAttempt()
{
    ++m_attemptId;
    m_phase = Phase::Fetching;
    Q_EMIT attemptStarted();
    m_attempts += 1;
    QueryAccess access;
    access.serviceUrl = m_state->queryServiceUrl;
    access.userHex = m_cipher.encryptToHex(m_userName);
    access.passwordHex = m_cipher.encryptToHex(m_password);
    const QString url = ServiceClient(access, m_cipher).settings().url;
    endFetch();
    // The bound covers the time the request waits for a worker as well as the transfer.
    m_timeout.start(m_waitMs);
    m_fetch = runAsync<QByteArray>(
        WorkPool::Interactive, this,
        [get = fetch, url](const std::atomic_bool &cancelled) {
            return get ? get(url, &cancelled) : QByteArray();
        },
        [this, id = m_attemptId](const QByteArray &reply) {
            if (id == m_attemptId && m_phase == Phase::Fetching)
                settingsFetched(reply);
        });
}

void LoginSequence::endFetch()
{
    if (m_fetch)
        m_fetch->cancel();
    m_fetch.reset();
}

void LoginSequence::settingsFetched(const QByteArray &reply)
{
    m_fetch.reset();
    m_timeout.stop();
    if (reply.isEmpty())
        return finish(
            {LoginOutcome::Kind::Error, QStringLiteral("无法连接到服务器，网络出现异常")});

    QStringList services;
    Q_EMIT addressServices(services);
    const xmlreply::SettingsReply settings = xmlreply::parseSettingsReply(reply);
    if (settings.refused())
        return finish({LoginOutcome::Kind::Refused, settings.msg});
    if (settings.rootIsRoot) {
        for (const auto &[name, text] : settings.settings) {
            if (name.compare(QLatin1String("getaddrurl"), Qt::CaseInsensitive) == 0)
                services << text;
            else
                m_settings->append(name.toLower() + u'=' + m_settings->replacePlaceholders(text));
        }
    }
    if (!services.isEmpty())
        Q_EMIT addressServices(services);

    if (m_state->serverAddress.isEmpty() || m_state->monitorPort == 0)
        return finish({LoginOutcome::Kind::Error, QStringLiteral("服务器地址错误，请进行配置")});

    Q_EMIT signingIn(m_userName, m_password);
    m_phase = Phase::Waiting;
    m_monitor->setLoginWaiting(true);
    // The wait for the reply starts once the connect has ended, as the connect has its own bound.
    m_monitor->connectMonitor(
        m_state->serverAddress, m_state->monitorPort, this, [this, id = m_attemptId](bool) {
            if (id != m_attemptId || m_phase != Phase::Waiting)
                return;
            m_monitor->sendLine(MonitorLink::loginLine(m_cipher, m_userName, m_password));
            m_timeout.start(m_waitMs);
        });
}

void LoginSequence::concludeWait()
{
    m_timeout.stop();
    switch (m_state->loginResult) {
    case 3:
        // The service dropped this user's cached settings: the first login of the run repeats.
        if (m_attempts == 1) {
            m_monitor->abandon();
            Q_EMIT waitAbandoned();
            m_monitor->setLoginWaiting(false);
            return startAttempt();
        }
        return fail({LoginOutcome::Kind::Error, QStringLiteral("登录失败！")});
    case 1:
        return fail({LoginOutcome::Kind::Error, QStringLiteral("用户或密码错误请重新登录！")});
    case 2:
        return finish({LoginOutcome::Kind::Success, {}});
    default:
        return fail({LoginOutcome::Kind::Error, QStringLiteral("登录失败！")});
    }
}

void LoginSequence::fail(const LoginOutcome &outcome)
{
    // Any reply sets the logged-in flag. Nobody is logged in after a failed wait: no keep-alive,
    // watchdog or reconnect runs for a refused user, and nothing more of the connection is read.
    m_monitor->abandon();
    Q_EMIT waitAbandoned();
    finish(outcome);
}

void LoginSequence::finish(const LoginOutcome &outcome)
{
    m_phase = Phase::Idle;
    ++m_attemptId;
    m_timeout.stop();
    endFetch();
    // Every way out ends the wait, so a loss seen during it is recovered or dropped.
    m_monitor->setLoginWaiting(false);
    Q_EMIT finished(outcome);
}

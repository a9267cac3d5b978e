#include "app/loginsequence.h"

#include "link/httpclient.h"
#include "link/monitorlink.h"
#include "link/xmlreply.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

LoginSequence::LoginSequence(LoginState *state, ServerSettings *settings, MonitorLink *monitor)
    : m_state(state), m_settings(settings), m_monitor(monitor)
{
    fetch = &http::getBytes;
}

LoginOutcome LoginSequence::run(const QString &userName, const QString &password)
{
    if (m_running)
        return {LoginOutcome::Kind::Busy, {}};
    m_running = true;
    m_cancelRequested = false;
    const std::unique_ptr<bool, void (*)(bool *)> done(
        &m_running, [](bool *running) { *running = false; });
    for (;;) {
        m_repeat = false;
        const LoginOutcome outcome = runOnce(userName, password);
        if (!m_repeat)
            return outcome;
    }
}

void LoginSequence::cancel()
{
    if (m_running)
        m_cancelRequested = true;
}

LoginOutcome LoginSequence::cancelled()
{
    m_state->loginResult = -1;
    return failed({LoginOutcome::Kind::Cancelled, {}});
}

LoginOutcome LoginSequence::failed(const LoginOutcome &outcome)
{
    // Any reply sets the logged-in flag. Nobody is logged in after a failed wait: no keep-alive,
    // watchdog or reconnect runs for a refused user, and nothing more of the connection is read.
    m_monitor->abandon();
    m_state->loggedIn = false;
    if (stopSession)
        stopSession();
    return outcome;
}

LoginOutcome LoginSequence::runOnce(const QString &userName, const QString &password)
{
    QCoreApplication::processEvents();
    if (m_cancelRequested)
        return cancelled();
    if (reloadServer)
        reloadServer();
    m_state->reconnectCount = 0;
    m_state->loginAttempts += 1;
    if (stopSession)
        stopSession();

    const QString url = m_state->queryServiceUrl + QStringLiteral("?QueryNum=Q001&UserName=")
                        + m_cipher.encryptToHex(userName) + QStringLiteral("&PassWord=")
                        + m_cipher.encryptToHex(password);
    const QByteArray reply = fetch ? fetch(url) : QByteArray();
    if (reply.isEmpty())
        return {LoginOutcome::Kind::Error, QStringLiteral("无法连接到服务器，网络出现异常")};

    QStringList services;
    if (addressServices)
        addressServices(services);
    const xmlreply::SettingsReply settings = xmlreply::parseSettingsReply(reply);
    if (settings.refused())
        return {LoginOutcome::Kind::Refused, settings.msg};
    if (settings.rootIsRoot) {
        for (const auto &[name, text] : settings.settings) {
            if (name.compare(QLatin1String("getaddrurl"), Qt::CaseInsensitive) == 0)
                services << text;
            else
                m_settings->append(name.toLower() + u'=' + m_settings->replacePlaceholders(text));
        }
    }
    if (addressServices && !services.isEmpty())
        addressServices(services);

    m_state->pictureBaseUrl = m_settings->lookupSetting(QStringLiteral("serverurladdr"));
    if (m_state->pictureBaseUrl.isEmpty())
        m_state->pictureBaseUrl =
            QStringLiteral("http://%1:%2/dbserver/").arg(m_state->serverAddress).arg(m_state->queryPort);

    if (m_state->serverAddress.isEmpty() || m_state->monitorPort == 0)
        return {LoginOutcome::Kind::Error, QStringLiteral("服务器地址错误，请进行配置")};

    m_state->userName = userName;
    m_state->password = password;
    m_state->loggedIn = false;
    m_monitor->setLoginWaiting(true);
    // Every way out of the wait ends it, so a loss seen during it is recovered or dropped.
    const std::unique_ptr<MonitorLink, void (*)(MonitorLink *)> endWait(
        m_monitor, [](MonitorLink *m) { m->setLoginWaiting(false); });
    m_monitor->connectMonitor(m_state->serverAddress, m_state->monitorPort);
    m_monitor->sendLine(MonitorLink::loginLine(m_cipher, userName, password));

    // The message loop keeps turning so the drain timer delivers the login reply.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // A cancel wins over a reply that came in the same turn.
        if (m_cancelRequested)
            return cancelled();
        if (m_state->loggedIn)
            break;
        if (waited.elapsed() > m_waitMs)
            return failed(
                {LoginOutcome::Kind::Error, QStringLiteral("连接服务器超时，请进检查网络")});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(std::min(100, std::max(10, m_waitMs / 20)));
    }

    switch (m_state->loginResult) {
    case 3:
        // The service dropped this user's cached settings: the first login of the run repeats.
        if (m_state->loginAttempts == 1) {
            m_state->loginResult = -1;
            m_repeat = true;
        }
        return failed({LoginOutcome::Kind::Error, QStringLiteral("登录失败！")});
    case 1:
        return failed({LoginOutcome::Kind::Error, QStringLiteral("用户或密码错误请重新登录！")});
    case 2:
        return {LoginOutcome::Kind::Success, {}};
    default:
        return failed({LoginOutcome::Kind::Error, QStringLiteral("登录失败！")});
    }
}

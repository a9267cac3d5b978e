/*
 * Joins the monitoring link, the line dispatcher, the fleet and the login sequence into one
 * logged-in session and owns the state they share. A received line goes from the link to the
 * dispatcher, whose signals change m_state or the fleet and tell the login sequence that a reply
 * came. The login sequence reports its steps back by signals, and the handlers here reset the
 * session, fill in the user or complete the login. Settings live in m_settings, and the address
 * lookup works on a locked copy of them. stopSession() is the common way back to nobody being
 * logged in.
 */
#include "app/session.h"

#include "app/dispatcher.h"
#include "commands/commandlines.h"
#include "core/startupfiles.h"
#include "core/usersettingsfile.h"
#include "fleet/fleetmodel.h"
#include "link/httpclient.h"
#include "link/monitorlink.h"
#include "link/userscope.h"
#include "link/xmlreply.h"
#include "maps/mapresources.h"
#include "maps/ntuwgsconverter.h"
#include "service/addresslookup.h"

#include <QMutex>
#include <algorithm>
#include <utility>

// What the address lookup needs, copied so that it never reads the session's own members. The
// resolver holds a shared pointer to it, so the context lives as long as the resolver does, even
// past the session.
struct Session::AddressContext
{
    QMutex mutex;
    ServerSettings settings;
    QString selectedService;
};

Session::Session(const QString &programDir, QObject *parent)
    : QObject(parent)
    , m_programDir(programDir)
    , m_config(programDir)
{
    // Must come first: the dispatcher and the login sequence below are each given a copy, which a
    // later change of m_cipher would not reach.
    m_cipher = cipherFrom(m_config);
    m_config.setWriteFailedHandler([this](const QString &key) {
        notify(QStringLiteral("错误"),
            QStringLiteral("配置文件写入失败：") + m_config.path() + QStringLiteral("（") + key
                + QStringLiteral("）"));
    });
    m_state.setDefaults(
        m_config.read(QStringLiteral("defaultserver"), QStringLiteral("127.0.0.1")));
    http::setTimeoutSeconds(
        m_config.read(QStringLiteral("httptimeout"), QStringLiteral("60")).toInt());

    m_userScope = new UserScope(this);
    m_fleet = new FleetModel(this);
    m_monitor = new MonitorLink(&m_state, this);
    m_monitor->setCipher(m_cipher);
    const int connectSeconds
        = m_config.read(QStringLiteral("connecttimeout"), QStringLiteral("5")).toInt();
    // Text that is not a number reads as 0, so zero, negative and unreadable values all become 1
    // second: "0" gives 1000 ms, "5" gives 5000 ms.
    m_monitor->setConnectTimeoutMs(std::max(1, connectSeconds) * 1000);
    m_dispatcher = new Dispatcher(&m_state, m_fleet, this, this);
    m_dispatcher->setCipher(m_cipher);
    m_monitor->setLineHandler([this](const QString &line) { m_dispatcher->handleLine(line); });
    m_loginSequence = new LoginSequence(&m_state, &m_settings, m_monitor, this);
    m_loginSequence->setCipher(m_cipher);

    connect(m_monitor, &MonitorLink::statusText, this, &Session::statusText);
    connect(m_monitor, &MonitorLink::notice, this, &Session::notify);
    connect(m_dispatcher, &Dispatcher::statusText, this, &Session::statusText);
    // Drops the cache file the server calls stale. If the code came as the first login's reply,
    // the login sequence then runs that login once more.
    connect(m_dispatcher, &Dispatcher::settingsCacheInvalid, this,
        [this](const QString &user) { UserSettingsFile(m_programDir, m_cipher).remove(user); });
    connectLogin();
    connect(m_dispatcher, &Dispatcher::addressLookupEnabled, this,
        [this] { m_fleet->setAddressLookupEnabled(true); });
    connect(m_fleet, &FleetModel::vehicleListComplete, this, [this] {
        m_monitor->sendLine(QStringLiteral("CS_GETLOGINUSER ") + m_state.userName);
        Q_EMIT statusText(QStringLiteral("状态：正常"));
    });
    connect(m_fleet, &FleetModel::notice, this, &Session::notify);
    // A vehicle that a record save added to the list has no distance yet.
    connect(m_fleet, &FleetModel::savedVehicleAdded, this, [this](const QString &deviceNo) {
        m_monitor->sendLine(commandlines::getDistance(deviceNo));
    });

    m_addressContext = std::make_shared<AddressContext>();
    m_fleet->setAddressResolver([context = m_addressContext](double lon, double lat) {
        ServerSettings settings;
        QString selected;
        {
            // Held only while copying: a lookup may wait long for its server, and
            // updateAddressContext() would block on the lock for all that time.
            QMutexLocker lock(&context->mutex);
            settings = context->settings;
            selected = context->selectedService;
        }
        return resolveAddress(settings, selected, lon, lat);
    });
}

// The scope is deleted here because m_state and the other members still exist; left to QObject,
// the children would go only after those members. The pointer is null before the deletion starts.
Session::~Session()
{
    // The user's windows may still reach the fleet and the link as they close.
    delete std::exchange(m_userScope, nullptr);
}

void Session::connectLogin()
{
    connect(m_monitor, &MonitorLink::connecting, this, [this] {
        // Clears the verdict of the previous connection, so that concludeWait() cannot take an old
        // code for the answer to this one.
        m_state.loginResult = -1;
        m_state.userLevel = 0;
    });
    // The level must be in force before the first vehicle list line that follows the reply (the
    // list arrives while the login still waits): at login, after switching user and on refresh.
    connect(m_dispatcher, &Dispatcher::loginReplied, this, [this](const LoginReply &reply) {
        // Applied before replyReceived(), since the end of the wait is judged by the loginResult
        // stored here. A level is passed on only with code 2, the successful login.
        m_state.applyReply(reply);
        if (m_state.loginResult == 2)
            m_fleet->setUserLevel(m_state.userLevel);
        m_loginSequence->replyReceived();
    });
    connect(m_dispatcher, &Dispatcher::linkConfirmed, this, [this] {
        // Sets the flag but leaves loginResult alone, so the outcome of a waiting login still
        // depends on the code a login reply brought.
        m_state.loggedIn = true;
        m_loginSequence->replyReceived();
    });

    // Runs inside the emit, before the attempt reads queryServiceUrl, so a server address changed
    // in the configuration counts from this attempt on. The repeat after code 3 passes through
    // here as well.
    connect(m_loginSequence, &LoginSequence::attemptStarted, this, [this] {
        applyServerSettings();
        m_monitor->resetConnectCount();
        stopSession();
    });
    connect(
        m_loginSequence, &LoginSequence::addressServices, this, &Session::addressServicesChanged);
    connect(m_loginSequence, &LoginSequence::signingIn, this,
        [this](const QString &userName, const QString &password) {
            // The fetched settings are already in m_settings when this signal comes, so the
            // picture address is the one just sent by the server. Without that entry it is built
            // from the server address and the query port.
            m_state.pictureBaseUrl = m_settings.lookupSetting(QStringLiteral("serverurladdr"));
            if (m_state.pictureBaseUrl.isEmpty())
                m_state.pictureBaseUrl = QStringLiteral("http://%1:%2/dbserver/")
                                             .arg(m_state.serverAddress)
                                             .arg(m_state.queryPort);
            m_state.userName = userName;
            m_state.password = password;
            // From here on only a reply to this login can set the flag, which the time-out checks
            // to tell an answered wait from a silent one.
            m_state.loggedIn = false;
        });
    connect(m_loginSequence, &LoginSequence::waitAbandoned, this, &Session::stopSession);
    connect(m_loginSequence, &LoginSequence::finished, this, [this](const LoginOutcome &outcome) {
        // The session is set up before loginFinished goes out, so its receivers find the fleet
        // sorted and the configuration written. After a failed wait stopSession() has likewise run
        // already.
        if (outcome.kind == LoginOutcome::Kind::Success)
            succeed();
        Q_EMIT loginFinished(outcome);
    });
}

bool Session::sendLine(const QString &line)
{
    return m_monitor->sendLine(line);
}

void Session::startupFiles()
{
    StartupFiles::createFolders(m_programDir);
    StartupFiles::writeMissingResources(m_programDir);
    // The steps that follow read the configuration, so first-start values and the header repair
    // come before them.
    m_config.firstStart(m_state.queryServiceUrl);
    m_config.repairHeader();
    const QString savedUser = m_config.read(QLatin1String(ConfigKeys::UserName));
    if (!savedUser.isEmpty()) {
        QStringList entries;
        // The name is stored encrypted and has to be decrypted before it can select the user's
        // cache.
        UserSettingsFile(m_programDir, m_cipher).load(m_cipher.decryptFromHex(savedUser), entries);
        m_settings.appendAll(entries);
    }
    m_offset = std::make_unique<NtuWgsConverter>();
    unpackMapArchive(m_programDir);
    StartupFiles::writeAlarmGifIfMissing(m_programDir);
    reloadServerSettings();
}

// Adds the cached entries to those already present without clearing them first; a user without a
// cache changes nothing.
void Session::loadCachedSettings(const QString &userName)
{
    const UserSettingsFile cache(m_programDir, m_cipher);
    if (!cache.exists(userName))
        return;
    QStringList entries;
    cache.load(userName, entries);
    m_settings.appendAll(entries);
}

// Fetches the list again over a new connection, sending a refresh line with the stored user and
// password instead of a login line. The fleet is emptied first, so the arriving list does not mix
// with the old one.
void Session::refreshVehicleList()
{
    // While the login waits the flag may already be set by the reply: the login owns the link.
    if (!m_state.loggedIn || loginRunning())
        return;
    m_monitor->stopSupervision();
    m_fleet->clearForRefresh();
    m_monitor->close();
    m_monitor->connectMonitor(m_state.serverAddress, m_state.monitorPort, this, [this](bool) {
        m_monitor->sendLine(
            MonitorLink::listRefreshLine(m_cipher, m_state.userName, m_state.password));
    });
}

bool Session::reloadServerSettings()
{
    // A running login has read the address it connects to; changing it under the wait would
    // pair one server's reply with another's settings.
    if (loginRunning())
        return false;
    applyServerSettings();
    return true;
}

void Session::applyServerSettings()
{
    // The state is reloaded first because the placeholders take their values from it. A login
    // attempt calls this function directly, as reloadServerSettings() refuses while a login runs.
    m_state.reloadServer(m_config.read(QLatin1String(ConfigKeys::ServerIp)),
        m_config.read(QLatin1String(ConfigKeys::DbServerPort)),
        m_config.read(QLatin1String(ConfigKeys::ServerPort)));
    m_settings.setPlaceholders(m_state.serverAddress, m_state.queryPort, m_state.monitorPort);
}

ServiceClient Session::service() const
{
    return ServiceClient(QueryAccess::from(m_state, m_settings, m_cipher, m_programDir), m_cipher);
}

void Session::cancelRefresh()
{
    if (m_refresh)
        m_refresh->cancel();
    m_refresh.reset();
    // Waiters are dropped without a call: whoever asked through withSetting() gets no answer once
    // the refresh is cancelled.
    m_settingWaiters.clear();
}

// Ends whatever session there is; also run when none exists, at each login attempt, after a failed
// wait and on switching user. It does not end a running login, since the login itself calls it
// through its signals.
void Session::stopSession()
{
    cancelRefresh();
    m_monitor->stopSupervision();
    // The flags fall before the windows close, so a window that asks for a refresh while closing
    // is turned away. The new scope is likewise in place before the old one is deleted.
    m_state.loggedIn = false;
    m_state.loginResult = -1;
    m_fleet->setLoggedIn(false);
    // The user's windows go before anything they show is emptied, and their requests with them.
    delete std::exchange(m_userScope, new UserScope(this));
    Q_EMIT stopped();
    // A reply still queued would log the next user in or refill the fleet.
    m_monitor->abandon();
    m_fleet->clear();
    m_settings.clear();
}

bool Session::loginRunning() const
{
    return m_loginSequence->running();
}

void Session::cancelLogin()
{
    m_loginSequence->cancel();
}

bool Session::login(const QString &userName, const QString &password, bool rememberPassword)
{
    if (loginRunning())
        return false;
    // Stored only once the login is accepted, so a refused second call cannot change the choice
    // made for the running one.
    m_rememberPassword = rememberPassword;
    return m_loginSequence->start(userName, password);
}

// Runs when the login sequence is already idle, so receivers of loggedIn() may refresh settings or
// the vehicle list at once.
void Session::succeed()
{
    const QString &userName = m_state.userName;
    const QString &password = m_state.password;
    m_fleet->setLoggedIn(true);
    m_fleet->setUserLevel(m_state.userLevel);
    m_fleet->sortVehicles(1, true);
    m_fleet->sortTree();
    // The lookup gets this user's settings before it is enabled; the other way round it could
    // start with the previous user's.
    updateAddressContext();
    m_fleet->setAddressLookupEnabled(true);
    m_fleet->setAutoPosition(m_config.read(QLatin1String(ConfigKeys::AutoPos), QStringLiteral("0"))
        == QLatin1String("1"));
    m_config.write(QLatin1String(ConfigKeys::UserName), m_cipher.encryptToHex(userName));
    // Without the remember option an empty value is written, which also erases a password kept
    // from an earlier login.
    m_config.write(QLatin1String(ConfigKeys::Password),
        m_rememberPassword ? m_cipher.encryptToHex(password) : QString());
    Q_EMIT statusText(QStringLiteral("状态：正常"));
    Q_EMIT loggedIn();
}

void Session::switchUser()
{
    // Comes before the name and password are cleared, as a running login reports its cancelled
    // outcome from inside this call.
    cancelLogin();
    m_state.userName.clear();
    m_state.password.clear();
    m_monitor->resetConnectCount();
    stopSession();
    Q_EMIT userSwitched();
}

bool Session::refreshSettings()
{
    if (!m_state.loggedIn || loginRunning())
        return false;
    // A refresh under way counts as started, so the caller shares its result instead of sending a
    // second request.
    if (m_refresh)
        return true;
    m_refresh = runAsync<QByteArray>(
        WorkPool::Interactive, m_userScope,
        [request = service().settings()](const std::atomic_bool &cancelled) {
            return ServiceClient::exchange(request, &cancelled).body;
        },
        [this](const QByteArray &reply) { settingsFetched(reply); });
    return true;
}

void Session::settingsFetched(const QByteArray &reply)
{
    // Released first, so that a receiver of the signals below can start another refresh.
    m_refresh.reset();
    SettingsRefresh result;
    m_settings.clear();
    if (reply.isEmpty()) {
        result.kind = SettingsRefresh::Kind::Unreachable;
        result.message = QStringLiteral("无法连接到服务器，网络出现异常");
    } else {
        const xmlreply::SettingsReply parsed = xmlreply::parseSettingsReply(reply);
        if (parsed.refused()) {
            result.kind = SettingsRefresh::Kind::Refused;
            result.message = parsed.msg;
        } else {
            for (const auto &[name, text] : parsed.settings)
                m_settings.append(name.toLower() + u'=' + text);
            // Only an accepted reply reaches the cache file and the address lookup; after a
            // failure both keep what they had.
            UserSettingsFile(m_programDir, m_cipher).save(m_state.userName, m_settings.entries());
            updateAddressContext();
        }
    }
    if (!result.ok())
        Q_EMIT refreshFailed(result);
    Q_EMIT settingsRefreshed(result);
    // The list is emptied before the calls, so a callback that asks for another setting joins a
    // new list, not the one being walked. A waiter whose context is null by then is skipped.
    for (const SettingWaiter &w : std::exchange(m_settingWaiters, {}))
        if (w.context)
            w.done(m_settings.lookupSetting(w.name));
}

void Session::withSetting(
    const QString &name, QObject *context, std::function<void(const QString &value)> done)
{
    const QString value = m_settings.lookupSetting(name);
    // A known value is handed over before this returns, and so is an empty one when no refresh can
    // run. Otherwise the call waits: if two callers miss a setting, the first starts the request,
    // the second joins it, and one reply answers both.
    if (!value.isEmpty() || !refreshSettings())
        return done(value);
    m_settingWaiters.push_back({context, name, std::move(done)});
}

void Session::setAddressService(const QString &name)
{
    m_addressService = name;
    updateAddressContext();
}

void Session::updateAddressContext()
{
    // Both fields change under one lock, so a lookup never pairs new settings with an old service
    // choice.
    QMutexLocker lock(&m_addressContext->mutex);
    m_addressContext->settings = m_settings;
    m_addressContext->selectedService = m_addressService;
}

// Unlike stopSession() this leaves the user's windows to the destructor and does not itself emit
// stopped().
void Session::shutdown()
{
    cancelLogin();
    cancelRefresh();
    m_monitor->stopSupervision();
    m_monitor->close();
    m_fleet->clear();
    m_settings.clear();
}

void Session::notify(const QString &title, const QString &text)
{
    Q_EMIT notice(title, text);
}

void Session::appendLog(const QString &line)
{
    Q_EMIT logLine(line);
}

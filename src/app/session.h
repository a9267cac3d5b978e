#pragma once
// One operator's connection to the service, without windows: configuration, cipher, login state,
// server settings, the monitoring link, the dispatcher, the fleet model and the offset converter.
// Windows receive it and show what it reports; it lives on the main thread.
#include "app/loginsequence.h"
#include "core/configstore.h"
#include "core/textcipher.h"
#include "link/asynccall.h"
#include "link/loginstate.h"
#include "link/notifysink.h"
#include "link/serversettings.h"
#include "service/serviceclient.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class Dispatcher;
class FleetModel;
class MonitorLink;
class NtuWgsConverter;
class UserScope;

// The outcome of asking the service for the settings again.
struct SettingsRefresh
{
    enum class Kind { Ok, NotLoggedIn, Unreachable, Refused };
    Kind kind = Kind::Ok;
    QString message; // the service's text when refused
    bool ok() const { return kind == Kind::Ok; }
};

class Session : public QObject, public NotifySink
{
    Q_OBJECT
public:
    explicit Session(const QString &programDir, QObject *parent = nullptr);
    ~Session() override;

    QString programDir() const { return m_programDir; }
    ConfigStore &config() { return m_config; }
    const TextCipher &cipher() const { return m_cipher; }
    // Written by the session alone, from what the login and the link report.
    const LoginState &state() const { return m_state; }
    ServerSettings &settings() { return m_settings; }
    MonitorLink *monitor() const { return m_monitor; }
    Dispatcher *dispatcher() const { return m_dispatcher; }
    FleetModel *fleet() const { return m_fleet; }
    // The one WGS-84 / offset-frame converter of the process.
    const NtuWgsConverter *offsetConverter() const { return m_offset.get(); }
    LoginSequence &loginSequence() { return *m_loginSequence; }
    // The signed-in user's scope: windows opened for the user are held by it, and objects that
    // work for the user are its children. Ended, with all it holds, when the session stops
    // (switching user, a new login); the next user gets a new one.
    UserScope *userScope() const { return m_userScope; }

    // Sends one line on the monitoring connection; false when it could not be sent.
    bool sendLine(const QString &line);
    // The requests of the service with the credentials and settings of the moment.
    ServiceClient service() const;

    // Start-up file work: folders, resource files, configuration header, the saved user's
    // settings cache, the offset converter, the map archive.
    void startupFiles();
    // The saved user's cached settings, loaded when the login window shows a remembered user.
    void loadCachedSettings(const QString &userName);

    // Starts the login sequence and returns at once; loginFinished() reports the outcome, after
    // the success step and loggedIn() on success. False (nothing done) while a login runs. While
    // it runs the link and the server settings are the login's: the server settings reload, the
    // settings refresh and the list refresh are refused.
    bool login(const QString &userName, const QString &password, bool rememberPassword);
    bool loginRunning() const;
    // Ends a running login at once; it finishes with Cancelled.
    void cancelLogin();
    void switchUser();
    // "刷新": reconnects and asks the server for the whole vehicle list again.
    void refreshVehicleList();
    // The server address and ports from the configuration; refused (false) while a login runs.
    bool reloadServerSettings();
    // Asks the service for the settings again (Q001) on a worker and stores them in the user's
    // settings cache; settingsRefreshed() reports the outcome, a failure also refreshFailed().
    // False (nothing started) when nobody is logged in or a login runs; asked again while a
    // refresh runs, it joins that one.
    bool refreshSettings();
    // Hands `done` the setting on `context`'s thread: at once when it is known, otherwise after
    // one refresh of the settings (empty when that fails). Dropped when `context` has gone or
    // the session stops first.
    void withSetting(
        const QString &name, QObject *context, std::function<void(const QString &value)> done);
    // The address service the operator chose ("位置解析服务列表：").
    void setAddressService(const QString &name);
    // Exit: supervision off, connection closed, fleet and settings emptied.
    void shutdown();

    // NotifySink: notices go out as notice() / logLine() to whatever shows them.
    void notify(const QString &title, const QString &text) override;
    void appendLog(const QString &line) override;

Q_SIGNALS:
    void loginFinished(const LoginOutcome &outcome);
    void notice(const QString &title, const QString &text);
    void logLine(const QString &line);
    // The first panel of the status bar.
    void statusText(const QString &text);
    // After the success step: features apply their after-login settings.
    void loggedIn();
    // Any session ended (switch user, a new login run): the main window hides.
    void stopped();
    void userSwitched();
    // The address services of the last settings reply, in reply order.
    void addressServicesChanged(const QStringList &services);
    void settingsRefreshed(const SettingsRefresh &result);
    void refreshFailed(const SettingsRefresh &result);

private:
    void applyServerSettings();
    // Ends the user's session: supervision off, the connection left with every line it still
    // had queued, the user's scope ended, fleet and settings emptied.
    void stopSession();
    void succeed();
    void connectLogin();
    void updateAddressContext();
    void settingsFetched(const QByteArray &reply);
    // A refresh's late reply must not fill the next session's settings.
    void cancelRefresh();

    QString m_programDir;
    ConfigStore m_config;
    TextCipher m_cipher;
    LoginState m_state;
    ServerSettings m_settings;
    FleetModel *m_fleet = nullptr;
    MonitorLink *m_monitor = nullptr;
    Dispatcher *m_dispatcher = nullptr;
    std::unique_ptr<NtuWgsConverter> m_offset;
    LoginSequence *m_loginSequence = nullptr;
    UserScope *m_userScope = nullptr;
    AsyncHandle m_refresh; // the settings refresh under way
    // withSetting() callers waiting for that refresh; dropped with it.
    struct SettingWaiter
    {
        QPointer<QObject> context;
        QString name;
        std::function<void(const QString &value)> done;
    };
    std::vector<SettingWaiter> m_settingWaiters;
    bool m_rememberPassword = false;
    QString m_addressService;
    // What the address lookup worker reads on its own thread: a copy under a lock.
    struct AddressContext;
    std::shared_ptr<AddressContext> m_addressContext;
};

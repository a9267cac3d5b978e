#pragma once
// Process-wide values of the login: where the service is, who is logged in and what the
// monitoring server answered. The session owns and writes them; the link and the windows get a
// const view. Main thread only (workers copy what they need).
#include <QString>
#include <optional>

// What a login reply of the monitoring server says; result -1 for a code it does not know.
struct LoginReply
{
    int result = -1;
    std::optional<int> userLevel;
    std::optional<int> editRestricted;
};

struct LoginState
{
    static constexpr int DefaultMonitorPort = 7101;
    static constexpr int DefaultQueryPort = 30001;
    static constexpr const char *VersionText = "2018";
    static constexpr int BuildNumber = 138;

    QString serverAddress;
    int monitorPort = DefaultMonitorPort;
    int queryPort = 0; // the number used for "%port"
    QString queryServiceUrl;
    QString uploadUrl;
    QString pictureBaseUrl;

    QString userName; // plain, in memory only
    QString password;
    bool loggedIn = false;
    int loginResult = -1;
    int userLevel = 0;
    int editRestricted = 0;

    // Built-in defaults of the program entry, for the given default server.
    void setDefaults(const QString &defaultServer);
    // Server settings reload from the configuration values (trimmed by the caller or not).
    void reloadServer(
        const QString &serverip, const QString &dbserverport, const QString &serverport);
    // Any reply logs in; a known code and the values it carries replace the old ones.
    void applyReply(const LoginReply &reply);

    static QString versionText(); // "2018.138"
};

#pragma once
// Process-wide values of the login and the link: where the service is, who is logged in and
// what the monitoring server answered. Main thread only (workers copy what they need).
#include <QDateTime>
#include <QString>

struct LoginState
{
    static constexpr int DefaultMonitorPort = 7101;
    static constexpr int DefaultQueryPort = 30001;
    static constexpr const char *VersionText = "2018";
    static constexpr int BuildNumber = 138;

    QString serverAddress;
    int monitorPort = DefaultMonitorPort;
    int queryPort = 0;            // the number used for "%port"
    QString queryServiceUrl;
    QString uploadUrl;
    QString pictureBaseUrl;

    QString userName;             // plain, in memory only
    QString password;
    bool loggedIn = false;
    int loginResult = -1;
    int userLevel = 0;
    int editRestricted = 0;
    int loginAttempts = 0;
    int reconnectCount = 0;
    QDateTime lastReceive;        // null: nothing received since the last connect

    // Built-in defaults of the program entry, for the given default server.
    void setDefaults(const QString &defaultServer);
    // Server settings reload from the configuration values (trimmed by the caller or not).
    void reloadServer(const QString &serverip, const QString &dbserverport, const QString &serverport);

    static QString versionText(); // "2018.138"
};

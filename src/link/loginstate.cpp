/*
 * Builds the service addresses from defaults or settings and merges login replies into the values
 * held. A blank server address in the settings changes nothing, and a reply field without a value
 * keeps the old one.
 */
#include "link/loginstate.h"

void LoginState::setDefaults(const QString &defaultServer)
{
    serverAddress = defaultServer;
    monitorPort = DefaultMonitorPort;
    queryServiceUrl = QStringLiteral("http://%1:%2/dbserver/QueryServer")
                          .arg(defaultServer)
                          .arg(DefaultQueryPort);
    uploadUrl = QStringLiteral("http://%1:%2/dbserver/up").arg(defaultServer).arg(DefaultQueryPort);
}

void LoginState::reloadServer(
    const QString &serverip, const QString &dbserverport, const QString &serverport)
{
    const QString ip = serverip.trimmed();
    const QString dbport = dbserverport.trimmed();
    const QString port = serverport.trimmed();
    if (!ip.isEmpty() && !dbport.isEmpty()) {
        serverAddress = ip;
        queryPort = dbport.toInt();
        // The query port stands in for the monitor port until the last step finds one of its own:
        // "30001" with a blank serverport gives 30001 for both. Text that is no number becomes 0.
        monitorPort = queryPort;
        queryServiceUrl = QStringLiteral("http://") + ip + u':' + dbport
            + QStringLiteral("/dbserver/QueryServer");
        uploadUrl = QStringLiteral("http://") + ip + u':' + dbport + QStringLiteral("/dbserver/up");
    }
    if (!ip.isEmpty() && !port.isEmpty())
        monitorPort = port.toInt();
}

void LoginState::applyReply(const LoginReply &reply)
{
    loggedIn = true;
    // -1 marks an unknown code, so the earlier result stays although loggedIn is set.
    if (reply.result != -1)
        loginResult = reply.result;
    if (reply.userLevel)
        userLevel = *reply.userLevel;
    if (reply.editRestricted)
        editRestricted = *reply.editRestricted;
}

QString LoginState::versionText()
{
    return QString::fromLatin1(VersionText) + u'.' + QString::number(BuildNumber);
}

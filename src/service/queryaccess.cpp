/*
 * Copies the login's data into a value of its own and builds the query and post URLs from it.
 * from() encrypts the credentials once, so the URL methods only join strings and need neither the
 * cipher nor the login state.
 */
#include "service/queryaccess.h"

#include "core/textcipher.h"
#include "link/loginstate.h"

QueryAccess QueryAccess::from(const LoginState &state, const ServerSettings &settings,
    const TextCipher &cipher, const QString &programDir)
{
    QueryAccess a;
    a.serviceUrl = state.queryServiceUrl;
    a.serverAddress = state.serverAddress;
    a.userName = state.userName;
    a.password = state.password;
    a.userHex = cipher.encryptToHex(state.userName);
    a.passwordHex = cipher.encryptToHex(state.password);
    a.settings = settings;
    a.programDir = programDir;
    a.userLevel = state.userLevel;
    a.editRestricted = state.editRestricted;
    return a;
}

QString QueryAccess::query(const QString &parameters) const
{
    // The parameters are appended as they are, beginning with the query's number; typed values
    // must be escaped beforehand.
    return serviceUrl + QStringLiteral("?QueryNum=") + parameters;
}

QString QueryAccess::xyQuery(const QString &parameters) const
{
    return serviceUrl + QStringLiteral("_xy?QueryNum=") + parameters;
}

QString QueryAccess::credentials() const
{
    // Starts with "&" and so can only follow other parameters, as in query(...) + credentials().
    return QStringLiteral("&UserName=") + userHex + QStringLiteral("&PassWord=") + passwordHex;
}

QString QueryAccess::postUrl() const
{
    const QString base = setting(QStringLiteral("updata"));
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("?UserName=") + userHex + QStringLiteral("&PassWord=")
        + passwordHex;
}

#pragma once
// What a query or record window needs of the login to reach the service: a copy taken when the
// window opens, so its worker can read it on any thread.
#include "link/serversettings.h"

#include <QString>

class TextCipher;
struct LoginState;

struct QueryAccess
{
    QString serviceUrl; // "http://host:port/dbserver/QueryServer"
    QString serverAddress;
    QString userName; // plain
    QString password;
    QString userHex; // encryptToHex of the two
    QString passwordHex;
    ServerSettings settings;
    QString programDir;
    int userLevel = 0;
    int editRestricted = 0;

    static QueryAccess from(const LoginState &state, const ServerSettings &settings,
        const TextCipher &cipher, const QString &programDir);

    // Levels 1 and 2 see the maintenance toolbars.
    bool administrative() const { return userLevel == 1 || userLevel == 2; }
    QString setting(const QString &name) const { return settings.lookupSetting(name); }
    // "?QueryNum=" + parameters after the service URL, or after its "_xy" variant.
    QString query(const QString &parameters) const;
    QString xyQuery(const QString &parameters) const;
    // "&UserName=..&PassWord=.." with the encrypted credentials.
    QString credentials() const;
    // `updata` + "?UserName=..&PassWord=.."; empty when the service gave no `updata`.
    QString postUrl() const;
};

// The credentials and settings the request tests share: user "admin", password "admin123",
// the service on 127.0.0.1:30001 and its `updata`.
#pragma once

#include "core/textcipher.h"
#include "service/queryaccess.h"

inline QueryAccess testAccess(const TextCipher &cipher = TextCipher())
{
    QueryAccess a;
    a.serviceUrl = QStringLiteral("http://127.0.0.1:30001/dbserver/QueryServer");
    a.serverAddress = QStringLiteral("127.0.0.1");
    a.userName = QStringLiteral("admin");
    a.password = QStringLiteral("admin123");
    a.userHex = cipher.encryptToHex(a.userName);
    a.passwordHex = cipher.encryptToHex(a.password);
    a.settings.setPlaceholders(a.serverAddress, 30001, 7101);
    a.settings.append(QStringLiteral("updata=http://%addr:%port/dbserver/up"));
    return a;
}

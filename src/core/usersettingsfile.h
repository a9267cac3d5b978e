#pragma once
// The per-user cache of the server settings: "data/" + encryptToHex(user) + ".dll", one
// encrypted name=value entry per line.
#include "textcipher.h"

#include <QString>
#include <QStringList>

class UserSettingsFile
{
public:
    UserSettingsFile(const QString &programDir, const TextCipher &cipher);

    QString path(const QString &user) const;
    bool exists(const QString &user) const;
    // Appends the decrypted entries when the file exists; false when it does not.
    bool load(const QString &user, QStringList &settings) const;
    // Rewrites the file with the entries in list order (creating "data/" when missing).
    bool save(const QString &user, const QStringList &settings) const;
    // Deletes the file; a missing file is no error.
    bool remove(const QString &user) const;

private:
    QString m_programDir;
    TextCipher m_cipher;
};

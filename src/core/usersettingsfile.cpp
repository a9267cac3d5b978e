/*
 * Stores a user's settings as encrypted hex lines in a file whose name is the encrypted user name.
 * save and load mirror each other through one cipher, so a file must be read with the key it was
 * written with.
 */
#include "usersettingsfile.h"

#include "durablefile.h"
#include "programfolder.h"

#include <QFile>
#include <QFileInfo>

UserSettingsFile::UserSettingsFile(const QString &programDir, const TextCipher &cipher)
    : m_programDir(programDir)
    , m_cipher(cipher)
{ }

QString UserSettingsFile::path(const QString &user) const
{
    return programPath(m_programDir,
        QStringLiteral("data\\") + m_cipher.encryptToHex(user) + QStringLiteral(".dll"));
}

bool UserSettingsFile::exists(const QString &user) const
{
    return QFileInfo(path(user)).isFile();
}

bool UserSettingsFile::load(const QString &user, QStringList &settings) const
{
    QFile file(path(user));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The CRLF after the last entry leaves an empty piece after the split, which would
        // otherwise become an empty setting.
        if (line.trimmed().isEmpty())
            continue;
        settings.append(m_cipher.decryptFromHex(QString::fromLatin1(line)));
    }
    return true;
}

bool UserSettingsFile::save(const QString &user, const QStringList &settings) const
{
    // The folder has to exist before the file is written; without it nothing is saved.
    if (!ensureFolder(programPath(m_programDir, QStringLiteral("data"))))
        return false;
    QByteArray out;
    for (const QString &entry : settings) {
        out += m_cipher.encryptToHex(entry).toLatin1();
        out += "\r\n";
    }
    return writeFileDurably(path(user), out);
}

bool UserSettingsFile::remove(const QString &user) const
{
    const QString file = path(user);
    if (!QFileInfo::exists(file))
        return true;
    return QFile::remove(file);
}

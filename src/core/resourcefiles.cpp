/*
 * Reads built-in resources and copies them out to disk, each step building on the one before.
 */
#include "resourcefiles.h"

#include "durablefile.h"

#include <QFile>

namespace {

// The arguments come type first, but the path has the name first.
QString resourcePath(const QString &type, const QString &name)
{
    return QStringLiteral(":/") + name + QLatin1Char('/') + type;
}

} // namespace

QByteArray loadResource(const QString &type, const QString &name, bool *ok)
{
    QFile file(resourcePath(type, name));
    const bool opened = file.open(QIODevice::ReadOnly);
    // Tells a missing resource from an empty one, as both return no bytes.
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

bool resourceExists(const QString &type, const QString &name)
{
    return QFile::exists(resourcePath(type, name));
}

bool extractResource(const QString &type, const QString &name, const QString &filePath)
{
    bool ok = false;
    const QByteArray bytes = loadResource(type, name, &ok);
    // Checking ok first keeps a missing resource from replacing the file with an empty one.
    return ok && writeFileDurably(filePath, bytes);
}

bool extractExecutable(const QString &type, const QString &name, const QString &filePath)
{
    if (!extractResource(type, name, filePath))
        return false;
    // The execute bits are added to the mode the written file has. If that fails the result is
    // false, but the file stays.
    QFile file(filePath);
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup
        | QFileDevice::ExeOther | QFileDevice::ExeUser);
}

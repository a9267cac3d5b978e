/*
 * Decides where the client's files live and makes that place ready. programFolder() gathers the
 * environment and the executable's folder and leaves the choice to chooseProgramFolder(), which
 * works on its arguments and the file system. prepareProgramFolder() then creates the chosen
 * folder and proves it writable, while programPath() and ensureFolder() serve the paths below it.
 */
#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// An empty path would turn into "/", the root, so chooseProgramFolder() and ensureFolder() deal
// with empty ones beforehand.
QString withTrailingSlash(QString path)
{
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    return path;
}

// Climbs to the nearest existing folder, then creates downwards one level at a time, so that each
// new level gets the owner-only mode and not just the last. Anything other than a folder in the
// way gives false.
bool makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists())
        return false;
    const QString parent = info.path();
    if (parent != path && !makePrivateFolder(parent))
        return false;
    // Another process may have made it meanwhile; what counts is that it is there.
    return QDir().mkdir(
               path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || QFileInfo(path).isDir();
}

} // namespace

bool isInstalledFolder(const QString &exeDir)
{
    // The slash at the end makes "/usr" itself match and keeps "/usrlocal/" from matching.
    const QString folder = withTrailingSlash(QDir::cleanPath(QDir(exeDir).absolutePath()));
    if (folder.startsWith(QLatin1String("/usr/")))
        return true;
    return !QFileInfo(folder).isWritable();
}

QString dataHomeFor(const QString &xdgDataHome, const QString &home)
{
    // Relative values are invalid by the XDG rule and ignored; a folder relative to wherever the
    // client happens to start would scatter the operator's settings.
    if (!xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome))
        return QDir::cleanPath(xdgDataHome);
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home + QStringLiteral("/.local/share"));
    return QString();
}

QString chooseProgramFolder(
    const QString &homeVariable, const QString &exeDir, const QString &dataHome)
{
    // A relative value is resolved against the current directory.
    if (!homeVariable.isEmpty())
        return withTrailingSlash(QDir(homeVariable).absolutePath());
    if (!isInstalledFolder(exeDir))
        return withTrailingSlash(exeDir);
    if (dataHome.isEmpty())
        return QString();
    return withTrailingSlash(QDir(dataHome).absoluteFilePath(QStringLiteral("rovlane")));
}

QString programFolder()
{
    return chooseProgramFolder(qEnvironmentVariable("ROVLANE_HOME"),
        QCoreApplication::applicationDirPath(),
        dataHomeFor(qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME")));
}

bool prepareProgramFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!makePrivateFolder(path))
        return false;
    // isWritable() asks the permission bits only; a read-only mount says no only to a real write.
    QTemporaryFile probe(path + QStringLiteral("/.write-check-XXXXXX"));
    // The probe file is deleted again when it goes out of scope.
    return probe.open();
}

bool runsInstalled()
{
    return isInstalledFolder(QCoreApplication::applicationDirPath());
}

// Unlike prepareProgramFolder(), this gives new folders the default mode and does not test
// writing.
bool ensureFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString folder = withTrailingSlash(path);
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder);
}

QString programPath(const QString &programDir, const QString &backslashRelative)
{
    QString relative = backslashRelative;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Leading slashes go, so "\res\css" and "res\css" give the same path below the folder.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return withTrailingSlash(programDir) + relative;
}

#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString withTrailingSlash(QString path)
{
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    return path;
}

} // namespace

bool isInstalledFolder(const QString &exeDir)
{
    const QString folder = withTrailingSlash(QDir::cleanPath(QDir(exeDir).absolutePath()));
    if (folder.startsWith(QLatin1String("/usr/")))
        return true;
    return !QFileInfo(folder).isWritable();
}

QString chooseProgramFolder(
    const QString &homeVariable, const QString &exeDir, const QString &dataHome)
{
    if (!homeVariable.isEmpty())
        return withTrailingSlash(QDir(homeVariable).absolutePath());
    if (!isInstalledFolder(exeDir))
        return withTrailingSlash(exeDir);
    return withTrailingSlash(QDir(dataHome).absoluteFilePath(QStringLiteral("rovlane")));
}

QString programFolder()
{
    const QString folder = chooseProgramFolder(qEnvironmentVariable("ROVLANE_HOME"),
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    ensureFolder(folder);
    return folder;
}

bool runsInstalled()
{
    return isInstalledFolder(QCoreApplication::applicationDirPath());
}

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
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return withTrailingSlash(programDir) + relative;
}

#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString withTrailingSlash(QString path)
{
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    return path;
}

} // namespace

QString programFolder()
{
    const QString home = qEnvironmentVariable("ROVLANE_HOME");
    if (!home.isEmpty())
        return withTrailingSlash(QDir(home).absolutePath());
    return withTrailingSlash(QCoreApplication::applicationDirPath());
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

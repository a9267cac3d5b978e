/*
 * Classifies a target with shellActionFor and then starts or opens it in shellOpen. Something that
 * exists on disk is taken as a path before it is considered as a URL.
 */
#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace platform {

namespace {

    bool looksLikeUrl(const QString &target)
    {
        // "C:\..." has a one-letter scheme; real URL schemes are longer.
        const QUrl url(target, QUrl::StrictMode);
        return url.isValid() && url.scheme().size() > 1;
    }

    bool isProgram(const QFileInfo &info)
    {
        if (!info.isFile())
            return false;
#ifdef Q_OS_WIN
        const QString suffix = info.suffix().toLower();
        return suffix == QLatin1String("exe") || suffix == QLatin1String("com")
            || suffix == QLatin1String("bat") || suffix == QLatin1String("cmd");
#else
        return info.isExecutable();
#endif
    }

} // namespace

ShellAction shellActionFor(const QString &target)
{
    if (target.isEmpty())
        return ShellAction::Missing;
    const QFileInfo info(target);
    // Folders exist but are not files, so they become OpenDocument. Outside Windows the execute
    // permission decides what is a program, whatever the extension.
    if (info.exists())
        return isProgram(info) ? ShellAction::StartProgram : ShellAction::OpenDocument;
    if (looksLikeUrl(target) && !QUrl(target).isLocalFile())
        return ShellAction::OpenUrl;
    // A "file:" URL is not a path, so the exists() test above misses it. Its local file is checked
    // here, and even a program is then treated as a document.
    if (looksLikeUrl(target) && QFileInfo::exists(QUrl(target).toLocalFile()))
        return ShellAction::OpenDocument;
    return ShellAction::Missing;
}

bool shellOpen(const QString &target, const QString &parameters)
{
    switch (shellActionFor(target)) {
    case ShellAction::StartProgram: {
        const QFileInfo info(target);
        return QProcess::startDetached(
            info.absoluteFilePath(), QProcess::splitCommand(parameters), info.absolutePath());
    }
    case ShellAction::OpenDocument: {
        const QFileInfo info(target);
        // When info does not exist, the target was a "file:" URL and is passed on as written.
        const QUrl url
            = info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath()) : QUrl(target);
        return QDesktopServices::openUrl(url);
    }
    case ShellAction::OpenUrl:
        return QDesktopServices::openUrl(QUrl(target));
    case ShellAction::Missing:
        break;
    }
    return false;
}

} // namespace platform

/*
 * Reads a stated version in the background and offers the steps that follow from it: choosing the
 * update route, wording the notice, writing the updater and starting it. A check goes from start()
 * to a worker that fetches and parses the text, then back to the owner's thread, where the signals
 * are emitted.
 */
#include "app/updatecheck.h"

#include "core/programfolder.h"
#include "core/resourcefiles.h"
#include "core/versiontext.h"
#include "link/asynccall.h"
#include "platform/exesuffix.h"
#include "platform/shellopen.h"
#include "service/serviceclient.h"

#include <QFileInfo>
#include <QPointer>

namespace updatecheck {

int statedVersion(const QByteArray &text)
{
    return versionFromDigits(text);
}

Route routeOfThisProgram()
{
    return runsInstalled() ? Route::PackageManager : Route::Updater;
}

QString packageManagerNotice(int version)
{
    const QString how = QStringLiteral("本程序是从软件包安装的，请用系统的软件包管理器更新"
                                       "（例如：sudo apt update && sudo apt upgrade）。");
    if (version <= 0)
        return how;
    return QStringLiteral("有新版本（%1）。").arg(version) + how;
}

bool writeEmbeddedUpdater(const QString &programDir)
{
    // No separator is put between folder and file name here. startUpdater() builds the same path,
    // which is how it finds the file written here.
    return extractExecutable(QStringLiteral("UPDATE"), QStringLiteral("MYDB"),
        programDir + platform::programFileName(QStringLiteral("Update")));
}

bool startUpdater(const QString &programDir, const QString &folderUrl)
{
    const QString updater = programDir + platform::programFileName(QStringLiteral("Update"));
    if (!QFileInfo::exists(updater))
        return false;
    // The updater gets one argument string: the folder, a space, then the program's file name.
    return platform::shellOpen(
        updater, folderUrl + u' ' + platform::programFileName(QStringLiteral("Rovlane")));
}

} // namespace updatecheck

UpdateCheck::UpdateCheck(QObject *parent)
    : QObject(parent)
{ }

void UpdateCheck::start(const QString &updateAddress)
{
    // A call during a running check is ignored, even with another address.
    if (m_running)
        return;
    m_running = true;
    const QString folder = checkFolder(updateAddress);
    // A check outliving this object is dropped.
    runAsync<int>(
        WorkPool::Interactive, this,
        [folder](const std::atomic_bool &cancelled) {
            return updatecheck::statedVersion(
                ServiceClient::exchange(ServiceClient::versionCheck(folder), &cancelled).body);
        },
        [this, folder](int version) {
            // Cleared before the signals so that a slot may start the next check at once. A stated
            // 139 against ClientVersion 138 emits both signals, checked() first; 138 or 0 emits
            // checked() alone.
            m_running = false;
            Q_EMIT checked(version);
            if (version > updatecheck::ClientVersion)
                Q_EMIT newerVersion(version, folder);
        });
}

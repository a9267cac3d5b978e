#include "updatejob.h"

#include "download.h"
#include "payloadcheck.h"
#include "platform/exesuffix.h"
#include "platform/processes.h"
#include "platform/shellopen.h"
#include "updatesettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace update {

namespace {
    constexpr qint64 MaxSignatureBytes = 4096;
    Q_LOGGING_CATEGORY(lcUpdate, "rovlane.update")
} // namespace

std::optional<UpdateRequest> requestFromArguments(const QStringList &arguments, const QString &dir)
{
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return std::nullopt;
    UpdateRequest request;
    request.folderUrl = arguments.at(1);
    while (request.folderUrl.endsWith(u'/'))
        request.folderUrl.chop(1);
    request.target = arguments.size() > 2 && !arguments.at(2).isEmpty()
        ? arguments.at(2)
        : platform::programFileName(QStringLiteral("Tellvane"));
    // The name ends up in a path and a URL: a bare file name only.
    if (request.target.contains(u'/') || request.target.contains(u'\\')
        || request.target == QLatin1String("..") || request.target == QLatin1String(".")
        || request.target.contains(u'?') || request.target.contains(u'#'))
        return std::nullopt;
    request.dir = dir.endsWith(u'/') ? dir : dir + u'/';
    return request;
}

bool replaceProgram(const QString &dir, const QString &target, const QString &downloaded)
{
    const QString path = dir + target;
    const QString aside = path + QStringLiteral(".old");
    QFile::remove(aside);
    const bool hadOld = QFileInfo::exists(path);
    if (hadOld && !QFile::rename(path, aside))
        return false;
    if (!QFile::copy(downloaded, path)) {
        QFile::remove(path);
        if (hadOld)
            QFile::rename(aside, path);
        return false;
    }
    QFile::setPermissions(path,
        QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser
            | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QFile::remove(downloaded);
    // A running old copy on Windows keeps its file; it goes with the next run.
    QFile::remove(aside);
    return true;
}

int endRunningCopies(const QString &programFileName)
{
    int ended = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const int now = platform::terminateByName(programFileName);
        ended += now;
        if (now == 0)
            break;
    }
    return ended;
}

UpdateJob::UpdateJob(UpdateRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{ }

void UpdateJob::run()
{
    endRunningCopies(m_request.target);
    Q_EMIT logLine(QStringLiteral("正在更新 ") + m_request.target + QStringLiteral("......"));
    const bool updated = downloadAndReplace();
    if (!updated)
        Q_EMIT logLine(QStringLiteral("更新 ") + m_request.target + QStringLiteral(" 失败......"));
    // Updated or not, the operator gets a program back: the new one or the old one.
    const QString program = m_request.dir + m_request.target;
    if (QFileInfo::exists(program) && !m_cancel)
        platform::shellOpen(program);
    Q_EMIT logLine(QStringLiteral("升级完成......"));
    Q_EMIT finished(updated);
}

void UpdateJob::logWarning(const QString &line)
{
    // Also on the error output: the window goes when the run ends.
    qCWarning(lcUpdate, "%s", qUtf8Printable(line));
    Q_EMIT logLine(line);
}

bool UpdateJob::downloadAndReplace()
{
    const std::optional<QByteArray> key = configuredPublicKey(m_request.dir);
    const bool allowUnsigned = !key && unsignedUpdatesAllowed(m_request.dir);
    if (!key && !allowUnsigned) {
        // Fail closed: anyone on the network path could serve a program that nothing checks.
        const QString reason = verdictText(PayloadVerdict::NoKey);
        logWarning(reason + QStringLiteral("，保留原程序"));
        Q_EMIT refusedUnsigned(reason);
        return false;
    }
    if (allowUnsigned) {
        logWarning(QStringLiteral("没有配置公钥，按 %1 中 AllowUnsignedUpdates 的设置"
                                  "安装未经签名校验的程序")
                       .arg(settingsFileName()));
    }
    const QString temp = m_request.dir + tempFileName();
    const QString url = m_request.folderUrl + u'/' + m_request.target;
    DownloadHooks hooks;
    hooks.started = [this](qint64 length) { Q_EMIT downloadStarted(length); };
    hooks.progress = [this](qint64 received) { Q_EMIT downloadProgress(received); };
    hooks.cancel = &m_cancel;
    const DownloadResult result = downloadToFile(url, temp, hooks);
    if (!result.ok) {
        Q_EMIT logLine(QStringLiteral("下载失败：") + result.error);
        return false;
    }
    Q_EMIT logLine(QStringLiteral("更新 ") + m_request.target + QStringLiteral(" 完成......"));

    QFile file(temp);
    if (!file.open(QIODevice::ReadOnly)) {
        Q_EMIT logLine(file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    QByteArray signature;
    if (key) {
        const DownloadResult sig
            = downloadBytes(url + QStringLiteral(".sig"), &signature, MaxSignatureBytes);
        if (!sig.ok)
            signature.clear();
    }
    const PayloadVerdict verdict
        = checkPayload(data, result.announced, key, signature, allowUnsigned);
    if (verdict != PayloadVerdict::Accepted) {
        Q_EMIT logLine(verdictText(verdict) + QStringLiteral("，保留原程序"));
        return false;
    }
    if (!replaceProgram(m_request.dir, m_request.target, temp)) {
        Q_EMIT logLine(QStringLiteral("无法替换 ") + m_request.target);
        return false;
    }
    return true;
}

} // namespace update

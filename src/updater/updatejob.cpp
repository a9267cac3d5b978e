/*
 * Carries out one update, from the command line to the restarted program. requestFromArguments
 * builds the request; run opens the log, takes the lock, clears leftovers and calls
 * checkAndInstall, which checks key and manifest, downloads into a working file, checks what
 * arrived, and then ends running copies and swaps the file. Messages go through say to the log
 * file and, as signals, to the window; refuse is the shared way out for a verdict. Each path
 * through run emits finished, with true only after the program was replaced.
 */
#include "updatejob.h"

#include "core/versiontext.h"
#include "download.h"
#include "payloadcheck.h"
#include "platform/exesuffix.h"
#include "platform/processes.h"
#include "platform/shellopen.h"
#include "updatesettings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>

namespace update {

namespace {
    constexpr qint64 MaxLogBytes = qint64(1) << 20;
    Q_LOGGING_CATEGORY(lcUpdate, "rovlane.update")

    QByteArray fetchSmall(const QString &url)
    {
        QByteArray body;
        // A failed or oversized download looks like an empty body. openManifest reports that as
        // ManifestMissing for the manifest and as BadSignature for the signature.
        return downloadBytes(url, &body, MaxManifestBytes).ok ? body : QByteArray();
    }

    // QSaveFile renames its temporary file into place on commit, so an interrupted write leaves
    // the previous record whole.
    bool writeAccepted(const QString &dir, const ReleaseManifest &manifest)
    {
        QSaveFile file(dir + acceptedManifestFileName());
        return file.open(QIODevice::WriteOnly) && file.write(manifest.toBytes()) > 0
            && file.commit();
    }
} // namespace

std::optional<UpdateRequest> requestFromArguments(const QStringList &arguments, const QString &dir)
{
    // The first argument is the updater itself, the second the folder URL, the third an optional
    // program file name.
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return std::nullopt;
    UpdateRequest request;
    request.folderUrl = arguments.at(1);
    // checkAndInstall adds its own slash before each file name, so "up///" has to become "up".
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
    // Paths are built as dir + name throughout, which needs the closing slash.
    request.dir = dir.endsWith(u'/') ? dir : dir + u'/';
    return request;
}

bool replaceProgram(const QString &dir, const QString &target, const QString &downloaded)
{
    const QString path = dir + target;
    const bool hadOld = QFileInfo::exists(path);
    const QFileDevice::Permissions exec
        = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup;
    // Set before the swap, so the program can be run as soon as it has its final name. A temporary
    // file is readable by its owner only; a first installation therefore adds group access, while
    // a replacement takes over the old file's permissions.
    QFile::setPermissions(downloaded,
        hadOld ? QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser
               : QFile::permissions(downloaded) | exec | QFileDevice::ReadGroup);
#ifdef Q_OS_WIN
    // Windows lets the file of a running program be renamed but not overwritten, so the old one is
    // moved aside first.
    const QString aside = path + QStringLiteral(".old");
    QFile::remove(aside);
    if (hadOld && !QFile::rename(path, aside))
        return false;
    if (!QFile::rename(downloaded, path)) {
        // The new file did not get the name: the old one is put back so that a program remains.
        if (hadOld)
            QFile::rename(aside, path);
        return false;
    }
    // A running old copy keeps its file; it goes with the next run.
    QFile::remove(aside);
    return true;
#else
    // On POSIX systems rename replaces the target in one step, so the name never goes missing, and
    // a copy still running keeps the old file's data. Both paths must be on the same file system.
    return std::rename(
               QFile::encodeName(downloaded).constData(), QFile::encodeName(path).constData())
        == 0;
#endif
}

int endRunningCopies(const QString &programFileName)
{
    int ended = 0;
    // A copy started during one pass can be caught by the next. The first pass that ends nothing
    // stops the loop, and the result is the sum: passes of 2, 1 and 0 give 3.
    for (int pass = 0; pass < 3; ++pass) {
        const int now = platform::terminateByName(programFileName);
        ended += now;
        if (now == 0)
            break;
    }
    return ended;
}

// Asks the program itself. 0 means no file and -1 a file without a usable answer; the two must
// stay apart, because checkManifest would take almost any version as newer than 0.
int installedVersion(const QString &programPath)
{
    if (!QFileInfo::exists(programPath))
        return 0;
    QProcess program;
    program.setProgram(programPath);
    program.setArguments({QStringLiteral("--version")});
    program.setStandardInputFile(QProcess::nullDevice());
    program.start();
    // A worker thread without an event loop: waiting processes nothing.
    if (!program.waitForFinished(20000)) {
        // Reached after 20 seconds and also when the program could not be started. The second wait
        // lets the killed process end before its QProcess is destroyed.
        program.kill();
        program.waitForFinished();
        return -1;
    }
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return -1;
    const int version = versionFromDigits(program.readAllStandardOutput().left(200));
    return version > 0 ? version : -1;
}

std::optional<ReleaseManifest> lastAcceptedManifest(const QString &dir)
{
    QFile file(dir + acceptedManifestFileName());
    // Before the first accepted manifest there is no record, and checkManifest then compares with
    // the installed version only.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ReleaseManifest::fromBytes(file.read(MaxManifestBytes + 1));
}

UpdateJob::UpdateJob(UpdateRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{ }

void UpdateJob::run()
{
    // The log outlives the window: an administrator reads what each run did and decided.
    const QString logPath = m_request.dir + logFileName();
    m_logFile.setFileName(logPath);
    // Opened before the lock is tried, so that a run refused as Busy is logged too. Appending
    // keeps the lines of the updater that holds the lock.
    m_logFile.open(QIODevice::WriteOnly | QIODevice::Append);
    QLockFile lock(m_request.dir + lockFileName());
    // Only a lock whose updater is gone is stale, however long a download takes.
    lock.setStaleLockTime(0);
    // Does not wait: a second updater gives up at once. The lock is a local object and is held
    // until run returns, past the start of the program.
    const bool locked = lock.tryLock(0);
    // Only the holder of the lock rotates the log, since another updater may be writing to it.
    // Above 1048576 bytes it becomes ".old"; the previous ".old" is removed first because
    // QFile::rename does not overwrite.
    if (locked && m_logFile.size() > MaxLogBytes) {
        m_logFile.close();
        QFile::remove(logPath + QStringLiteral(".old"));
        QFile::rename(logPath, logPath + QStringLiteral(".old"));
        m_logFile.open(QIODevice::WriteOnly | QIODevice::Append);
    }

    say(QStringLiteral("正在更新 ") + m_request.target + QStringLiteral("......"));
    if (!locked) {
        // The running updater replaces and starts the program: nothing to do here.
        refuse(PayloadVerdict::Busy);
        say(QStringLiteral("升级完成......"));
        Q_EMIT finished(false);
        return;
    }
    // Left over by a run that was killed.
    QFile::remove(m_request.dir + QStringLiteral("gpstemp.up"));
    // Needs the lock: without it the working file of an updater still running could be deleted
    // here.
    const QDir dir(m_request.dir);
    for (const QString &name :
        dir.entryList({workingFileFilter(m_request.target)}, QDir::Files | QDir::Hidden))
        QFile::remove(m_request.dir + name);

    const bool updated = checkAndInstall();
    if (!updated)
        say(QStringLiteral("更新 ") + m_request.target + QStringLiteral(" 失败......"));
    // Updated or not, the operator gets a program back: the new one, or the old one unless it
    // still runs (a refused update stops nothing).
    const QString program = m_request.dir + m_request.target;
    if (QFileInfo::exists(program) && !m_cancel
        && (updated || platform::processIdsByName(m_request.target).isEmpty()))
        platform::shellOpen(program);
    say(QStringLiteral("升级完成......"));
    Q_EMIT finished(updated);
}

void UpdateJob::say(const QString &line)
{
    if (m_logFile.isOpen()) {
        m_logFile.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + ' '
            + m_request.target.toUtf8() + ": " + line.toUtf8() + '\n');
        // Flushed line by line, so a run that is killed still leaves what it had reported.
        m_logFile.flush();
    }
    Q_EMIT logLine(line);
}

void UpdateJob::logWarning(const QString &line)
{
    // Also on the error output: the window goes when the run ends.
    qCWarning(lcUpdate, "%s", qUtf8Printable(line));
    say(line);
}

// Returns false so that checkAndInstall can leave with "return refuse(...)". The reason always
// goes to the log; the refused signal, which keeps the window open, is sent only for verdicts that
// need the operator.
bool UpdateJob::refuse(PayloadVerdict verdict, const QString &detail)
{
    const QString reason = verdictText(verdict) + detail;
    logWarning(reason + QStringLiteral("，保留原程序"));
    if (needsOperator(verdict))
        Q_EMIT refused(reason);
    return false;
}

bool UpdateJob::checkAndInstall()
{
    // Everything is checked before the running client is ended: a refused update leaves the
    // operator's client as it was.
    const std::optional<QByteArray> key = configuredPublicKey(m_request.dir);
    // The setting is read only when no key is configured at all. An unusable key leaves this false
    // and ends as KeyUnusable.
    const bool allowUnsigned = !key && unsignedUpdatesAllowed(m_request.dir);
    if (const PayloadVerdict verdict = keyVerdict(key, allowUnsigned);
        verdict != PayloadVerdict::Accepted)
        return refuse(verdict);
    if (allowUnsigned) {
        logWarning(QStringLiteral("没有配置公钥，按 %1 中 AllowUnsignedUpdates 的设置"
                                  "安装未经签名校验的程序")
                       .arg(settingsFileName()));
    }
    const QString url = m_request.folderUrl + u'/' + m_request.target;

    std::optional<ReleaseManifest> manifest;
    // After keyVerdict a key that is set has the right size, and a missing one means that unsigned
    // updates are allowed.
    if (key) {
        const QByteArray bytes
            = fetchSmall(m_request.folderUrl + u'/' + manifestFileName(m_request.target));
        const QByteArray signature = bytes.isEmpty()
            ? QByteArray()
            : fetchSmall(m_request.folderUrl + u'/' + manifestSignatureFileName(m_request.target));
        ReleaseManifest offered;
        if (const PayloadVerdict verdict = openManifest(bytes, signature, *key, &offered);
            verdict != PayloadVerdict::Accepted)
            return refuse(verdict);
        Installation here;
        here.target = m_request.target;
        here.installedVersion = installedVersion(m_request.dir + m_request.target);
        if (here.installedVersion < 0)
            return refuse(PayloadVerdict::InstalledUnknown);
        here.lastAccepted = lastAcceptedManifest(m_request.dir);
        if (const PayloadVerdict verdict = checkManifest(offered, here);
            verdict != PayloadVerdict::Accepted) {
            QString detail = QStringLiteral("（更新清单：%1 %2 %3，签名于 %4；已安装版本 %5")
                                 .arg(offered.program, QString::number(offered.version),
                                     offered.platform, offered.signedAt.toString(Qt::ISODate),
                                     QString::number(here.installedVersion));
            if (here.lastAccepted) {
                detail += QStringLiteral("；上次接受 %1，签名于 %2")
                              .arg(here.lastAccepted->version)
                              .arg(here.lastAccepted->signedAt.toString(Qt::ISODate));
            }
            return refuse(verdict, detail + QStringLiteral("）"));
        }
        say(QStringLiteral("更新清单已校验：版本 %1").arg(offered.version));
        // Set only after both checks have passed, so from here on a manifest that is present binds
        // the download.
        manifest = offered;
    }

    // Created in the program's own folder so that the final rename stays on one file system. It is
    // removed on each early return below.
    QTemporaryFile working(m_request.dir + m_request.target + QStringLiteral(".update-XXXXXX"));
    if (!working.open()) {
        say(working.errorString());
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray head;
    DownloadHooks hooks;
    hooks.started = [this](qint64 length) { Q_EMIT downloadStarted(length); };
    hooks.progress = [this](qint64 received) { Q_EMIT downloadProgress(received); };
    hooks.cancel = &m_cancel;
    // With a manifest the limit is the signed size, otherwise MaxProgramBytes. The hash and the
    // head are collected during the download, so checkReceived need not read the file again.
    const DownloadResult result = downloadToDevice(
        url, &working, manifest ? manifest->size : MaxProgramBytes, hooks, {&hash, &head});
    if (result.tooLarge)
        return refuse(PayloadVerdict::TooLarge);
    if (!result.ok || !working.flush()) {
        // A complete download can still fail in flush, for example on a full disk; the error text
        // then comes from the file.
        say(QStringLiteral("下载失败：") + (result.ok ? working.errorString() : result.error));
        return false;
    }
    working.close();
    say(QStringLiteral("更新 ") + m_request.target + QStringLiteral(" 完成......"));
    const PayloadVerdict verdict = checkReceived(
        {result.received, result.announced, hash.result(), head}, manifest ? &*manifest : nullptr);
    if (verdict != PayloadVerdict::Accepted)
        return refuse(verdict);

    // If the swap fails after this, run finds the old program no longer running and starts it
    // again.
    endRunningCopies(m_request.target);
    if (!replaceProgram(m_request.dir, m_request.target, working.fileName())) {
        say(QStringLiteral("无法替换 ") + m_request.target);
        return false;
    }
    // The working file is now the installed program and must no longer be deleted with this
    // object.
    working.setAutoRemove(false);
    // Recorded only after the swap, so a failed installation does not count as accepted. A failure
    // to record is only a warning, because the new program is already in place.
    if (manifest && !writeAccepted(m_request.dir, *manifest))
        logWarning(QStringLiteral("无法记录已接受的更新清单 ") + acceptedManifestFileName());
    return true;
}

} // namespace update

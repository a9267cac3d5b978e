#pragma once
// The updater's run without a window: check the key and the signed manifest, download the
// program file while hashing it, check it against the manifest, then end the running copies,
// put the checked file in place and start it. Lives on a worker thread; every signal is emitted
// there and reaches the window queued.
#include "updater/payloadcheck.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

namespace update {

// The updater's command line: update folder URL and the program file to replace.
struct UpdateRequest
{
    QString folderUrl;
    QString target;
    QString dir; // the updater's own folder, ending with '/'
};

// Without a folder URL: nothing (the updater ends). Without a target: "Tellvane" as a program
// file of this platform. A target that is not a bare file name is refused.
std::optional<UpdateRequest> requestFromArguments(const QStringList &arguments, const QString &dir);

// Puts the downloaded file in place of the target by renaming it, so that the program file is
// at every moment the old one or the new one. Where a file cannot be renamed over (Windows) the
// old one is moved aside first and comes back when that fails.
bool replaceProgram(const QString &dir, const QString &target, const QString &downloaded);

// Ends the running processes of that program file name, repeating while any was ended, at most
// three passes. Returns how many were ended.
int endRunningCopies(const QString &programFileName);

// The version the program file reports with "--version"; 0 when there is no such file, -1 when
// it gives none.
int installedVersion(const QString &programPath);

// Files the updater keeps in its folder: the lock of the running updater, the last manifest
// this installation accepted, and the log every run appends to.
inline QString lockFileName()
{
    return QStringLiteral("Update.lock");
}
inline QString acceptedManifestFileName()
{
    return QStringLiteral("Update.accepted");
}
inline QString logFileName()
{
    return QStringLiteral("Update.log");
}

// The last manifest accepted in that folder, if any is there and readable.
std::optional<ReleaseManifest> lastAcceptedManifest(const QString &dir);

class UpdateJob : public QObject
{
    Q_OBJECT
public:
    explicit UpdateJob(UpdateRequest request, QObject *parent = nullptr);

    // Runs the whole update (call it on the worker thread).
    void run();
    // Any thread: stops the download at the next chunk.
    void cancel() { m_cancel = true; }

    // Name filter of the files a download goes into ("<target>.update-XXXXXX"), each made anew.
    static QString workingFileFilter(const QString &target)
    {
        return target + QStringLiteral(".update-*");
    }

Q_SIGNALS:
    void logLine(const QString &text);
    void downloadStarted(qint64 announcedLength);
    void downloadProgress(qint64 received);
    // Refused for a reason an administrator has to act on (no key, a manifest this installation
    // must not install, another updater running): the reason is for the operator to read before
    // the window goes.
    void refused(const QString &reason);
    // Done: the new program (updated) or the old one (not updated) has been started if present
    // and not running.
    void finished(bool updated);

private:
    bool checkAndInstall();
    bool refuse(PayloadVerdict verdict, const QString &detail = QString());
    void say(const QString &line);
    void logWarning(const QString &line);

    const UpdateRequest m_request;
    QFile m_logFile;
    std::atomic_bool m_cancel = false;
};

} // namespace update

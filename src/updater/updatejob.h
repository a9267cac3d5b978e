#pragma once
// The updater's run without a window: end the running copies, download the program file,
// check it, put it in place and start it. Lives on a worker thread; every signal is emitted
// there and reaches the window queued.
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

// Puts the downloaded file in place of the target. The old file is moved aside first and comes
// back when the copy fails, so a failed step never leaves the folder without a program.
bool replaceProgram(const QString &dir, const QString &target, const QString &downloaded);

// Ends the running processes of that program file name, repeating while any was ended, at most
// three passes. Returns how many were ended.
int endRunningCopies(const QString &programFileName);

class UpdateJob : public QObject
{
    Q_OBJECT
public:
    explicit UpdateJob(UpdateRequest request, QObject *parent = nullptr);

    // Runs the whole update (call it on the worker thread).
    void run();
    // Any thread: stops the download at the next chunk.
    void cancel() { m_cancel = true; }

    static QString tempFileName() { return QStringLiteral("gpstemp.up"); }

Q_SIGNALS:
    void logLine(const QString &text);
    void downloadStarted(qint64 announcedLength);
    void downloadProgress(qint64 received);
    // No public key and no permission for unsigned updates: nothing was downloaded. The reason
    // is for the operator to read before the window goes.
    void refusedUnsigned(const QString &reason);
    // Done: the new program (updated) or the old one (not updated) has been started if present.
    void finished(bool updated);

private:
    bool downloadAndReplace();
    void logWarning(const QString &line);

    const UpdateRequest m_request;
    std::atomic_bool m_cancel = false;
};

} // namespace update

/*
 * Finds processes by program file name and ends them, with one implementation for Windows and one
 * that reads /proc. In both, terminateByName works on the ids from processIdsByName, so the
 * filtering done there also protects the calling process from being ended. Names are compared
 * without regard to case on Windows and exactly elsewhere.
 */
#include "platform/processes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#ifdef Q_OS_WIN
#include <tlhelp32.h>
#include <windows.h>
#else
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/types.h>
#endif

namespace platform {

#ifdef Q_OS_WIN

QList<qint64> processIdsByName(const QString &programFileName)
{
    QList<qint64> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
        const QString exe = QString::fromWCharArray(entry.szExeFile);
        if (entry.th32ProcessID != self && exe.compare(programFileName, Qt::CaseInsensitive) == 0)
            ids.append(qint64(entry.th32ProcessID));
    }
    CloseHandle(snapshot);
    return ids;
}

int terminateByName(const QString &programFileName, int graceMs)
{
    int ended = 0;
    for (qint64 id : processIdsByName(programFileName)) {
        // SYNCHRONIZE is needed for the wait below. A process that has gone or denies access gives
        // a null handle and is not counted.
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(id));
        if (!process)
            continue;
        // TerminateProcess returns before the process is gone, so only the wait proves the end.
        // Here graceMs applies to each process separately.
        if (TerminateProcess(process, 0)
            && WaitForSingleObject(process, DWORD(graceMs)) == WAIT_OBJECT_0)
            ++ended;
        CloseHandle(process);
    }
    return ended;
}

#else

namespace {

    // The program file name of a process: its executable (also after the file was replaced),
    // else argv[0], else the kernel's short name.
    QString programNameOf(const QString &procDir)
    {
        // The link can be unreadable, for instance for another user's process, and then the next
        // sources are tried. For a replaced file the kernel reports "/opt/Update (deleted)", which
        // gives "Update".
        QString exe = QFileInfo(procDir + QStringLiteral("/exe")).symLinkTarget();
        if (!exe.isEmpty()) {
            const QString deleted = QStringLiteral(" (deleted)");
            if (exe.endsWith(deleted))
                exe.chop(deleted.size());
            return QFileInfo(exe).fileName();
        }
        QFile cmdline(procDir + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly)) {
            // Arguments in cmdline are separated by NUL bytes; value(0) yields an empty array
            // instead of failing when there is none.
            const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
            if (!argv0.isEmpty())
                return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
        }
        QFile comm(procDir + QStringLiteral("/comm"));
        // The kernel cuts this name to 15 bytes, so a longer program name cannot match through it.
        if (comm.open(QIODevice::ReadOnly))
            return QString::fromLocal8Bit(comm.readAll().trimmed());
        return QString();
    }

    // Gone, or only a zombie waiting for its parent.
    bool hasEnded(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        // The name in parentheses may itself hold ")" or spaces, so the last one counts: in "12
        // (a) b) Z 1" the state letter Z stands two places after it.
        const qsizetype close = text.lastIndexOf(')');
        return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
    }

} // namespace

QList<qint64> processIdsByName(const QString &programFileName)
{
    QList<qint64> ids;
    if (programFileName.isEmpty())
        return ids;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries
        = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self || hasEnded(pid))
            continue;
        if (programNameOf(QStringLiteral("/proc/") + entry) == programFileName)
            ids.append(pid);
    }
    return ids;
}

int terminateByName(const QString &programFileName, int graceMs)
{
    const QList<qint64> ids = processIdsByName(programFileName);
    QList<qint64> signalled;
    // All are signalled before any wait, so they shut down side by side.
    for (qint64 pid : ids) {
        if (::kill(pid_t(pid), SIGTERM) == 0)
            signalled.append(pid);
    }
    int ended = 0;
    // One deadline covers the whole list: with 3000 ms and three processes the polite phase takes
    // about 3 seconds, not 9.
    QDeadlineTimer deadline(graceMs);
    for (qint64 pid : std::as_const(signalled)) {
        while (!hasEnded(pid) && !deadline.hasExpired())
            QThread::msleep(20);
        if (!hasEnded(pid)) {
            ::kill(pid_t(pid), SIGKILL);
            // SIGKILL cannot be ignored, but the end is not immediate. Each forced process gets up
            // to 2 seconds more, on top of graceMs.
            QDeadlineTimer killDeadline(2000);
            while (!hasEnded(pid) && !killDeadline.hasExpired())
                QThread::msleep(10);
        }
        if (hasEnded(pid))
            ++ended;
    }
    return ended;
}

#endif

} // namespace platform

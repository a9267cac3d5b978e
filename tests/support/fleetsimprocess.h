#pragma once
// Starts the built fleetsim program on free loopback ports for a test or a benchmark, reads the
// ports it prints and stops it with SIGTERM. The one launcher of the simulator outside itself.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

#ifndef FLEETSIM_BINARY
#error "FLEETSIM_BINARY names the built simulator (rovlane_add_tests DEPENDS fleetsim sets it)"
#endif

class FleetSimProcess
{
public:
    ~FleetSimProcess() { stop(); }

    // Starts the program with a database in dbDir; false when it did not print its ports.
    bool start(const QString &dbFile, const QStringList &extra = {})
    {
        QStringList args = {QStringLiteral("--monitor-port"), QStringLiteral("0"),
            QStringLiteral("--query-port"), QStringLiteral("0"), QStringLiteral("--video-port"),
            QStringLiteral("0"), QStringLiteral("--db"), dbFile};
        args += extra;
        m_process.setProgram(QStringLiteral(FLEETSIM_BINARY));
        m_process.setArguments(args);
        // The log goes to a file: an unread pipe would fill up and stall the program.
        m_logFile = dbFile + QStringLiteral(".log");
        m_process.setStandardErrorFile(m_logFile, QIODevice::Append);
#ifdef Q_OS_LINUX
        // The simulator goes with its starter on every way out, a crash or an abort included:
        // a fleet of 20,000 left running loads the machine for whoever comes next.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        QDeadlineTimer deadline(startTimeoutMs);
        while (!deadline.hasExpired() && (monitorPort == 0 || queryPort == 0)) {
            if (!m_process.waitForReadyRead(200) && m_process.state() != QProcess::Running)
                break;
            out += m_process.readAllStandardOutput();
            for (const QByteArray &line : out.split('\n')) {
                if (line.startsWith("monitor-port="))
                    monitorPort = quint16(line.mid(13).trimmed().toUInt());
                if (line.startsWith("video-port="))
                    videoPort = quint16(line.mid(11).trimmed().toUInt());
                if (line.startsWith("query-port="))
                    queryPort = quint16(line.mid(11).trimmed().toUInt());
            }
        }
        return monitorPort != 0 && queryPort != 0;
    }

    // SIGTERM, so that the program stores its state as on a normal stop.
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode();
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    bool isRunning() const
    {
        return m_process.state() == QProcess::Running;
    }
    QByteArray log()
    {
        QFile f(m_logFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A large seeded fleet takes longer to come up.
    int startTimeoutMs = 20000;
    quint16 monitorPort = 0;
    quint16 queryPort = 0;
    quint16 videoPort = 0; // 0 also when the video service could not listen

private:
    QProcess m_process;
    QString m_logFile;
};

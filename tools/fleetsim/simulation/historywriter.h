#pragma once
// Writes the position history on a thread of its own, in one transaction per second, so that the
// stream never waits for the disk. Rows beyond a bounded backlog are dropped and counted.
#include "store/simrows.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class HistoryWriter : public QThread
{
    Q_OBJECT
public:
    explicit HistoryWriter(const QString &dbFile, QObject *parent = nullptr);
    ~HistoryWriter() override;

    // Any thread.
    void push(const QList<HistoryRow> &rows);
    // Writes what is queued and ends the thread.
    void finish();
    qint64 dropped() const;
    qint64 written() const;

protected:
    void run() override;

private:
    static constexpr qsizetype MaxBacklog = 500000;
    QString m_file;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    QList<HistoryRow> m_queue;
    bool m_stop = false;
    qint64 m_dropped = 0;
    qint64 m_written = 0;
};

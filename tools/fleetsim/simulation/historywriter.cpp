/*
 * Buffers position rows in memory and writes them to the database from its own thread. Callers
 * append to a queue under a mutex. The loop in run() takes the whole queue about once a second and
 * passes it to the history store as one batch. The same mutex guards the stop flag and both
 * counters, and it is not held during a database write.
 */
#include "simulation/historywriter.h"

#include "common/simlog.h"
#include "store/simstore.h"

HistoryWriter::HistoryWriter(const QString &dbFile, QObject *parent)
    : QThread(parent)
    , m_file(dbFile)
{ }

HistoryWriter::~HistoryWriter()
{
    finish();
}

void HistoryWriter::push(const QList<HistoryRow> &rows)
{
    // A batch is accepted or dropped as a whole: with 499990 rows queued, a push of 20 would make
    // 500010, so all 20 are counted as dropped.
    QMutexLocker lock(&m_mutex);
    if (m_queue.size() + rows.size() > MaxBacklog) {
        m_dropped += rows.size();
        return;
    }
    m_queue += rows;
}

void HistoryWriter::finish()
{
    {
        // Setting the flag under the mutex means run() either sees it before waiting or is woken
        // by it. The lock must be released before wait(), because run() needs it to finish.
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    if (isRunning())
        wait();
}

qint64 HistoryWriter::dropped() const
{
    QMutexLocker lock(&m_mutex);
    return m_dropped;
}

qint64 HistoryWriter::written() const
{
    QMutexLocker lock(&m_mutex);
    return m_written;
}

void HistoryWriter::run()
{
    // Qt allows an SQL connection only in the thread that created it, so the store is built here
    // and not in the constructor.
    SimStore db(QStringLiteral("fleetsim-history"));
    QString error;
    if (!db.open(m_file, &error)) {
        simlog::write(QStringLiteral("history: cannot open the database: ") + error);
        return;
    }
    for (;;) {
        QList<HistoryRow> rows;
        bool stop = false;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_stop)
                m_wake.wait(&m_mutex, 1000); // gather about a second's worth per transaction
            // The swap empties the queue in constant time, so push() is held up only briefly.
            rows.swap(m_queue);
            stop = m_stop;
        }
        if (!rows.isEmpty()) {
            if (db.history().write(rows)) {
                QMutexLocker lock(&m_mutex);
                m_written += rows.size();
            } else {
                simlog::write(QStringLiteral("history: write failed: ") + db.lastError());
            }
        }
        // Rows pushed during the last write are still in the queue. In that case the loop goes
        // round again, now without waiting, and ends once the queue is empty.
        if (stop) {
            QMutexLocker lock(&m_mutex);
            if (m_queue.isEmpty())
                break;
        }
    }
}

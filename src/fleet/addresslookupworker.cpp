/*
 * Runs address lookups on a thread of their own. enqueue appends a request and starts the thread
 * if needed; run takes the front request, calls the resolver with the mutex released and emits
 * placeResolved. The mutex guards the queue, the resolver, the switches and the generation
 * counter, and stop ends the loop for good.
 */
#include "fleet/addresslookupworker.h"

#include <QDeadlineTimer>

AddressLookupWorker::AddressLookupWorker(QObject *parent)
    : QThread(parent)
{ }

AddressLookupWorker::~AddressLookupWorker()
{
    stop();
}

void AddressLookupWorker::setResolver(Resolver resolver)
{
    QMutexLocker lock(&m_mutex);
    m_resolver = std::move(resolver);
}

bool AddressLookupWorker::enqueue(const QString &deviceNo, double lon, double lat)
{
    {
        QMutexLocker lock(&m_mutex);
        // Set before the checks, so even a refused request switches lookups on.
        m_enabled = true;
        if (m_stop)
            return false;
        if (int(m_queue.size()) >= MaxQueue)
            return false;
        m_queue.push_back({deviceNo, lon, lat});
        m_wake.wakeAll();
    }
    if (!isRunning())
        start(QThread::LowPriority);
    return true;
}

void AddressLookupWorker::setLookupEnabled(bool enabled)
{
    QMutexLocker lock(&m_mutex);
    m_enabled = enabled;
    m_wake.wakeAll();
}

bool AddressLookupWorker::isLookupEnabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabled;
}

void AddressLookupWorker::dropQueue()
{
    QMutexLocker lock(&m_mutex);
    m_queue.clear();
    ++m_generation;
}

int AddressLookupWorker::queued() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

void AddressLookupWorker::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    wait();
}

void AddressLookupWorker::run()
{
    QMutexLocker lock(&m_mutex);
    while (!m_stop) {
        if (!m_enabled || m_queue.empty()) {
            m_wake.wait(&m_mutex, 10);
            continue;
        }
        // The entry stays queued (and counts against the cap) until its answer is back.
        const Request request = m_queue.front();
        // dropQueue raises the counter. A changed value means the front entry is no longer this
        // request, so popping would remove another one or hit an empty queue.
        const quint64 generation = m_generation;
        const Resolver resolver = m_resolver;
        // Released so that enqueue and dropQueue do not block while the resolver works on its own
        // copy.
        lock.unlock();
        const QString place = resolver ? resolver(request.lon, request.lat) : QString();
        lock.relock();
        if (generation == m_generation) { // else dropped meanwhile: the model was emptied
            m_queue.pop_front();
            lock.unlock();
            Q_EMIT placeResolved(request.deviceNo, place);
            lock.relock();
        }
        const QDeadlineTimer pause(PauseMs);
        // A loop, because enqueue also wakes this wait and would cut the pause short.
        while (!m_stop && !pause.hasExpired())
            m_wake.wait(&m_mutex, pause);
    }
}

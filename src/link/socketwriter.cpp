/*
 * Sends lines for numbered connections, directly from send() when nothing is ahead of them,
 * otherwise through a queue that run() drains. One mutex guards the queue, the byte count and the
 * failure record, and is released while the thread writes. A failure closes the socket and drops
 * that connection's queued lines; takeFailure() then hands it out once.
 */
#include "link/socketwriter.h"

#include <algorithm>

SocketWriter::SocketWriter(QObject *parent)
    : QThread(parent)
{ }

SocketWriter::~SocketWriter()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // An item already being written is finished first, so this can last as long as that write;
    // items still queued are not sent.
    wait();
}

void SocketWriter::setTimeoutMs(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_timeoutMs = ms;
}

void SocketWriter::setBacklogCap(qsizetype bytes)
{
    QMutexLocker lock(&m_mutex);
    m_cap = bytes;
}

qsizetype SocketWriter::backlog() const
{
    QMutexLocker lock(&m_mutex);
    return m_backlog;
}

bool SocketWriter::finished(quint64 serial) const
{
    // The caller holds m_mutex. Serials must start at 1, since 0 counts as finished from the
    // outset.
    return serial <= m_discarded || serial == m_failedSerial;
}

bool SocketWriter::send(
    const std::shared_ptr<ClientSocket> &socket, quint64 serial, QByteArray bytes)
{
    QMutexLocker lock(&m_mutex);
    if (finished(serial))
        return false;
    qsizetype offset = 0;
    // Nothing waits before it: what the socket takes now needs no trip through the thread.
    if (m_queue.empty() && !m_busy) {
        // If 4 of 10 bytes go out here, the item is queued with offset 4 and adds 6 to the
        // backlog.
        offset = socket->writeNow(bytes);
        if (offset < 0) {
            fail(socket, serial, ClientSocket::Write::Failed);
            return false;
        }
        if (offset == bytes.size())
            return true;
    }
    const qsizetype rest = bytes.size() - offset;
    // A healthy link drains the backlog as it comes; one this long has a server that stopped
    // reading, even before the time-out of the line in front says so.
    if (m_backlog + rest > m_cap) {
        fail(socket, serial, ClientSocket::Write::TimedOut);
        return false;
    }
    m_backlog += rest;
    m_queue.push_back({socket, serial, std::move(bytes), offset});
    m_wake.wakeOne();
    return true;
}

void SocketWriter::fail(
    const std::shared_ptr<ClientSocket> &socket, quint64 serial, ClientSocket::Write result)
{
    m_failedSerial = serial;
    m_failure = {result, socket->close()};
    m_failureTold = false;
    // What waits behind the failed line cannot go out either: the one notice covers it.
    std::erase_if(m_queue, [this, serial](const Item &item) {
        if (item.serial != serial)
            return false;
        m_backlog -= item.bytes.size() - item.offset;
        return true;
    });
}

void SocketWriter::discard(quint64 serial, bool forgetFailure)
{
    QMutexLocker lock(&m_mutex);
    // The mark never moves back, so a late call with a lower serial cannot revive a connection. A
    // write in progress is not in the queue; run() sees the mark afterwards and drops its failure.
    m_discarded = std::max(m_discarded, serial);
    std::erase_if(m_queue, [this](const Item &item) {
        if (item.serial > m_discarded)
            return false;
        m_backlog -= item.bytes.size() - item.offset;
        return true;
    });
    if (forgetFailure && m_failedSerial <= m_discarded)
        m_failureTold = true;
}

std::optional<SocketWriter::Failure> SocketWriter::takeFailure(quint64 serial)
{
    QMutexLocker lock(&m_mutex);
    if (m_failureTold || serial != m_failedSerial)
        return std::nullopt;
    m_failureTold = true;
    return m_failure;
}

void SocketWriter::run()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (!m_stop && m_queue.empty())
            m_wake.wait(&m_mutex);
        if (m_stop)
            return;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        // The backlog leaves out the item in hand; m_busy takes over, keeping send() from writing
        // ahead of it.
        m_backlog -= item.bytes.size() - item.offset;
        m_busy = true;
        const int timeoutMs = m_timeoutMs;
        lock.unlock();
        const ClientSocket::Write result
            = item.socket->write(QByteArrayView(item.bytes).sliced(item.offset), timeoutMs);
        lock.relock();
        m_busy = false;
        // send() or discard() may have ended this connection during the write; its failure is then
        // not recorded or signalled again.
        if (result == ClientSocket::Write::Done || finished(item.serial))
            continue;
        fail(item.socket, item.serial, result);
        // A directly connected slot may call takeFailure(), which would deadlock on the mutex if
        // it were still held.
        lock.unlock();
        Q_EMIT writeFailed(item.serial);
        lock.relock();
    }
}

#pragma once
// The writer thread of the monitoring connection. A line goes out at once when the socket takes
// it; what a full socket leaves over waits here for the thread, so the main thread never waits
// on a server that stops reading. A write that fails, or waits past the time-out, closes its
// connection and is recorded, for the main thread to tell the operator once.
#include "link/clientsocket.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <memory>
#include <optional>

class SocketWriter : public QThread
{
    Q_OBJECT
public:
    explicit SocketWriter(QObject *parent = nullptr);
    ~SocketWriter() override; // stops the thread

    void setTimeoutMs(int ms);
    // Bytes that may wait for a server that does not read before its connection counts as
    // stalled.
    void setBacklogCap(qsizetype bytes);

    // Queues `bytes` for connection `serial` (in order, after what waits already). False when
    // the connection has failed already, or fails now: the write failed, or the backlog would
    // pass its cap; then the connection is closed and the failure recorded.
    bool send(const std::shared_ptr<ClientSocket> &socket, quint64 serial, QByteArray bytes);
    // The link left the connections up to `serial`: what waits for them is dropped unsent,
    // failing quietly; with `forgetFailure` a failure of theirs not told yet is dropped too.
    void discard(quint64 serial, bool forgetFailure);
    // Bytes waiting for the thread.
    qsizetype backlog() const;

    struct Failure
    {
        ClientSocket::Write result = ClientSocket::Write::Failed;
        bool closedHere = false; // this failure closed the connection
    };
    // The failure of connection `serial`, once: whoever takes it tells the operator.
    std::optional<Failure> takeFailure(quint64 serial);

Q_SIGNALS:
    // A write of connection `serial` failed on the writer thread (emitted there).
    void writeFailed(quint64 serial);

protected:
    void run() override;

private:
    struct Item
    {
        std::shared_ptr<ClientSocket> socket;
        quint64 serial = 0;
        QByteArray bytes;
        qsizetype offset = 0; // what went out already
    };
    bool finished(quint64 serial) const;
    void fail(
        const std::shared_ptr<ClientSocket> &socket, quint64 serial, ClientSocket::Write result);

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Item> m_queue;
    qsizetype m_backlog = 0;
    qsizetype m_cap = 16 * 1024 * 1024;
    int m_timeoutMs = 5000;
    bool m_busy = false; // the thread writes an item outside the lock
    bool m_stop = false;
    quint64 m_discarded = 0; // connections up to this one were left by the link
    quint64 m_failedSerial = 0;
    Failure m_failure;
    bool m_failureTold = true;
};

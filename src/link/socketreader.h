#pragma once
// The reader thread of the monitoring connection: cuts what arrives into lines, decodes them and
// queues them, a block per read.
// It always works on, and closes, the connection it started reading.
#include "link/inboundqueue.h"

#include <QMutex>
#include <QThread>
#include <atomic>
#include <memory>

class ClientSocket;

// What the main thread and the reader share: the current connection and the queue.
struct LinkShared
{
    QMutex connectionLock;
    std::shared_ptr<ClientSocket> connection;
    InboundQueue queue;
    std::atomic<qsizetype> lineCap {4 * 1024 * 1024};
    std::atomic<qsizetype> queueCap {64 * 1024 * 1024};

    quint64 serial = 0; // counts the connections; guarded by connectionLock

    std::shared_ptr<ClientSocket> current(quint64 *serialOut = nullptr);
    void replace(std::shared_ptr<ClientSocket> socket);
    // Queues lines of `socket` only while it is still the current connection, checked under
    // the connection lock: once replace() returned, none of the old connection's lines follow.
    // False when the queue was full.
    bool appendIfCurrent(const std::shared_ptr<ClientSocket> &socket, InboundQueue::Block block);
};

class SocketReader : public QThread
{
    Q_OBJECT
public:
    explicit SocketReader(std::shared_ptr<LinkShared> shared, QObject *parent = nullptr);

    // The decoded texts of framed lines, blank ones left out, as the reader queues them.
    static InboundQueue::Block decodeBlock(const QList<QByteArray> &lines);

Q_SIGNALS:
    // The reader closed connection `serial`: the server closed it or a read failed, or (when
    // `overflow`) the queue was full. Emitted on the reader thread.
    void connectionLost(quint64 serial, bool overflow);

protected:
    void run() override;

private:
    std::shared_ptr<LinkShared> m_shared;
};

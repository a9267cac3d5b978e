/*
 * Runs the reading loop of a connection: received bytes are cut into lines, decoded from GBK and
 * appended to the shared queue in one batch per read. Each round fetches the current socket
 * afresh, so a replacement is picked up without restarting the thread. An interruption request
 * ends the loop at the next round.
 */
#include "link/treadthread.h"

#include "core/gbk.h"
#include "link/clientsocket.h"
#include "link/lineframer.h"

std::shared_ptr<ClientSocket> LinkShared::current()
{
    QMutexLocker lock(&connectionLock);
    // The returned copy keeps the socket alive for its user even if replace() swaps it out
    // meanwhile.
    return connection;
}

void LinkShared::replace(std::shared_ptr<ClientSocket> socket)
{
    QMutexLocker lock(&connectionLock);
    connection = std::move(socket);
}

TreadThread::TreadThread(std::shared_ptr<LinkShared> shared, QObject *parent)
    : QThread(parent), m_shared(std::move(shared))
{
}

void TreadThread::run()
{
    std::shared_ptr<ClientSocket> reading;
    LineFramer framer(m_shared->lineCap);
    QByteArray chunk;
    QList<QByteArray> lines;
    while (!isInterruptionRequested()) {
        std::shared_ptr<ClientSocket> socket = m_shared->current();
        if (socket != reading) {
            reading = socket;
            // A half line left from the old connection must not be joined to the first bytes of
            // the new one. A changed lineCap also takes effect here.
            framer = LineFramer(m_shared->lineCap);
        }
        if (!socket || !socket->isConnected()) {
            msleep(10);
            continue;
        }
        chunk.clear();
        const ClientSocket::Read r = socket->read(&chunk, 100);
        if (r == ClientSocket::Read::Idle)
            continue;
        lines.clear();
        bool closeNow = r == ClientSocket::Read::Closed;
        if (r == ClientSocket::Read::Data)
            framer.feed(chunk, &lines);
        else if (framer.hasPartial())
            lines.append(framer.takePartial()); // the server closed before CR LF: keep the rest
        QList<QString> texts;
        texts.reserve(lines.size());
        for (const QByteArray &line : std::as_const(lines)) {
            if (line.isEmpty()) {
                // An empty line cannot be told from a closed connection.
                closeNow = true;
                // Lines before the blank one are still queued, those after it are dropped: "A",
                // "", "B" queues only "A".
                break;
            }
            texts.append(gbk::decode(line));
        }
        // A reconnect may have replaced this connection meanwhile: its lines are stale then.
        if (!texts.isEmpty() && m_shared->current() == socket)
            m_shared->queue.append(texts);
        if (closeNow)
            socket->close();
    }
}

#include "link/socketreader.h"

#include "core/gbk.h"
#include "link/clientsocket.h"
#include "link/lineframer.h"

std::shared_ptr<ClientSocket> LinkShared::current(quint64 *serialOut)
{
    QMutexLocker lock(&connectionLock);
    if (serialOut)
        *serialOut = serial;
    return connection;
}

void LinkShared::replace(std::shared_ptr<ClientSocket> socket)
{
    QMutexLocker lock(&connectionLock);
    connection = std::move(socket);
    ++serial;
}

bool LinkShared::appendIfCurrent(
    const std::shared_ptr<ClientSocket> &socket, InboundQueue::Block block)
{
    QMutexLocker lock(&connectionLock);
    if (connection != socket)
        return true;
    return queue.append(std::move(block), queueCap);
}

InboundQueue::Block SocketReader::decodeBlock(const QList<QByteArray> &lines)
{
    InboundQueue::Block block;
    qsizetype total = 0;
    for (const QByteArray &line : lines)
        total += line.size() + 1;
    // GBK never gives more characters than bytes: the block is allocated once.
    block.text.reserve(total);
    for (const QByteArray &line : lines) {
        // A blank line (or one cut to nothing at a zero byte) carries nothing: skipped.
        if (line.isEmpty())
            continue;
        const qsizetype start = block.text.size();
        gbk::decodeAppend(line, block.text);
        block.endLine(start);
    }
    return block;
}

SocketReader::SocketReader(std::shared_ptr<LinkShared> shared, QObject *parent)
    : QThread(parent)
    , m_shared(std::move(shared))
{ }

void SocketReader::run()
{
    std::shared_ptr<ClientSocket> reading;
    quint64 readingSerial = 0;
    LineFramer framer(m_shared->lineCap);
    QByteArray chunk;
    QList<QByteArray> lines;
    while (!isInterruptionRequested()) {
        quint64 serial = 0;
        std::shared_ptr<ClientSocket> socket = m_shared->current(&serial);
        if (socket != reading) {
            reading = socket;
            readingSerial = serial;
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
        InboundQueue::Block block = decodeBlock(lines);
        // A reconnect may have replaced this connection meanwhile: its lines are stale then.
        // A full queue (a flood, or a main thread held up) drops the connection instead of
        // growing without limit; the reconnect restores the state.
        bool overflow = false;
        if (block.lines > 0)
            overflow = !m_shared->appendIfCurrent(socket, std::move(block));
        if ((closeNow || overflow) && socket->close())
            Q_EMIT connectionLost(readingSerial, overflow);
    }
}

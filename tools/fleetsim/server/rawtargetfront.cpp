/*
 * Relays each accepted client connection to the loopback backend over a second socket of its own,
 * running the client's bytes through encodeRequestLine() on the way and returning the answers
 * untouched. Two values shared by the handlers of one connection carry its state: whether the
 * request line has ended, and what arrived before the backend was connected.
 */
#include "server/rawtargetfront.h"

#include <QTcpSocket>
#include <memory>

RawTargetFront::RawTargetFront(quint16 backendPort, QObject *parent)
    : QObject(parent)
    , m_backend(backendPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RawTargetFront::accept);
}

bool RawTargetFront::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QByteArray RawTargetFront::encodeRequestLine(const QByteArray &chunk, bool &lineDone)
{
    if (lineDone)
        return chunk;
    static const char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(chunk.size());
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const auto c = static_cast<unsigned char>(chunk[i]);
        // The flag is tested for each byte, so whatever shares a chunk with the end of the request
        // line stays as it is. Byte 0xB4 becomes "%B4": 0xB4 >> 4 is 11, 'B', and 0xB4 & 15 is 4.
        if (lineDone || c < 0x80) {
            out += char(c);
            if (c == '\n')
                lineDone = true;
            continue;
        }
        out += '%';
        out += Hex[c >> 4];
        out += Hex[c & 15];
    }
    return out;
}

void RawTargetFront::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // A child of the client socket, so the deleteLater() on the client's disconnect frees
        // both.
        auto *backend = new QTcpSocket(client);
        // The client makes one request a connection; a later one on a kept connection passes
        // as it came.
        auto lineDone = std::make_shared<bool>(false);
        auto pending = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::readyRead, backend, [client, backend, lineDone, pending] {
            const QByteArray data = encodeRequestLine(client->readAll(), *lineDone);
            if (backend->state() == QAbstractSocket::ConnectedState)
                backend->write(data);
            else
                *pending += data;
        });
        // Flushes what came in during the connect; later data is written directly, so the byte
        // order holds.
        connect(backend, &QTcpSocket::connected, backend, [backend, pending] {
            backend->write(*pending);
            pending->clear();
        });
        connect(backend, &QTcpSocket::readyRead, client,
            [client, backend] { client->write(backend->readAll()); });
        // Either side closing closes the other once what it sent has gone.
        connect(backend, &QTcpSocket::disconnected, client, [client, backend] {
            client->write(backend->readAll());
            client->disconnectFromHost();
        });
        connect(backend, &QTcpSocket::errorOccurred, client,
            [client](QAbstractSocket::SocketError) { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, [client, backend] {
            backend->disconnectFromHost();
            client->deleteLater();
        });
        backend->connectToHost(QHostAddress::LocalHost, m_backend);
    }
}

#pragma once
// Scripted peers on 127.0.0.1 for wire-level tests: an HTTP responder and a monitoring server.
// Each runs in a thread of its own, since the client blocks its thread while it talks to them.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <utility>

// A TCP server on 127.0.0.1 with a thread of its own. Subclasses start it in their constructor
// and stop it in their destructor, so that no connection reaches a half-destroyed peer.
class LoopbackServer
{
public:
    quint16 port() const { return m_server.serverPort(); }

protected:
    void startServer(std::function<void()> onConnection)
    {
        m_thread.start();
        m_server.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_server,
            [this, onConnection] {
                m_server.listen(QHostAddress::LocalHost, 0);
                QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, onConnection);
            },
            Qt::BlockingQueuedConnection);
    }
    void stopServer()
    {
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                m_server.close();
                qDeleteAll(m_server.findChildren<QTcpSocket *>());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QThread m_thread;
    QTcpServer m_server;
};

// Records every request and answers with a scripted reply.
class HttpPeer : public LoopbackServer
{
public:
    struct Request
    {
        QByteArray head; // request line and headers, CR LF included
        QByteArray body;
        QByteArray target() const { return head.left(head.indexOf("\r\n")).split(' ').value(1); }
        QByteArray line() const { return head.left(head.indexOf("\r\n")); }
    };

    HttpPeer()
    {
        startServer([this] { accept(); });
    }
    ~HttpPeer() { stopServer(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // The body answered to requests whose target starts with `prefix` (first match wins).
    void setReply(const QByteArray &body, const QByteArray &status = "200 OK")
    {
        QMutexLocker l(&m_mutex);
        m_status = status;
        m_body = body;
    }
    void setRoute(std::function<QByteArray(const QByteArray &target)> route)
    {
        QMutexLocker l(&m_mutex);
        m_route = std::move(route);
    }
    // Accepts but never answers.
    void setSilent(bool silent)
    {
        QMutexLocker l(&m_mutex);
        m_silent = silent;
    }
    QList<Request> requests() const
    {
        QMutexLocker l(&m_mutex);
        return m_requests;
    }
    // Requests whose target starts with `prefix` wait for their reply until release().
    void hold(const QByteArray &prefix)
    {
        QMutexLocker l(&m_mutex);
        m_holdPrefix = prefix;
    }
    int heldCount() const
    {
        QMutexLocker l(&m_mutex);
        return int(m_held.size());
    }
    // Answers the held requests and holds no more.
    void release()
    {
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                QList<Held> held;
                {
                    QMutexLocker l(&m_mutex);
                    held = std::exchange(m_held, {});
                    m_holdPrefix.clear();
                }
                for (const Held &h : held) {
                    if (h.socket)
                        reply(h.socket, h.status, h.body);
                }
            },
            Qt::BlockingQueuedConnection);
    }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            s->setParent(&m_server);
            auto *buffer = new QByteArray;
            QObject::connect(s, &QObject::destroyed, s, [buffer] { delete buffer; });
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                buffer->append(s->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Request r;
                r.head = buffer->left(end + 4);
                qsizetype length = 0;
                for (const QByteArray &h : r.head.split('\n')) {
                    if (h.toLower().startsWith("content-length:"))
                        length = h.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < end + 4 + length)
                    return;
                r.body = buffer->mid(end + 4, length);
                buffer->clear();
                QByteArray status, body;
                bool silent;
                {
                    QMutexLocker l(&m_mutex);
                    m_requests.append(r);
                    silent = m_silent;
                    status = m_status;
                    body = m_route ? m_route(r.target()) : m_body;
                    if (!m_holdPrefix.isEmpty() && r.target().startsWith(m_holdPrefix)) {
                        m_held.append({s, status, body});
                        return;
                    }
                }
                if (silent)
                    return;
                reply(s, status, body);
            });
        }
    }
    static void reply(QTcpSocket *s, const QByteArray &status, const QByteArray &body)
    {
        s->write("HTTP/1.0 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    mutable QMutex m_mutex;
    QList<Request> m_requests;
    QByteArray m_status = "200 OK";
    QByteArray m_body;
    std::function<QByteArray(const QByteArray &)> m_route;
    bool m_silent = false;
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QByteArray status;
        QByteArray body;
    };
    QByteArray m_holdPrefix;
    QList<Held> m_held;
};

// A monitoring server: records the bytes each connection sent, answers lines by prefix, and
// lets the test push bytes or close the connection.
class MonitorPeer : public LoopbackServer
{
public:
    MonitorPeer()
    {
        startServer([this] { accept(); });
    }
    ~MonitorPeer() { stopServer(); }

    // Lines starting with `prefix` are answered with `reply` (CR LF added); empty reply: none.
    void answer(const QByteArray &prefix, const QByteArray &reply, bool once = false)
    {
        QMutexLocker l(&m_mutex);
        m_answers.append({prefix, reply, once});
    }
    // Bytes received per connection, in connection order.
    QList<QByteArray> received() const
    {
        QMutexLocker l(&m_mutex);
        return m_received;
    }
    int connections() const
    {
        QMutexLocker l(&m_mutex);
        return int(m_received.size());
    }
    // Writes raw bytes to the newest connection, one write call per chunk (separate segments
    // when a pause lies between them).
    void send(const QByteArray &bytes)
    {
        QMetaObject::invokeMethod(
            &m_server,
            [this, bytes] {
                if (m_current) {
                    m_current->write(bytes);
                    m_current->flush();
                }
            },
            Qt::BlockingQueuedConnection);
    }
    void closeClient()
    {
        QMetaObject::invokeMethod(
            &m_server,
            [this] {
                if (m_current)
                    m_current->disconnectFromHost();
            },
            Qt::BlockingQueuedConnection);
    }
    bool clientClosed() const
    {
        bool closed = true;
        QMetaObject::invokeMethod(
            const_cast<QTcpServer *>(&m_server),
            [this, &closed] {
                closed = !m_current || m_current->state() != QAbstractSocket::ConnectedState;
            },
            Qt::BlockingQueuedConnection);
        return closed;
    }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            s->setParent(&m_server);
            m_current = s;
            int index;
            {
                QMutexLocker l(&m_mutex);
                m_received.append(QByteArray());
                index = int(m_received.size()) - 1;
            }
            auto *pending = new QByteArray;
            QObject::connect(s, &QObject::destroyed, s, [pending] { delete pending; });
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, index, pending] {
                const QByteArray data = s->readAll();
                QList<QByteArray> replies;
                {
                    QMutexLocker l(&m_mutex);
                    m_received[index] += data;
                    pending->append(data);
                    qsizetype end;
                    while ((end = pending->indexOf("\r\n")) >= 0) {
                        const QByteArray line = pending->left(end);
                        pending->remove(0, end + 2);
                        for (qsizetype i = 0; i < m_answers.size(); ++i) {
                            const Answer a = m_answers[i];
                            if (line.startsWith(a.prefix)) {
                                if (!a.reply.isEmpty())
                                    replies.append(a.reply);
                                if (a.once)
                                    m_answers.removeAt(i);
                                break;
                            }
                        }
                    }
                }
                for (const QByteArray &r : replies)
                    s->write(r + "\r\n");
            });
        }
    }

    QTcpSocket *m_current = nullptr;
    mutable QMutex m_mutex;
    QList<QByteArray> m_received;
    struct Answer
    {
        QByteArray prefix;
        QByteArray reply;
        bool once;
    };
    QList<Answer> m_answers;
};

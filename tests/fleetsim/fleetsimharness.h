/*
 * Drives a fleetsim process through raw sockets with blocking waits, so the helpers need no
 * running event loop. LineClient sends lines and cuts the received bytes back into lines, using
 * one buffer that its reading methods share. loginLine() builds an encrypted login for sendLine(),
 * while httpRaw() opens a separate connection for each request. Time-outs and early closes come
 * back as empty optionals or false, which leaves the assertions to the caller.
 */
#pragma once
// Test harness: starts the fleetsim program on free ports, speaks its line protocol and plain
// HTTP/1.0 over raw sockets on 127.0.0.1.
#include "core/gbk.h"
#include "core/textcipher.h"
#include "fleetsimprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

// A scripted monitoring client.
class LineClient
{
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_socket.waitForConnected(5000);
    }
    void sendLine(const QByteArray &line)
    {
        m_socket.write(line + "\r\n");
        m_socket.flush();
    }
    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The next line without CR LF; nothing on time-out or close.
    std::optional<QByteArray> readLine(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // The buffer is searched before the deadline and the socket are checked, so complete
            // lines already received are still handed out after a close. One read may bring
            // several lines or part of one; a tail without CR LF stays buffered for the next call.
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end >= 0) {
                QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                ++linesRead;
                return line;
            }
            if (deadline.hasExpired())
                return std::nullopt;
            // Bytes that Qt already holds are checked first, because waitForReadyRead() waits for
            // new data and could sit out the time-out beside them.
            if (m_socket.bytesAvailable() == 0
                && !m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                if (m_socket.state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
                    return std::nullopt;
            }
            m_buffer += m_socket.readAll();
        }
    }
    // Reads until a line satisfies pred; the lines before it go to *skipped.
    std::optional<QByteArray> readUntil(const std::function<bool(const QByteArray &)> &pred,
        int timeoutMs = 5000, QList<QByteArray> *skipped = nullptr)
    {
        // One deadline covers the whole search and each readLine() gets only the time left, so a
        // steady stream of other lines cannot extend it.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            auto line = readLine(int(std::max<qint64>(1, deadline.remainingTime())));
            if (!line)
                return std::nullopt;
            if (pred(*line))
                return line;
            if (skipped)
                skipped->append(*line);
        }
        return std::nullopt;
    }
    bool waitForClose(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            // Short waits keep the socket state current without an event loop; what arrives is
            // kept for readLine() and pending().
            if (m_socket.waitForReadyRead(50))
                m_buffer += m_socket.readAll();
        }
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }
    QTcpSocket &socket() { return m_socket; }
    QByteArray pending() const { return m_buffer; }
    qint64 linesRead = 0;

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

inline QByteArray credentialItems(
    const QString &user, const QString &password, const QString &key = QStringLiteral("mplorva"))
{
    const TextCipher cipher(key);
    return cipher.encryptToHex(user).toLatin1() + ',' + cipher.encryptToHex(password).toLatin1()
        + ",2018.138";
}

inline QByteArray loginLine(const QString &user, const QString &password)
{
    return "$WGX,LOGIN," + credentialItems(user, password);
}

struct HttpReply
{
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// Sends raw request bytes and reads the reply (by Content-Length, or to the close).
inline std::optional<HttpReply> httpRaw(
    quint16 port, const QByteArray &request, int timeoutMs = 10000)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(5000))
        return std::nullopt;
    s.write(request);
    s.flush();
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            HttpReply r;
            r.headers = data.left(headEnd);
            // "HTTP/1.0 200 OK" split at the spaces gives 200 from value(1); a first line without
            // a second word gives 0.
            const QList<QByteArray> first = r.headers.split('\n').first().split(' ');
            r.status = first.value(1).toInt();
            // -1 means that no Content-Length was seen. A stated length of 0 is different: it
            // completes at once with an empty body.
            qsizetype length = -1;
            for (const QByteArray &h : r.headers.split('\n')) {
                if (h.toLower().startsWith("content-length:"))
                    length = h.mid(15).trimmed().toLongLong();
            }
            if (length >= 0 && data.size() >= headEnd + 4 + length) {
                r.body = data.mid(headEnd + 4, length);
                return r;
            }
            // Without a length, only the close marks the end of the body.
            if (length < 0 && s.state() != QAbstractSocket::ConnectedState) {
                r.body = data.mid(headEnd + 4);
                return r;
            }
        }
        // A close before the headers are complete means no reply. With complete headers the loop
        // goes round again, so that the checks above can return the body.
        if (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState
            && s.bytesAvailable() == 0) {
            if (data.indexOf("\r\n\r\n") < 0)
                return std::nullopt;
        }
        data += s.readAll();
    }
    return std::nullopt;
}

inline std::optional<HttpReply> httpGet(quint16 port, const QByteArray &target)
{
    return httpRaw(port,
        "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
}

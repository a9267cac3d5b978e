#pragma once
// One TCP connection to the monitoring server over the OS socket API. The reader thread reads
// while the main thread writes and closes; close() only shuts the socket down (waking a blocked
// reader), the descriptor itself is released with the last owner, so it is never reused under
// a reader's feet.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

struct addrinfo;

class ClientSocket
{
public:
    // Blocking connect bounded by `timeoutMs`, name resolution included; the result may be
    // unconnected (failure is not reported otherwise).
    static std::shared_ptr<ClientSocket> connectTo(const QString &host, int port, int timeoutMs);
    // Replaces getaddrinfo (tests); an empty function restores it.
    using NameResolver = std::function<int(
        const char *host, const char *service, const addrinfo *hints, addrinfo **out)>;
    static void setNameResolver(NameResolver resolver);
    ~ClientSocket();
    ClientSocket(const ClientSocket &) = delete;
    ClientSocket &operator=(const ClientSocket &) = delete;

    bool isConnected() const { return m_connected; }
    enum class Write { Done, Failed, TimedOut };
    // Writes all bytes, waiting at most `timeoutMs` for a peer that stops reading; the
    // connection stays as it is in every case.
    Write write(QByteArrayView bytes, int timeoutMs);
    // Writes what the socket takes without waiting: the bytes taken, -1 when the write failed.
    qsizetype writeNow(QByteArrayView bytes);

    enum class Read { Data, Closed, Idle };
    // Waits up to `waitMs` for bytes; Closed on end of stream, error or a closed socket.
    Read read(QByteArray *out, int waitMs);

    // True when this call closed the connection (it was still open).
    bool close();

private:
    ClientSocket() = default;
    int m_fd = -1;
    std::atomic<bool> m_connected {false};
};

#pragma once
// One TCP connection to the monitoring server over the OS socket API. The reader thread reads
// while the main thread writes and closes; close() only shuts the socket down (waking a blocked
// reader), the descriptor itself is released with the last owner, so it is never reused under
// a reader's feet.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class ClientSocket
{
public:
    // Blocking connect bounded by `timeoutMs`; the result may be unconnected (failure is not
    // reported otherwise).
    static std::shared_ptr<ClientSocket> connectTo(const QString &host, int port, int timeoutMs);
    ~ClientSocket();
    ClientSocket(const ClientSocket &) = delete;
    ClientSocket &operator=(const ClientSocket &) = delete;

    bool isConnected() const { return m_connected; }
    // Writes all bytes; false on any error (the connection stays as it is).
    bool write(const QByteArray &bytes);

    enum class Read { Data, Closed, Idle };
    // Waits up to `waitMs` for bytes; Closed on end of stream, error or a closed socket.
    Read read(QByteArray *out, int waitMs);

    void close();

private:
    ClientSocket() = default;
    int m_fd = -1;
    std::atomic<bool> m_connected{false};
};

#include "link/clientsocket.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

namespace {

bool waitWritable(int fd, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int left = int(std::max<qint64>(0, deadline.remainingTime()));
        const int r = ::poll(&p, 1, left);
        if (r > 0)
            break;
        if (r == 0 || (r < 0 && errno != EINTR))
            return false;
    }
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

int connectOne(const addrinfo *ai, QDeadlineTimer deadline)
{
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS)
        r = waitWritable(fd, deadline) ? 0 : -1;
    if (r != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

std::shared_ptr<ClientSocket> ClientSocket::connectTo(const QString &host, int port, int timeoutMs)
{
    std::shared_ptr<ClientSocket> socket(new ClientSocket);
    if (host.isEmpty() || port <= 0 || port > 65535)
        return socket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list) != 0)
        return socket;
    const QDeadlineTimer deadline(std::max(1, timeoutMs));
    for (addrinfo *ai = list; ai && !deadline.hasExpired(); ai = ai->ai_next) {
        const int fd = connectOne(ai, deadline);
        if (fd >= 0) {
            socket->m_fd = fd;
            socket->m_connected = true;
            break;
        }
    }
    ::freeaddrinfo(list);
    return socket;
}

ClientSocket::~ClientSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ClientSocket::write(const QByteArray &bytes)
{
    if (!m_connected)
        return false;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

ClientSocket::Read ClientSocket::read(QByteArray *out, int waitMs)
{
    if (!m_connected)
        return Read::Closed;
    pollfd p{m_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, waitMs);
    if (r == 0 || (r < 0 && errno == EINTR))
        return m_connected ? Read::Idle : Read::Closed;
    if (r < 0)
        return Read::Closed;
    char buffer[16384];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return Read::Idle;
    if (n <= 0)
        return Read::Closed;
    out->append(buffer, n);
    return Read::Data;
}

void ClientSocket::close()
{
    if (m_connected.exchange(false) && m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

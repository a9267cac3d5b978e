/*
 * Opens a TCP connection under one overall deadline and then moves bytes with bounded waits.
 * connectTo resolves the host, tries the addresses in turn and hands back a socket object in every
 * case, so callers look at isConnected. Reading and writing both wait in poll, and the atomic
 * m_connected is what the threads share to learn that the connection was closed. The descriptor
 * stays open until the destructor runs.
 */
#include "link/clientsocket.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

QMutex g_resolverLock;
ClientSocket::NameResolver g_resolver;

// Returns a copy taken under the lock, so a lookup runs without holding it and keeps its resolver
// even if another is set meanwhile.
ClientSocket::NameResolver nameResolver()
{
    QMutexLocker lock(&g_resolverLock);
    if (g_resolver)
        return g_resolver;
    return [](const char *host, const char *service, const addrinfo *hints, addrinfo **out) {
        return ::getaddrinfo(host, service, hints, out);
    };
}

bool waitWritable(int fd, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd p {fd, POLLOUT, 0};
        // The time left is worked out anew on each pass, so a signal that interrupts poll does not
        // extend the wait.
        const int left = int(std::max<qint64>(0, deadline.remainingTime()));
        const int r = ::poll(&p, 1, left);
        if (r > 0)
            break;
        if (r == 0 || (r < 0 && errno != EINTR))
            return false;
    }
    // A failed connect makes the socket writable too, so the pending socket error decides whether
    // the connection stands.
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

int connectOne(const addrinfo *ai, QDeadlineTimer deadline)
{
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0)
        return -1;
    // The socket is non-blocking just for the connect, which lets the deadline bound it; the old
    // flags come back on success.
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

// getaddrinfo cannot be cancelled: it runs on a thread of its own, and when the deadline passes
// first, that thread is left to finish and free what it found.
addrinfo *resolve(const QByteArray &host, const QByteArray &service, QDeadlineTimer deadline)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.constData(), service.constData(), &hints, &list) == 0)
        return list; // an address needs no lookup
    hints.ai_flags = AI_NUMERICSERV;

    // Shared by the caller and the lookup thread, so it lives until both have let go. Under its
    // mutex exactly one side ends up with the list: the caller if it was still waiting, otherwise
    // the thread, which frees it.
    struct Lookup
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        addrinfo *list = nullptr;
    };
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, service, hints, resolver = nameResolver()] {
            addrinfo *found = nullptr;
            if (resolver(host.constData(), service.constData(), &hints, &found) != 0)
                found = nullptr;
            const std::lock_guard lock(lookup->mutex);
            if (lookup->abandoned && found)
                ::freeaddrinfo(found);
            else
                lookup->list = found;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        // If no thread can be started, the result is the same as for a name that was not found.
        return nullptr;
    }
    std::unique_lock lock(lookup->mutex);
    lookup->done.wait_for(lock,
        std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())),
        [&] { return lookup->finished; });
    if (!lookup->finished) {
        lookup->abandoned = true;
        return nullptr;
    }
    return lookup->list;
}

} // namespace

std::shared_ptr<ClientSocket> ClientSocket::connectTo(const QString &host, int port, int timeoutMs)
{
    std::shared_ptr<ClientSocket> socket(new ClientSocket);
    if (host.isEmpty() || port <= 0 || port > 65535)
        return socket;
    // Lookup and connects share this deadline: of 5000 ms, a lookup of 2000 ms leaves 3000 ms for
    // all addresses together, and one that does not answer can use up the rest.
    const QDeadlineTimer deadline(std::max(1, timeoutMs));
    addrinfo *list = resolve(host.toUtf8(), QByteArray::number(port), deadline);
    for (addrinfo *ai = list; ai && !deadline.hasExpired(); ai = ai->ai_next) {
        const int fd = connectOne(ai, deadline);
        if (fd >= 0) {
            socket->m_fd = fd;
            socket->m_connected = true;
            break;
        }
    }
    if (list)
        ::freeaddrinfo(list);
    return socket;
}

// Lists from a replacement are released with freeaddrinfo, so it must allocate them in a
// compatible way. Numeric addresses never reach it.
void ClientSocket::setNameResolver(NameResolver resolver)
{
    QMutexLocker lock(&g_resolverLock);
    g_resolver = std::move(resolver);
}

ClientSocket::~ClientSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// After TimedOut or Failed a part of the bytes may already be sent, and the result does not say
// how much, so repeating the whole message could duplicate its start.
ClientSocket::Write ClientSocket::write(QByteArrayView bytes, int timeoutMs)
{
    const QDeadlineTimer deadline(std::max(0, timeoutMs));
    for (;;) {
        const qsizetype n = writeNow(bytes);
        if (n < 0)
            return Write::Failed;
        bytes = bytes.sliced(n);
        if (bytes.isEmpty())
            return Write::Done;
        // The peer's window is full: wait for room, but not for ever.
        pollfd p {m_fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (r == 0)
            return Write::TimedOut;
        if (r < 0 && errno != EINTR)
            return Write::Failed;
    }
}

qsizetype ClientSocket::writeNow(QByteArrayView bytes)
{
    if (!m_connected)
        return -1;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that would end
        // the process. MSG_DONTWAIT is needed because the descriptor itself is blocking.
        const ssize_t n = ::send(
            m_fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full send buffer is no failure: if 4096 of 10000 bytes were taken, 4096 is returned,
        // and 0 if there was no room at all.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return -1;
    }
    return sent;
}

// Appends at most 16384 bytes per call and leaves the rest for the next one. Closed does not clear
// m_connected; that is left to close().
ClientSocket::Read ClientSocket::read(QByteArray *out, int waitMs)
{
    if (!m_connected)
        return Read::Closed;
    pollfd p {m_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, waitMs);
    // The flag is read again because close() may have run during the wait.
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

bool ClientSocket::close()
{
    // The exchange lets one caller win, so of several threads closing at once a single one gets
    // true.
    if (!m_connected.exchange(false))
        return false;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    return true;
}

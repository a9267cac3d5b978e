/*
 * Makes connections misbehave on purpose, so that a client's handling of network trouble can be
 * tried out. options and read turn the command line into a FaultDrills, which the other functions
 * take or whose settings they carry out. attach starts the timed drills of one monitoring
 * connection, the line helpers produce broken or oddly cut output, and answerQuery stands in for
 * the normal HTTP reply. Delays run on Qt timers bound to the socket, so they need a running event
 * loop and lapse when the socket is destroyed.
 */
#include "simulation/faultdrills.h"

#include "common/simlog.h"

#include <QCommandLineParser>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <random>
#include <sys/socket.h>

namespace faultdrills {

namespace {
    // Each name is used both to declare the option and to look it up in read, so the two cannot
    // drift apart.
    const QString ResetOpt = QStringLiteral("reset-after");
    const QString SlicesOpt = QStringLiteral("byte-slices");
    const QString BlankOpt = QStringLiteral("blank-every");
    const QString HalfOpt = QStringLiteral("half-line-after");
    const QString StopOpt = QStringLiteral("stop-reading-after");
    const QString DelayOpt = QStringLiteral("query-delay");
    const QString QueryFaultOpt = QStringLiteral("query-fault");

    // An abortive close: the peer sees "connection reset", not an orderly end.
    void reset(QTcpSocket *socket)
    {
        // Lingering switched on with a time of zero makes the close drop unsent data and send RST
        // instead of FIN. It must be set before abort, which gives up the descriptor.
        const linger hard {1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
    }

    void writeHttp(
        QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body)
    {
        // Content-Length is taken from the body, so an empty body is still a complete reply. A
        // status other than 200 gets the reason "Error", as in "HTTP/1.1 500 Error".
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
            + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written, so the reply is not cut short.
        socket->disconnectFromHost();
    }
} // namespace

QList<QCommandLineOption> options()
{
    return {
        {ResetOpt,
            QStringLiteral("Drill: reset each connection S seconds after it opened (S:S2 picks "
                           "a time between S and S2 at random)."),
            QStringLiteral("S")},
        {SlicesOpt, QStringLiteral("Drill: send every byte in a write of its own.")},
        {BlankOpt,
            QStringLiteral("Drill: send a blank line (CR LF alone, or one a zero byte cuts to "
                           "nothing) after every N lines."),
            QStringLiteral("N")},
        {HalfOpt, QStringLiteral("Drill: after N lines send half of the next line and close."),
            QStringLiteral("N")},
        {StopOpt,
            QStringLiteral("Drill: stop reading from each connection S seconds after it opened."),
            QStringLiteral("S")},
        {DelayOpt, QStringLiteral("Drill: answer each HTTP request S seconds late."),
            QStringLiteral("S")},
        {QueryFaultOpt,
            QStringLiteral("Drill: answer each HTTP request with an HTML error page (html), "
                           "an empty body (empty) or no answer at all (close)."),
            QStringLiteral("KIND")},
    };
}

// Stops at the first bad option with *error set. Values are stored before they are checked, so the
// drills must not be used after a false return.
bool read(const QCommandLineParser &p, FaultDrills *d, QString *error)
{
    auto number = [&](const QString &name, double *out) {
        if (!p.isSet(name))
            return true;
        bool ok = false;
        *out = p.value(name).toDouble(&ok);
        if (!ok || *out < 0) {
            *error = QStringLiteral("--%1 needs a number of seconds").arg(name);
            return false;
        }
        return true;
    };
    auto count = [&](const QString &name, int min, int *out) {
        if (!p.isSet(name))
            return true;
        bool ok = false;
        *out = p.value(name).toInt(&ok);
        if (!ok || *out < min) {
            *error = QStringLiteral("--%1 needs a whole number of at least %2").arg(name).arg(min);
            return false;
        }
        return true;
    };
    if (p.isSet(ResetOpt)) {
        const QStringList range = p.value(ResetOpt).split(u':');
        // ok2 starts true so that a single value passes: "2" gives 2 to 2, "2:5" gives 2 to 5,
        // while "5:2" and "1:2:3" are refused. Minimum <= maximum is also what the random
        // distribution in attach requires.
        bool ok1 = false, ok2 = true;
        d->resetAfterMin = range.value(0).toDouble(&ok1);
        d->resetAfterMax = range.size() > 1 ? range[1].toDouble(&ok2) : d->resetAfterMin;
        if (!ok1 || !ok2 || range.size() > 2 || d->resetAfterMin < 0
            || d->resetAfterMax < d->resetAfterMin) {
            *error = QStringLiteral("--reset-after needs seconds S or a range S:S2");
            return false;
        }
    }
    d->byteSlices = p.isSet(SlicesOpt);
    // The minimum differs on purpose of meaning: a blank line after every 0 lines makes no sense,
    // but a half line after 0 lines cuts the very first one.
    if (!count(BlankOpt, 1, &d->blankEvery) || !count(HalfOpt, 0, &d->halfLineAfter)
        || !number(StopOpt, &d->stopReadingAfter) || !number(DelayOpt, &d->queryDelay))
        return false;
    if (p.isSet(QueryFaultOpt)) {
        d->queryFault = p.value(QueryFaultOpt);
        if (d->queryFault != u"html" && d->queryFault != u"empty" && d->queryFault != u"close") {
            *error = QStringLiteral("--query-fault needs html, empty or close");
            return false;
        }
    }
    return true;
}

void attach(
    const FaultDrills &d, QTcpSocket *socket, QObject *reader, quint32 seed, const QString &peer)
{
    // Negative means off, while 0 fires as soon as the event loop gets to it.
    if (d.resetAfterMin >= 0) {
        // A generator of its own for each call makes the delay depend on the seed and the range
        // alone, so the same seed repeats the same moment.
        std::mt19937 rng(seed);
        const double seconds
            = std::uniform_real_distribution<double>(d.resetAfterMin, d.resetAfterMax)(rng);
        // The socket is the timer's context object, so the reset does not run once the socket has
        // been destroyed.
        QTimer::singleShot(int(seconds * 1000), socket, [socket, peer] {
            simlog::write(peer + QStringLiteral(" drill: connection reset"));
            reset(socket);
        });
    }
    if (d.stopReadingAfter >= 0) {
        QTimer::singleShot(int(d.stopReadingAfter * 1000), socket, [socket, reader, peer] {
            simlog::write(peer + QStringLiteral(" drill: reading stops"));
            // The null slot removes every readyRead connection from this socket to the reader; its
            // other signals stay connected.
            QObject::disconnect(socket, &QTcpSocket::readyRead, reader, nullptr);
            // With a full buffer Qt leaves the bytes in the kernel, so the sender's side fills up.
            socket->setReadBufferSize(1);
        });
    }
}

QByteArray blankLine(qint64 n)
{
    // The length 6 is needed because the text starts with a zero byte, where a plain C string
    // would end. Odd n gives the bare line end, even n the one with the zero byte.
    return n % 2 ? QByteArray("\r\n") : QByteArray("\0cut\r\n", 6);
}

void writeByteByByte(QTcpSocket *socket, const QByteArray &piece)
{
    for (char c : piece) {
        socket->write(&c, 1);
        // Without a flush after each byte Qt would gather them in its buffer and pass them on
        // together.
        socket->flush();
    }
}

void writeHalfLineAndClose(QTcpSocket *socket, const QByteArray &line)
{
    // A line of 9 bytes is cut to 4. The lower bound of 1 still sends something for a one-byte
    // line, whose half would be 0.
    socket->write(line.left(std::max<qsizetype>(1, line.size() / 2)));
    socket->flush();
    socket->disconnectFromHost();
}

// False means no query drill is on and the caller has to send the reply itself. After true it must
// not write to the socket, since a reply or a close may still be due.
bool answerQuery(const FaultDrills &d, QTcpSocket *socket, const QByteArray &body,
    const QByteArray &contentType, int status)
{
    if (d.queryDelay <= 0 && d.queryFault.isEmpty())
        return false;
    QByteArray replyBody = body, replyType = contentType;
    int replyStatus = status;
    if (d.queryFault == u"html") {
        replyStatus = 500;
        replyType = "text/html";
        replyBody = "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
                    "<body><h1>Internal Server "
                    "Error</h1><p>java.lang.NullPointerException</p></body></html>";
    } else if (d.queryFault == u"empty") {
        // Only the body is dropped; the content type passed in stays, so the reply looks
        // successful but holds nothing.
        replyStatus = 200;
        replyBody.clear();
    }
    const bool answer = d.queryFault != u"close";
    QPointer<QTcpSocket> target(socket);
    // Captures copies, because a delayed run happens after this function and its reference
    // arguments are gone. The guarded pointer turns null if the socket is deleted first.
    auto send = [=] {
        if (!target)
            return;
        if (answer)
            writeHttp(target, replyStatus, replyType, replyBody);
        else
            target->disconnectFromHost();
    };
    // Combines with each fault: a delay of 2 with "close" holds the connection silent for 2000 ms
    // and then ends it, and a delay alone sends the original reply late.
    if (d.queryDelay > 0)
        QTimer::singleShot(int(d.queryDelay * 1000), socket, send);
    else
        send();
    return true;
}

} // namespace faultdrills

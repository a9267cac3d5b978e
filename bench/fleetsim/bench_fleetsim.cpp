// Starts fleetsim with a 20,000-vehicle fleet reporting ten times a second, logs in as the
// administrator (who sees the whole fleet) and counts the position lines one reading client
// receives. Prints "fleetsim_position_lines_per_second: N lines/s".
#include "../common/benchmode.h"
#include "core/textcipher.h"
#include "fleetsimprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {
int fail(const char *what)
{
    std::fprintf(stderr, "bench_fleetsim: %s\n", what);
    return 1;
}
} // namespace

// Runs without an event loop: the socket is driven by blocking waits, and each failure leaves
// through fail() with exit code 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : benchSize(5, 1);
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail("no temporary folder");

    // Declared after the folder, so it is destroyed before the folder that holds its database and
    // log is removed.
    FleetSimProcess sim;
    sim.startTimeoutMs = 60000;
    if (!sim.start(dir.filePath(QStringLiteral("bench.sqlite")),
            {QStringLiteral("--vehicles"), QString::number(benchSize(20000, 500)),
                QStringLiteral("--period"), QStringLiteral("0.04"), QStringLiteral("--log"),
                dir.filePath(QStringLiteral("bench.log"))}))
        return fail("fleetsim did not start");
    const quint16 port = sim.monitorPort;
    if (port == 0)
        return fail("fleetsim printed no port");

    QTcpSocket socket;
    socket.setReadBufferSize(0);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return fail("cannot connect");
    const TextCipher cipher;
    // Name and password travel as hex digits, so neither can contain the comma that separates the
    // fields.
    socket.write("$WGX,LOGIN," + cipher.encryptToHex(QStringLiteral("admin")).toLatin1() + ','
        + cipher.encryptToHex(QStringLiteral("admin123")).toLatin1() + ",2018.138\r\n");
    socket.flush();

    // Counts the lines that begin with "CS_GPSPOS " in the stream; a line may span reads.
    QByteArray carry;
    qint64 positions = 0;
    bool listDone = false;
    // A line counts only once its newline has arrived: "CS_GPS" at the end of one read waits in
    // carry and is joined with "POS ..." from the next.
    auto consume = [&](const QByteArray &chunk) {
        QByteArray data = carry + chunk;
        const char *p = data.constData();
        const char *end = p + data.size();
        for (;;) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl)
                break;
            // The length test comes first, so the comparison never reads past the end of a short
            // line.
            if (nl - p >= 10 && std::memcmp(p, "CS_GPSPOS ", 10) == 0)
                ++positions;
            else if (!listDone && nl - p >= 11 && std::memcmp(p, "CS_LOGINEND", 11) == 0)
                listDone = true;
            p = nl + 1;
        }
        carry = QByteArray(p, end - p);
    };

    QDeadlineTimer listDeadline(60000);
    while (!listDone && !listDeadline.hasExpired()) {
        // A false return means either 500 ms of silence or a lost connection; the socket state
        // tells them apart, and only the latter ends the run.
        if (socket.waitForReadyRead(500))
            consume(socket.readAll());
        else if (socket.state() != QAbstractSocket::ConnectedState)
            return fail("connection closed during the list");
    }
    if (!listDone)
        return fail("no CS_LOGINEND");
    // One second to settle, then measure.
    QElapsedTimer warm;
    warm.start();
    // Also ends early at the first 100 ms without data.
    while (warm.elapsed() < 1000 && socket.waitForReadyRead(100))
        consume(socket.readAll());
    // Drops what was counted so far but leaves carry alone, so a line cut at this point is still
    // recognised when its rest arrives.
    positions = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        if (socket.waitForReadyRead(100))
            consume(socket.readAll());
    }
    // Divides by the time really spent, since the last wait can overrun: 1,000,000 lines in 5,050
    // ms give about 198,020 lines/s, not 200,000.
    const double rate = double(positions) * 1000.0 / double(std::max<qint64>(1, clock.elapsed()));
    socket.abort();
    sim.stop();
    std::printf("fleetsim_position_lines_per_second: %.0f lines/s\n", rate);
    return 0;
}

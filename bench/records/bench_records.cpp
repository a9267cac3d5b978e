// Slow service: the vehicle window reads its record (Q004) from a loopback service that answers
// after 10 s. A 5 ms timer runs on the main thread meanwhile; the largest gap between its ticks
// is the longest time the client could not react. Figures: that gap, the number of ticks, and
// how long the read took.
#include "../common/benchmode.h"
#include "queries/querycontext.h"
#include "queries/ui/vehiclerecordwindow.h"
#include "testpeers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

namespace {
const int AnswerAfterMs = benchSize(10000, 500);

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HttpPeer peer;
    peer.setRoute([](const QByteArray &) {
        QThread::msleep(AnswerAfterMs);
        return QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><root><resultCode>1</resultCode>"
                          "<CarInfo><fid>11</fid><carno>A1</carno><sim>1390</sim>"
                          "<gpsno>D11</gpsno></CarInfo></root>");
    });
    QueryContext c;
    c.access.serviceUrl = peer.base() + QStringLiteral("/dbserver/QueryServer");
    c.access.userHex = c.cipher.encryptToHex(QStringLiteral("admin"));
    c.access.passwordHex = c.cipher.encryptToHex(QStringLiteral("admin123"));
    auto *window = new VehicleRecordWindow(c);
    window->show();

    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longest = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.elapsed();
        if (lastTick >= 0)
            longest = std::max(longest, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    QObject::connect(window, &RecordWindow::loadEnded, &app, [&] {
        // The gap up to the hand-over counts too.
        longest = std::max(longest, clock.elapsed() - lastTick);
        print("record_read_slow_service_wait", double(clock.elapsed()), "ms");
        print("record_read_longest_main_thread_stall", double(longest), "ms");
        print("record_read_timer_ticks", ticks, "ticks");
        // A read that showed nothing measured nothing.
        app.exit(window->edit(QStringLiteral("carno"))->text() == u"A1" ? 0 : 1);
    });
    // Started once the window has been painted: the wait is measured, not the window's opening.
    QTimer::singleShot(500, &app, [&] {
        clock.start();
        lastTick = 0;
        ticker.start();
        window->load(QStringLiteral("11"));
    });
    const int rc = app.exec();
    delete window;
    return rc;
}

// Track playback on ten days of reports every 10 s (86,400 points, with stops every few hours
// and alarms now and then). Figures: from "检索" to the window drawn with the list, the stops,
// the timeline and the speed chart (the reply already made: parsing counts, the network does
// not), and the time of one step of a timeline drag until the window is repainted (median and
// worst of 200 steps across the track), and the drawing of the fetched track on the map that
// follows 500 ms later (the line's texts and the stop marks). The map is a stand-in that takes
// the calls: what a web page does with them runs in its own process.
//   bench_tracks [points]  (a smaller track for a profiler run)
#include "benchmode.h"
#include "core/gbk.h"
#include "maps/ui/mapwindow.h"
#include "maps/ui/trackplaybackwindow.h"
#include "maps/ui/tracktimeline.h"
#include "service/serviceclient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <algorithm>
#include <cstdio>

namespace {
void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// A day's driving with stops: 40 minutes on, 20 standing, a night rest from 22:00 to 06:00.
QByteArray trackReply(int points)
{
    QByteArray out = gbk::encode(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><carPosition>"));
    const QDateTime start(QDate(2024, 5, 1), QTime(0, 0));
    double lon = 113.6, lat = 34.7, odometer = 1000;
    for (int i = 0; i < points; ++i) {
        const QDateTime t = start.addSecs(i * 10LL);
        const int hour = t.time().hour();
        const bool night = hour >= 22 || hour < 6;
        const bool moving = !night && t.time().minute() % 60 < 40;
        const double speed = moving ? 40 + (i * 7919 % 50) : 0;
        if (moving) {
            lon += 0.0001 * ((i / 360) % 2 ? 1 : -1);
            lat += 0.00008;
            odometer += speed / 360.0;
        }
        const QString item
            = QStringLiteral("<item><车牌号>豫A12345</车牌号><GPS时间>%1</GPS时间><速度>%2</速度>"
                             "<方向>90</方向><里程>%3</里程><东经>%4</东经><北纬>%5</北纬>"
                             "<警情>%6</警情></item>")
                  .arg(t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                  .arg(speed)
                  .arg(odometer, 0, 'f', 1)
                  .arg(lon, 0, 'f', 6)
                  .arg(lat, 0, 'f', 6)
                  .arg(speed > 85 ? QStringLiteral("超速报警") : QStringLiteral("0"));
        out += gbk::encode(item);
    }
    out += gbk::encode(QStringLiteral("</carPosition></Root>"));
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int points = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : benchSize(86400, 2000);
    const QByteArray reply = trackReply(points);

    TrackPlaybackWindow::Context c;
    c.createMap = [](QWidget *parent) { return new MapWindow(parent); };
    c.service = [] {
        QueryAccess access;
        access.settings.append(QStringLiteral("historyurl=http://127.0.0.1:1/%s/%s/%s"));
        return ServiceClient(access, TextCipher());
    };
    c.fetch = [&reply](const QString &, const std::atomic_bool *) { return reply; };
    c.speedLimit = [](const QString &) { return QStringLiteral("80"); };
    TrackPlaybackWindow w(std::move(c));
    w.resize(1200, 800);
    w.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&w, &TrackPlaybackWindow::queryFinished, &loop, &QEventLoop::quit);
    clock.start();
    w.search();
    loop.exec();
    w.repaint();
    const double fetched = double(clock.nsecsElapsed()) / 1e6;
    print("points", w.model()->rowCount(), "rows");
    print("fetch_to_drawn", fetched, "ms");

    clock.restart();
    w.drawTrack();
    print("draw_track", double(clock.nsecsElapsed()) / 1e6, "ms");

    // The drag: the slider's own move action, then everything it moves repainted.
    TrackTimelineSlider *slider = w.timeline->slider;
    const int steps = benchSize(200, 20);
    std::vector<double> frames;
    frames.reserve(size_t(steps));
    for (int s = 0; s < steps; ++s) {
        clock.restart();
        slider->setSliderPosition(int(qint64(slider->maximum()) * s / steps));
        QApplication::processEvents();
        w.repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    print("drag_step_median", frames[frames.size() / 2], "ms");
    print("drag_step_worst", frames.back(), "ms");
    return w.model()->rowCount() == points ? 0 : 1;
}

// The local map with the whole sample city and 10,000 vehicle symbols: the time to place them,
// and the time of one frame while panning and zooming (rendered in full each time).
#include "../common/benchmode.h"
#include "fleet/vehiclerecord.h"
#include "maps/ui/localmapwindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QGraphicsView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {
// Milliseconds of processor time used so far by the calling thread alone, so work done on other
// threads is not in it. A single reading means little; callers subtract two. 2 s and 500,000 ns
// come out as 2000.5.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    using Clock = std::chrono::steady_clock;
    // A default-made access object and an empty path: this run hands the window no settings of its
    // own.
    MapSettingsAccess settings;
    LocalMapWindow map(QString(), settings);
    map.resize(1280, 800);
    map.show();
    QEventLoop wait;
    QObject::connect(&map, &LocalMapWindow::mapLoaded, &wait, &QEventLoop::quit);
    const auto loadStart = Clock::now();
    map.openGeoset(QStringLiteral(SAMPLE_GEOSET));
    QTimer::singleShot(60000, &wait, &QEventLoop::quit);
    // Two things can end this loop: mapLoaded or the 60 s timer. The loop does not tell which, so
    // the check of mapData() below decides whether there is a map to measure.
    wait.exec();
    if (map.mapData().isEmpty()) {
        std::fprintf(stderr, "bench_localmap: the sample map did not load\n");
        return 1;
    }
    std::printf("localmap_load_sample: %.1f ms\n",
        std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count());

    QGraphicsView *view = map.mapView();
    const int Frames = benchSize(40, 4);
    // The UI thread's CPU time of a frame goes with its wall time: on a shared machine the
    // wall time also counts the waits for a core.
    QList<double> cpuTimes;
    // Draws one frame, returns its wall time and leaves its CPU time in cpuTimes. The two series
    // stay in step only while each call's result goes into the list handed to the next report().
    auto frame = [view, &cpuTimes] {
        const double cpu = threadCpuMs();
        const auto t = Clock::now();
        // grab() paints the viewport into a pixmap before it returns, so the drawing falls within
        // the two clock readings. Posting an update would only queue it.
        view->viewport()->grab();
        cpuTimes.append(threadCpuMs() - cpu);
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    // Takes the wall times by value, so sorting leaves the caller's list in its order.
    auto report = [&cpuTimes](const char *name, QList<double> times) {
        std::sort(times.begin(), times.end());
        double sum = 0, cpu = 0;
        for (double t : times)
            sum += t;
        for (double t : cpuTimes)
            cpu += t;
        std::printf("%s_mean: %.2f ms\n", name, sum / times.size());
        // With 40 sorted times the index is int(38.0) = 38, the second largest; with 4 it is
        // int(3.8) = 3, the largest.
        std::printf("%s_p95: %.2f ms\n", name, times[int(times.size() * 0.95)]);
        std::printf("%s_cpu_mean: %.2f ms\n", name, cpu / cpuTimes.size());
        // Emptied here so that the next series starts with none of these frames in its CPU mean.
        cpuTimes.clear();
    };
    auto panWholeCity = [&] {
        map.showWholeMap();
        QList<double> times;
        for (int i = 0; i < Frames; ++i) {
            // The steps alternate, -7 then +7, so the view swings about one place and the city
            // stays in view however many frames are drawn.
            view->horizontalScrollBar()->setValue(
                view->horizontalScrollBar()->value() + (i % 2 ? 7 : -7));
            times.append(frame());
        }
        return times;
    };
    // The map alone, for what the symbols add.
    report("localmap_pan_whole_city_no_vehicles_frame", panWholeCity());

    const int Vehicles = benchSize(10000, 500);
    // A fixed seed puts the vehicles in the same places on each run, which keeps the figures
    // comparable.
    QRandomGenerator random(7);
    QList<VehicleRecord> fleet(Vehicles);
    const QStringList directions = {QStringLiteral("北(0)"), QStringLiteral("东(90)"),
        QStringLiteral("南(180)"), QStringLiteral("西(270)")};
    for (int i = 0; i < Vehicles; ++i) {
        VehicleRecord &v = fleet[i];
        // Padded to five digits, so number 42 becomes 京B00042 and no two vehicles share a plate.
        v.plate = QStringLiteral("京B%1").arg(i, 5, 10, QLatin1Char('0'));
        v.lon = 115.8 + random.generateDouble() * 1.3;
        v.lat = 39.5 + random.generateDouble() * 1.2;
        v.speed = random.bounded(80);
        v.direction = directions[i % directions.size()];
        v.alarm = QStringLiteral("正常");
    }
    // Started after the records are built, so only the showVehicle() calls are timed.
    auto start = Clock::now();
    for (const VehicleRecord &v : fleet)
        map.showVehicle(&v, false, false);
    std::printf("localmap_place_10000: %.1f ms\n",
        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    for (VehicleRecord &v : fleet) {
        // About 85 m to the east at this latitude, so each symbol has a new position to go to.
        v.lon += 0.001;
        map.showVehicle(&v, false, true);
    }
    std::printf("localmap_move_10000: %.1f ms\n",
        std::chrono::duration<double, std::milli>(Clock::now() - start).count());

    // Whole city in view: every symbol is drawn.
    report("localmap_pan_whole_city_frame", panWholeCity());

    QList<double> times;
    for (int i = 0; i < Frames; ++i) {
        // Even frames use 120 and odd ones 20, so each frame is drawn at another scale than the
        // one before it.
        map.applyZoom(i % 2 ? 20 : 120);
        times.append(frame());
    }
    report("localmap_zoom_frame", times);

    // The zoom series is already reported; without this its frames would be counted again in the
    // street figures.
    times.clear();
    map.applyZoom(15);
    map.centreAt(116.4, 39.9);
    for (int i = 0; i < Frames; ++i) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 25);
        times.append(frame());
    }
    report("localmap_pan_street_frame", times);
    return 0;
}

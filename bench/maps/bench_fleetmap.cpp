// Whole-fleet plotting at fleet scale: 10,000 vehicles (or as many as the first argument says)
// report once a second for ten seconds through the fleet model into the map glue and a real map
// page (QtWebEngine, offscreen).
// Figures: how long after its report a vehicle is on the map, the page's frame rate while
// the vehicles move (requestAnimationFrame), and how busy the UI thread is.
#include "../common/benchmode.h"
#include "app/engineflags.h"
#include "fleet/fleetmodel.h"
#include "fleet/vehiclerecord.h"
#include "maps/mapglue.h"
#include "maps/mapresources.h"
#include "maps/ntuwgsconverter.h"
#include "maps/ui/webmapwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

namespace {
// Used when no vehicle count is given on the command line.
const int DefaultVehicles = benchSize(10000, 200);
// Also the number of measured rounds. Latencies are read after round Seconds / 2 and after the
// last one: rounds 5 and 10 of ten, or 1 and 2 of two.
const int Seconds = benchSize(10, 2);
constexpr int Slices = 10; // reports of a second arrive in ten slices

// Covers the calling thread only. The UI thread calls it, so the page's work in the web engine's
// own processes does not count towards the busy figure.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Makes the asynchronous runJavaScript() look like a plain call by running a nested event loop
// until the answer comes or 10 s pass. Without an answer the result is an invalid QVariant, which
// callers read as 0 or as an empty map. Other events are handled meanwhile.
QVariant evaluate(WebMapWindow &w, const QString &script)
{
    w.flushCalls();
    // The answer may come after the wait has given up: it must not reach this frame then.
    struct Answer
    {
        QVariant value;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    // The callback holds its own share of the answer, so a late one writes to live memory. The
    // QPointer turns null once the local loop is gone, and then quit() is skipped.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    w.mapview()->page()->runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
        if (answer->loop)
            answer->loop->quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // If the callback has already run, its quit() came before exec() and would not end it; the
    // loop would then sit out the whole 10 s.
    if (!answer->done)
        loop.exec();
    if (!answer->done)
        std::fprintf(stderr, "fleetmap: the page did not answer %s\n", qPrintable(script.left(40)));
    return answer->value;
}

// Keeps the event loop running for the given time, so the page and the map glue go on working; a
// plain sleep would stop the UI thread.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString positionLine(int i, double lon, double lat, int mileage, const QString &alarm)
{
    // One report as a comma-separated line. Vehicle 7 gives 粤B10007, DEV7 and a sixth field of 37,
    // which runs from 30 to 89. The time has whole seconds only, so latency is not taken from it
    // but from the millisecond stamps in main().
    return QStringLiteral("粤B%1,DEV%2,%3,%4,%5,%6,东北(45),%7,1,%8,定位,null,null")
        .arg(10000 + i)
        .arg(i)
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss")))
        .arg(lon, 0, 'f', 6)
        .arg(lat, 0, 'f', 6)
        .arg(30 + i % 60)
        .arg(mileage)
        .arg(alarm);
}

// The fleet as a country-wide one would lie: around cities (more in the large ones), a sixth on
// the roads between them, one in 400 alarmed. Pictured at country and city scale.
void spreadAndShoot(WebMapWindow &window, FleetModel &fleet, int vehicles, const QString &name)
{
    struct City
    {
        double lon, lat, weight;
    };
    // The weights are relative and need not add up to a round number. Here they sum to 100.5, so a
    // weight of 8 draws about 8 % of the picks.
    static const City cities[]
        = {{116.40, 39.90, 8}, {121.47, 31.23, 8}, {113.26, 23.13, 7}, {114.06, 22.54, 6},
            {104.07, 30.57, 5}, {106.55, 29.56, 5}, {114.31, 30.59, 4}, {108.94, 34.34, 4},
            {120.15, 30.27, 4}, {118.80, 32.06, 4}, {117.20, 39.13, 3}, {113.62, 34.75, 4},
            {112.94, 28.23, 3}, {117.23, 31.82, 3}, {119.30, 26.08, 3}, {102.71, 25.04, 2},
            {106.63, 26.65, 2}, {108.37, 22.82, 2}, {125.32, 43.82, 2}, {126.53, 45.80, 2},
            {123.43, 41.80, 3}, {112.55, 37.87, 2}, {114.51, 38.04, 3}, {103.83, 36.06, 1},
            {87.62, 43.83, 1}, {91.11, 29.65, 0.5}, {101.78, 36.62, 0.5}, {111.67, 40.82, 1},
            {106.23, 38.49, 0.5}, {110.33, 20.03, 1}, {120.38, 36.07, 3}, {117.00, 36.65, 3}};
    std::vector<double> weights;
    for (const City &c : cities)
        weights.push_back(c.weight);
    std::mt19937 random(7);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    // The spread is in degrees: a standard deviation of 0.12 in longitude and, after the factor
    // 0.8, 0.096 in latitude, roughly 11 km.
    std::normal_distribution<double> near(0.0, 0.12);
    std::uniform_real_distribution<double> along(0.0, 1.0);
    for (int i = 0; i < vehicles; ++i) {
        const City &a = cities[pick(random)];
        double lon = a.lon + near(random), lat = a.lat + near(random) * 0.8;
        // Vehicles 5, 11, 17 and so on lie on the straight line between two picked cities, t = 0.5
        // being halfway, with a fifth of the scatter. Both picks may be the same city; the vehicle
        // then stays close to it.
        if (i % 6 == 5) {
            const City &b = cities[pick(random)];
            const double t = along(random);
            lon = a.lon + (b.lon - a.lon) * t + near(random) * 0.2;
            lat = a.lat + (b.lat - a.lat) * t + near(random) * 0.2;
        }
        fleet.lines().applyPosition(positionLine(
            i, lon, lat, 2000, i % 400 == 7 ? QStringLiteral("超速报警") : QStringLiteral("0")));
    }
    // The reports reach the page asynchronously; the pauses here and after each zoom give it time
    // to draw before the picture is taken.
    wait(3000);
    window.centreAt(104.5, 35.5);
    window.applyZoom(5);
    wait(1500);
    window.grab().save(name + QStringLiteral("-country.png"));
    window.centreAt(113.30, 23.12);
    window.applyZoom(13);
    wait(1500);
    window.grab().save(name + QStringLiteral("-city.png"));
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    engineflags::apply(); // the web engine as the program runs it
    QApplication app(argc, argv);
    // toInt() gives 0 for text that is not a number, so the check below turns away "abc" as well
    // as 0 and negative counts.
    const int vehicles = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : DefaultVehicles;
    if (vehicles < 1) {
        std::fprintf(stderr, "usage: bench_fleetmap [vehicles]\n");
        return 2;
    }
    // Declared before the window that is given its path, so the folder is removed only after the
    // window is destroyed.
    QTemporaryDir dir;
    if (!unpackMapArchive(dir.path()).complete) {
        std::fprintf(stderr, "fleetmap: cannot unpack the map archive\n");
        return 1;
    }
    NtuWgsConverter wgs;
    QHash<QString, QString> settings;
    // Settings live in the hash above for this run only. Both functions hold it by reference, so
    // it has to outlast the window and the glue.
    MapSettingsAccess access {
        [&](const QString &k, const QString &d) { return settings.value(k, d); },
        [&](const QString &k, const QString &v) { settings.insert(k, v); }};
    // An unset or non-numeric variable reads as 0. Only 5 selects the other kind; other values
    // fall back to 0.
    const int kind = qEnvironmentVariableIntValue("ROVLANE_BENCH_MAPKIND");
    WebMapWindow window(WebMapKind(kind == 5 ? 5 : 0), dir.path(), wgs, access);
    window.resize(1280, 800);
    window.show();
    {
        QEventLoop loop;
        QObject::connect(&window, &WebMapWindow::pageLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The middle of the grid that line() lays out for 10,000 vehicles: longitude 113.0 to 113.99,
    // latitude 22.5 to 22.995.
    window.centreAt(113.5, 22.75);
    window.applyZoom(10);

    FleetModel fleet;
    fleet.setLoggedIn(true);
    MapGlue::Hooks hooks;
    // The glue gets the window that is already loaded, whatever kind it asks for, so page loading
    // stays out of the measurement.
    hooks.createMap = [&](int) -> MapOperations * { return &window; };
    hooks.ownerVisible = [] { return true; };
    MapGlue glue(access, wgs, fleet, hooks);
    glue.selectMapKind(0);
    glue.setPlotAll(true);
    QHash<QString, qint64> reported; // device -> wall-clock ms of its last report
    reported.reserve(vehicles);
    // The stamp is taken before the reports go on to the glue, so the glue's own time is part of
    // the latency. insert() replaces the earlier stamp: only a vehicle's last report is compared.
    QObject::connect(
        &fleet, &FleetModel::positionsReported, &glue, [&](const PositionReports &reports) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (const PositionReport &r : reports)
                reported.insert(r.vehicle->deviceNo, now);
            glue.positionsReported(reports);
        });

    // A grid 100 vehicles wide that shifts by about 72 m east and 44 m north each round. Vehicle
    // 250 in round 3: longitude 113.0 + 0.50 + 0.0021 = 113.5021, latitude 22.5 + 2 * 0.005 +
    // 0.0012 = 22.5112.
    auto line = [](int i, int round) {
        const double lon = 113.0 + (i % 100) * 0.01 + round * 0.0007;
        const double lat = 22.5 + (i / 100) * 0.005 + round * 0.0004;
        return positionLine(i, lon, lat, 1000 + round, QStringLiteral("0"));
    };

    std::fprintf(stderr, "fleetmap: page loaded, placing the fleet\n");
    // Round 0 places the fleet; the measured rounds move it.
    for (int i = 0; i < vehicles; ++i)
        fleet.lines().applyPosition(line(i, 0));
    // Lets the placing burst settle before the frame counter and the clocks start.
    wait(2000);
    // The closing 1 makes the script's value a plain number, whatever rovFpsStart() returns.
    evaluate(window, QStringLiteral("rovFpsStart(); 1"));

    std::vector<double> latencies;
    // Two readings of the stamps, each with one value per vehicle.
    latencies.reserve(size_t(vehicles) * 2);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = threadCpuMs();
    for (int round = 1; round <= Seconds; ++round) {
        std::fprintf(stderr, "fleetmap: second %d\n", round);
        QElapsedTimer second;
        second.start();
        for (int s = 0; s < Slices; ++s) {
            // Slice s takes every tenth vehicle from s on: slice 7 reports vehicles 7, 17, 27 and
            // so on.
            for (int i = s; i < vehicles; i += Slices)
                fleet.lines().applyPosition(line(i, round));
            // Due times count from the start of the second: 100 ms, 200 ms, up to 1000 ms. A slow
            // slice thus shortens the next wait instead of pushing back all that follow; when it
            // is already late there is no wait.
            const qint64 due = (s + 1) * 1000 / Slices;
            const qint64 left = due - second.elapsed();
            if (left > 0)
                wait(int(left));
        }
        if (round == Seconds / 2 || round == Seconds) {
            // Every vehicle's last report against the time the page applied it.
            wait(1000);
            const QVariantMap stamps
                = evaluate(window, QStringLiteral("rovmap.fleet.stampsOf()")).toMap();
            for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
                const qint64 applied = stamps.value(it.key()).toLongLong();
                // Applied at 5040 for a report at 5000 gives 40 ms. A device without a stamp reads
                // as 0, and an older stamp means the last report has not arrived; both count as
                // 1e9, which breaks the 1000 ms limit below.
                latencies.push_back(applied >= it.value() ? double(applied - it.value()) : 1e9);
            }
        }
    }
    // Read before the closing scripts run, so their cost is not charged to the measured rounds.
    const double cpu = threadCpuMs() - cpu0;
    const double elapsed = double(wall.elapsed());
    const double fps = evaluate(window, QStringLiteral("rovFpsRead()")).toDouble();
    const int onMap = evaluate(window, QStringLiteral("rovmap.fleet.count()")).toInt();
    // The parentheses make the script an object expression; a leading brace would open a block.
    const QVariantMap page = evaluate(window,
        QStringLiteral("({draw: rovmap.fleet.drawMs, put: rovmap.fleet.putMs, "
                       "frames: rovmap.fleet.frames})"))
                                 .toMap();
    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted list. Of 20,000 values, p = 0.99 picks index 19799 and p = 1 the last,
    // without interpolation.
    auto pct = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[size_t(p * double(latencies.size() - 1))];
    };
    std::printf("fleetmap_vehicles_on_map: %d vehicles\n", onMap);
    std::printf("fleetmap_latency_p50: %.0f ms\n", pct(0.5));
    std::printf("fleetmap_latency_p99: %.0f ms\n", pct(0.99));
    std::printf("fleetmap_latency_max: %.0f ms\n", pct(1.0));
    std::printf("fleetmap_page_fps: %.1f frames/s\n", fps);
    // 2400 ms of CPU time within 12,000 ms of wall time prints as 20 %.
    std::printf("fleetmap_ui_thread_busy: %.1f %%\n", 100.0 * cpu / elapsed);
    // Where the page's own time goes (whole run, placing round included).
    const double frames = page.value(QStringLiteral("frames")).toDouble();
    std::printf("fleetmap_page_fleet_frame: %.1f ms\n",
        frames > 0 ? page.value(QStringLiteral("draw")).toDouble() / frames : 0.0);
    std::printf(
        "fleetmap_page_batches_total: %.0f ms\n", page.value(QStringLiteral("put")).toDouble());
    std::fflush(stdout);
    // ROVLANE_BENCH_SHOT=name: name-country.png and name-city.png of the fleet spread out.
    const QString shot = qEnvironmentVariable("ROVLANE_BENCH_SHOT");
    // Comes after the figures are read, because it moves the whole fleet and waits 6 s in all.
    if (!shot.isEmpty())
        spreadAndShoot(window, fleet, vehicles, shot);
    // A smoke run checks only that every vehicle is on the map; the speed limits apply to a full
    // run. A script that got no answer counts as 0 and so misses its target.
    const bool ok = onMap == vehicles
        && (benchSmoke() || (pct(1.0) <= 1000 && fps >= 30 && cpu / elapsed < 0.25));
    if (!ok)
        std::fprintf(
            stderr, "fleetmap: below target (all on map within 1 s, >= 30 fps, < 25 %% busy)\n");
    return ok ? 0 : 1;
}

// Whole-fleet plotting at fleet scale: 10,000 vehicles (or as many as the first argument says)
// report once a second for ten seconds through the fleet model into the map glue and a real map
// page (QtWebEngine, offscreen).
// Figures: how long after its report a vehicle is on the map, the page's frame rate while
// the vehicles move (requestAnimationFrame), and how busy the UI thread is.
#include "fleet/fleetmodel.h"
#include "fleet/vehiclerecord.h"
#include "maps/mapglue.h"
#include "maps/mapresources.h"
#include "maps/ntuwgs.h"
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

namespace {
constexpr int DefaultVehicles = 10000;
constexpr int Seconds = 10;
constexpr int Slices = 10; // reports of a second arrive in ten slices

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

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
    if (!answer->done)
        loop.exec();
    if (!answer->done)
        std::fprintf(stderr, "fleetmap: the page did not answer %s\n", qPrintable(script.left(40)));
    return answer->value;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const int vehicles = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : DefaultVehicles;
    if (vehicles < 1) {
        std::fprintf(stderr, "usage: bench_fleetmap [vehicles]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!unpackMapArchive(dir.path()).complete) {
        std::fprintf(stderr, "fleetmap: cannot unpack the map archive\n");
        return 1;
    }
    TNtuWGS wgs;
    QHash<QString, QString> settings;
    MapSettingsAccess access {
        [&](const QString &k, const QString &d) { return settings.value(k, d); },
        [&](const QString &k, const QString &v) { settings.insert(k, v); }};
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
    window.centreAt(113.5, 22.75);
    window.applyZoom(10);

    FleetModel fleet;
    fleet.setLoggedIn(true);
    MapGlue::Hooks hooks;
    hooks.createMap = [&](int) -> MapOperations * { return &window; };
    hooks.ownerVisible = [] { return true; };
    hooks.vehicleByDevice
        = [&](const QString &d) -> const VehicleRecord * { return fleet.vehicleByDevice(d); };
    MapGlue glue(access, wgs, hooks);
    glue.selectMapKind(0);
    glue.setPlotAll(true);
    QHash<QString, qint64> reported; // device -> wall-clock ms of its last report
    reported.reserve(vehicles);
    QObject::connect(&fleet, &FleetModel::positionReported, &glue,
        [&](const QString &dev, double oldLon, double oldLat, double, double, bool known) {
            reported.insert(dev, QDateTime::currentMSecsSinceEpoch());
            glue.positionReported(dev, oldLon, oldLat, known);
        });

    auto line = [](int i, int round) {
        const double lon = 113.0 + (i % 100) * 0.01 + round * 0.0007;
        const double lat = 22.5 + (i / 100) * 0.005 + round * 0.0004;
        return QStringLiteral("粤B%1,DEV%2,%3,%4,%5,%6,东北(45),%7,1,0,定位,null,null")
            .arg(10000 + i)
            .arg(i)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss")))
            .arg(lon, 0, 'f', 6)
            .arg(lat, 0, 'f', 6)
            .arg(30 + i % 60)
            .arg(1000 + round);
    };

    std::fprintf(stderr, "fleetmap: page loaded, placing the fleet\n");
    // Round 0 places the fleet; the measured rounds move it.
    for (int i = 0; i < vehicles; ++i)
        fleet.applyPosition(line(i, 0));
    wait(2000);
    evaluate(window, QStringLiteral("rovFpsStart(); 1"));

    std::vector<double> latencies;
    latencies.reserve(size_t(vehicles) * 2);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = threadCpuMs();
    for (int round = 1; round <= Seconds; ++round) {
        std::fprintf(stderr, "fleetmap: second %d\n", round);
        QElapsedTimer second;
        second.start();
        for (int s = 0; s < Slices; ++s) {
            for (int i = s; i < vehicles; i += Slices)
                fleet.applyPosition(line(i, round));
            const qint64 due = (s + 1) * 1000 / Slices;
            const qint64 left = due - second.elapsed();
            if (left > 0)
                wait(int(left));
        }
        if (round == Seconds / 2 || round == Seconds) {
            // Every vehicle's last report against the time the page applied it.
            wait(1000);
            const QVariantMap stamps
                = evaluate(window, QStringLiteral("rovmap.fleet.stamps")).toMap();
            for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
                const qint64 applied = stamps.value(it.key()).toLongLong();
                latencies.push_back(applied >= it.value() ? double(applied - it.value()) : 1e9);
            }
        }
    }
    const double cpu = threadCpuMs() - cpu0;
    const double elapsed = double(wall.elapsed());
    const double fps = evaluate(window, QStringLiteral("rovFpsRead()")).toDouble();
    const int onMap = evaluate(window, QStringLiteral("rovmap.fleet.count()")).toInt();
    const QVariantMap page = evaluate(window,
        QStringLiteral("({draw: rovmap.fleet.drawMs, put: rovmap.fleet.putMs, "
                       "frames: rovmap.fleet.frames})"))
                                 .toMap();
    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[size_t(p * double(latencies.size() - 1))];
    };
    std::printf("fleetmap_vehicles_on_map: %d vehicles\n", onMap);
    std::printf("fleetmap_latency_p50: %.0f ms\n", pct(0.5));
    std::printf("fleetmap_latency_p99: %.0f ms\n", pct(0.99));
    std::printf("fleetmap_latency_max: %.0f ms\n", pct(1.0));
    std::printf("fleetmap_page_fps: %.1f frames/s\n", fps);
    std::printf("fleetmap_ui_thread_busy: %.1f %%\n", 100.0 * cpu / elapsed);
    // Where the page's own time goes (whole run, placing round included).
    const double frames = page.value(QStringLiteral("frames")).toDouble();
    std::printf("fleetmap_page_fleet_frame: %.1f ms\n",
        frames > 0 ? page.value(QStringLiteral("draw")).toDouble() / frames : 0.0);
    std::printf(
        "fleetmap_page_batches_total: %.0f ms\n", page.value(QStringLiteral("put")).toDouble());
    std::fflush(stdout);
    const bool ok = onMap == vehicles && pct(1.0) <= 1000 && fps >= 30 && cpu / elapsed < 0.25;
    if (!ok)
        std::fprintf(
            stderr, "fleetmap: below target (all on map within 1 s, >= 30 fps, < 25 %% busy)\n");
    return ok ? 0 : 1;
}

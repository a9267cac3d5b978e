// Start-up times. The login window: the real program (offscreen) started with a program folder
// of its own, from the start of the process to its "login window ready" line (printed when
// ROVLANE_STARTUP_MARK is set, once the window is shown with the user box focused), at the
// folder's first start (empty folder) and at a later start, and to its "web engine started" line,
// which comes after the window is painted. The main window: in this process, from
// Session::login() (what "确定" calls) to the vehicle list complete, the main window shown and its
// map page loaded, for the demo fleet and for 20,000 vehicles; with "全车描点" on (every second
// run), also until the first reported vehicles are drawn on the map. Prints "name: value unit"
// lines. Optional argument: runs (5).
#include "../common/benchmode.h"
#include "../common/clientfolder.h"
#include "../common/fleetsimstart.h"
#include "../common/mainwindowrun.h"
#include "app/engineflags.h"
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "fleet/fleetmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what);
    return 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct LoginTimes
{
    double ready = -1; // the login window's ready line
    double engine = -1; // the web engine started after it
};

// Milliseconds from starting the program to its ready lines; negative on failure.
LoginTimes loginWindowShown(const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ROVLANE_HOME"), home);
    env.insert(QStringLiteral("HOME"), home + QStringLiteral("/user"));
    env.insert(QStringLiteral("ROVLANE_STARTUP_MARK"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(ROVLANE_BINARY));
    QElapsedTimer timer;
    timer.start();
    p.start();
    QByteArray err;
    LoginTimes t;
    while (timer.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
        if (t.ready < 0 && err.contains("rovlane: login window ready"))
            t.ready = timer.nsecsElapsed() / 1e6;
        if (t.engine < 0 && err.contains("rovlane: web engine started"))
            t.engine = timer.nsecsElapsed() / 1e6;
        if (t.ready >= 0 && t.engine >= 0)
            break;
    }
    p.kill();
    p.waitForFinished(5000);
    if (t.ready < 0 || t.engine < 0)
        std::fprintf(stderr, "bench_startup: no ready line; stderr:\n%s\n", err.constData());
    return t;
}

struct MainTimes
{
    double listed = -1; // vehicle list complete
    double ready = -1; // list complete, main window shown, map page loaded
    double drawn = -1; // the first vehicles on the map ("全车描点" on)
};

MainTimes mainWindowReady(const QString &dir, int vehicles, bool plotAll)
{
    MainTimes t;
    auto session = std::make_unique<Session>(dir);
    auto main = std::make_unique<MainWindow>(*session);
    main->setExitConfirmed(false);
    FleetModel *fleet = session->fleet();
    QElapsedTimer timer;
    QObject::connect(fleet, &FleetModel::vehicleListComplete, [&] {
        if (t.listed < 0)
            t.listed = timer.nsecsElapsed() / 1e6;
    });
    timer.start();
    if (!session->login(QStringLiteral("admin"), QStringLiteral("admin123"), false))
        return t;
    WebMapWindow *map = nullptr;
    if (!waitUntil(
            [&] { return t.listed >= 0 && main->isVisible() && (map = loadedMap(main.get())); },
            180000))
        return t;
    t.ready = timer.nsecsElapsed() / 1e6;
    if (fleet->vehicleCount() != vehicles)
        std::fprintf(stderr, "bench_startup: %d vehicles listed\n", fleet->vehicleCount());
    if (plotAll) {
        // Vehicles are drawn as their reports come (a parked one waits for its next move), so
        // the figure is the first batch on the map. Asked every 50 ms at most.
        const auto onMap
            = [&] { return evaluateInMap(*map, QStringLiteral("rovmap.fleet.count()")).toInt(); };
        waitUntil(
            [&] {
                if (onMap() > 0)
                    return true;
                QDeadlineTimer pause(50);
                while (!pause.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return false;
            },
            30000);
        if (onMap() > 0)
            t.drawn = timer.nsecsElapsed() / 1e6;
    }
    main.reset();
    session.reset();
    return t;
}

bool mainWindowFigures(const char *name, int vehicles, int runs)
{
    QTemporaryDir tmp;
    FleetSimProcess sim;
    if (!tmp.isValid() || !startFleetSim(sim, tmp.path(), vehicles)) {
        std::fprintf(stderr, "bench_startup: fleetsim did not start\n");
        return false;
    }
    const QString dir = tmp.path() + QStringLiteral("/client/");
    if (!writeClientFolder(dir, sim.queryPort, sim.monitorPort))
        return false;
    std::vector<double> listed, ready, drawn;
    for (int i = 0; i < runs; ++i) {
        // Every second run with "全车描点" on, so both settings are seen.
        const bool plotAll = i % 2 == 1;
        QFile config(dir + QStringLiteral("config.properties"));
        QByteArray text;
        if (config.open(QIODevice::ReadOnly))
            text = config.readAll();
        config.close();
        text.replace("showtomap=1\r\n", "").replace("showtomap=0\r\n", "");
        text += plotAll ? "showtomap=1\r\n" : "showtomap=0\r\n";
        if (config.open(QIODevice::WriteOnly))
            config.write(text);
        config.close();
        const MainTimes t = mainWindowReady(dir, vehicles, plotAll);
        if (t.ready < 0) {
            std::fprintf(stderr, "bench_startup: the main window did not get ready\n");
            return false;
        }
        std::fprintf(stderr, "bench_startup: %s run %d: list %.1f ms, ready %.1f ms%s", name, i + 1,
            t.listed, t.ready, plotAll ? "" : "\n");
        if (plotAll)
            std::fprintf(stderr, ", first vehicles drawn %.1f ms\n", t.drawn);
        listed.push_back(t.listed);
        ready.push_back(t.ready);
        if (plotAll && t.drawn >= 0)
            drawn.push_back(t.drawn);
    }
    std::printf("startup_main_list_%s_median: %.1f ms\n", name, median(listed));
    std::printf("startup_main_ready_%s_median: %.1f ms\n", name, median(ready));
    if (!drawn.empty())
        std::printf("startup_main_first_drawn_%s_median: %.1f ms\n", name, median(drawn));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    engineflags::apply(); // the web engine as the program runs it
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : benchSize(5, 2);

    std::vector<double> first, later, firstEngine, laterEngine;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        if (!home.isValid())
            return fail("no temporary folder");
        const LoginTimes a = loginWindowShown(home.path());
        const LoginTimes b = loginWindowShown(home.path());
        if (a.ready < 0 || b.ready < 0 || a.engine < 0 || b.engine < 0)
            return fail("the program showed no login window");
        std::fprintf(stderr,
            "bench_startup: login window run %d: first %.1f ms (web engine %.1f ms), later %.1f ms "
            "(web engine %.1f ms)\n",
            i + 1, a.ready, a.engine, b.ready, b.engine);
        first.push_back(a.ready);
        later.push_back(b.ready);
        firstEngine.push_back(a.engine);
        laterEngine.push_back(b.engine);
    }
    std::printf("startup_login_window_first_start_median: %.1f ms\n", median(first));
    std::printf("startup_login_window_later_start_median: %.1f ms\n", median(later));
    std::printf("startup_web_engine_first_start_median: %.1f ms\n", median(firstEngine));
    std::printf("startup_web_engine_later_start_median: %.1f ms\n", median(laterEngine));

    // The program starts the web engine while the login window waits for the operator.
    QWebEngineProfile::defaultProfile();

    answerMessageBoxes("bench_startup");
    if (!mainWindowFigures("demo", 60, runs)
        || !mainWindowFigures("20000", benchSize(20000, 200), runs))
        return fail("the login against fleetsim failed");
    appdialogs::setHook({});
    return 0;
}

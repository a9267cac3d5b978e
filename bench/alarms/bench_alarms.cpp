// Alarm burst: 2,000 alarm reports a second, spread over 20,000 vehicles, handed to the real
// dispatcher, fleet model, alarm handling and a visible alarm window for ten seconds. Figures:
// the main thread's CPU time over wall time (busy fraction), the longest delay of the 10 ms
// feeding timer (how long the window could not react), the rows listed, and a sort by plate.
#include "alarms/alarmlistmodel.h"
#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarmwindow.h"
#include "alarms/ui/overspeedticker.h"
#include "app/dispatcher.h"
#include "fleet/fleetmodel.h"
#include "fleetlines.h"
#include "link/loginstate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>

namespace {
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Alarm lines: every vehicle in a scattered order, the eight default kinds in turn.
QStringList alarmLines()
{
    static const QStringList kinds = QStringLiteral(
        "超速报警,手动报警,断电报警,驶入报警,驶出报警,盗警,GPS天线短路报警,GPS天线开路报警")
                                         .split(u',');
    QStringList lines = benchlines::positionLines(benchlines::Vehicles);
    for (int n = 0; n < lines.size(); ++n) {
        QStringList f = lines[n].split(u',');
        f[9] = kinds[n % kinds.size()];
        lines[n] = f.join(u',');
    }
    return lines;
}

struct Result
{
    double busy = 0;
    double maxLagMs = 0;
    int rows = 0;
    double sortMs = 0;
    double rate = 0;
};

Result run(bool reuseRows, int seconds, bool alarms = true)
{
    LoginState state;
    FleetModel fleet;
    fleet.setLoggedIn(true);
    Dispatcher dispatcher(&state, &fleet, nullptr);
    for (const QString &line : benchlines::infoLines())
        dispatcher.handleLine(line);
    fleet.flushChanges();

    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *ticker = new OverspeedTicker(&host);
    auto *window = new AlarmWindow(true, &host);
    layout->addWidget(ticker);
    layout->addWidget(window);
    host.resize(1200, 400);
    host.show();
    AlarmMonitor monitor;
    monitor.setReuseRows(reuseRows);
    monitor.setWindowHooks(
        [window] { return window->model(); }, [window] { window->setVisible(true); });
    QObject::connect(&monitor, &AlarmMonitor::overspeedChanged, ticker, &OverspeedTicker::setText);
    QObject::connect(&fleet, &FleetModel::alarmsRaised, &monitor, [&](const RaisedAlarms &raised) {
        if (!alarms)
            return;
        for (const VehicleRecord &v : raised)
            monitor.raise(v);
    });
    ticker->scrollTimer()->start();
    QCoreApplication::processEvents();

    const QStringList lines = alarmLines();
    constexpr int TickMs = 10;
    constexpr int PerSecond = 2000;
    qint64 sent = 0;
    int next = 0;
    QElapsedTimer wall;
    double lastTick = 0;
    double maxLag = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(TickMs);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const double now = double(wall.nsecsElapsed()) / 1e6;
        if (lastTick > 0)
            maxLag = std::max(maxLag, now - lastTick - TickMs);
        lastTick = now;
        // Whatever is due by now: a late tick catches up, so the rate holds.
        const qint64 due = wall.elapsed() * PerSecond / 1000;
        for (; sent < due; ++sent) {
            dispatcher.handleLine(lines[next]);
            next = (next + 1) % int(lines.size());
        }
    });
    const double cpu0 = threadCpuMs();
    wall.start();
    feed.start();
    QTimer::singleShot(seconds * 1000, &feed, [&] {
        feed.stop();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    Result r;
    r.busy = (threadCpuMs() - cpu0) / double(wall.elapsed()) * 100.0;
    r.maxLagMs = maxLag;
    r.rate = double(sent) * 1000.0 / double(wall.elapsed());
    window->model()->flush();
    r.rows = window->model()->rowCount();
    QElapsedTimer sort;
    sort.start();
    window->model()->sortBy(AlarmListModel::Plate);
    QCoreApplication::processEvents();
    r.sortMs = double(sort.nsecsElapsed()) / 1e6;
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("ROVLANE_BENCH_SECONDS") > 0
        ? qEnvironmentVariableIntValue("ROVLANE_BENCH_SECONDS")
        : benchSize(10, 1);
    // The same stream without the alarm handling: what the dispatcher and fleet model cost.
    const Result base = run(true, seconds, false);
    print("alarms_burst_busy_without_alarm_handling", base.busy, "% of the main thread");
    const Result reuse = run(true, seconds);
    print("alarms_burst_rate_reuse_rows", reuse.rate, "alarms/s");
    print("alarms_burst_busy_reuse_rows", reuse.busy, "% of the main thread");
    print("alarms_burst_max_lag_reuse_rows", reuse.maxLagMs, "ms");
    print("alarms_burst_rows_reuse_rows", reuse.rows, "rows");
    print("alarms_sort_by_plate_reuse_rows", reuse.sortMs, "ms");
    const Result each = run(false, seconds);
    print("alarms_burst_rate_row_per_alarm", each.rate, "alarms/s");
    print("alarms_burst_busy_row_per_alarm", each.busy, "% of the main thread");
    print("alarms_burst_max_lag_row_per_alarm", each.maxLagMs, "ms");
    print("alarms_burst_rows_row_per_alarm", each.rows, "rows");
    print("alarms_sort_by_plate_row_per_alarm", each.sortMs, "ms");
    // The target: under a quarter of the main thread.
    return benchSmoke() || (reuse.busy < 25.0 && each.busy < 25.0) ? 0 : 1;
}

// Fleet model figures: position lines per second, list ready time, memory per vehicle and the
// cost of one drain tick. Prints "name: value unit" lines.
#include "../common/dispatcherrun.h"
#include "../common/fleetlines.h"
#include "fleet/fleetmodel.h"
#include "fleet/grouptreemodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "fleet/ui/vehiclelistview.h"
#include "fleet/vehiclelistmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

using namespace benchlines;

// The dispatcher's split: type, blank, argument (further blank-separated items ignored).
void dispatch(FleetModel &fleet, const QString &line)
{
    const QStringView v(line);
    const qsizetype blank = v.indexOf(u' ');
    const QStringView type = blank < 0 ? v : v.left(blank);
    QStringView arg = blank < 0 ? QStringView() : v.mid(blank + 1);
    const qsizetype next = arg.indexOf(u' ');
    if (next >= 0)
        arg = arg.left(next);
    if (type == u"CS_GPSPOS" || type == u"SS_GPSPOS")
        fleet.lines().applyPosition(arg);
    else if (type == u"CS_INFO")
        fleet.lines().applyVehicleInfo(arg);
    else if (type == u"CS_LOGINEND")
        fleet.endOfList();
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList info = infoLines();
    // For profiling the line path alone (callgrind): only the dispatcher figure.
    const bool onlyDispatcher = qEnvironmentVariableIsSet("ROVLANE_BENCH_ONLY_DISPATCHER");

    // Vehicle list ready: every CS_INFO line through CS_LOGINEND with the sorts, models attached.
    if (!onlyDispatcher) {
        const size_t heapBefore = mallinfo2().uordblks;
        FleetModel fleet;
        VehicleListModel list(&fleet);
        GroupTreeModel tree(&fleet);
        fleet.setLoggedIn(true);
        QElapsedTimer timer;
        timer.start();
        for (const QString &l : info)
            dispatch(fleet, l);
        fleet.flushChanges();
        print("fleet_list_ready_20000", timer.nsecsElapsed() / 1e6, "ms");
        const size_t heapAfter = mallinfo2().uordblks;
        print("fleet_memory_per_vehicle", double(heapAfter - heapBefore) / Vehicles, "bytes");
        // Where it goes: the two structs; the rest is their texts, lookups, lists and rows.
        std::fprintf(stderr, "fleet_memory: VehicleRecord %zu bytes, GroupNode %zu bytes\n",
            sizeof(VehicleRecord), sizeof(GroupNode));
    }

    // Position lines parsed and applied, batched per tick as the drain timer does; no painting.
    if (!onlyDispatcher) {
        FleetModel fleet;
        VehicleListModel list(&fleet);
        GroupTreeModel tree(&fleet);
        fleet.setLoggedIn(true);
        for (const QString &l : info)
            dispatch(fleet, l);
        fleet.flushChanges();
        const QStringList pos = positionLines(benchSize(1000000, 20000));
        QElapsedTimer timer;
        timer.start();
        int n = 0;
        for (const QString &l : pos) {
            dispatch(fleet, l);
            if (++n % 2000 == 0)
                fleet.flushChanges();
        }
        fleet.flushChanges();
        const double secs = timer.nsecsElapsed() / 1e9;
        print("fleet_position_lines", pos.size() / secs, "lines/s");
    }

    // The whole line path: Dispatcher::handleLine into the model, with the list and the tree
    // models attached (the panels not shown), changes flushed every 2,000 lines as a drain tick
    // does. 250,000 distinct lines, four passes.
    {
        const int passes = qEnvironmentVariableIntValue("ROVLANE_BENCH_PASSES") > 0
            ? qEnvironmentVariableIntValue("ROVLANE_BENCH_PASSES")
            : 4;
        print("dispatcher_position_lines", dispatcherLinesPerSecond(passes), "lines/s");
        if (onlyDispatcher)
            return 0;
    }

    // One drain tick with 2,000 changed vehicles reaching a shown list.
    {
        FleetModel fleet;
        FleetViews views(&fleet);
        fleet.setLoggedIn(true);
        for (const QString &l : info)
            dispatch(fleet, l);
        fleet.flushChanges();
        views.listPanel()->resize(1300, 300);
        views.listPanel()->show();
        QCoreApplication::processEvents();
        const QStringList pos = positionLines(2000 * 20);
        double model = 0, paint = 0;
        for (int tick = 0; tick < 20; ++tick) {
            QElapsedTimer timer;
            timer.start();
            for (int k = 0; k < 2000; ++k)
                dispatch(fleet, pos[tick * 2000 + k]);
            fleet.flushChanges();
            model += timer.nsecsElapsed() / 1e3;
            timer.restart();
            views.listPanel()->gpslistview()->viewport()->repaint();
            paint += timer.nsecsElapsed() / 1e3;
        }
        print("fleet_drain_tick_2000_model", model / 20, "us");
        print("fleet_drain_tick_2000_repaint", paint / 20, "us");
    }

    // Hostile shapes: 100,000 vehicles in one group, and 100,000 groups each nested in the last.
    const auto timeLines = [](const char *name, const std::function<QString(int)> &line) {
        FleetModel fleet;
        GroupTreeModel tree(&fleet);
        fleet.setLoggedIn(true);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0, n = benchSize(100000, 2000); i < n; ++i)
            fleet.lines().applyVehicleInfo(line(i));
        fleet.endOfList();
        fleet.setCheckState(fleet.topLevel().front(), Qt::Checked);
        print(name, timer.nsecsElapsed() / 1e6, "ms");
    };
    timeLines("fleet_wide_group_100000",
        [](int i) { return QStringLiteral("W,0,wide,V%1,P%1,139,D%1").arg(i); });
    timeLines("fleet_group_chain_100000",
        [](int i) { return QStringLiteral("G%1,G%2,deep").arg(i).arg(i - 1); });
    return 0;
}

// Fleet model figures: position lines per second, list ready time, memory per vehicle and the
// cost of one drain tick. Prints "name: value unit" lines.
#include "fleet/fleetmodel.h"
#include "fleet/fleetviews.h"
#include "fleet/grouptreemodel.h"
#include "fleet/vehiclelistmodel.h"
#include "fleet/vehiclelistpanel.h"
#include "fleet/vehiclelistview.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <malloc.h>

namespace {

constexpr int Vehicles = 20000;
constexpr int Groups = 200;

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
        fleet.applyPosition(arg);
    else if (type == u"CS_INFO")
        fleet.applyVehicleInfo(arg);
    else if (type == u"CS_LOGINEND")
        fleet.endOfList();
}

QStringList infoLines()
{
    QStringList lines;
    const QDateTime now = QDateTime::currentDateTime();
    for (int g = 0; g < Groups; ++g)
        lines << QStringLiteral("CS_INFO G%1,0,运输公司%1号").arg(g);
    for (int i = 0; i < Vehicles; ++i) {
        const int g = (i * 7) % Groups;
        const QString t = now.addSecs(-(i % 1200)).toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
        lines << QStringLiteral("CS_INFO G%1,0,运输公司%1号,V%2,粤B%3,1390000%2,DEV%2,%4,%5,90,%6,2,张三,"
                                "113.%7,22.%7,李四,0,王五,13800138000,80,R1,%8,,%9,2020-01-01")
                     .arg(g).arg(i).arg(10000 + i).arg(t).arg(i % 90).arg(1000 + i).arg(10000 + i)
                     .arg(i % 2 ? "1" : "2").arg(i % 5 ? QString() : QStringLiteral("V%1").arg(i));
    }
    lines << QStringLiteral("CS_LOGINEND");
    return lines;
}

QStringList positionLines(int count)
{
    QStringList lines;
    lines.reserve(count);
    const QString t = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
    for (int n = 0; n < count; ++n) {
        const int i = (n * 7919) % Vehicles;
        lines << QStringLiteral("CS_GPSPOS 粤B%1,DEV%2,%3,113.%4,22.%5,%6.5,%7,%8,1,0,定位,null,null")
                     .arg(10000 + i).arg(i).arg(t).arg(100000 + n % 90000).arg(200000 + n % 80000)
                     .arg(n % 120).arg(n % 360).arg(1000 + n);
    }
    return lines;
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

    // Vehicle list ready: every CS_INFO line through CS_LOGINEND with the sorts, models attached.
    {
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
    }

    // Position lines parsed and applied, batched per tick as the drain timer does; no painting.
    {
        FleetModel fleet;
        VehicleListModel list(&fleet);
        GroupTreeModel tree(&fleet);
        fleet.setLoggedIn(true);
        for (const QString &l : info)
            dispatch(fleet, l);
        fleet.flushChanges();
        const QStringList pos = positionLines(1000000);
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
    return 0;
}

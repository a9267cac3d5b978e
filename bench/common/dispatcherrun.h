#pragma once
// The whole line path as one figure: CS_GPSPOS lines through Dispatcher::handleLine into the fleet
// model with the list and tree models attached (panels not shown), flushed every 2,000 lines as
// a drain tick does; 250,000 distinct lines, `passes` times. Lines per second.
#include "app/dispatcher.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleetlines.h"
#include "link/loginstate.h"

#include <QElapsedTimer>

inline double dispatcherLinesPerSecond(int passes)
{
    using namespace benchlines;
    LoginState state;
    FleetModel fleet;
    FleetViews views(&fleet);
    Dispatcher dispatcher(&state, &fleet, nullptr);
    dispatcher.handleLine(QStringLiteral("CS_LOGINREPLAY 2,1,0"));
    for (const QString &l : infoLines())
        dispatcher.handleLine(l);
    fleet.flushChanges();
    // Distinct lines, several passes: a million lines without a gigabyte of input.
    const QStringList pos = positionLines(benchSize(250000, 5000));
    QElapsedTimer timer;
    timer.start();
    int n = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (const QString &l : pos) {
            dispatcher.handleLine(l);
            if (++n % 2000 == 0)
                fleet.flushChanges();
        }
    }
    fleet.flushChanges();
    return n / (timer.nsecsElapsed() / 1e9);
}

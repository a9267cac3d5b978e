// Starting fleetsim for the benchmarks that log in against it (FLEETSIM_BINARY must be defined).
#pragma once

#include "fleetsimprocess.h"

#include <QStringList>

// A fleet of `vehicles` without outages, database and log in `folder`; false when it did not
// start or printed no ports.
inline bool startFleetSim(
    FleetSimProcess &sim, const QString &folder, int vehicles, const QStringList &extra = {})
{
    sim.startTimeoutMs = 120000;
    return sim.start(folder + QStringLiteral("/sim.sqlite"),
        QStringList {QStringLiteral("--vehicles"), QString::number(vehicles),
            QStringLiteral("--no-outages"), QStringLiteral("--log"),
            folder + QStringLiteral("/sim.log")}
            + extra);
}

#pragma once
// One applied position report as the map hears of it: the record (already at the new position)
// and the position before and after this report, so that a vehicle that reported twice in one
// turn still draws both segments.
#include <QMetaType>
#include <vector>

struct VehicleRecord;

struct PositionReport
{
    VehicleRecord *vehicle = nullptr;
    double oldLon = 0;
    double oldLat = 0;
    double newLon = 0;
    double newLat = 0;
    bool wasKnown = false; // the record existed before this report
};

using PositionReports = std::vector<PositionReport>;

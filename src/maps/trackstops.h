#pragma once
// Stops and trips of a fetched track, without widgets: where the vehicle stood, for how long,
// and the drives between.
#include "fleet/vehiclerecord.h"

#include <QDateTime>
#include <vector>

namespace trackstops {

struct Thresholds
{
    double speedKmh = 2.0; // below this the vehicle stands
    int minStopSeconds = 300; // a shorter standstill is no stop
};

// Positions below index `order` of the result, never the listed rows themselves: the rows may
// come unordered and with unusable points.
struct Stop
{
    int from = -1; // first and last point of the stop
    int to = -1;
    QDateTime start;
    QDateTime end;
    qint64 seconds = 0;
    double lon = 0; // where it arrived
    double lat = 0;
    bool off = false; // a gap in the reports is part of it (the device was off)
    bool openStart = false; // the track begins in it: it may have begun earlier
    bool openEnd = false; // the track ends in it
};

struct Trip
{
    int from = -1;
    int to = -1;
    QDateTime start;
    QDateTime end;
    qint64 seconds = 0;
    double km = 0;
    bool odometer = false; // km from the sent odometer, else along the points
    double maxSpeed = 0;
    double averageSpeed = 0; // km over the trip's duration
};

struct Result
{
    // Listed rows of the usable points (valid time, not at (0, 0)), in report time order.
    std::vector<int> order;
    // The report time of each of them, milliseconds since the epoch: read once, as a local
    // time is converted anew by each comparison.
    std::vector<qint64> msecs;
    bool reordered = false; // the rows were not in time order
    int skipped = 0; // rows without a usable position or time
    std::vector<Stop> stops;
    std::vector<Trip> trips; // in time order with the stops, between them
};

Result derive(const std::vector<VehicleRecord> &rows, const Thresholds &thresholds = {});

// The track's time axis for a timeline: seconds from the first usable point, and back to the
// point shown at a moment (the last one reported at or before it).
class TimeAxis
{
public:
    void setTrack(const std::vector<VehicleRecord> &rows, const std::vector<int> &order);
    // The same from a derivation of these rows, without reading their times again.
    void setTrack(const std::vector<VehicleRecord> &rows, const Result &derived);
    qint64 span() const { return m_seconds.empty() ? 0 : m_seconds.back(); }
    int size() const { return int(m_seconds.size()); }
    qint64 secondsAt(int position) const { return m_seconds[size_t(position)]; }
    int positionAt(qint64 seconds) const;
    // The position of a listed row; -1 for a row left out (no usable position or time).
    int positionOfRow(int row) const;
    int rowAt(int position) const { return m_order[size_t(position)]; }

private:
    std::vector<qint64> m_seconds;
    std::vector<int> m_order;
    std::vector<int> m_positionOfRow;

    void setOrder(size_t rows, const std::vector<int> &order);
};

// "1小时05分" / "12分30秒": a stop's or trip's length for the lists and the markers.
QString durationText(qint64 seconds);

} // namespace trackstops

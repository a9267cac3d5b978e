/*
 * Turns the listed rows into an index of usable points in time order, then walks it once to split
 * the track into stops and trips. Both hold positions in that index, so a row is reached through
 * the order vector first. Neighbouring pieces share their boundary point: a trip ends on the point
 * where the next stop begins. The time axis is built from the same index and converts between
 * seconds, positions and rows.
 */
#include "maps/trackstops.h"

#include "maps/localmap.h"

#include <algorithm>

namespace trackstops {

namespace {
    // The odometer reading of a point; 0 when none was sent (devices without one send "0").
    double odometer(const VehicleRecord &p)
    {
        bool ok = false;
        const double v = p.mileage.trimmed().toDouble(&ok);
        return ok && v > 0 ? v : 0.0;
    }

    // QDateTime::secsTo on the two times.
    qint64 secondsBetween(qint64 fromMs, qint64 toMs)
    {
        // Cut to whole seconds: 1999 ms counts as 1.
        return (toMs - fromMs) / 1000;
    }

    // Reads r.order and r.msecs, which must already be filled and in step with each other. Both
    // end points belong to the trip.
    Trip makeTrip(const std::vector<VehicleRecord> &rows, const Result &r, int from, int to)
    {
        const std::vector<int> &order = r.order;
        Trip t;
        t.from = from;
        t.to = to;
        const VehicleRecord &a = rows[size_t(order[size_t(from)])];
        const VehicleRecord &b = rows[size_t(order[size_t(to)])];
        t.start = a.reportTime;
        t.end = b.reportTime;
        t.seconds = secondsBetween(r.msecs[size_t(from)], r.msecs[size_t(to)]);
        double along = 0;
        for (int i = from; i <= to; ++i) {
            const VehicleRecord &p = rows[size_t(order[size_t(i)])];
            t.maxSpeed = std::max(t.maxSpeed, p.speed);
            if (i > from) {
                const VehicleRecord &q = rows[size_t(order[size_t(i - 1)])];
                along += localmap::distanceKm(q.lon, q.lat, p.lon, p.lat);
            }
        }
        // A reset or replaced odometer reads backwards: the points are the better measure then.
        const double oa = odometer(a), ob = odometer(b);
        // A start of 0 means no reading, so such a trip is measured along its points even if its
        // end has one. From 1000 to 1012 gives 12 km; from 1000 to 5 uses the points.
        t.odometer = oa > 0 && ob >= oa;
        t.km = t.odometer ? ob - oa : along;
        t.averageSpeed = t.seconds > 0 ? t.km / (double(t.seconds) / 3600.0) : 0.0;
        return t;
    }
} // namespace

Result derive(const std::vector<VehicleRecord> &rows, const Thresholds &thresholds)
{
    Result r;
    r.order.reserve(rows.size());
    std::vector<qint64> rowMs(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const VehicleRecord &p = rows[i];
        if (!p.reportTime.isValid() || (p.lon == 0 && p.lat == 0)) {
            ++r.skipped;
        } else {
            // Skipped rows keep 0 in rowMs; it is never read, because the sort and the copy go
            // through order.
            r.order.push_back(int(i));
            rowMs[i] = p.reportTime.toMSecsSinceEpoch();
        }
    }
    auto earlier = [&rowMs](int a, int b) { return rowMs[size_t(a)] < rowMs[size_t(b)]; };
    r.reordered = !std::is_sorted(r.order.begin(), r.order.end(), earlier);
    // Stable, so that rows with the same report time stay in their listed order.
    if (r.reordered)
        std::stable_sort(r.order.begin(), r.order.end(), earlier);
    r.msecs.reserve(r.order.size());
    for (int row : r.order)
        r.msecs.push_back(rowMs[size_t(row)]);

    // Signed, so that n - 1 is -1 for a track without usable points instead of wrapping round.
    const int n = int(r.order.size());
    auto at = [&](int i) -> const VehicleRecord & { return rows[size_t(r.order[size_t(i)])]; };
    auto secondsTo = [&](int from, int to) {
        return secondsBetween(r.msecs[size_t(from)], r.msecs[size_t(to)]);
    };
    // The interval from point i to i + 1 is spent standing when both ends stand, or when no
    // report came for at least the minimum stop time: a vehicle that sends nothing is parked.
    auto gap = [&](int i) { return secondsTo(i, i + 1) >= thresholds.minStopSeconds; };
    // Looks at point i + 1 as well, so callers must check i + 1 < n first.
    auto standing = [&](int i) {
        return (at(i).speed < thresholds.speedKmh && at(i + 1).speed < thresholds.speedKmh)
            || gap(i);
    };
    int tripFrom = 0;
    // Both paths move i forward: the inner loop runs at least once because standing(i) was just
    // true. Points at 0, 60, 460 and 520 s with speeds 30, 0, 0 and 30 give, by default, trip 0-1,
    // a stop 1-2 of 400 s with off set, and trip 2-3.
    for (int i = 0; i + 1 < n;) {
        if (!standing(i)) {
            ++i;
            continue;
        }
        const int from = i;
        bool off = false;
        while (i + 1 < n && standing(i)) {
            off = off || gap(i);
            ++i;
        }
        const int to = i;
        const qint64 secs = secondsTo(from, to);
        // Too short for a stop: tripFrom stays where it is, so a wait of 120 s at a light remains
        // inside the running trip.
        if (secs < thresholds.minStopSeconds)
            continue;
        // Equal only when the track begins with a stop, which has no trip before it.
        if (from > tripFrom)
            r.trips.push_back(makeTrip(rows, r, tripFrom, from));
        Stop s;
        s.from = from;
        s.to = to;
        s.start = at(from).reportTime;
        s.end = at(to).reportTime;
        s.seconds = secs;
        s.lon = at(from).lon;
        s.lat = at(from).lat;
        s.off = off;
        s.openStart = from == 0;
        s.openEnd = to == n - 1;
        r.stops.push_back(s);
        tripFrom = to;
    }
    // The drive after the last stop, or the whole track when there was no stop.
    if (n > 1 && tripFrom < n - 1)
        r.trips.push_back(makeTrip(rows, r, tripFrom, n - 1));
    return r;
}

// Leaves m_seconds empty: the caller must then add one value per entry of order, or positions and
// times no longer match.
void TimeAxis::setOrder(size_t rows, const std::vector<int> &order)
{
    m_order = order;
    m_seconds.clear();
    m_seconds.reserve(order.size());
    m_positionOfRow.assign(rows, -1);
    for (size_t i = 0; i < order.size(); ++i)
        m_positionOfRow[size_t(order[i])] = int(i);
}

void TimeAxis::setTrack(const std::vector<VehicleRecord> &rows, const std::vector<int> &order)
{
    setOrder(rows.size(), order);
    for (int row : order)
        m_seconds.push_back(
            rows[size_t(order.front())].reportTime.secsTo(rows[size_t(row)].reportTime));
}

void TimeAxis::setTrack(const std::vector<VehicleRecord> &rows, const Result &derived)
{
    setOrder(rows.size(), derived.order);
    for (qint64 ms : derived.msecs)
        m_seconds.push_back(secondsBetween(derived.msecs.front(), ms));
}

int TimeAxis::positionAt(qint64 seconds) const
{
    if (m_seconds.empty())
        return -1;
    // Needs ascending seconds. With 0, 10, 10, 30 both 10 and 25 give position 2, the later of two
    // equal times; a moment before the start gives 0.
    const auto it = std::upper_bound(m_seconds.begin(), m_seconds.end(), seconds);
    return it == m_seconds.begin() ? 0 : int(it - m_seconds.begin()) - 1;
}

int TimeAxis::positionOfRow(int row) const
{
    return row >= 0 && row < int(m_positionOfRow.size()) ? m_positionOfRow[size_t(row)] : -1;
}

QString durationText(qint64 seconds)
{
    // From one hour on, the seconds are dropped rather than rounded: 3959 s reads 1小时05分.
    const qint64 h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1小时%2分").arg(h).arg(m, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1分%2秒").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace trackstops

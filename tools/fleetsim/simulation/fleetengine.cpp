/*
 * Simulates a fleet in engine milliseconds and turns each due vehicle's state into GBK text lines
 * and history rows. The timer calls tick(), which picks the due vehicles, lets step() run the
 * phase machine and appendPosition() write the line into the chunk of the vehicle's unit, then
 * emits the batch and the history. Random choices draw on the vehicle's own generator through
 * uniform(), so adding or skipping a draw changes the rest of that vehicle's run. backfill()
 * drives the same tick() over past time and has to run before start(), because it shifts the
 * engine clock that due times and phase ends are measured on.
 */
#include "simulation/fleetengine.h"

#include "common/simtext.h"
#include "core/gbk.h"
#include "simulation/cities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double DegToRad = Pi / 180.0;
// Mean seconds between random events of one vehicle.
constexpr double StopEverySeconds = 480;
// Used as dt / mean, the chance for one step: a 5 s step goes offline with chance 5 / 10800, about
// 0.05 %.
constexpr double OfflineEverySeconds = 10800;
constexpr double NaturalAlarmSeconds = 7200; // the default of --alarm-every

QByteArray timeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss")).toLatin1();
}
} // namespace

// The order matters: the position in this list is the alarmKind, and entry 0 (overspeed) is the
// one appendPosition() and snapshot() fall back to when the speed is over the limit.
const QStringList &FleetEngine::alarmKinds()
{
    static const QStringList kinds = QStringLiteral(
        "超速报警,手动报警,断电报警,驶入报警,驶出报警,盗警,GPS天线短路报警,GPS天线开路报警")
                                         .split(QLatin1Char(','));
    return kinds;
}

FleetEngine::FleetEngine(
    const QList<SimUnit> &units, const QList<SimVehicle> &vehicles, Config config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_units(units)
{
    for (int i = 0; i < m_units.size(); ++i)
        m_unitIndex.insert(m_units[i].id, i);

    static const char *const sectors[]
        = {"正北", "东北", "正东", "东南", "正南", "西南", "正西", "西北"};
    // Rounds to the nearest of eight 45-degree sectors: 22 gives 89 / 90 = 0 (north), 23 gives 91
    // / 90 = 1 (north-east), and 338 gives 721 / 90 = 8, which the modulo wraps to north.
    for (int d = 0; d < 360; ++d) {
        QByteArray text = gbk::encode(QString::fromUtf8(sectors[((d * 2 + 45) / 90) % 8]));
        text += '(';
        simtext::appendInt(text, d);
        text += ')';
        m_directionTexts.append(text);
    }
    for (const QString &k : alarmKinds())
        m_alarmTexts.append(gbk::encode(k));
    m_stateText = gbk::encode(QStringLiteral("已定位"));

    const qint64 periodMs = std::max<qint64>(10, qint64(config.periodSeconds * 1000.0));
    const qint64 nowSecs = QDateTime::currentSecsSinceEpoch();
    m_vehicles.reserve(vehicles.size());
    for (int i = 0; i < vehicles.size(); ++i) {
        Vehicle v;
        v.rec = vehicles[i];
        // An unknown unit id puts the vehicle under the first unit. tick() indexes the batch with
        // this value, so there must be at least one unit when there are vehicles.
        v.unitIndex = std::max(0, m_unitIndex.value(v.rec.unitId, 0));
        encodeRecordFields(v);
        // Each vehicle gets its own stream, so its draws do not depend on how many other vehicles
        // exist: seed 1 and id 7 start at 1000010.
        v.rng = config.seed * 1000003ULL + quint64(v.rec.id);
        v.lon = v.rec.lon;
        v.lat = v.rec.lat;
        v.heading = v.rec.heading;
        v.mileage = v.rec.mileage;
        v.fromCity = v.toCity = simgeo::nearestCity(v.lon, v.lat);
        v.periodMs = periodMs;
        // Spread the first reports over one period so the stream is even from the start.
        v.nextDueMs = periodMs * i / std::max<qsizetype>(1, vehicles.size());
        v.aggressive = uniform(v) < 0.2;
        v.reportsPlace = uniform(v) < 0.7;
        v.lastReportSecs = v.rec.reportTime > 0 ? v.rec.reportTime : nowSecs;
        // Splits the vehicles that are on: below 0.65 driving, up to 0.9 parked, the remaining
        // tenth standing in the middle of a trip.
        const double r = uniform(v);
        if (i % 37 == 36) {
            // A few terminals start switched off: listed as offline until they come back.
            v.phase = Phase::Offline;
            // Off for 20 to 60 minutes of engine time. No trip was started, so tripDone is still
            // true and tick() brings the vehicle back as parked.
            v.phaseUntilMs = qint64(uniform(v) * 40 * 60000) + 20 * 60000;
            v.lastReportSecs = std::min(v.lastReportSecs, nowSecs - 7200);
            v.sentOffline = true;
        } else if (r < 0.65) {
            startTrip(v, 0);
        } else if (r < 0.9) {
            v.phase = Phase::Parked;
            v.phaseUntilMs = parkedUntil(0, qint64(uniform(v) * 15 * 60000));
        } else {
            // The trip comes first: it lays the route that the vehicle resumes after the stop, and
            // it sets the phase to Driving, which the next line overrides.
            startTrip(v, 0);
            v.phase = Phase::Stopped;
            v.acc = true;
            v.phaseUntilMs = qint64(uniform(v) * 90000);
        }
        // Runs after the phase choice because the road name depends on the trip just started.
        updatePlace(v);
        m_byDevice.insert(v.rec.device, i);
        m_vehicles.append(std::move(v));
    }

    m_timer.setTimerType(Qt::PreciseTimer);
    // Polls at half the period, within 10 to 100 ms: a period of 5000 ms is checked each 100 ms,
    // one of 50 ms each 25 ms.
    m_timer.setInterval(int(std::clamp<qint64>(periodMs / 2, 10, 100)));
    connect(&m_timer, &QTimer::timeout, this,
        [this] { tick(elapsedMs(), QDateTime::currentDateTime()); });
}

// Starting the clock makes it valid, and from then on backfill() returns without doing anything.
void FleetEngine::start()
{
    m_clock.start();
    m_timer.start();
}

// Ends the rounds but not the clock: elapsedMs() goes on counting.
void FleetEngine::stop()
{
    m_timer.stop();
}

// Before start() this is just the offset left by the back-fill, or 0.
qint64 FleetEngine::elapsedMs() const
{
    return m_clockOffsetMs + (m_clock.isValid() ? m_clock.elapsed() : 0);
}

void FleetEngine::backfill(qint64 spanMs, const QDateTime &end,
    const std::function<void(const QList<HistoryRow> &rows)> &store)
{
    if (spanMs <= 0 || m_clock.isValid())
        return;
    QList<HistoryRow> rows;
    // While this is set, tick() adds its history here and emits no signals.
    m_backfillRows = &rows;
    // The past raises alarms at the natural pace: a demo's quick alarms over a whole day would
    // leave hardly a report without one.
    const double alarmEvery = std::exchange(
        m_config.alarmEverySeconds, std::max(m_config.alarmEverySeconds, NaturalAlarmSeconds));
    // One report of each vehicle a round, rounds 10 s apart whatever the live pace (a history
    // row each, unless the history interval is longer): a day of a large fleet stays a few
    // seconds' work.
    const qint64 stepMs = std::max<qint64>(qint64(m_config.periodSeconds * 1000.0), 10000);
    // Wall time runs up to `end`: with a span of one hour and 10 s steps the first round is at end
    // - 3600 s and the last at end - 10 s.
    for (qint64 t = 0; t < spanMs; t += stepMs) {
        tick(t, end.addMSecs(t - spanMs));
        if (rows.size() >= 20000) {
            store(rows);
            rows.clear();
        }
    }
    // Hands over what is left, which may be an empty list when the last round has just filled a
    // batch.
    store(rows);
    m_backfillRows = nullptr;
    m_config.alarmEverySeconds = alarmEvery;
    // Live time continues where the past ended, so the due times and phase ends already stored in
    // the vehicles stay meaningful.
    m_clockOffsetMs = spanMs;
}

// Advances the vehicle's state and returns a number from 0 up to but not including 1: the top 53
// bits fill a double's mantissa exactly. Callers rely on the open end when they scale a draw to an
// index.
double FleetEngine::uniform(Vehicle &v) const
{
    quint64 z = (v.rng += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return double(z >> 11) * 0x1.0p-53;
}

// Plans a trip from the current position as a quadratic Bezier curve (from, ctrl, to) and puts the
// vehicle in Driving. step() then moves along the curve by the share doneKm / tripKm.
void FleetEngine::startTrip(Vehicle &v, qint64 nowMs)
{
    const auto &cities = simgeo::cities();
    const int here = simgeo::nearestCity(v.lon, v.lat);
    const QList<int> &near = simgeo::neighbours(here);
    v.fromLon = v.lon;
    v.fromLat = v.lat;
    v.fromCity = here;
    v.intercity = !near.isEmpty() && uniform(v) < 0.5;
    double destLon = 0, destLat = 0;
    if (v.intercity) {
        // Mostly the nearer neighbours, as a regional haulier would.
        const int pick = int(std::pow(uniform(v), 2.0) * double(near.size()));
        // Squaring favours the front of the list: with 8 neighbours a draw of 0.5 gives 0.25 * 8 =
        // index 2, so half of the draws land on the first two.
        v.toCity = near[std::min(pick, int(near.size()) - 1)];
        destLon = cities[v.toCity].lon;
        destLat = cities[v.toCity].lat;
    } else {
        // Back towards the home city when the vehicle has strayed far.
        const int base = simgeo::distanceKm(
                             v.lon, v.lat, cities[v.rec.homeCity].lon, cities[v.rec.homeCity].lat)
                > 400
            ? v.rec.homeCity
            : here;
        v.toCity = base;
        destLon = cities[base].lon;
        destLat = cities[base].lat;
    }
    const double angle = uniform(v) * 2 * Pi;
    const double km = 1.0 + uniform(v) * (v.intercity ? 5.0 : 12.0);
    // Kilometres to degrees: a degree of longitude shrinks with the cosine of the latitude (111.32
    // km at the equator, 55.66 km at 60 degrees), while a degree of latitude stays near 110.57 km.
    v.toLon = destLon + std::cos(angle) * km / (111.32 * std::cos(destLat * DegToRad));
    v.toLat = destLat + std::sin(angle) * km / 110.57;
    // A bend in the road: the control point sits off the straight line.
    const double bend = (uniform(v) - 0.5) * 0.4;
    // Moves the midpoint at right angles to the line, by up to a fifth of its length to either
    // side. From (0, 0) to (1, 0) with a bend of 0.2 the control point is (0.5, 0.2).
    v.ctrlLon = (v.fromLon + v.toLon) / 2 - (v.toLat - v.fromLat) * bend;
    v.ctrlLat = (v.fromLat + v.toLat) / 2 + (v.toLon - v.fromLon) * bend;
    // The length is an estimate, the straight distance plus up to 10 % for the bend. The floor of
    // 0.5 km keeps step() from dividing by zero when start and end coincide.
    v.tripKm = std::max(0.5,
        simgeo::distanceKm(v.fromLon, v.fromLat, v.toLon, v.toLat) * (1.0 + std::fabs(bend) * 0.5));
    v.doneKm = 0;
    v.tripDone = false;
    if (v.intercity)
        v.cruise = v.aggressive ? 92 + uniform(v) * 25 : 68 + uniform(v) * 22;
    else
        v.cruise = v.aggressive ? 45 + uniform(v) * 20 : 25 + uniform(v) * 25;
    v.phase = Phase::Driving;
    v.acc = true;
    v.phaseUntilMs = nowMs;
}

// Remembers where the texts were looked up, so that step() can leave them alone until the vehicle
// has moved more than 0.3 km from there.
void FleetEngine::updatePlace(Vehicle &v)
{
    v.placeLon = v.lon;
    v.placeLat = v.lat;
    v.placeText = gbk::encode(simgeo::placeText(v.lon, v.lat));
    double km = 0;
    const int city = simgeo::nearestCity(v.lon, v.lat, &km);
    // The expressway name applies during an intercity trip and more than 6 km from the nearest
    // city; otherwise the vehicle is on a city road.
    if (v.intercity && !v.tripDone && km > 6)
        v.road = gbk::encode(simgeo::expressway(v.fromCity, v.toCity));
    else
        v.road = gbk::encode(simgeo::cityRoad(city, v.rec.id));
}

void FleetEngine::appendPosition(Vehicle &v, const QByteArray &timeText, QByteArray &out)
{
    out += v.gpsPrefix;
    out += timeText;
    out += ',';
    simtext::appendFixed(out, v.lon, 6);
    out += ',';
    simtext::appendFixed(out, v.lat, 6);
    out += ',';
    simtext::appendFixed(out, v.speed, 1);
    out += ',';
    // Brings the heading into 0 to 359, the range of the direction table: 359.7 gives 359, 360
    // gives 0, and -0.5 floors to -1 and becomes 359.
    int deg = int(std::floor(v.heading)) % 360;
    if (deg < 0)
        deg += 360;
    out += m_directionTexts[deg];
    out += ',';
    simtext::appendFixed(out, v.mileage, 1);
    out += v.acc ? ",1," : ",0,";
    // A raised alarm hides overspeed. Overspeed is worked out from the current speed for each line
    // and is not stored in alarmKind.
    if (v.alarmKind >= 0)
        out += m_alarmTexts[v.alarmKind];
    else if (v.speed > v.rec.speedLimit)
        out += m_alarmTexts[0];
    else
        out += '0';
    out += ',';
    out += m_stateText;
    out += ',';
    out += v.road.isEmpty() ? QByteArray("null") : v.road;
    out += ',';
    out += v.reportsPlace ? v.placeText : QByteArray("null");
    out += "\r\n";
}

// Advances one vehicle by dt seconds and may add a line of its own to `out`, counted in `lines`.
// tick() settles the Offline phase before calling, and appends the position afterwards, so the
// driver's card line precedes the first position of the trip.
void FleetEngine::step(Vehicle &v, double dt, qint64 nowMs, QByteArray &out, int &lines)
{
    if (v.alarmKind >= 0 && nowMs >= v.alarmUntilMs)
        v.alarmKind = -1;
    switch (v.phase) {
    case Phase::Offline:
        break;
    case Phase::Parked:
        v.speed = 0;
        v.acc = false;
        if (nowMs >= v.phaseUntilMs) {
            startTrip(v, nowMs);
            // A driver starting a trip swipes his card.
            out += "SC_DRIVERINFO ";
            out += v.device;
            out += ',';
            out += simtext::field(v.rec.driver);
            out += ',';
            // Takes what follows the first slash: "a/b/c" gives "b/c", and text without a slash
            // gives an empty field.
            out += simtext::field(v.rec.driverInfo.section(QLatin1Char('/'), 1));
            out += ",IC";
            simtext::appendInt(out, 100000 + v.rec.id);
            out += ',';
            out += gbk::encode(QStringLiteral("插卡签到"));
            out += "\r\n";
            ++lines;
        }
        break;
    case Phase::Stopped:
        v.speed = 0;
        v.acc = true;
        if (nowMs >= v.phaseUntilMs)
            v.phase = Phase::Driving;
        break;
    case Phase::Driving: {
        // The wanted speed wavers by up to 6 km/h around the cruise speed.
        const double target = v.cruise + (uniform(v) - 0.5) * 12.0;
        // Closes dt / 8 of the gap to the target: 5 s closes five eighths of it. From 8 s on the
        // factor is held at 1, as a larger one would overshoot.
        v.speed += (target - v.speed) * std::min(1.0, dt / 8.0);
        // The lower bound keeps a driving vehicle moving, so that each trip comes to an end.
        v.speed = std::clamp(v.speed, 3.0, 135.0);
        const double km = v.speed * dt / 3600.0;
        v.doneKm += km;
        v.mileage += km;
        // Share of the trip done, held at 1 so that the last step lands exactly on the destination
        // and does not run past it.
        const double t = std::min(1.0, v.doneKm / v.tripKm);
        const double a = 1 - t;
        const double lon = a * a * v.fromLon + 2 * a * t * v.ctrlLon + t * t * v.toLon;
        const double lat = a * a * v.fromLat + 2 * a * t * v.ctrlLat + t * t * v.toLat;
        // Derivative of the curve, the direction of travel. If both parts are zero there is no
        // direction and the old heading stays.
        const double dLon = 2 * a * (v.ctrlLon - v.fromLon) + 2 * t * (v.toLon - v.ctrlLon);
        const double dLat = 2 * a * (v.ctrlLat - v.fromLat) + 2 * t * (v.toLat - v.ctrlLat);
        if (dLon != 0 || dLat != 0) {
            // East goes first and north second, so 0 is north and 90 is east. Longitude is scaled
            // to the same length as latitude; due west comes out as -90 and is stored as 270.
            double h = std::atan2(dLon * std::cos(lat * DegToRad), dLat) / DegToRad;
            v.heading = h < 0 ? h + 360 : h;
        }
        v.lon = lon;
        v.lat = lat;
        if (t >= 1.0) {
            v.tripDone = true;
            v.phase = Phase::Parked;
            v.speed = 0;
            v.acc = false;
            // One draw serves both cases: it spreads the end of the night's rest, or by day picks
            // a stay of 2 to 20 minutes.
            const double u = uniform(v);
            const qint64 night = nightRestUntil(nowMs, u);
            v.phaseUntilMs
                = parkedUntil(nowMs, night ? night : nowMs + 120000 + qint64(u * 18 * 60000));
        } else if (uniform(v) < dt / StopEverySeconds) {
            v.phase = Phase::Stopped;
            v.speed = 0;
            // One stop in four is a delivery (5 to 15 minutes), the others a light or a queue.
            const double u = uniform(v);
            // Each part of the draw is stretched back to 0 to 1: 0.1 gives 300 s + 0.4 * 600 s = 9
            // minutes, and 0.625 gives 20 s + 0.5 * 100 s = 70 s. The trip keeps its doneKm and
            // goes on after the stop.
            v.phaseUntilMs = nowMs
                + (u < 0.25 ? 300000 + qint64(u / 0.25 * 600000)
                            : 20000 + qint64((u - 0.25) / 0.75 * 100000));
        }
        break;
    }
    }
    if (v.alarmKind < 0 && uniform(v) < dt / m_config.alarmEverySeconds) {
        // With 8 texts this gives 1 to 7. Index 0 is left out because overspeed follows from the
        // speed.
        v.alarmKind = 1 + int(uniform(v) * double(m_alarmTexts.size() - 1));
        v.alarmUntilMs = nowMs + 60000 + qint64(uniform(v) * 240000);
    }
    if (simgeo::distanceKm(v.lon, v.lat, v.placeLon, v.placeLat) > 0.3)
        updatePlace(v);
}

// Runs the due or forced vehicles once. The lines of a vehicle go to the chunk of its unit, and
// each line must be counted, as the total decides whether the batch is sent.
void FleetEngine::tick(qint64 nowMs, const QDateTime &wall)
{
    FleetBatch batch;
    batch.chunks.resize(m_units.size());
    batch.lineCounts.resize(m_units.size());
    QList<HistoryRow> history;
    const QByteArray now = timeText(wall);
    // Set before any vehicle is stepped, because nightRestUntil() reads it.
    m_wallTime = wall.time();
    const qint64 wallSecs = wall.toSecsSinceEpoch();
    // A negative history interval turns the history rows off.
    const qint64 historyMs = qint64(m_config.historySeconds * 1000.0);
    // Before the loop, so that the vehicles it forces report their alarm in this same round.
    alarmDrill(nowMs);

    for (Vehicle &v : m_vehicles) {
        if (v.removed || (nowMs < v.nextDueMs && !v.forceReport))
            continue;
        // A forced report ahead of time leaves the regular schedule as it is.
        if (!v.forceReport || nowMs >= v.nextDueMs) {
            // Adding to the due time, not to the current time, avoids drift: due at 5000 and
            // served at 5060, the next report is due at 10000.
            v.nextDueMs += v.periodMs;
            if (v.nextDueMs <= nowMs)
                v.nextDueMs = nowMs + v.periodMs; // fell behind: no burst of catch-up reports
        }
        v.forceReport = false;
        QByteArray &out = batch.chunks[v.unitIndex];
        int &lines = batch.lineCounts[v.unitIndex];
        // Zero on the first round, which reports the starting position, and at most 600 s after a
        // long gap, which limits how far one step can jump.
        const double dt
            = v.lastStepMs < 0 ? 0.0 : std::min(600.0, double(nowMs - v.lastStepMs) / 1000.0);
        // Also updated while the vehicle is offline, so it does not drive the whole outage in one
        // step when it returns.
        v.lastStepMs = nowMs;

        if (v.phase == Phase::Offline) {
            if (nowMs < v.phaseUntilMs)
                continue;
            // An interrupted trip goes on along its old route; a finished one leaves the vehicle
            // parked for another minute.
            v.phase = v.tripDone ? Phase::Parked : Phase::Driving;
            v.phaseUntilMs = nowMs + 60000;
            // A vehicle parked for the night stays parked when it reports again.
            if (const qint64 night = nightRestUntil(nowMs, 0); v.tripDone && night)
                v.phaseUntilMs = parkedUntil(nowMs, night);
            v.sentOffline = false;
        } else if (dt > 0 && uniform(v) < dt / OfflineEverySeconds && m_config.outages) {
            // The draw comes before the check of the outages setting, so it is used up even with
            // outages switched off.
            v.phase = Phase::Offline;
            v.phaseUntilMs = nowMs + 60000 + qint64(uniform(v) * 9 * 60000);
            v.speed = 0;
            out += "CS_DOFFLINE ";
            out += v.device;
            out += "\r\n";
            ++lines;
            v.sentOffline = true;
            continue;
        }

        step(v, dt, nowMs, out, lines);
        appendPosition(v, now, out);
        ++lines;
        v.lastReportSecs = wallSecs;
        ++v.reportCount;
        // True for reports 1, 7, 13 and so on.
        if (!v.reportsPlace && v.reportCount % 6 == 1) {
            // Terminals without their own place text get one from the server's lookup.
            out += "$WZX ";
            out += v.device;
            out += ',';
            out += v.placeText;
            out += "\r\n";
            ++lines;
        }
        if (historyMs >= 0 && (v.lastHistoryMs < 0 || nowMs - v.lastHistoryMs >= historyMs)) {
            v.lastHistoryMs = nowMs;
            // The list is contiguous, so the pointer difference is the vehicle's index.
            HistoryRow row = snapshot(int(&v - m_vehicles.data()));
            row.time = wallSecs;
            history.append(row);
        }
    }
    // The lines formatted in a back-fill round are dropped here; the history is what counts.
    if (m_backfillRows) {
        *m_backfillRows += history;
        return;
    }
    for (int n : batch.lineCounts)
        batch.totalLines += n;
    if (batch.totalLines > 0)
        Q_EMIT batchReady(batch);
    if (!history.isEmpty())
        Q_EMIT historyReady(history);
}

qint64 FleetEngine::nightRestUntil(qint64 nowMs, double u) const
{
    const int hour = m_wallTime.hour();
    if (hour < 22 && hour >= 5)
        return 0;
    // Before midnight 06:00 lies behind on the clock, so a day is added: 23:00 gives -17 h + 24 h
    // = 7 h, and 04:30 gives 1.5 h.
    const qint64 toSix = m_wallTime.msecsTo(QTime(6, 0)) + (hour >= 22 ? 86400000LL : 0);
    return nowMs + toSix + qint64(u * 30 * 60000);
}

// `natural` is a point in engine time, not a duration. A limit of 60 s at engine time 0 cuts an
// end of 300000 to 60000.
qint64 FleetEngine::parkedUntil(qint64 nowMs, qint64 natural) const
{
    if (m_config.parkMaxSeconds <= 0)
        return natural;
    return std::min(natural, nowMs + qint64(m_config.parkMaxSeconds * 1000));
}

// Goes round the fleet at most once a second. Vehicle and kind positions carry over between calls:
// with 10 vehicles and a count of 3 the turns are 0-2, 3-5, 6-8, then 9, 0, 1.
void FleetEngine::alarmDrill(qint64 nowMs)
{
    if (m_config.alarmDrill <= 0 || m_vehicles.isEmpty()
        || (m_lastDrillMs >= 0 && nowMs - m_lastDrillMs < 1000))
        return;
    m_lastDrillMs = nowMs;
    // No more than the fleet size, so no vehicle gets two turns in one call.
    const int count = std::min<int>(m_config.alarmDrill, int(m_vehicles.size()));
    for (int i = 0; i < count; ++i) {
        Vehicle &v = m_vehicles[m_drillVehicle];
        m_drillVehicle = (m_drillVehicle + 1) % int(m_vehicles.size());
        if (v.phase == Phase::Offline)
            continue;
        v.alarmKind = m_drillKind;
        m_drillKind = (m_drillKind + 1) % int(m_alarmTexts.size());
        v.alarmUntilMs = nowMs + 30000;
        v.forceReport = true;
    }
}

// Breadth first, with the result list as its own queue. An unknown or removed unit gives an empty
// list, and units below a removed one are not reached through it.
QList<int> FleetEngine::subtree(int unitId) const
{
    QList<int> result;
    const int root = unitIndex(unitId);
    if (root < 0 || m_removedUnits.contains(root))
        return result;
    result.append(root);
    for (int i = 0; i < result.size(); ++i) {
        const int id = m_units[result[i]].id;
        for (int k = 0; k < m_units.size(); ++k) {
            // The check against the units already found also ends the walk when parent links form
            // a circle.
            if (m_units[k].parentId == id && k != root && !result.contains(k)
                && !m_removedUnits.contains(k))
                result.append(k);
        }
    }
    return result;
}

QByteArray FleetEngine::groupLine(int unitIndex) const
{
    const SimUnit &u = m_units[unitIndex];
    QByteArray line = "CS_INFO ";
    simtext::appendInt(line, u.id);
    line += ',';
    simtext::appendInt(line, u.parentId);
    line += ',';
    line += simtext::field(u.name);
    line += ',';
    simtext::appendInt(line, u.sortKey);
    return line;
}

QByteArray FleetEngine::vehicleInfoLine(int index) const
{
    const Vehicle &v = m_vehicles[index];
    const SimUnit &u = m_units[v.unitIndex];
    QByteArray line = "CS_INFO ";
    simtext::appendInt(line, u.id); // 0 group id
    line += ',';
    simtext::appendInt(line, u.parentId); // 1 parent group id
    line += ',' + simtext::field(u.name) + ','; // 2 group name
    line += v.infoIdentity;
    line += ',';
    // Reports of the last period share a few seconds: their texts are formatted once.
    thread_local std::array<std::pair<qint64, QByteArray>, 64> times;
    // Slots are chosen by second modulo 64, so times 64 s apart share one; the stored second tells
    // whether the text still fits.
    auto &time = times[size_t(v.lastReportSecs) % times.size()];
    if (time.second.isEmpty() || time.first != v.lastReportSecs)
        time = {v.lastReportSecs, timeText(QDateTime::fromSecsSinceEpoch(v.lastReportSecs))};
    line += time.second; // 7 report time
    line += ',';
    simtext::appendFixed(line, v.speed, 1); // 8 speed
    line += ',';
    int deg = int(std::floor(v.heading)) % 360;
    line += m_directionTexts[deg < 0 ? deg + 360 : deg]; // 9 direction
    line += ',';
    simtext::appendFixed(line, v.mileage, 1); // 10 mileage
    line += ',';
    line += v.infoDriverCard;
    line += ',';
    simtext::appendFixed(line, v.lon, 6); // 13 longitude
    line += ',';
    simtext::appendFixed(line, v.lat, 6); // 14 latitude
    line += ',';
    line += v.infoTail;
    return line;
}

// Has to run again after a change to the record, or the prepared texts would keep the old values.
// setSpeedLimit() and upsertVehicle() do so.
void FleetEngine::encodeRecordFields(Vehicle &v)
{
    const SimVehicle &r = v.rec;
    v.device = r.device.toLatin1();
    v.gpsPrefix = "CS_GPSPOS " + simtext::field(r.plate) + ',' + simtext::field(r.device) + ',';
    v.infoIdentity.clear();
    simtext::appendInt(v.infoIdentity, r.id); // 3 vehicle id
    v.infoIdentity += ',' + simtext::field(r.plate); // 4 plate
    v.infoIdentity += ',' + simtext::field(r.sim); // 5 SIM
    v.infoIdentity += ',' + v.device; // 6 device
    v.infoDriverCard.clear();
    simtext::appendInt(v.infoDriverCard, r.cameras); // 11 cameras
    v.infoDriverCard += ',' + simtext::field(r.driverInfo); // 12 driver info
    QByteArray &t = v.infoTail;
    t = simtext::field(r.driver); // 15 driver
    t += r.voice ? ",1" : ",0"; // 16 voice flag
    t += ',' + simtext::field(r.owner); // 17 owner
    t += ',' + simtext::field(r.phone) + ','; // 18 owner phone
    simtext::appendInt(t, r.speedLimit); // 19 speed limit
    t += ',' + simtext::field(r.route); // 20 route
    t += ',' + simtext::field(r.transportKind); // 21 transport kind
    // The next line begins with its own comma, which leaves field 22 empty and keeps the later
    // fields in place.
    t += ','; // 22 not used
    t += ',' + simtext::field(r.videoNo); // 23 4G flag
    t += ',' + simtext::field(r.installDate); // 24 install date
}

// Picks the alarm by the same order as appendPosition(), so a history row and a line of the same
// moment agree. Without one, row.alarm keeps its default.
HistoryRow FleetEngine::snapshot(int index) const
{
    const Vehicle &v = m_vehicles[index];
    HistoryRow row;
    row.vehicleId = v.rec.id;
    row.time = v.lastReportSecs;
    row.lon = v.lon;
    row.lat = v.lat;
    row.speed = v.speed;
    row.heading = v.heading;
    row.mileage = v.mileage;
    row.acc = v.acc;
    if (v.alarmKind >= 0)
        row.alarm = alarmKinds().value(v.alarmKind);
    else if (v.speed > v.rec.speedLimit)
        row.alarm = alarmKinds().value(0);
    return row;
}

bool FleetEngine::isOnline(int v) const
{
    return m_vehicles[v].phase != Phase::Offline;
}

// Served in the next round. For a vehicle still offline then, tick() clears the request without a
// line.
void FleetEngine::requestReport(int v)
{
    m_vehicles[v].forceReport = true;
}

void FleetEngine::setIntervalSeconds(int index, int seconds)
{
    Vehicle &v = m_vehicles[index];
    v.periodMs = qint64(std::max(1, seconds)) * 1000;
    // The next report can move forward but not back: going from 60 s to 5 s takes effect within 5
    // s, while going from 5 s to 60 s still sends the report already due.
    v.nextDueMs = std::min(v.nextDueMs, elapsedMs() + v.periodMs);
}

int FleetEngine::intervalSeconds(int v) const
{
    // Rounds to whole seconds, at least 1: 1499 ms gives 1, 1500 ms gives 2 and 400 ms gives 1.
    return int(std::max<qint64>(1, (m_vehicles[v].periodMs + 500) / 1000));
}

void FleetEngine::setSpeedLimit(int v, int kmh)
{
    m_vehicles[v].rec.speedLimit = kmh;
    // The limit is also part of the prepared infoTail text.
    encodeRecordFields(m_vehicles[v]);
}

int FleetEngine::speedLimit(int v) const
{
    return m_vehicles[v].rec.speedLimit;
}

// Tells whether an alarm was running. Overspeed is not stored, so it goes on being reported while
// the speed is over the limit.
bool FleetEngine::cancelAlarm(int index)
{
    Vehicle &v = m_vehicles[index];
    const bool had = v.alarmKind >= 0;
    v.alarmKind = -1;
    return had;
}

double FleetEngine::mileage(int v) const
{
    return m_vehicles[v].mileage;
}

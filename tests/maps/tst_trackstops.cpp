/*
 * Checks how reported vehicle points are cut into stops and trips, how durations are worded, and
 * how moments on a time axis map to rows. Compact track strings become VehicleRecord rows through
 * track(), derive() turns those into a Result, and stopsText() and tripsText() fold it back into
 * one line, so a table row states input and expectation as text. Times on both sides are minutes
 * after one fixed Base. The axis test needs the order that derive() computes, so derive() runs
 * first there.
 */
#include "maps/trackstops.h"

#include <QTest>

using namespace trackstops;

// Small tracks written as "minute speed lat [odometer]" per point, separated by ";"; every point
// lies on the meridian 120°E (0.01° of latitude is 1.112 km); "x" for a point at (0, 0).
namespace {
const QDateTime Base(QDate(2024, 5, 1), QTime(8, 0));

// Keeps the points in the order written, so a case can list them out of time order.
// QStringList::value() gives an empty string for an absent field, which leaves mileage empty when
// no odometer is written.
std::vector<VehicleRecord> track(const QString &text)
{
    std::vector<VehicleRecord> rows;
    // Skipping empty parts lets a fragment end in ";" and makes an empty text give no rows.
    for (const QString &point : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = point.simplified().split(u' ');
        VehicleRecord p;
        p.reportTime = Base.addSecs(f.value(0).toLongLong() * 60);
        p.speed = f.value(1).toDouble();
        if (f.value(2) != QLatin1String("x")) {
            p.lon = 120.0;
            p.lat = f.value(2).toDouble();
        }
        p.mileage = f.value(3);
        rows.push_back(p);
    }
    return rows;
}

int minute(const QDateTime &t)
{
    return int(Base.secsTo(t) / 60);
}

// Writes a stop as start-end, with "[" for openStart and "]" for openEnd: "[0-6" runs from minute
// 0 to 6 and is open at its start.
QString stopsText(const Result &r)
{
    QStringList out;
    for (const Stop &s : r.stops)
        out << QStringLiteral("%1%2-%3%4%5")
                   .arg(s.openStart ? QStringLiteral("[") : QString())
                   .arg(minute(s.start))
                   .arg(minute(s.end))
                   .arg(s.openEnd ? QStringLiteral("]") : QString())
                   .arg(s.off ? QStringLiteral(" off") : QString());
    return out.join(QStringLiteral("; "));
}

// Rounding keeps the expectations short: 3.336 km in 3 minutes is 66.7 km/h and reads "3.34km" and
// "avg67".
QString tripsText(const Result &r)
{
    QStringList out;
    for (const Trip &t : r.trips)
        out << QStringLiteral("%1-%2 %3km%4 max%5 avg%6")
                   .arg(minute(t.start))
                   .arg(minute(t.end))
                   .arg(t.km, 0, 'f', 2)
                   .arg(t.odometer ? QStringLiteral(" odo") : QString())
                   .arg(t.maxSpeed)
                   .arg(qRound(t.averageSpeed));
    return out.join(QStringLiteral("; "));
}
} // namespace

class TestTrackStops : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void derive_data();
    void derive();
    void stopPlaceAndRows();
    void durationText();
    void timeAxis();
};

// Each row streams its values in the order of these columns, and derive() reads them by name, so
// the three places must change together.
void TestTrackStops::derive_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<double>("speedKmh");
    QTest::addColumn<int>("minStopMinutes");
    QTest::addColumn<QString>("stops");
    QTest::addColumn<QString>("trips");
    QTest::addColumn<bool>("reordered");
    QTest::addColumn<int>("skipped");

    const QString drive = QStringLiteral("0 50 30.00; 1 50 30.01; 2 50 30.02;");
    // The average comes from distance and time, not from the reported speeds, so it can exceed the
    // maximum.
    QTest::newRow("no stop") << drive + QStringLiteral("3 60 30.03") << 2.0 << 5 << QString()
                             << QStringLiteral("0-3 3.34km max60 avg67") << false << 0;
    // The stop runs from the first standing report (3) to the last (10), and the next trip starts
    // there, not at minute 11. Speed 1 at minute 8 is under the 2.0 limit.
    QTest::newRow("stop between two trips")
        << drive
            + QStringLiteral("3 0 30.03; 5 0 30.03; 8 1 30.03; 10 0 30.03; 11 40 30.04;"
                             "12 50 30.05")
        << 2.0 << 5 << QStringLiteral("3-10")
        << QStringLiteral("0-3 3.34km max50 avg67; 10-12 2.22km max50 avg67") << false << 0;
    // Standing from 3 to 6 is under 5 minutes, so it is absorbed: 4.45 km over the full 7 minutes
    // gives avg 38.
    QTest::newRow("standing shorter than the minimum")
        << drive + QStringLiteral("3 0 30.03; 6 0 30.03; 7 50 30.04") << 2.0 << 5 << QString()
        << QStringLiteral("0-7 4.45km max50 avg38") << false << 0;
    QTest::newRow("exactly the minimum")
        << drive + QStringLiteral("3 0 30.03; 5 0 30.03; 8 0 30.03; 9 50 30.04") << 2.0 << 5
        << QStringLiteral("3-8") << QStringLiteral("0-3 3.34km max50 avg67; 8-9 1.11km max50 avg67")
        << false << 0;
    QTest::newRow("starts in a stop")
        << QStringLiteral("0 0 30.00; 3 0 30.00; 6 0 30.00; 7 50 30.01; 8 50 30.02") << 2.0 << 5
        << QStringLiteral("[0-6") << QStringLiteral("6-8 2.22km max50 avg67") << false << 0;
    QTest::newRow("ends in a stop")
        << drive + QStringLiteral("3 0 30.03; 6 0 30.03; 9 0 30.03; 12 0 30.03") << 2.0 << 5
        << QStringLiteral("3-12]") << QStringLiteral("0-3 3.34km max50 avg67") << false << 0;
    QTest::newRow("whole track standing")
        << QStringLiteral("0 0 30.00; 4 0 30.00; 8 0 30.00; 12 1 30.00") << 2.0 << 5
        << QStringLiteral("[0-12]") << QString() << false << 0;
    // The 37 minutes without a report mark this stop as off; gaps of 3 or 4 minutes in the stops
    // above do not.
    QTest::newRow("switched off: no reports between")
        << drive + QStringLiteral("3 0 30.03; 40 0 30.03; 41 50 30.04") << 2.0 << 5
        << QStringLiteral("3-40 off")
        << QStringLiteral("0-3 3.34km max50 avg67; 40-41 1.11km max50 avg67") << false << 0;
    // Both ends of the gap report speed 50, yet it becomes a stop. The 0.01° covered during it
    // belongs to neither trip.
    QTest::newRow("gap while moving counts as a stop")
        << drive + QStringLiteral("30 50 30.03; 31 50 30.04") << 2.0 << 5
        << QStringLiteral("2-30 off")
        << QStringLiteral("0-2 2.22km max50 avg67; 30-31 1.11km max50 avg67") << false << 0;
    QTest::newRow("short gaps inside a trip")
        << QStringLiteral("0 50 30.00; 4 50 30.04; 8 50 30.08") << 2.0 << 5 << QString()
        << QStringLiteral("0-8 8.90km max50 avg67") << false << 0;
    // The skipped point reports speed 60 in mid-stop; it must neither split the stop nor raise a
    // trip's maximum.
    QTest::newRow("(0, 0) points skipped")
        << drive + QStringLiteral("3 0 30.03; 5 60 x; 6 0 30.03; 9 0 30.03; 10 50 30.04") << 2.0
        << 5 << QStringLiteral("3-9")
        << QStringLiteral("0-3 3.34km max50 avg67; 9-10 1.11km max50 avg67") << false << 1;
    QTest::newRow("unordered times sorted")
        << QStringLiteral("10 0 30.03; 0 50 30.00; 3 0 30.03; 6 0 30.03; 2 50 30.02; 11 40 30.04;"
                          "1 50 30.01; 12 50 30.05")
        << 2.0 << 5 << QStringLiteral("3-10")
        << QStringLiteral("0-3 3.34km max50 avg67; 10-12 2.22km max50 avg67") << true << 0;
    // The readings give 103.6 - 100.0 = 3.60 km where the points would give 2.22. The row without
    // a reading does not prevent this.
    QTest::newRow("odometer where sent")
        << QStringLiteral("0 50 30.00 100.0; 1 50 30.01; 3 70 30.02 103.6; 4 0 30.02 103.6;"
                          "7 0 30.02 103.6; 10 0 30.02 103.6")
        << 2.0 << 5 << QStringLiteral("4-10]") << QStringLiteral("0-4 3.60km odo max70 avg54")
        << false << 0;
    // A drop from 100.0 to 5.0 gives no usable distance, so the points decide and the odo mark is
    // absent.
    QTest::newRow("odometer backwards: along the points")
        << QStringLiteral("0 50 30.00 100.0; 1 50 30.01; 2 50 30.02 5.0") << 2.0 << 5 << QString()
        << QStringLiteral("0-2 2.22km max50 avg67") << false << 0;
    QTest::newRow("odometer 0: along the points")
        << QStringLiteral("0 50 30.00 0; 2 50 30.02 0") << 2.0 << 5 << QString()
        << QStringLiteral("0-2 2.22km max50 avg67") << false << 0;
    QTest::newRow("crawl under a higher speed threshold")
        << drive + QStringLiteral("3 4 30.03; 5 3 30.03; 9 4 30.03; 10 50 30.04") << 5.0 << 5
        << QStringLiteral("3-9")
        << QStringLiteral("0-3 3.34km max50 avg67; 9-10 1.11km max50 avg67") << false << 0;
    // Six minutes would pass a minimum of 5 but not 10, so the standing time only lowers the
    // average: 4.45 km in 10 minutes.
    QTest::newRow("longer minimum stop time")
        << drive + QStringLiteral("3 0 30.03; 9 0 30.03; 10 50 30.04") << 2.0 << 10 << QString()
        << QStringLiteral("0-10 4.45km max50 avg27") << false << 0;
    QTest::newRow("empty") << QString() << 2.0 << 5 << QString() << QString() << false << 0;
    QTest::newRow("one point") << QStringLiteral("0 50 30.00") << 2.0 << 5 << QString() << QString()
                               << false << 0;
    QTest::newRow("only (0, 0)") << QStringLiteral("0 0 x; 9 0 x") << 2.0 << 5 << QString()
                                 << QString() << false << 2;
}

void TestTrackStops::derive()
{
    QFETCH(QString, points);
    QFETCH(double, speedKmh);
    QFETCH(int, minStopMinutes);
    // The table holds minutes, the settings take seconds.
    const Result r = trackstops::derive(track(points), {speedKmh, minStopMinutes * 60});
    QTEST(stopsText(r), "stops");
    QTEST(tripsText(r), "trips");
    QTEST(r.reordered, "reordered");
    QTEST(r.skipped, "skipped");
}

// Stop and trip positions index `order`, which names the listed rows; a stop sits where the
// vehicle arrived.
void TestTrackStops::stopPlaceAndRows()
{
    // By row index the minutes are 8, 0, 1, 2, 5, 9, 7, so sorting by time gives the order
    // expected below.
    const auto rows = track(QStringLiteral(
        "8 0 30.04; 0 50 30.00; 1 50 30.01; 2 0 30.02; 5 1 30.021; 9 50 30.05; 7 0 30.03"));
    const Result r = trackstops::derive(rows);
    QCOMPARE(r.order, (std::vector<int> {1, 2, 3, 4, 6, 0, 5}));
    QCOMPARE(r.stops.size(), size_t(1));
    const Stop &s = r.stops.front();
    QCOMPARE(r.order[size_t(s.from)], 3);
    QCOMPARE(r.order[size_t(s.to)], 0);
    QCOMPARE(s.seconds, 6 * 60);
    // The standing points drift on to 30.04, but the first one's latitude is kept.
    QCOMPARE(s.lat, 30.02);
    QCOMPARE(s.lon, 120.0);
    QCOMPARE(r.trips.size(), size_t(2));
    QCOMPARE(r.trips[0].to, s.from);
    QCOMPARE(r.trips[1].from, s.to);
    QCOMPARE(r.order[size_t(r.trips[1].to)], 5);
}

void TestTrackStops::durationText()
{
    QCOMPARE(trackstops::durationText(0), QStringLiteral("0分00秒"));
    QCOMPARE(trackstops::durationText(12 * 60 + 5), QStringLiteral("12分05秒"));
    // From one hour on the seconds are cut, not rounded: 5 min 59 s stays 05. Hours run past 24
    // without turning into days.
    QCOMPARE(trackstops::durationText(3600 + 5 * 60 + 59), QStringLiteral("1小时05分"));
    QCOMPARE(trackstops::durationText(30 * 3600), QStringLiteral("30小时00分"));
}

// The timeline's moments and the listed rows map onto each other, skipped rows left out.
void TestTrackStops::timeAxis()
{
    // Row 2 is skipped, so positions 0 to 3 stand for rows 1, 0, 4, 3.
    const auto rows = track(QStringLiteral("5 0 30.01; 0 50 30.00; 3 0 x; 9 50 30.05; 7 0 30.03"));
    const Result r = trackstops::derive(rows);
    TimeAxis axis;
    axis.setTrack(rows, r.order);
    QCOMPARE(axis.size(), 4);
    QCOMPARE(axis.span(), 9 * 60);
    // A moment maps to the last point at or before it, held within both ends: one second before
    // minute 5 is still position 0, and minute 8 falls back to the point at minute 7.
    QCOMPARE(axis.positionAt(-5), 0);
    QCOMPARE(axis.positionAt(0), 0);
    QCOMPARE(axis.positionAt(5 * 60 - 1), 0);
    QCOMPARE(axis.positionAt(5 * 60), 1);
    QCOMPARE(axis.positionAt(8 * 60), 2);
    QCOMPARE(axis.positionAt(100 * 60), 3);
    QCOMPARE(axis.rowAt(1), 0);
    QCOMPARE(axis.positionOfRow(0), 1);
    QCOMPARE(axis.positionOfRow(2), -1);
    QCOMPARE(axis.positionOfRow(4), 2);
    QCOMPARE(axis.secondsAt(axis.positionOfRow(3)), 9 * 60);
}

QTEST_GUILESS_MAIN(TestTrackStops)
#include "tst_trackstops.moc"

/*
 * Checks the converter that moves WGS-84 positions into the map frame and back by adding or taking
 * off an offset from a table. Small tables built in memory fix the choice of record, the rounding
 * and the handling of short input. The program's own table is then read as raw bytes and measured
 * against an independent formula. Both lookups, findRecord and scanRecord, must name the same
 * record, ties included. Random tests use fixed seeds, so a failure comes back on the next run.
 */
#include "maps/ntuwgsconverter.h"
#include "maps/resourcestream.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>
#include <cmath>

namespace {

struct Cell
{
    int cellLon, cellLat, offLon, offLat;
};

// Writes records in the table's layout: six little-endian 32-bit integers, 24 bytes, in the order
// key, sample point, offset, with longitude before latitude each time. The sample point lies on
// the key itself, so 1174 becomes 11740000 units. The extra bytes make an incomplete last record.
QByteArray table(const QList<Cell> &cells, int extraBytes = 0)
{
    QByteArray out;
    for (const Cell &c : cells) {
        for (int v :
            {c.cellLon, c.cellLat, c.cellLon * 10000, c.cellLat * 10000, c.offLon, c.offLat}) {
            char le[4];
            qToLittleEndian<qint32>(v, le);
            out.append(le, 4);
        }
    }
    out.append(extraBytes, '\x7f');
    return out;
}

// The published WGS-84 -> GCJ-02 shift, written here independently of the generator.
void gcjShift(double lon, double lat, double &dLon, double &dLat)
{
    const double a = 6378245.0;
    const double ee = 0.00669342162296594323;
    const double x = lon - 105.0;
    const double y = lat - 35.0;
    // tLat and tLon are shifts in metres. The absolute value keeps the root defined west of 105
    // degrees, where x is negative.
    double tLat
        = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::abs(x));
    tLat += (20.0 * std::sin(6.0 * x * M_PI) + 20.0 * std::sin(2.0 * x * M_PI)) * 2.0 / 3.0;
    tLat += (20.0 * std::sin(y * M_PI) + 40.0 * std::sin(y / 3.0 * M_PI)) * 2.0 / 3.0;
    tLat += (160.0 * std::sin(y / 12.0 * M_PI) + 320 * std::sin(y * M_PI / 30.0)) * 2.0 / 3.0;
    double tLon = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::abs(x));
    tLon += (20.0 * std::sin(6.0 * x * M_PI) + 20.0 * std::sin(2.0 * x * M_PI)) * 2.0 / 3.0;
    tLon += (20.0 * std::sin(x * M_PI) + 40.0 * std::sin(x / 3.0 * M_PI)) * 2.0 / 3.0;
    tLon += (150.0 * std::sin(x / 12.0 * M_PI) + 300.0 * std::sin(x / 30.0 * M_PI)) * 2.0 / 3.0;
    const double radLat = lat / 180.0 * M_PI;
    double magic = std::sin(radLat);
    magic = 1 - ee * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Metres become degrees through the ellipsoid's radius of curvature at this latitude, along
    // the meridian for dLat and along the parallel, hence the cosine, for dLon.
    dLat = (tLat * 180.0) / ((a * (1 - ee)) / (magic * sqrtMagic) * M_PI);
    dLon = (tLon * 180.0) / (a / sqrtMagic * std::cos(radLat) * M_PI);
}

const NtuWgsConverter &programConverter()
{
    // Built on first use and then shared, so the large table is loaded once for the tests that
    // need it.
    static const NtuWgsConverter converter;
    return converter;
}

} // namespace

class TestNtuWgs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookup_data();
    void lookup();
    void conversions_data();
    void conversions();
    void roundingHalvesToEven();
    void emptyAndPartialTables();
    void indexEqualsScan_data();
    void indexEqualsScan();
    void programTableRecords();
    void programTableMatchesFormula();
    void roundTrip();
};

// Fixture: record 0 (1174, 397), 1 (1173, 397), 2 (1160, 300), 3 (1180, 400), 4 (1180, 396),
// 5 (1200, 390), 6 (1200, 410).
static const QList<Cell> Fixture {{1174, 397, 100, -10}, {1173, 397, 200, -20},
    {1160, 300, 300, -30}, {1180, 400, 400, -40}, {1180, 396, 500, -50}, {1200, 390, 600, -60},
    {1200, 410, 700, -70}};

// The nearest longitude decides first, then the nearest latitude, then the lower record number.
// The order of Fixture is therefore part of these expectations.
void TestNtuWgs::lookup_data()
{
    QTest::addColumn<int>("keyLon");
    QTest::addColumn<int>("keyLat");
    QTest::addColumn<int>("record");
    QTest::newRow("exact key") << 1173 << 397 << 1;
    QTest::newRow("exact key, later record") << 1180 << 396 << 4;
    // 1160 is 1 away and 1173 is 12 away, so record 2 wins although its latitude is 97 off and
    // that of record 1 matches.
    QTest::newRow("nearest lon wins over lat") << 1161 << 397 << 2;
    QTest::newRow("same lon distance, nearest lat") << 1179 << 397 << 4;
    QTest::newRow("lat tie keeps the earlier record") << 1180 << 398 << 3;
    QTest::newRow("lon tie keeps the earlier record") << 1190 << 400 << 3;
    // 1180 and 1200 are both 10 away. In latitude records 4 and 5 are both 3 away, so the earlier
    // one is expected.
    QTest::newRow("lon tie, nearer lat later") << 1190 << 393 << 4;
    QTest::newRow("far west") << 0 << 0 << 2;
    QTest::newRow("far east, lat tie") << 99999 << 400 << 5;
    QTest::newRow("negative keys") << -1173 << -397 << 2;
    // The distance from the smallest int to 390 does not fit into an int, so this row fails if the
    // distances are worked out in that type and wrap.
    QTest::newRow("extreme keys") << std::numeric_limits<int>::max()
                                  << std::numeric_limits<int>::min() << 5;
}

void TestNtuWgs::lookup()
{
    QFETCH(int, keyLon);
    QFETCH(int, keyLat);
    QFETCH(int, record);
    const NtuWgsConverter converter(table(Fixture));
    QCOMPARE(converter.scanRecord(keyLon, keyLat), record);
    QCOMPARE(converter.findRecord(keyLon, keyLat), record);
}

void TestNtuWgs::conversions_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // 117.39 truncates to key 1173 although the cell 117.35-117.45 is keyed 1174.
    QTest::newRow("truncated key 117.39") << 117.39 << 39.75 << 11739000 + 200 << 3975000 - 20;
    // 116.55 and 30.02 below give key 1165, 300, which the table lacks. 1160 is 5 away and 1173 is
    // 8 away, so the offset of record 2 applies.
    QTest::newRow("on the key 117.4") << 117.4 << 39.7 << 11740000 + 100 << 3970000 - 10;
    QTest::newRow("missing cell") << 116.55 << 30.02 << 11655000 + 300 << 3002000 - 30;
}

void TestNtuWgs::conversions()
{
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(int, x);
    QFETCH(int, y);
    const NtuWgsConverter converter(table(Fixture));
    int gotX = 0;
    int gotY = 0;
    converter.toMapFrameUnits(lon, lat, gotX, gotY);
    QCOMPARE(gotX, x);
    QCOMPARE(gotY, y);
    double mapLon = 0;
    double mapLat = 0;
    converter.toMapFrame(lon, lat, mapLon, mapLat);
    QCOMPARE(mapLon, x / 100000.0);
    QCOMPARE(mapLat, y / 100000.0);

    // Back: the key of the shifted point picks the record.
    double backLon = 0;
    double backLat = 0;
    converter.toWgsUnits(x, y, backLon, backLat);
    // The way back looks up the shifted point, not the original. For 117.4, 39.7 the shifted
    // latitude 3969990 gives key 396 instead of 397, yet longitude 1174 still leads to record 0
    // and so to the starting point.
    const int record = converter.findRecord(x / 10000, y / 10000);
    QCOMPARE(backLon, (x - converter.offsetLon(record)) / 100000.0);
    QCOMPARE(backLat, (y - converter.offsetLat(record)) / 100000.0);
    double viaDegrees = 0;
    double viaDegreesLat = 0;
    converter.toWgs(mapLon, mapLat, viaDegrees, viaDegreesLat);
    // Going through degrees rounds to whole units once more, so one and a half units of difference
    // are allowed.
    QVERIFY(std::abs(viaDegrees - backLon) <= 1.5e-5);
    QVERIFY(std::abs(viaDegreesLat - backLat) <= 1.5e-5);
}

void TestNtuWgs::roundingHalvesToEven()
{
    // A single record with zero offset is the nearest for any key, so the result shows the
    // rounding alone.
    const NtuWgsConverter converter(table({{0, 0, 0, 0}}));
    // (units, expected): degrees whose product by 100,000 is an exact half round to the even side.
    const QList<std::pair<double, int>> halves {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {12345.5, 12346}, {12344.5, 12344}};
    int checked = 0;
    for (const auto &[units, expected] : halves) {
        const double degrees = units / 100000.0;
        // Dividing by 100,000 may not give a double that multiplies back to the exact half. Such a
        // value would test ordinary rounding, so it is skipped.
        if (degrees * 100000 != units)
            continue; // not an exact half once in binary
        int x = 0;
        int y = 0;
        converter.toMapFrameUnits(degrees, degrees, x, y);
        QCOMPARE(x, expected);
        QCOMPARE(y, expected);
        ++checked;
    }
    // Keeps the test from passing with nearly all values skipped.
    QVERIFY(checked >= 4);
    int x = 0;
    int y = 0;
    // 1.6 and 1.4 units must give 2 and 1, which rules out plain truncation.
    converter.toMapFrameUnits(0.000016, 0.000014, x, y);
    QCOMPARE(x, 2);
    QCOMPARE(y, 1);
}

void TestNtuWgs::emptyAndPartialTables()
{
    const NtuWgsConverter empty {QByteArray()};
    QCOMPARE(empty.recordCount(), 0);
    // -1 means that there is no record; the conversion then has to work without an offset, so
    // 117.0 becomes 11700000.
    QCOMPARE(empty.findRecord(1, 1), -1);
    int x = -1;
    int y = -1;
    empty.toMapFrameUnits(117.0, 39.0, x, y);
    QCOMPARE(x, 11700000);
    QCOMPARE(y, 3900000);
    double lon = 0;
    double lat = 0;
    // Converting NaN or 1e300 to an int is undefined in C++, so such input needs handling before
    // the cast. The result only has to be finite.
    empty.toWgs(std::nan(""), 1e300, lon, lat);
    QVERIFY(std::isfinite(lon) && std::isfinite(lat));

    const NtuWgsConverter partial(table(Fixture, 23));
    // 7 records and 23 bytes make 191 bytes: the remainder is ignored and the last whole record
    // stays readable.
    QCOMPARE(partial.recordCount(), Fixture.size());
    QCOMPARE(partial.offsetLat(6), -70);
    const NtuWgsConverter tooShort(QByteArray(23, '\1'));
    QCOMPARE(tooShort.recordCount(), 0);
}

void TestNtuWgs::indexEqualsScan_data()
{
    QTest::addColumn<QByteArray>("tableBytes");
    QTest::addColumn<int>("spread");
    QList<Cell> dense;
    // The 600 records fall on at most 20 x 20 = 400 keys, so repeats are certain, and the lower
    // record number has to win among them.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 600; ++i) // many repeated keys and equal distances
        dense.append({int(random.bounded(1170, 1190)), int(random.bounded(390, 410)), i, -i});
    QTest::newRow("fixture") << table(Fixture) << 1000;
    QTest::newRow("dense random with repeats") << table(dense) << 40;
}

void TestNtuWgs::indexEqualsScan()
{
    QFETCH(QByteArray, tableBytes);
    QFETCH(int, spread);
    const NtuWgsConverter converter(tableBytes);
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        // Gives keys from 1180 - spread to 1180 + spread, both ends included, so a good part of
        // them lies outside the table's cells.
        const int keyLon = 1180 + int(random.bounded(2 * spread + 1)) - spread;
        const int keyLat = 400 + int(random.bounded(2 * spread + 1)) - spread;
        // Compares record numbers, not offsets, so a tie resolved differently is noticed even
        // where the shift would be the same.
        QCOMPARE(converter.findRecord(keyLon, keyLat), converter.scanRecord(keyLon, keyLat));
    }
    // The program's table: points in and around China.
    const NtuWgsConverter &program = programConverter();
    for (int i = 0; i < 300; ++i) {
        const int keyLon = 600 + int(random.bounded(900));
        const int keyLat = 0 + int(random.bounded(650));
        QCOMPARE(program.findRecord(keyLon, keyLat), program.scanRecord(keyLon, keyLat));
    }
}

// Reads the resource a second time, independently of the converter, and checks each record's
// fields against it and against the formula.
void TestNtuWgs::programTableRecords()
{
    QByteArray bytes;
    QVERIFY(loadResourceStream(QStringLiteral("MAPOFFSET"), QStringLiteral("MYDB"), bytes));
    QCOMPARE(bytes.size() % 24, 0);
    const NtuWgsConverter &converter = programConverter();
    QCOMPARE(converter.recordCount(), bytes.size() / 24);
    QVERIFY(converter.recordCount() > 50000);
    // Every record: its key is its sample point rounded, keys are unique, and its offset is the
    // formula's shift at the sample point.
    QSet<qint64> keys;
    for (int i = 0; i < converter.recordCount(); ++i) {
        const char *r = bytes.constData() + i * 24;
        const int sampleLon = qFromLittleEndian<qint32>(r + 8);
        const int sampleLat = qFromLittleEndian<qint32>(r + 12);
        // Keys are rounded from the sample point, whereas a lookup truncates the position it is
        // given.
        QCOMPARE(converter.cellLon(i), int(std::lround(sampleLon / 10000.0)));
        QCOMPARE(converter.cellLat(i), int(std::lround(sampleLat / 10000.0)));
        // Longitude goes into the upper half and latitude into the lower. The unsigned cast keeps
        // a negative latitude from spreading its sign over the longitude.
        QVERIFY(!keys.contains(qint64(converter.cellLon(i)) << 32 | quint32(converter.cellLat(i))));
        keys.insert(qint64(converter.cellLon(i)) << 32 | quint32(converter.cellLat(i)));
        double dLon = 0;
        double dLat = 0;
        gcjShift(sampleLon / 1e5, sampleLat / 1e5, dLon, dLat);
        // Offsets are stored as whole units, so rounding alone may account for half a unit; the
        // tiny extra absorbs floating-point error.
        QVERIFY(std::abs(converter.offsetLon(i) - dLon * 1e5) <= 0.5 + 1e-9);
        QVERIFY(std::abs(converter.offsetLat(i) - dLat * 1e5) <= 0.5 + 1e-9);
    }
    // Covers the cities at the corners of the country.
    for (const auto &[lon, lat] : {std::pair {126.63, 45.75}, {87.62, 43.82}, {91.11, 29.65},
             {109.51, 18.25}, {121.47, 31.23}, {114.17, 22.32}, {113.54, 22.19}, {124.37, 40.13}}) {
        const int record = converter.findRecord(int(lon * 10), int(lat * 10));
        // The key must match exactly: findRecord returns the nearest record even where a cell is
        // missing, so a valid number alone would not prove coverage.
        QCOMPARE(converter.cellLon(record), int(lon * 10));
        QCOMPARE(converter.cellLat(record), int(lat * 10));
    }
}

// The shift applied at a random point of a cell of the table against the formula at that point:
// the cell's sample lies within 0.055 degree of it, which bounds the error near 30 m.
void TestNtuWgs::programTableMatchesFormula()
{
    const NtuWgsConverter &converter = programConverter();
    QRandomGenerator random(42);
    double worst = 0;
    double total = 0;
    const int points = 5000;
    for (int i = 0; i < points; ++i) {
        const int record = int(random.bounded(converter.recordCount()));
        // Adds a fraction from 0 up to but not including 1 to the key before scaling, so
        // truncation leads back to this same record's cell.
        const double lon = (converter.cellLon(record) + random.generateDouble()) / 10.0;
        const double lat = (converter.cellLat(record) + random.generateDouble()) / 10.0;
        int x = 0;
        int y = 0;
        converter.toMapFrameUnits(lon, lat, x, y);
        double dLon = 0;
        double dLat = 0;
        gcjShift(lon, lat, dLon, dLat);
        // Turns the difference in degrees into metres; a degree of longitude shrinks with the
        // cosine of the latitude.
        const double errLon = (x / 1e5 - (lon + dLon)) * 111320.0 * std::cos(lat * M_PI / 180.0);
        const double errLat = (y / 1e5 - (lat + dLat)) * 110574.0;
        const double metres = std::hypot(errLon, errLat);
        worst = std::max(worst, metres);
        total += metres;
    }
    // Printed on success too, so a drift towards the limits below can be seen before the test
    // fails.
    qInfo("shift error against the formula: mean %.1f m, worst %.1f m", total / points, worst);
    QVERIFY(total / points < 10.0);
    QVERIFY(worst < 35.0);
}

// Converts random points of the table's cells to the map frame and back, and measures what is left
// over.
void TestNtuWgs::roundTrip()
{
    const NtuWgsConverter &converter = programConverter();
    QRandomGenerator random(99);
    double worst = 0;
    double total = 0;
    const int points = 3000;
    for (int i = 0; i < points; ++i) {
        const int record = int(random.bounded(converter.recordCount()));
        const double lon = (converter.cellLon(record) + random.generateDouble()) / 10.0;
        const double lat = (converter.cellLat(record) + random.generateDouble()) / 10.0;
        double mapLon = 0;
        double mapLat = 0;
        converter.toMapFrame(lon, lat, mapLon, mapLat);
        double backLon = 0;
        double backLat = 0;
        converter.toWgs(mapLon, mapLat, backLon, backLat);
        // Takes the larger of the two axis errors, in units of 1e-5 degree, so the limits hold for
        // longitude and latitude alike.
        const double units = std::max(std::abs(backLon - lon), std::abs(backLat - lat)) * 1e5;
        worst = std::max(worst, units);
        total += units;
    }
    // The reverse uses the cell of the shifted point: a few units on average, more where the
    // shifted point falls into a neighbouring cell whose shift differs.
    qInfo("round trip: mean %.1f, worst %.1f units of 1e-5 degree", total / points, worst);
    QVERIFY(total / points < 5.0);
    QVERIFY(worst < 60.0);
}

// The converter needs no GUI, so a core application is enough here.
QTEST_GUILESS_MAIN(TestNtuWgs)
#include "tst_ntuwgs.moc"

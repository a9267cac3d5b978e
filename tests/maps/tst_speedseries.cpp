/*
 * Checks that speedseries::decimate() thins a long speed curve without losing a peak or a low. A
 * generated series is decimated, then cut into the same equal time buckets here, and the extremes
 * of the full and the thinned series are compared bucket by bucket. Short and empty series have to
 * come back as they were.
 */
#include "maps/speedseries.h"

#include <QTest>
#include <algorithm>

class TestSpeedSeries : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsEveryPeak_data();
    void keepsEveryPeak();
    void shortSeriesUnchanged();
};

void TestSpeedSeries::keepsEveryPeak_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("buckets");
    QTest::newRow("a day every 5 s") << 17280 << 500;
    // Two points a bucket and both ends allow 3002 points, so 3003 is the first count that must
    // shrink.
    QTest::newRow("just over the limit") << 3003 << 1500;
    QTest::newRow("few buckets") << 1000 << 3;
}

// Against a reference: every bucket's highest and lowest speed are drawn, in time order, and no
// more than two points a bucket besides the ends.
void TestSpeedSeries::keepsEveryPeak()
{
    QFETCH(int, count);
    QFETCH(int, buckets);
    std::vector<QPointF> points;
    // A fixed seed gives the same series on each run; the unsigned product wraps by definition.
    quint32 seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Uneven report times; a single spike far above the rest.
        const double x = i * 10.0 + (seed >> 16) % 7;
        // Other speeds stay below 90, so losing the spike cannot go unnoticed.
        const double y = i == count / 3 ? 180.0 : double((seed >> 8) % 90);
        points.emplace_back(x, y);
    }
    const auto out = speedseries::decimate(points, buckets);
    QVERIFY(out.size() <= size_t(buckets) * 2 + 2);
    QVERIFY(std::is_sorted(
        out.begin(), out.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); }));
    QCOMPARE(out.front(), points.front());
    QCOMPARE(out.back(), points.back());
    const double x0 = points.front().x(), span = points.back().x() - x0;
    for (int b = 0; b < buckets; ++b) {
        // Buckets are half open, so a point on a border belongs to one only. The last one also
        // takes the end point.
        const double lo = x0 + span * b / buckets, hi = x0 + span * (b + 1) / buckets;
        auto inBucket
            = [&](const QPointF &p) { return p.x() >= lo && (p.x() < hi || b == buckets - 1); };
        // A bucket without points keeps these start values on both sides and so compares equal.
        double top = -1, bottom = 1e9, drawnTop = -1, drawnBottom = 1e9;
        for (const QPointF &p : points) {
            if (inBucket(p)) {
                top = std::max(top, p.y());
                bottom = std::min(bottom, p.y());
            }
        }
        for (const QPointF &p : out) {
            if (inBucket(p)) {
                drawnTop = std::max(drawnTop, p.y());
                drawnBottom = std::min(drawnBottom, p.y());
            }
        }
        QCOMPARE(drawnTop, top);
        QCOMPARE(drawnBottom, bottom);
    }
    QVERIFY(std::find(out.begin(), out.end(), points[size_t(count / 3)]) != out.end());
}

void TestSpeedSeries::shortSeriesUnchanged()
{
    const std::vector<QPointF> points {{0, 1}, {10, 5}, {20, 0}, {30, 7}, {40, 2}};
    // Five points are within the 2 * 2 + 2 allowed.
    QCOMPARE(speedseries::decimate(points, 2), points);
    QCOMPARE(speedseries::decimate({}, 10), std::vector<QPointF> {});
}

QTEST_GUILESS_MAIN(TestSpeedSeries)
#include "tst_speedseries.moc"

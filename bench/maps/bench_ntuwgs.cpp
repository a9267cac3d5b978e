// Offset conversions per second through the index and through the plain scan, over the
// program's table, and the time to build the converter.
#include "../common/benchmode.h"
#include "maps/ntuwgsconverter.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <chrono>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    using Clock = std::chrono::steady_clock;
    const auto built = Clock::now();
    // The converter is built within the timed span, and this one instance then serves both
    // lookups.
    const NtuWgsConverter converter;
    const double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - built).count();
    std::printf("ntuwgs_build: %.1f ms\n", buildMs);
    std::printf("ntuwgs_records: %d records\n", converter.recordCount());

    // The fixed seed gives the same points on each run: longitude 75 to 135, latitude 18 to 53.
    QRandomGenerator random(1);
    QVector<std::pair<double, double>> points;
    for (int i = 0, n = benchSize(200000, 2000); i < n; ++i)
        points.append({75 + random.generateDouble() * 60, 18 + random.generateDouble() * 35});

    // Gathers the results so that the compiler cannot drop the conversions as unused.
    long long sink = 0;
    auto start = Clock::now();
    for (const auto &[lon, lat] : points) {
        int x = 0;
        int y = 0;
        converter.toMapFrameUnits(lon, lat, x, y);
        sink += x + y;
    }
    double ns
        = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / points.size();
    std::printf("ntuwgs_to_map_frame: %.0f ns/op\n", ns);

    // Far fewer than the points made above, which number at least 2000, so points[i] stays in
    // range.
    const int scans = 200;
    start = Clock::now();
    // The scan is asked in whole tenths of a degree, cut off, not rounded: 116.47 becomes 1164.
    for (int i = 0; i < scans; ++i)
        sink += converter.scanRecord(int(points[i].first * 10), int(points[i].second * 10));
    ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / scans;
    std::printf("ntuwgs_scan_lookup: %.0f ns/op\n", ns);
    // Using the sum in the exit code is what makes the results count as used.
    return sink == 42 ? 1 : 0;
}

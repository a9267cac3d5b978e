#pragma once
// The speed curve of a track for its chart: few enough points to draw at once however long the
// track, without losing a peak.
#include <QPointF>
#include <vector>

namespace speedseries {

// `points` in time order (x the time, y the speed). Splits the time span into `buckets` equal
// parts and keeps, of each, its lowest and highest point in their order; the first and last
// point always stay. Fewer than two points a bucket: all of them, unchanged.
std::vector<QPointF> decimate(const std::vector<QPointF> &points, int buckets);

} // namespace speedseries

/*
 * Thins a curve in one forward pass: a single index walks the inner points bucket by bucket, and a
 * bucket that holds points gives up its lowest and highest.
 */
#include "maps/speedseries.h"

#include <algorithm>

namespace speedseries {

std::vector<QPointF> decimate(const std::vector<QPointF> &points, int buckets)
{
    // The result has at most 2 * buckets + 2 points: with 100 buckets, an input of up to 202 comes
    // back as it is.
    if (buckets < 1 || points.size() <= size_t(buckets) * 2 + 2)
        return points;
    const double x0 = points.front().x();
    const double span = points.back().x() - x0;
    if (span <= 0)
        return {points.front(), points.back()};
    std::vector<QPointF> out;
    out.reserve(size_t(buckets) * 2 + 2);
    out.push_back(points.front());
    size_t i = 1;
    const size_t last = points.size() - 1;
    for (int b = 0; b < buckets && i < last; ++b) {
        const double end = x0 + span * double(b + 1) / buckets;
        size_t lo = i, hi = i;
        // The last bucket takes whatever is left, since rounding could put its end just below the
        // final times.
        for (; i < last && (points[i].x() < end || b == buckets - 1); ++i) {
            if (points[i].y() < points[lo].y())
                lo = i;
            if (points[i].y() > points[hi].y())
                hi = i;
        }
        if (lo >= i) // an empty bucket
            continue;
        out.push_back(points[std::min(lo, hi)]);
        if (lo != hi)
            out.push_back(points[std::max(lo, hi)]);
    }
    out.push_back(points.back());
    return out;
}

} // namespace speedseries

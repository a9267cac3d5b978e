/*
 * Finds the vehicles whose position lies within a rectangle given as text, and builds the texts
 * for a dispatch message. parseRectangle() turns the text into corners, search() tests each
 * vehicle with inside() and copies the matches into display rows.
 */
#include "maps/areasearch.h"

#include "core/formatting.h"
#include "fleet/vehiclerecord.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace areasearch {

std::optional<Rectangle> parseRectangle(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    return Rectangle {v[0], v[1], v[2], v[3]};
}

bool inside(const Rectangle &r, double lon, double lat)
{
    // Opposite corners may come in either order. The edges are excluded: with x from 10 to 20, lon
    // 10 is outside, and a rectangle without width holds nothing.
    const double xmin = std::min(r.x1, r.x2), xmax = std::max(r.x1, r.x2);
    const double ymin = std::min(r.y1, r.y2), ymax = std::max(r.y1, r.y2);
    return xmin < lon && lon < xmax && ymin < lat && lat < ymax;
}

std::vector<Row> search(const Rectangle &r, const std::vector<VehicleRecord *> &vehicles)
{
    std::vector<Row> rows;
    for (const VehicleRecord *v : vehicles) {
        // Null entries are skipped; the rows keep the order of the input.
        if (!v || !inside(r, v->lon, v->lat))
            continue;
        Row row;
        row.plate = v->plate;
        row.time = v->reportTime.isValid() ? fmt::dateTimeText(v->reportTime) : QString();
        row.company = v->groupName;
        row.speed = fmt::fixed2(v->speed);
        row.direction = v->direction;
        row.place = v->place;
        row.deviceNo = v->deviceNo;
        rows.push_back(std::move(row));
    }
    return rows;
}

QString dispatchLine(const QString &deviceNo, const QString &encryptedHex)
{
    // The second argument is appended as given, so it must arrive already encoded: "1001" and
    // "AB12" give "CS_GPRSMSG 1001,AB12".
    return QStringLiteral("CS_GPRSMSG ") + deviceNo + u',' + encryptedHex;
}

QString dispatchNotice(const QString &plate)
{
    return QStringLiteral("车辆:") + plate + QStringLiteral(",调度短信发送成功");
}

} // namespace areasearch

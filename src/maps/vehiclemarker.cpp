/*
 * Turns a vehicle record into the icon name, pop-up text and label a map page shows. The icon path
 * runs from the direction text through headingFromDirection and headingBucket to a file name, with
 * the alarm state taking precedence over speed and heading. Texts differ by map kind: Amap gets
 * plain text, the others HTML with the record's strings escaped. No state is kept, so the calls
 * may come in any order.
 */
#include "maps/vehiclemarker.h"

#include "fleet/vehiclerecord.h"

#include <cmath>

namespace vehiclemarker {

int headingFromDirection(const QString &direction)
{
    const qsizetype open = direction.indexOf(QLatin1Char('('));
    const qsizetype close = direction.indexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || close < open)
        return -1;
    bool ok = false;
    const double value = direction.mid(open + 1, close - open - 1).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e6)
        return -1;
    // nearbyint rounds halves to even in the default rounding mode.
    return int(std::nearbyint(value));
}

// The diagonal sectors are 60 degrees wide and the four main ones 30, each including its upper
// bound: 15 gives 0, 16 gives 2, 90 gives 4. The -1 for an unreadable direction also lands in 0,
// so such a vehicle gets the north icon.
int headingBucket(int heading)
{
    if (heading > 345 || heading <= 15)
        return 0;
    if (heading <= 75)
        return 2;
    if (heading <= 105)
        return 4;
    if (heading <= 165)
        return 6;
    if (heading <= 195)
        return 8;
    if (heading <= 255)
        return 10;
    if (heading <= 285)
        return 12;
    return 14;
}

bool inAlarm(const VehicleRecord &v)
{
    return !v.alarm.isEmpty() && v.alarm != QStringLiteral("正常");
}

QString iconName(WebMapKind kind, const VehicleRecord &v)
{
    const bool bmp = kind == WebMapKind::Wyditu || kind == WebMapKind::Generic;
    const QString ext = bmp ? QStringLiteral(".bmp") : QStringLiteral(".png");
    if (inAlarm(v)) {
        if (kind == WebMapKind::Wyditu || kind == WebMapKind::Google)
            return QStringLiteral("alarm.gif");
        return QStringLiteral("car48") + ext;
    }
    // Speed 5.0 and up picks from car0 to car14, anything slower from car32 to car46: speed 3 and
    // heading 90 give 32 + 4, car36. The alarm icon car48 stays clear of both ranges.
    const int base = v.speed >= 5.0 ? 0 : 32;
    const int index = headingBucket(headingFromDirection(v.direction));
    return QStringLiteral("car%1").arg(base + index) + ext;
}

QString timeText(const VehicleRecord &v)
{
    return v.reportTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString speedText(double speed)
{
    return QString::asprintf("%.2f", speed);
}

static QString plainInfo(const VehicleRecord &v)
{
    return QStringLiteral("车牌：") + v.plate + QStringLiteral(";时间：") + timeText(v)
        + QStringLiteral(";") + QStringLiteral("速度：") + speedText(v.speed)
        + QStringLiteral(";方向：") + v.direction + QStringLiteral("警情：") + v.alarm
        + QStringLiteral(";") + QStringLiteral("联系电话：") + v.driverInfo + QStringLiteral(";")
        + QStringLiteral("所属单位：") + v.groupName;
}

// Texts from the service and the address lookup go into the page's HTML: escape them, so that
// a place name cannot carry markup or script into the page.
static QString h(const QString &text)
{
    return text.toHtmlEscaped();
}

QString vehicleInfo(WebMapKind kind, const VehicleRecord &v)
{
    if (kind == WebMapKind::Amap)
        return plainInfo(v);
    // Time and speed go in unescaped, as they are formatted here from non-text values.
    return QStringLiteral("<div align=left>车牌：") + h(v.plate) + QStringLiteral(";时间：")
        + timeText(v) + QStringLiteral("<br>") + QStringLiteral("详细位置：") + h(v.place)
        + QStringLiteral("</span><br>") + QStringLiteral("速度：") + speedText(v.speed)
        + QStringLiteral(";方向：") + h(v.direction) + QStringLiteral("<br>")
        + QStringLiteral("警情：") + h(v.alarm) + QStringLiteral("<br>")
        + QStringLiteral("联系电话：") + h(v.driverInfo) + QStringLiteral("<br>")
        + QStringLiteral("所属单位：") + h(v.groupName) + QStringLiteral("</div>");
}

QString trackPointInfo(WebMapKind kind, const VehicleRecord &p)
{
    if (kind == WebMapKind::Amap)
        return plainInfo(p);
    return QStringLiteral("<div align=left>车牌：") + h(p.plate) + QStringLiteral("<br>时间：")
        + timeText(p) + QStringLiteral("<br>") + QStringLiteral("速度：") + speedText(p.speed)
        + QStringLiteral(";方向：") + h(p.direction) + QStringLiteral("<br></div>");
}

QString trackPointLabel(WebMapKind kind, const VehicleRecord &p)
{
    if (kind == WebMapKind::Google)
        return timeText(p) + QStringLiteral("；") + speedText(p.speed) + QStringLiteral(" Km/h");
    if (kind == WebMapKind::Amap)
        return p.plate;
    return {};
}

} // namespace vehiclemarker

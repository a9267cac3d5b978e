/*
 * Turns parsed list replies into column captions, table rows and picture entries. Cells meet their
 * captions by position, so each column function and its row function must change together. The
 * alarm, mileage and picture functions read fields by fixed index without testing the count: the
 * list must already guarantee 8, 6 and 3 fields per item.
 */
#include "queries/historyqueries.h"

#include "core/formatting.h"

#include <cmath>

namespace historyqueries {
namespace {
    QList<QueryColumn> columns(std::initializer_list<const char *> captions)
    {
        QList<QueryColumn> out;
        for (const char *c : captions)
            out.append({QString::fromUtf8(c), false});
        return out;
    }

    // Rows with a leading serial cell (the model shows the number).
    std::vector<QStringList> plainRows(const listreply::List &list)
    {
        std::vector<QStringList> rows;
        rows.reserve(size_t(list.items.size()));
        // The empty first cell moves field 0 under the second caption.
        for (const QStringList &item : list.items)
            rows.push_back(QStringList {QString()} + item);
        return rows;
    }
} // namespace

QList<QueryColumn> alarmColumns()
{
    return columns({"序号", "车牌", "时间", "报警", "速度", "方向", "公司", "位置"});
}

QList<int> alarmExportColumns()
{
    // The place comes before the unit here, and the coordinates are not exported.
    return {AlarmSerial, AlarmPlate, AlarmTime, AlarmText, AlarmSpeed, AlarmDirection, AlarmPlace,
        AlarmUnit};
}

std::vector<QStringList> alarmRows(const listreply::List &list)
{
    std::vector<QStringList> rows;
    rows.reserve(size_t(list.items.size()));
    for (const QStringList &f : list.items) {
        const QDateTime time = listreply::toDateTime(f[1]);
        // AlarmLat sizes the row, so it must stay the highest column index; a column numbered
        // above it would lie outside the list.
        QStringList row(AlarmLat + 1);
        row[AlarmPlate] = f[0];
        // An unreadable time leaves the cell empty but keeps the alarm.
        row[AlarmTime] = time.isValid() ? fmt::dateTimeText(time) : QString();
        row[AlarmText] = f[4];
        row[AlarmSpeed] = fmt::fixed2(listreply::toNumber(f[2]));
        row[AlarmDirection] = f[3];
        row[AlarmUnit] = f[5];
        row[AlarmLon] = fmt::shortestDouble(listreply::toNumber(f[6]));
        row[AlarmLat] = fmt::shortestDouble(listreply::toNumber(f[7]));
        rows.push_back(std::move(row));
    }
    return rows;
}

QList<QueryColumn> mileageColumns()
{
    QList<QueryColumn> c
        = columns({"车牌", "单位", "开始时间", "开始位置", "结束时间", "结束位置", "里程"});
    // Columns 3 and 5 are the two positions, which mileageRows leaves empty.
    c[3].hidden = true;
    c[5].hidden = true;
    return c;
}

int thresholdOf(const QString &text)
{
    // " 20 " gives 20; "2.5", "abc" and an empty text give 0.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

std::vector<QStringList> mileageRows(const listreply::List &list, int threshold)
{
    std::vector<QStringList> rows;
    rows.reserve(size_t(list.items.size()));
    for (const QStringList &f : list.items) {
        // Field 4 is the starting reading and field 5 the final one: 1200.5 less 1000 is 200.5,
        // kept at a threshold of 200 and dropped at 201.
        double km = listreply::toNumber(f[5]) - listreply::toNumber(f[4]);
        // Two huge readings can differ by more than a double holds: no distance, like a
        // reading that is no number.
        if (!std::isfinite(km))
            km = 0;
        // Compared before rounding, so 19.999 is dropped at 20. A negative distance is dropped
        // even at threshold 0.
        if (km < threshold)
            continue;
        // The reply has the unit first and the plate second; the table shows them the other way
        // round.
        rows.push_back({f[1], f[0], f[2], QString(), f[3], QString(),
            fmt::fixed2(km) + QStringLiteral("公里")});
    }
    return rows;
}

QStringList pictureEntries(
    const listreply::List &list, const QString &serverAddress, const QString &pictureBase)
{
    QStringList out;
    QString base = pictureBase;
    if (!base.endsWith(u'/'))
        base += u'/';
    for (const QStringList &f : list.items) {
        if (f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty())
            continue;
        QString url = f[2];
        // Replaced before the "http" test, so an address that brings its own scheme does not get
        // the base as well. A plain "a/1.jpg" with a base ending in "pic" ends in "pic/a/1.jpg".
        url.replace(QStringLiteral("%addr"), serverAddress);
        if (!url.contains(QStringLiteral("http")))
            url = base + url;
        // The picture page splits the entry at its commas: one in the address is written as
        // the URL escape that means the same, one in a plate or time as the full-width comma.
        url.replace(u',', QStringLiteral("%2C"));
        const QString plate = QString(f[0]).replace(u',', u'，');
        const QString time = QString(f[1]).replace(u',', u'，');
        out.append(plate + u',' + url + u',' + time + QStringLiteral(",0"));
    }
    return out;
}

QList<QueryColumn> logColumns()
{
    return columns({"序号", "用户", "单位", "操作信息", "类型", "时间", "客户地址"});
}

std::vector<QStringList> logRows(const listreply::List &list)
{
    // The item's fields are shown unchanged, so they must arrive in the order of the captions
    // after the serial number.
    return plainRows(list);
}

QList<QueryColumn> driverColumns()
{
    return columns({"序号", "车牌号", "司机信息", "时间"});
}

std::vector<QStringList> driverRows(const listreply::List &list)
{
    return plainRows(list);
}

} // namespace historyqueries

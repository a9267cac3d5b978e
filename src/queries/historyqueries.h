#pragma once
// The five history queries: the rows they make of their reply lists (service/historyreplies) and
// their columns. Everything here runs on the worker thread except the column lists.
#include "queries/querytablemodel.h"
#include "service/historyreplies.h"
#include "service/listreply.h"

#include <vector>

namespace historyqueries {

// Alarm query: columns 序号 车牌 时间 报警 速度 方向 公司 位置; each row also carries the
// longitude and latitude texts (AlarmLon, AlarmLat) for the position walk.
enum AlarmField {
    AlarmSerial,
    AlarmPlate,
    AlarmTime,
    AlarmText,
    AlarmSpeed,
    AlarmDirection,
    AlarmUnit,
    AlarmPlace,
    AlarmLon,
    AlarmLat
};
QList<QueryColumn> alarmColumns();
QList<int> alarmExportColumns(); // 序号 车牌 时间 报警 速度 方向 位置 公司
std::vector<QStringList> alarmRows(const listreply::List &list);

// Mileage: 车牌 单位 开始时间 开始位置 结束时间 结束位置 里程 (the two positions hidden).
QList<QueryColumn> mileageColumns();
// Rows whose driven distance (mileage2 - mileage1) is at least `threshold` km.
std::vector<QStringList> mileageRows(const listreply::List &list, int threshold);
// The "行驶里程>" box: an integer, 0 when it is not one.
int thresholdOf(const QString &text);

// Pictures: entries "plate,url,time,0" for the picture page.
QStringList pictureEntries(
    const listreply::List &list, const QString &serverAddress, const QString &pictureBase);

// Operation log: 序号 用户 单位 操作信息 类型 时间 客户地址.
QList<QueryColumn> logColumns();
std::vector<QStringList> logRows(const listreply::List &list);

// Driver cards: 序号 车牌号 司机信息 时间.
QList<QueryColumn> driverColumns();
std::vector<QStringList> driverRows(const listreply::List &list);

} // namespace historyqueries

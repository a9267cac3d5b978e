#pragma once
// The list replies of the five history queries (`StatAlarmURL`, Q008, Q007, Q019, `qdivinfo`):
// which list and which fields of each item. `cancelled`, when given, is polled between rows.
#include "service/listreply.h"

namespace historyqueries {

// "carlist": 车牌号 报警时间 速度 方向 警情 单位 东经 北纬.
listreply::List parseAlarms(const QByteArray &bytes, const std::atomic_bool *cancelled = nullptr);
// "list": company cno time1 time2 mileage1 mileage2.
listreply::List parseMileage(const QByteArray &bytes, const std::atomic_bool *cancelled = nullptr);
// "piclist": car st url.
listreply::List parsePictures(const QByteArray &bytes, const std::atomic_bool *cancelled = nullptr);
// "loginfo": un dw ms tp time ad.
listreply::List parseLog(const QByteArray &bytes, const std::atomic_bool *cancelled = nullptr);
// "carPosition": 车牌号 司机信息 时间.
listreply::List parseDriverCards(
    const QByteArray &bytes, const std::atomic_bool *cancelled = nullptr);

} // namespace historyqueries

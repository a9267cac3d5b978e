/*
 * Turns the five history replies into rows by giving listreply::parse the list element and the
 * field names of each. The order of the names fixes the columns, so inserting or moving one shifts
 * what every reader of the rows gets.
 */
#include "service/historyreplies.h"

namespace historyqueries {

// Column 0 is 车牌号 and columns 6 and 7 are 东经 and 北纬; an item that lacks one still has eight
// columns, with "" in its place.
listreply::List parseAlarms(const QByteArray &bytes, const std::atomic_bool *cancelled)
{
    return listreply::parse(bytes, QStringLiteral("carlist"),
        {QStringLiteral("车牌号"), QStringLiteral("报警时间"), QStringLiteral("速度"),
            QStringLiteral("方向"), QStringLiteral("警情"), QStringLiteral("单位"),
            QStringLiteral("东经"), QStringLiteral("北纬")},
        QStringLiteral("item"), cancelled);
}

// The item name equals the default and is spelled out only because `cancelled` comes after it.
listreply::List parseMileage(const QByteArray &bytes, const std::atomic_bool *cancelled)
{
    return listreply::parse(bytes, QStringLiteral("list"),
        {QStringLiteral("company"), QStringLiteral("cno"), QStringLiteral("time1"),
            QStringLiteral("time2"), QStringLiteral("mileage1"), QStringLiteral("mileage2")},
        QStringLiteral("item"), cancelled);
}

listreply::List parsePictures(const QByteArray &bytes, const std::atomic_bool *cancelled)
{
    return listreply::parse(bytes, QStringLiteral("piclist"),
        {QStringLiteral("car"), QStringLiteral("st"), QStringLiteral("url")},
        QStringLiteral("item"), cancelled);
}

listreply::List parseLog(const QByteArray &bytes, const std::atomic_bool *cancelled)
{
    return listreply::parse(bytes, QStringLiteral("loginfo"),
        {QStringLiteral("un"), QStringLiteral("dw"), QStringLiteral("ms"), QStringLiteral("tp"),
            QStringLiteral("time"), QStringLiteral("ad")},
        QStringLiteral("item"), cancelled);
}

// The names are compared after the reply has been decoded, so they match in GBK replies and in
// those declaring another encoding.
listreply::List parseDriverCards(const QByteArray &bytes, const std::atomic_bool *cancelled)
{
    return listreply::parse(bytes, QStringLiteral("carPosition"),
        {QStringLiteral("车牌号"), QStringLiteral("司机信息"), QStringLiteral("时间")},
        QStringLiteral("item"), cancelled);
}

} // namespace historyqueries

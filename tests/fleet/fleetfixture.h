/*
 * Builds comma-joined vehicle and position arguments from fixed defaults, and wires one FleetModel
 * to a list model and a tree model, each watched by its own tester. In both line builders the
 * replacements are keyed by zero-based field index and go in before the cut, so a key at or past
 * the count has no effect on the result. Record members are read back by name as text, so expected
 * values can be written as plain strings.
 */
#pragma once
// Shared pieces of the fleet tests: a fleet with both item models under test, and line builders.
#include "fleet/fleetmodel.h"
#include "fleet/grouptreemodel.h"
#include "fleet/vehiclelistmodel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <memory>

namespace fixture {

// The date and time are joined by an underscore here, while field() gives the report time with a
// space, so the two texts never compare equal.
inline QString stamp(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
}

inline QString freshTime()
{
    // Taken from the clock at each call, so two lines may differ by a second; replace the time
    // field where a test compares it.
    return stamp(QDateTime::currentDateTime().addSecs(-30));
}

// A full CS_INFO argument (25 fields) with the given fields replaced, cut to count fields.
inline QString vline(const QString &gid, const QString &gname, const QString &vid,
    const QString &plate, const QString &dev, QMap<int, QString> overrides = {}, int count = 25)
{
    // Index 4 is the plate, 6 the device and 7 the time. By default index 15 has a space on both
    // sides and index 22 is empty.
    QStringList f {gid, QStringLiteral("0"), gname, vid, plate, QStringLiteral("13900000000"), dev,
        freshTime(), QStringLiteral("12.5"), QStringLiteral("90"), QStringLiteral("1000"),
        QStringLiteral("2"), QStringLiteral("张三 A照"), QStringLiteral("113.5"),
        QStringLiteral("22.5"), QStringLiteral(" 李四 "), QStringLiteral("7"),
        QStringLiteral("王五"), QStringLiteral("13800138000"), QStringLiteral("80"),
        QStringLiteral("R1"), QStringLiteral("1"), QString(), QStringLiteral("v01"),
        QStringLiteral("2020-01-01")};
    // Keys must lie within 0 to 24, since operator[] does not grow the list.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        f[it.key()] = it.value();
    // Values are joined as they are, so a comma inside one adds a field. With count 5 the line
    // ends after the plate.
    return f.mid(0, count).join(u',');
}

// A full position argument (13 fields) with replacements, cut to count fields.
inline QString pline(
    const QString &plate, const QString &dev, QMap<int, QString> overrides = {}, int count = 13)
{
    // The time is at index 2 here, not 7 as in vline, so replacement keys cannot be shared between
    // the two builders.
    QStringList f {plate, dev, freshTime(), QStringLiteral("114.1"), QStringLiteral("22.6"),
        QStringLiteral("40.5"), QStringLiteral("180"), QStringLiteral("2000"), QStringLiteral("1"),
        QStringLiteral("0"), QStringLiteral("定位"), QStringLiteral("深南大道"),
        QStringLiteral("福田区")};
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        f[it.key()] = it.value();
    return f.mid(0, count).join(u',');
}

// The fleet with both item models attached and checked by the model tester.
struct Fleet
{
    // Declared first because both models take its address; members are destroyed in reverse, so
    // testers and models go before the fleet.
    FleetModel fleet;
    VehicleListModel list {&fleet};
    GroupTreeModel tree {&fleet};
    QAbstractItemModelTester listTester {
        &list, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester treeTester {
        &tree, QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fleet() { fleet.setLoggedIn(true); }
};

// QString::number keeps six significant digits of a floating value, so 113.123456 would read as
// 113.123.
inline QString field(const VehicleRecord &v, const QString &name)
{
    if (name == u"vehicleId")
        return v.vehicleId;
    if (name == u"plate")
        return v.plate;
    if (name == u"simNo")
        return v.simNo;
    if (name == u"deviceNo")
        return v.deviceNo;
    if (name == u"status")
        return v.status;
    if (name == u"reportTime")
        return v.reportTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (name == u"lon")
        return QString::number(v.lon);
    if (name == u"lat")
        return QString::number(v.lat);
    if (name == u"speed")
        return QString::number(v.speed);
    if (name == u"direction")
        return v.direction;
    if (name == u"mileage")
        return v.mileage;
    if (name == u"alarm")
        return v.alarm;
    if (name == u"state")
        return v.state;
    if (name == u"groupName")
        return v.groupName;
    if (name == u"driverInfo")
        return v.driverInfo;
    if (name == u"ownerName")
        return v.ownerName;
    if (name == u"ownerPhone")
        return v.ownerPhone;
    if (name == u"cameraCount")
        return QString::number(v.cameraCount);
    if (name == u"place")
        return v.place;
    if (name == u"listedDriver")
        return v.listedDriver;
    if (name == u"voiceFlag")
        return QString::number(v.voiceFlag);
    if (name == u"speedLimit")
        return v.speedLimit;
    if (name == u"route")
        return v.route;
    if (name == u"transportKind")
        return v.transportKind;
    if (name == u"videoNo")
        return v.videoNo;
    if (name == u"installDate")
        return v.installDate;
    if (name == u"roadInfo")
        return v.roadInfo;
    if (name == u"currentDriver")
        return v.currentDriver;
    // A misspelt name gives a text that shows up in the failed comparison, where an empty string
    // could match an empty member.
    return QStringLiteral("<unknown field %1>").arg(name);
}

} // namespace fixture

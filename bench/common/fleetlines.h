/*
 * Builds the text of a whole login and of the stream after it in memory, so a caller can have its
 * input ready before it starts a clock. The vehicle list has to be handled first: plate and DEV
 * number come from the vehicle index by the same formula in both functions, which is what ties a
 * position line to a listed vehicle.
 */
#pragma once
// The fleet the benchmarks load: 200 groups, 20,000 vehicles (500 in the smoke mode), and position
// lines for them in a scattered vehicle order, in the simulator's line forms.
#include "benchmode.h"

#include <QDateTime>
#include <QStringList>

namespace benchlines {

inline const int Vehicles = benchSize(20000, 500);
constexpr int Groups = 200;

inline QStringList infoLines()
{
    QStringList lines;
    const QDateTime now = QDateTime::currentDateTime();
    for (int g = 0; g < Groups; ++g)
        lines << QStringLiteral("CS_INFO G%1,0,运输公司%1号").arg(g);
    for (int i = 0; i < Vehicles; ++i) {
        // 7 shares no factor with 200, so neighbours land in different groups (vehicles 0, 1, 2 in
        // G0, G7, G14) and 20,000 vehicles fill each group with 100.
        const int g = (i * 7) % Groups;
        const QString t = now.addSecs(-(i % 1200)).toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
        lines << QStringLiteral(
            "CS_INFO G%1,0,运输公司%1号,V%2,粤B%3,1390000%2,DEV%2,%4,%5,90,%6,2,张三,"
            "113.%7,22.%7,李四,0,王五,13800138000,80,R1,%8,,%9,2020-01-01")
                     .arg(g)
                     .arg(i)
                     .arg(10000 + i)
                     .arg(t)
                     .arg(i % 90)
                     .arg(1000 + i)
                     .arg(10000 + i)
                     .arg(i % 2 ? "1" : "2")
                     .arg(i % 5 ? QString() : QStringLiteral("V%1").arg(i));
    }
    lines << QStringLiteral("CS_LOGINEND");
    return lines;
}

inline QStringList positionLines(int count)
{
    QStringList lines;
    lines.reserve(count);
    const QString t = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
    for (int n = 0; n < count; ++n) {
        // The first Vehicles lines name each vehicle once, because 7919 shares no factor with
        // 20,000 or 500: 0, 7919, 15838, then 23757 wraps to 3757.
        const int i = (n * 7919) % Vehicles;
        lines << QStringLiteral(
            "CS_GPSPOS 粤B%1,DEV%2,%3,113.%4,22.%5,%6.5,%7,%8,1,0,定位,null,null")
                     .arg(10000 + i)
                     .arg(i)
                     .arg(t)
                     .arg(100000 + n % 90000)
                     .arg(200000 + n % 80000)
                     .arg(n % 120)
                     .arg(n % 360)
                     .arg(1000 + n);
    }
    return lines;
}

} // namespace benchlines

#pragma once
// The 26 columns of the vehicle list: captions, default layout, cell texts and orderings.
#include "fleet/vehiclerecord.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <memory>
#include <vector>

namespace vehiclecolumns {

enum Column {
    Plate,
    ReportTime,
    Status,
    Alarm,
    AccState,
    Place,
    Company,
    DriverInfo,
    Cameras,
    Speed,
    Direction,
    SerialNo,
    Mileage,
    SimNo,
    DeviceNo,
    OwnerName,
    OwnerPhone,
    Longitude,
    Latitude,
    CurrentDriver,
    SpeedLimit,
    Route,
    TransportKind,
    Video4G,
    InstallDate,
    RoadInfo,
    ColumnCount
};

QString caption(int column);
int defaultWidth(int column);
int defaultPosition(int column); // display order at start
bool defaultVisible(int column);
bool fixedWidth(int column); // 0 to 3 and the serial number
bool centred(int column);
QString headerHint(int column);

// The cell text as the list shows it; serialNo is the row's display position from 1.
QString cellText(const VehicleRecord &v, int column, int serialNo);
QString timeText(const QDateTime &time);

// Text ordering of the list and the tree: GBK bytes, ASCII letters without regard to case.
QByteArray textKey(const QString &text);
QByteArray textKey(QStringEncoder &gbkEncoder, const QString &text); // reuses the encoder
int compareKeys(const QByteArray &a, const QByteArray &b);

// Stable merge sort of the list by one column; rows comparing equal keep their order.
// Columns 11, 17, 18 and 25 (and unknown ones) leave the order as it is.
void sortVehicles(std::vector<VehicleRecord *> &rows, int column, bool descending);

// Merge sort on a three-way comparison; equal elements keep their order in both directions.
template <typename T, typename Cmp> void mergeSort(std::vector<T> &v, Cmp cmp, bool descending)
{
    if (v.size() < 2)
        return;
    std::vector<T> buf(v.size());
    // Bottom-up passes over runs of width 1, 2, 4, ...
    for (size_t width = 1; width < v.size(); width *= 2) {
        for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, v.size());
            const size_t hi = std::min(lo + 2 * width, v.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const int c = cmp(v[i], v[j]);
                const bool takeRight = descending ? c < 0 : c > 0;
                buf[k++] = takeRight ? std::move(v[j++]) : std::move(v[i++]);
            }
            while (i < mid)
                buf[k++] = std::move(v[i++]);
            while (j < hi)
                buf[k++] = std::move(v[j++]);
        }
        v.swap(buf);
    }
}

} // namespace vehiclecolumns

#pragma once
// The vehicle record: identity, last report and descriptive data of one vehicle.
#include <QDateTime>
#include <QString>

struct RGps
{
    QString vehicleId;     // VehicleId: the service's key of the vehicle
    QString plate;
    QString simNo;
    QString deviceNo;      // DeviceNo: key of the vehicle list, address of every command
    QString status;        // "正常", "离线" or "无效"
    QDateTime reportTime;
    double lon = 0;        // WGS-84 degrees
    double lat = 0;
    double speed = 0;
    QString direction;
    QString mileage;
    QString alarm;         // "正常" or the alarm description
    QString state;         // "ACC关"/"ACC开" ";" terminal state
    QString groupName;
    QString driverInfo;
    QString ownerName;
    QString ownerPhone;
    int cameraCount = 0;
    QString place;
    QString listedDriver;
    int listValue16 = 0;
    QString speedLimit;
    QString route;
    QString transportKind; // "1" passenger, anything else goods
    QString videoNo;       // 4G flag: the video device number, non-empty means video terminal
    QString installDate;
    QString roadInfo;
    QString currentDriver;
};

#pragma once
// The vehicle record: identity, last report and descriptive data of one vehicle.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <limits>
#include <vector>

struct GroupNode;

struct VehicleRecord
{
    // What a position report touches comes first: it shares the first cache lines.
    QString deviceNo; // DeviceNo: key of the vehicle list, address of every command
    QString status; // "正常", "离线" or "无效"
    QDateTime reportTime; // local wall-clock time, pinned to its UTC offset
    double lon = 0; // WGS-84 degrees
    double lat = 0;
    double speed = 0;
    QString direction;
    QString mileage;
    QString alarm; // "正常" or the alarm description
    QString state; // "ACC关"/"ACC开" ";" terminal state
    QString roadInfo;
    QString place;
    QString vehicleId; // VehicleId: the service's key of the vehicle

    // List bookkeeping, kept by the fleet model and the list model.
    GroupNode *treeEntry = nullptr; // the group-tree entry of vehicleId, when there is one
    int viewRow = -1; // row in the list model, -1 while hidden
    int searchIndex = -1; // index of the vehicle's search item
    bool hidden = false; // hidden by the unit/state filter or "设置监控车辆"
    bool dirty = false; // changed since the views were last told

    QString plate;
    QString simNo;
    QString groupName;
    QString driverInfo;
    QString ownerName;
    QString ownerPhone;
    int cameraCount = 0;
    int voiceFlag = 0; // CS_INFO field 16; the vehicle record's voice flag ("voice") when saved
    QString listedDriver;
    QString speedLimit;
    QString route;
    QString transportKind; // "1" passenger, anything else goods
    QString videoNo; // 4G flag: the video device number, non-empty means video terminal
    QString installDate;
    QString currentDriver;
};

// An entry of the group tree: a group (company or unit) or a vehicle.
struct GroupNode
{
    QString name; // group name, or the plate of a vehicle
    QString deviceNo; // vehicles only
    QString sortKey; // groups only: field 3 of a 4-field list line
    bool isGroup = false;
    QString id; // group id or VehicleId
    QString parentId;
    int vehicleCount = 0; // groups: vehicles below, nested groups included
    int cameraCount = 0;
    QString status; // vehicles: copy of the record's status text
    qint64 reportMsecs = NoReport; // vehicles: the record's report time, since the epoch
    int voiceFlag = 0; // vehicles: as in VehicleRecord
    double speed = 0;
    QString transportKind;
    QString videoNo; // 4G flag

    // Tree structure, kept by the fleet model.
    GroupNode *parent = nullptr;
    std::vector<GroupNode *> children;
    int row = 0; // index in the parent's children (or among the top-level entries)
    Qt::CheckState check = Qt::Unchecked;
    bool hidden = false; // empty group hidden from non-administrative users
    bool dirty = false;

    static constexpr qint64 NoReport = std::numeric_limits<qint64>::min();
};

Q_DECLARE_METATYPE(VehicleRecord *)
Q_DECLARE_METATYPE(GroupNode *)

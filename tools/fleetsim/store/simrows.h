#pragma once
// The rows the store hands out and takes in, shared by the table classes and the simulation.
#include <QHash>
#include <QString>

struct SimUnit
{
    int id = 0;
    int parentId = 0; // 0: top level
    QString name;
    int sortKey = 0;
    int region = 0; // home region of its vehicles (simulation/cities.h)
};

struct SimAccount
{
    QString name;
    int level = 0;
    int editFlag = 0;
    int unitId = 0;
};

struct SimVehicle
{
    int id = 0;
    int unitId = 0;
    QString plate;
    QString sim;
    QString device;
    int cameras = 0;
    QString driver;
    QString driverInfo;
    QString owner;
    QString phone;
    int speedLimit = 80;
    QString route;
    QString transportKind;
    QString videoNo;
    QString installDate;
    int homeCity = 0;
    double lon = 0;
    double lat = 0;
    double heading = 0;
    double mileage = 0; // km
    qint64 reportTime = 0; // seconds since the epoch, 0: never reported
    int voice = 0; // the record's voice flag, sent as field 16 of its vehicle list line
};

struct HistoryRow
{
    int vehicleId = 0;
    qint64 time = 0; // seconds since the epoch
    double lon = 0;
    double lat = 0;
    double speed = 0;
    double heading = 0;
    double mileage = 0;
    bool acc = false;
    QString alarm; // empty: none
};

// The fields of a unit, vehicle or account record by their wire names.
using RecordFields = QHash<QString, QString>;

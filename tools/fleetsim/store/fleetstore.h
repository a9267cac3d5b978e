#pragma once
// The fleet tables: units, vehicles (with each one's last position) and the extra fields of
// their records (unit_records, vehicle_records).
#include "store/simrows.h"
#include "store/storetable.h"

#include <QList>
#include <optional>

class FleetStore : public StoreTable
{
public:
    using StoreTable::StoreTable;

    QList<SimUnit> units();
    QList<SimVehicle> vehicles();

    std::optional<SimUnit> unit(int id);
    std::optional<RecordFields> unitRecord(int id);
    // The record's id (a new one when id <= 0), 0 on failure with *error set.
    int saveUnit(int id, const RecordFields &fields, QString *error);
    bool deleteUnit(int id, QString *error);
    std::optional<SimVehicle> vehicle(int id);
    std::optional<RecordFields> vehicleRecord(int id);
    int saveVehicle(int id, const RecordFields &fields, QString *error);
    bool deleteVehicle(int id, QString *error);
};

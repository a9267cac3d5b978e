// FleetEngine: units and vehicles added, changed or removed through the record posts.
#include "common/simtext.h"
#include "simulation/cities.h"
#include "simulation/fleetengine.h"

// For a known id the parent and name change and the sort key stays. Saving a removed unit again
// brings it back in its old slot.
void FleetEngine::upsertUnit(const SimUnit &unit)
{
    const int index = unitIndex(unit.id);
    if (index >= 0) {
        m_units[index].parentId = unit.parentId;
        m_units[index].name = unit.name;
        m_removedUnits.remove(index);
        return;
    }
    m_unitIndex.insert(unit.id, int(m_units.size()));
    m_units.append(unit);
}

// Marks the slot and leaves the id lookup in place; subtree() skips marked units.
void FleetEngine::removeUnit(int unitId)
{
    const int index = unitIndex(unitId);
    if (index >= 0)
        m_removedUnits.insert(index);
}

// Passes over removed slots, so saving a deleted id again makes a new vehicle in a new slot.
int FleetEngine::vehicleIndexById(int vehicleId) const
{
    for (int i = 0; i < m_vehicles.size(); ++i) {
        if (m_vehicles[i].rec.id == vehicleId && !m_vehicles[i].removed)
            return i;
    }
    return -1;
}

void FleetEngine::upsertVehicle(const SimVehicle &rec)
{
    int i = vehicleIndexById(rec.id);
    if (i < 0) {
        Vehicle v;
        v.rec = rec;
        v.rng = m_config.seed * 1000003ULL + quint64(rec.id);
        v.lon = rec.lon;
        v.lat = rec.lat;
        v.heading = rec.heading;
        v.mileage = rec.mileage;
        v.fromCity = v.toCity = simgeo::nearestCity(v.lon, v.lat);
        v.periodMs = std::max<qint64>(10, qint64(m_config.periodSeconds * 1000.0));
        // Due at once and parked until 0, so the next round reports it and starts its first trip.
        v.nextDueMs = 0;
        v.phase = Phase::Parked;
        v.phaseUntilMs = 0;
        v.reportsPlace = true;
        v.lastReportSecs = QDateTime::currentSecsSinceEpoch();
        updatePlace(v);
        i = int(m_vehicles.size());
        m_vehicles.append(std::move(v));
    } else {
        Vehicle &v = m_vehicles[i];
        // Must come before the record is replaced, since the device may change and the old key
        // would be lost.
        m_byDevice.remove(v.rec.device);
        // The stored position and mileage survive an edit, whatever the new record carries.
        const double lon = v.rec.lon, lat = v.rec.lat, mileage = v.rec.mileage;
        v.rec = rec;
        v.rec.lon = lon;
        v.rec.lat = lat;
        v.rec.mileage = mileage;
    }
    // Fetched by index after the append, which may have moved the list's storage.
    Vehicle &v = m_vehicles[i];
    v.unitIndex = std::max(0, unitIndex(rec.unitId));
    encodeRecordFields(v);
    m_byDevice.insert(rec.device, i);
}

void FleetEngine::removeVehicle(int vehicleId)
{
    const int i = vehicleIndexById(vehicleId);
    if (i < 0)
        return;
    m_vehicles[i].removed = true;
    m_byDevice.remove(m_vehicles[i].rec.device);
}

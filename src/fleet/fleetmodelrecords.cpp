// FleetModel: the record windows' changes to vehicles and units.
#include "fleet/fleetmodel.h"

namespace {
// Starts at node itself, so a group counts as below itself; applyUnitSaved relies on this to
// refuse both the unit as its own parent and one of its descendants. A null node gives false.
bool isBelow(const GroupNode *node, const GroupNode *maybeAncestor)
{
    for (const GroupNode *p = node; p; p = p->parent) {
        if (p == maybeAncestor)
            return true;
    }
    return false;
}
} // namespace

// Brings the tree entry (found by vehicle id) and the list record (found by device number) in line
// with the saved data, creating whichever is missing, and links the two. Returns true only when a
// new record was made.
bool FleetModel::applyVehicleSaved(const VehicleSaved &s)
{
    GroupNode *unit = m_store.groupById(s.unitId);
    GroupNode *entry = m_store.treeVehicleById(s.vehicleId);
    if (entry) {
        entry->name = s.plate;
        entry->isGroup = false;
        entry->parentId = s.unitId;
        entry->voiceFlag = s.voice;
        entry->videoNo = s.videoNo;
        entry->cameraCount = s.cameraCount;
        entry->deviceNo = s.deviceNo;
        // With an unknown unit an existing entry stays where it is, while a new one below goes to
        // the top level.
        if (unit && entry->parent != unit)
            moveTreeEntry(entry, unit);
        markChanged(entry);
    } else {
        auto node = std::make_unique<GroupNode>();
        node->name = s.plate;
        node->id = s.vehicleId;
        node->parentId = s.unitId;
        node->videoNo = s.videoNo;
        node->deviceNo = s.deviceNo;
        entry = addTreeEntry(unit, std::move(node));
        m_store.addTreeVehicleKey(entry);
    }

    bool appended = false;
    // The previous number is tried first so that a changed terminal keeps its record: saved from
    // "100" to "200", record 100 is rekeyed, not replaced.
    VehicleRecord *v = m_store.vehicleByDevice(s.previousDeviceNo);
    if (!v || s.previousDeviceNo.isEmpty()) {
        v = m_store.vehicleByDevice(s.deviceNo);
        if (!v) {
            v = addVehicle(s.deviceNo);
            appended = true;
        }
    } else if (v->deviceNo.compare(s.deviceNo, Qt::CaseInsensitive) != 0) {
        // Re-registered under the new terminal number; another record already under it would
        // be shadowed, so it makes way.
        if (VehicleRecord *clash = m_store.vehicleByDevice(s.deviceNo); clash && clash != v)
            removeVehicle(clash);
        // The clashing record has to be gone first: FleetStore::takeVehicle drops the index key by
        // device number, which by now would be this record's.
        m_store.rekeyVehicle(v, s.deviceNo);
    }
    v->plate = s.plate;
    // Both branches leave the record indexed under this number, so at most the letter case changes
    // and the key still matches.
    v->deviceNo = s.deviceNo;
    v->vehicleId = s.vehicleId;
    v->groupName = s.unitName;
    v->ownerPhone = s.driverPhone;
    v->voiceFlag = s.voice;
    v->videoNo = s.videoNo;
    v->cameraCount = s.cameraCount;
    v->treeEntry = entry;
    FleetStore::copyToTree(*v, entry);
    updateSearchItem(v);
    markChanged(v);
    markChanged(entry);
    recountGroups();
    sortTree();
    flushChanges();
    // Emitted last, so receivers find the record filled in and linked to its tree entry.
    if (appended)
        Q_EMIT savedVehicleAdded(s.deviceNo);
    return appended;
}

// The entry and the record are looked up separately; either may be missing and the other is still
// removed.
void FleetModel::applyVehicleDeleted(const QString &vehicleId, const QString &deviceNo)
{
    if (GroupNode *entry = m_store.treeVehicleById(vehicleId))
        removeTreeEntry(entry);
    if (VehicleRecord *v = m_store.vehicleByDevice(deviceNo))
        removeVehicle(v);
    recountGroups();
    flushChanges();
}

void FleetModel::applyUnitSaved(const QString &unitId, const QString &parentId, const QString &name)
{
    GroupNode *parent = m_store.groupById(parentId);
    GroupNode *group = m_store.groupById(unitId);
    if (group) {
        group->name = name;
        group->isGroup = true;
        group->parentId = parentId;
        // A unit cannot go under itself or one of its own units.
        if (parent && group->parent != parent && !isBelow(parent, group))
            moveTreeEntry(group, parent);
        markChanged(group);
    } else {
        auto node = std::make_unique<GroupNode>();
        node->isGroup = true;
        node->id = unitId;
        node->parentId = parentId;
        node->name = name;
        // With an unknown parent the unit goes to the top level but keeps its parentId.
        group = addTreeEntry(parent, std::move(node));
        m_store.addGroupKey(group);
    }
    recountGroups();
    sortTree();
    Q_EMIT groupChoicesChanged();
    flushChanges();
}

// Removal leaves the remaining siblings in order, so no sort follows.
void FleetModel::applyUnitDeleted(const QString &unitId)
{
    if (GroupNode *group = m_store.groupById(unitId))
        removeTreeEntry(group);
    recountGroups();
    Q_EMIT groupChoicesChanged();
    flushChanges();
}

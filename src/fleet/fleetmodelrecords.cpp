// FleetModel: the record windows' changes to vehicles and units.
#include "fleet/fleetmodel.h"
#include "fleet/grouptreewalks.h"

#include <algorithm>

namespace {
bool isBelow(const GroupNode *node, const GroupNode *maybeAncestor)
{
    for (const GroupNode *p = node; p; p = p->parent) {
        if (p == maybeAncestor)
            return true;
    }
    return false;
}
} // namespace

bool FleetModel::applyVehicleSaved(const VehicleSaved &s)
{
    GroupNode *unit = m_groupById.find(s.unitId);
    GroupNode *entry = m_treeVehicleById.find(s.vehicleId);
    if (entry) {
        entry->name = s.plate;
        entry->isGroup = false;
        entry->parentId = s.unitId;
        entry->listValue16 = s.voice;
        entry->videoNo = s.videoNo;
        entry->cameraCount = s.cameraCount;
        entry->deviceNo = s.deviceNo;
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
        m_treeVehicleById.insert(entry);
    }

    bool appended = false;
    VehicleRecord *v = m_byDevice.find(s.previousDeviceNo);
    if (!v || s.previousDeviceNo.isEmpty()) {
        v = m_byDevice.find(s.deviceNo);
        if (!v) {
            v = appendVehicle(s.deviceNo);
            appended = true;
        }
    } else if (v->deviceNo.compare(s.deviceNo, Qt::CaseInsensitive) != 0) {
        // Re-registered under the new terminal number; another record already under it would
        // be shadowed, so it makes way.
        if (VehicleRecord *clash = m_byDevice.find(s.deviceNo); clash && clash != v)
            removeVehicle(clash);
        m_byDevice.remove(v->deviceNo);
        v->deviceNo = s.deviceNo;
        m_byDevice.insert(v);
    }
    v->plate = s.plate;
    v->deviceNo = s.deviceNo;
    v->vehicleId = s.vehicleId;
    v->groupName = s.unitName;
    v->ownerPhone = s.driverPhone;
    v->listValue16 = s.voice;
    v->videoNo = s.videoNo;
    v->cameraCount = s.cameraCount;
    v->treeEntry = entry;
    copyToTree(*v, entry);
    setSearchItem(v);
    markChanged(v);
    markChanged(entry);
    recountGroups();
    sortTree();
    flushChanges();
    return appended;
}

void FleetModel::applyVehicleDeleted(const QString &vehicleId, const QString &deviceNo)
{
    if (GroupNode *entry = m_treeVehicleById.find(vehicleId))
        removeTreeEntry(entry);
    if (VehicleRecord *v = m_byDevice.find(deviceNo))
        removeVehicle(v);
    recountGroups();
    flushChanges();
}

void FleetModel::applyUnitSaved(const QString &unitId, const QString &parentId, const QString &name)
{
    GroupNode *parent = m_groupById.find(parentId);
    GroupNode *group = m_groupById.find(unitId);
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
        group = addTreeEntry(parent, std::move(node));
        m_groupById.insert(group);
        m_groups.push_back(group);
    }
    recountGroups();
    sortTree();
    Q_EMIT groupChoicesChanged();
    flushChanges();
}

void FleetModel::applyUnitDeleted(const QString &unitId)
{
    if (GroupNode *group = m_groupById.find(unitId))
        removeTreeEntry(group);
    recountGroups();
    Q_EMIT groupChoicesChanged();
    flushChanges();
}

void FleetModel::moveTreeEntry(GroupNode *node, GroupNode *newParent)
{
    std::vector<GroupNode *> &from = node->parent ? node->parent->children : m_top;
    std::vector<GroupNode *> &to = newParent ? newParent->children : m_top;
    const int newRow = int(to.size());
    Q_EMIT treeEntryAboutToBeMoved(node, newParent, newRow);
    GroupNode *oldParent = node->parent;
    from.erase(from.begin() + node->row);
    grouptree::renumber(from);
    node->parent = newParent;
    node->row = int(to.size());
    to.push_back(node);
    Q_EMIT treeEntryMoved();
    if (oldParent)
        updateGroupCheck(oldParent);
    for (GroupNode *p = newParent; p; p = p->parent)
        updateGroupCheck(p);
}

void FleetModel::removeTreeEntry(GroupNode *node)
{
    GroupNode *parent = node->parent;
    std::vector<GroupNode *> &siblings = parent ? parent->children : m_top;
    Q_EMIT treeEntryAboutToBeRemoved(parent, node->row);
    siblings.erase(siblings.begin() + node->row);
    grouptree::renumber(siblings);

    std::vector<GroupNode *> gone {node};
    for (size_t i = 0; i < gone.size(); ++i) {
        for (GroupNode *c : gone[i]->children)
            gone.push_back(c);
    }
    for (GroupNode *e : gone) {
        if (e->isGroup) {
            if (m_groupById.find(e->id) == e)
                m_groupById.remove(e->id);
            std::erase(m_groups, e);
        } else {
            if (m_treeVehicleById.find(e->id) == e)
                m_treeVehicleById.remove(e->id);
            if (VehicleRecord *v = m_byDevice.find(e->deviceNo); v && v->treeEntry == e)
                v->treeEntry = nullptr;
        }
        if (e->dirty)
            std::erase(m_dirtyNodes, e);
    }
    Q_EMIT treeEntryRemoved();
    std::erase_if(m_nodes, [&gone](const std::unique_ptr<GroupNode> &n) {
        return std::find(gone.begin(), gone.end(), n.get()) != gone.end();
    });
    if (parent)
        updateGroupCheck(parent);
}

void FleetModel::removeVehicle(VehicleRecord *v)
{
    Q_EMIT vehicleAboutToBeRemoved(v);
    m_byDevice.remove(v->deviceNo);
    std::erase(m_list, v);
    if (v->dirty)
        std::erase(m_dirtyVehicles, v);
    if (v->searchIndex >= 0) {
        m_searchItems.removeAt(v->searchIndex);
        for (const auto &other : m_store) {
            if (other->searchIndex > v->searchIndex)
                --other->searchIndex;
        }
        m_searchItemsChanged = true;
        scheduleFlush();
    }
    Q_EMIT vehicleRemoved(v);
    std::erase_if(m_store, [v](const std::unique_ptr<VehicleRecord> &r) { return r.get() == v; });
}

void FleetModel::recountGroups()
{
    grouptree::countVehicles(m_top);
    for (GroupNode *g : m_groups)
        markChanged(g);
}

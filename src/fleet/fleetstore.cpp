/*
 * Keeps the fleet's vehicle records and group tree entries and the lookups into them. The records
 * and entries are owned by two vectors of unique_ptr; the display list, the top level, the
 * children vectors and the indexes by device, group and vehicle id hold plain pointers into them.
 * Each change therefore has to update the owner, the ordered lists and the indexes together. An
 * entry's row is its position among its siblings, and moving or removing relies on it being
 * current. The take functions hand the removed objects to the caller, and nothing here sends a
 * notification.
 */
#include "fleet/fleetstore.h"

#include "fleet/fleetparse.h"
#include "fleet/fleetwords.h"
#include "fleet/grouptreewalks.h"
#include "fleet/vehiclecolumns.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

using namespace fleetwords;

FleetStore::FleetStore() = default;
FleetStore::~FleetStore() = default;

QStringList FleetStore::plates() const
{
    QStringList out;
    out.reserve(qsizetype(m_records.size()));
    // The owning vector keeps arrival order; sortVehicles reorders only m_list.
    for (const auto &v : m_records)
        out.append(v->plate);
    return out;
}

QStringList FleetStore::groupNames() const
{
    QStringList out;
    out.reserve(qsizetype(m_groups.size()));
    for (const GroupNode *g : m_groups)
        out.append(g->name);
    return out;
}

QStringList FleetStore::checkedDevices() const
{
    return grouptree::checkedDevices(m_entries);
}

// Indexes and pointer lists are emptied before the owning vectors, so none of them is left
// pointing at a freed object.
void FleetStore::clear()
{
    m_byDevice.clear();
    m_groupById.clear();
    m_treeVehicleById.clear();
    m_list.clear();
    m_top.clear();
    m_groups.clear();
    m_records.clear();
    m_entries.clear();
    m_searchItems.clear();
    m_texts.clear();
}

// Does not check for a number already present; callers look it up first, as applyVehicleSaved
// does.
VehicleRecord *FleetStore::addVehicle(QStringView deviceNo)
{
    auto record = std::make_unique<VehicleRecord>();
    VehicleRecord *v = record.get();
    // The key is also the record's device number, even before a full report fills it.
    v->deviceNo = deviceNo.toString();
    m_records.push_back(std::move(record));
    m_list.push_back(v);
    m_byDevice.insert(v);
    return v;
}

// The index takes its key from the record, so the old key must be removed before deviceNo is
// overwritten and the record inserted again afterwards.
void FleetStore::rekeyVehicle(VehicleRecord *vehicle, const QString &deviceNo)
{
    m_byDevice.remove(vehicle->deviceNo);
    vehicle->deviceNo = deviceNo;
    m_byDevice.insert(vehicle);
}

// Unlinks the record from the index, the list and the search items, then passes ownership to the
// caller, so the object outlives its removal for as long as the caller holds it. Its tree entry is
// not touched. The result is null when the record is not owned here.
std::unique_ptr<VehicleRecord> FleetStore::takeVehicle(
    VehicleRecord *vehicle, bool &searchItemsChanged)
{
    searchItemsChanged = false;
    m_byDevice.remove(vehicle->deviceNo);
    std::erase(m_list, vehicle);
    if (vehicle->searchIndex >= 0) {
        m_searchItems.removeAt(vehicle->searchIndex);
        // Closes the gap in the positions: with item 2 of 0 to 4 removed, the records at 3 and 4
        // now refer to 2 and 3.
        for (const auto &other : m_records) {
            if (other->searchIndex > vehicle->searchIndex)
                --other->searchIndex;
        }
        vehicle->searchIndex = -1;
        searchItemsChanged = true;
    }
    std::unique_ptr<VehicleRecord> taken;
    const auto it = std::find_if(m_records.begin(), m_records.end(),
        [vehicle](const std::unique_ptr<VehicleRecord> &r) { return r.get() == vehicle; });
    if (it != m_records.end()) {
        taken = std::move(*it);
        m_records.erase(it);
    }
    return taken;
}

// A negative searchIndex means the vehicle has no item yet, so one is appended. Returns false when
// the text is unchanged, so callers can tell whether the list differs.
bool FleetStore::updateSearchItem(VehicleRecord *v)
{
    // Built at its size: chained additions would allocate three times more per vehicle.
    QString item;
    item.reserve(v->plate.size() + v->simNo.size() + v->deviceNo.size() + v->videoNo.size() + 3);
    item.append(v->plate).append(u',').append(v->simNo).append(u',').append(v->deviceNo);
    item.append(u',').append(v->videoNo);
    if (v->searchIndex < 0) {
        v->searchIndex = int(m_searchItems.size());
        m_searchItems.append(item);
    } else if (m_searchItems.at(v->searchIndex) != item) {
        m_searchItems[v->searchIndex] = item;
    } else {
        return false;
    }
    return true;
}

// Appends the entry as the last child, or at the top level for a null parent, without sorting. The
// id lookups are separate: the caller adds the key with addGroupKey or addTreeVehicleKey.
GroupNode *FleetStore::addTreeEntry(GroupNode *parent, std::unique_ptr<GroupNode> entry)
{
    std::vector<GroupNode *> &siblings = parent ? parent->children : m_top;
    GroupNode *e = entry.get();
    e->parent = parent;
    e->row = int(siblings.size());
    m_entries.push_back(std::move(entry));
    siblings.push_back(e);
    return e;
}

void FleetStore::addGroupKey(GroupNode *group)
{
    m_groupById.insert(group);
    m_groups.push_back(group);
}

void FleetStore::addTreeVehicleKey(GroupNode *entry)
{
    m_treeVehicleById.insert(entry);
}

// newParent must not lie inside the entry's own subtree, or the branch would be cut off in a loop;
// applyUnitSaved tests this with isBelow. parentId is left to the caller.
void FleetStore::moveTreeEntry(GroupNode *entry, GroupNode *newParent)
{
    std::vector<GroupNode *> &from = entry->parent ? entry->parent->children : m_top;
    std::vector<GroupNode *> &to = newParent ? newParent->children : m_top;
    from.erase(from.begin() + entry->row);
    grouptree::renumber(from);
    entry->parent = newParent;
    // Read after the erase, so the row is also right when both parents are the same: of three
    // siblings, the moved one gets row 2.
    entry->row = int(to.size());
    to.push_back(entry);
}

// Detaches the entry with its whole subtree and returns the objects still alive. Vehicle records
// stay in the list and only lose their link to the tree.
std::vector<std::unique_ptr<GroupNode>> FleetStore::takeTreeEntry(GroupNode *entry)
{
    std::vector<GroupNode *> &siblings = entry->parent ? entry->parent->children : m_top;
    siblings.erase(siblings.begin() + entry->row);
    grouptree::renumber(siblings);

    std::vector<GroupNode *> gone {entry};
    // Goes by index because gone grows during the loop, each entry adding its children behind it.
    for (size_t i = 0; i < gone.size(); ++i) {
        for (GroupNode *c : gone[i]->children)
            gone.push_back(c);
    }
    for (GroupNode *e : gone) {
        if (e->isGroup) {
            // The id may be indexed to another entry; the key is dropped only if it leads to this
            // one. The same holds for the vehicle key and the record's treeEntry below.
            if (m_groupById.find(e->id) == e)
                m_groupById.remove(e->id);
            std::erase(m_groups, e);
        } else {
            if (m_treeVehicleById.find(e->id) == e)
                m_treeVehicleById.remove(e->id);
            if (VehicleRecord *v = m_byDevice.find(e->deviceNo); v && v->treeEntry == e)
                v->treeEntry = nullptr;
        }
    }

    const std::unordered_set<const GroupNode *> goneSet(gone.begin(), gone.end());
    std::vector<std::unique_ptr<GroupNode>> taken;
    taken.reserve(gone.size());
    std::vector<std::unique_ptr<GroupNode>> kept;
    kept.reserve(m_entries.size() - gone.size());
    for (auto &e : m_entries)
        (goneSet.count(e.get()) ? taken : kept).push_back(std::move(e));
    m_entries.swap(kept);
    return taken;
}

// Hangs top-level groups under the group their parentId names and returns those moved. Groups
// whose parent is unknown or is the group itself stay at the top.
std::vector<GroupNode *> FleetStore::reparentGroups()
{
    // The links form chains (each group has one parent), so the loops are found in one pass that
    // visits every group once; a loop leaves out its link that comes last in tree order, the one
    // that would close it.
    const std::vector<GroupNode *> snapshot = m_top;
    std::unordered_map<const GroupNode *, size_t> movable; // position in snapshot
    std::vector<GroupNode *> target(snapshot.size(), nullptr);
    for (size_t i = 0; i < snapshot.size(); ++i) {
        GroupNode *g = snapshot[i];
        if (!g->isGroup || g->parent)
            continue;
        GroupNode *t = m_groupById.find(g->parentId);
        if (!t || t == g)
            continue;
        target[i] = t;
        movable.emplace(g, i);
    }
    if (movable.empty())
        return {};
    // One step up in the tree as it would be after the move: the present parent if there is one,
    // else the planned one. This also catches loops that run through groups already placed.
    const auto next = [&](const GroupNode *x) -> GroupNode * {
        if (x->parent)
            return x->parent;
        const auto it = movable.find(x);
        return it == movable.end() ? nullptr : target[it->second];
    };
    enum : char { OnPath = 1, Done = 2 };
    std::unordered_map<const GroupNode *, char> mark;
    std::vector<bool> skip(snapshot.size(), false);
    std::vector<const GroupNode *> path;
    for (const auto &[start, unused] : movable) {
        path.clear();
        const GroupNode *x = start;
        // Stops at the top or at a marked group. Done means an earlier walk has settled that
        // chain; only OnPath, a group of this very walk, reveals a loop.
        while (x && !mark.count(x)) {
            mark[x] = OnPath;
            path.push_back(x);
            x = next(x);
        }
        if (x && mark[x] == OnPath) {
            size_t last = 0;
            bool found = false;
            // Going back from the path's end to x covers just the loop, not the groups leading
            // into it. If A (position 0) names B and B (1) names A, last becomes 1: B stays on top
            // and A goes under it.
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                if (const auto m = movable.find(*it);
                    m != movable.end() && (!found || m->second > last)) {
                    last = m->second;
                    found = true;
                }
                if (*it == x)
                    break;
            }
            if (found)
                skip[last] = true;
        }
        for (const GroupNode *p : path)
            mark[p] = Done;
    }
    std::vector<GroupNode *> moved;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        if (!target[i] || skip[i])
            continue;
        GroupNode *g = snapshot[i];
        g->parent = target[i];
        g->row = int(target[i]->children.size());
        target[i]->children.push_back(g);
        moved.push_back(g);
    }
    // Moved groups are recognised by their new parent, so this has to follow the loop that sets
    // it; the rows left at the top are then closed up.
    std::erase_if(m_top, [](const GroupNode *g) { return g->parent != nullptr; });
    grouptree::renumber(m_top);
    return moved;
}

void FleetStore::sortVehicles(int column, bool descending)
{
    vehiclecolumns::sortVehicles(m_list, column, descending);
}

void FleetStore::sortTree()
{
    grouptree::sortLevels(m_top);
}

void FleetStore::countVehicles()
{
    grouptree::countVehicles(m_top);
}

void FleetStore::copyToTree(const VehicleRecord &v, GroupNode *entry)
{
    entry->speed = v.speed;
    // The moment only: the tree shows no time, it only greys out stale vehicles.
    entry->reportMsecs
        = v.reportTime.isValid() ? v.reportTime.toMSecsSinceEpoch() : GroupNode::NoReport;
    entry->status = is(v.status, u"在线") ? textNormal() : v.status;
}

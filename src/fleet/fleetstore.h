#pragma once
// The fleet's records and group-tree entries with their lookups, which ignore case. It sends no
// notifications: FleetModel wraps each structural edit in the ones its views need.
#include "fleet/cikeymap.h"
#include "fleet/textpool.h"
#include "fleet/vehiclerecord.h"

#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

class FleetStore
{
public:
    FleetStore();
    ~FleetStore();
    FleetStore(const FleetStore &) = delete;
    FleetStore &operator=(const FleetStore &) = delete;

    // nullptr when the key is unknown.
    VehicleRecord *vehicleByDevice(QStringView deviceNo) const { return m_byDevice.find(deviceNo); }
    GroupNode *groupById(QStringView groupId) const { return m_groupById.find(groupId); }
    GroupNode *treeVehicleById(QStringView vehicleId) const
    {
        return m_treeVehicleById.find(vehicleId);
    }

    const std::vector<VehicleRecord *> &vehicles() const { return m_list; } // list order
    const std::vector<GroupNode *> &topLevel() const { return m_top; }
    // Children of an entry, or the top level for nullptr.
    const std::vector<GroupNode *> &childrenOf(const GroupNode *node) const
    {
        return node ? node->children : m_top;
    }
    const std::vector<GroupNode *> &groups() const { return m_groups; } // in the order they came
    QStringList plates() const; // in the order the devices became known
    QStringList groupNames() const;
    // plate "," SIM number "," device number "," 4G flag, one per vehicle
    const QStringList &searchItems() const { return m_searchItems; }
    QStringList checkedDevices() const;

    void clear();

    // The shared copies of categorical texts the records point at.
    TextPool &texts() { return m_texts; }

    // A new record keyed by the device number, last in the list.
    VehicleRecord *addVehicle(QStringView deviceNo);
    // Keys the record by a new device number; a record already under it is left to the caller.
    void rekeyVehicle(VehicleRecord *vehicle, const QString &deviceNo);
    // Takes the record out of the list, its lookup and the search items; the caller destroys
    // it once the views have let go. `searchItemsChanged` is set when it had a search item.
    std::unique_ptr<VehicleRecord> takeVehicle(VehicleRecord *vehicle, bool &searchItemsChanged);
    // Brings the vehicle's search item up to date; false when it was already.
    bool updateSearchItem(VehicleRecord *vehicle);

    // Makes the entry the last child of `parent` (the top level for nullptr).
    GroupNode *addTreeEntry(GroupNode *parent, std::unique_ptr<GroupNode> entry);
    void addGroupKey(GroupNode *group);
    void addTreeVehicleKey(GroupNode *entry);
    void moveTreeEntry(GroupNode *entry, GroupNode *newParent);
    // Takes the entry and everything below it out of the tree and the lookups; vehicles keep
    // their records but lose their link to a taken entry. Returned in store order.
    std::vector<std::unique_ptr<GroupNode>> takeTreeEntry(GroupNode *entry);
    // Puts every top-level group under the known group it names, except where that would close
    // a loop. Returns the groups moved, in their former tree order.
    std::vector<GroupNode *> reparentGroups();

    void sortVehicles(int column, bool descending);
    void sortTree();
    void countVehicles();

    // The tree entry's copy of the record's speed, time and status.
    static void copyToTree(const VehicleRecord &vehicle, GroupNode *entry);

private:
    std::vector<std::unique_ptr<VehicleRecord>> m_records; // the order the devices became known
    std::vector<VehicleRecord *> m_list; // list order
    std::vector<std::unique_ptr<GroupNode>> m_entries; // owner of all tree entries
    std::vector<GroupNode *> m_top;
    std::vector<GroupNode *> m_groups;
    fleetkeys::CiMap<VehicleRecord, &VehicleRecord::deviceNo> m_byDevice;
    fleetkeys::CiMap<GroupNode, &GroupNode::id> m_groupById;
    fleetkeys::CiMap<GroupNode, &GroupNode::id> m_treeVehicleById;
    QStringList m_searchItems;
    TextPool m_texts;
};

#pragma once
// The operator's fleet as its views see it: the store with its lookups, the line applier that the
// dispatcher feeds on the main thread, the record windows' edits, the address lookups, and the
// notifications. Structural edits are announced at once; value changes, positions and alarms
// once per event loop turn, in batches.
#include "fleet/fleetchanges.h"
#include "fleet/fleetlineapplier.h"
#include "fleet/fleetstore.h"
#include "fleet/positionreport.h"

#include <QObject>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

class AddressLookupWorker;

// The alarms of one turn: each record as the report that raised it left it.
using RaisedAlarms = std::vector<VehicleRecord>;

class FleetModel : public QObject, private FleetChanges
{
    Q_OBJECT
public:
    explicit FleetModel(QObject *parent = nullptr);
    ~FleetModel() override;

    // Vehicle list lines are taken only while a user is logged in.
    void setLoggedIn(bool loggedIn) { m_options.loggedIn = loggedIn; }
    bool isLoggedIn() const { return m_options.loggedIn; }
    // 1 and 2 are administrative: they also see groups without vehicles.
    void setUserLevel(int level) { m_userLevel = level; }
    int userLevel() const { return m_userLevel; }
    // "自动更新位置": look up place texts of moving vehicles.
    void setAutoPosition(bool on) { m_options.autoPosition = on; }
    bool autoPosition() const { return m_options.autoPosition; }

    // What the monitoring lines do to the fleet; the dispatcher hands them over here.
    FleetLineApplier &lines() { return m_lines; }
    // CS_LOGINEND: the tree's parents, counts and order, the list's order, then
    // vehicleListComplete().
    void endOfList();
    // Empties groups, vehicles, lookups and search items; disables the address lookup and
    // drops its queue (login start, switching user, exit).
    void clear();
    // The list refresh ("刷新"): empties like clear() but leaves the address lookup enabled.
    void clearForRefresh();

    // nullptr when the device is unknown. Keys match without regard to case.
    VehicleRecord *vehicleByDevice(QStringView deviceNo) const
    {
        return m_store.vehicleByDevice(deviceNo);
    }
    GroupNode *groupById(QStringView groupId) const { return m_store.groupById(groupId); }
    GroupNode *treeVehicleById(QStringView vehicleId) const
    {
        return m_store.treeVehicleById(vehicleId);
    }

    // The vehicles in list order (the order the list shows, hidden ones included).
    const std::vector<VehicleRecord *> &vehicles() const { return m_store.vehicles(); }
    int vehicleCount() const { return int(m_store.vehicles().size()); }
    // Top-level entries of the group tree, in tree order.
    const std::vector<GroupNode *> &topLevel() const { return m_store.topLevel(); }
    // Children of an entry, or the top level for nullptr.
    const std::vector<GroupNode *> &childrenOf(const GroupNode *node) const
    {
        return m_store.childrenOf(node);
    }

    // For the selection boxes of other windows.
    QStringList plates() const { return m_store.plates(); } // in the order the devices came
    QStringList groupNames() const { return m_store.groupNames(); } // in the order groups came
    QStringList groupChoices() const; // "全部" and the group names (unit box)
    // plate "," SIM number "," device number "," 4G flag, one per vehicle
    const QStringList &searchItems() const { return m_store.searchItems(); }

    // Stable merge sort of the list by a column of the vehicle list.
    void sortVehicles(int column, bool descending);
    // Groups before vehicles; groups by sort key, vehicles by name; every level.
    void sortTree();
    // Reorders the list wholesale (filters use the same notifications).
    void beginListLayoutChange();
    void endListLayoutChange();

    // Queues an address lookup for the vehicle (at most 500 wait).
    void requestAddress(VehicleRecord *vehicle);
    void setAddressResolver(std::function<QString(double lon, double lat)> resolver);
    void setAddressLookupEnabled(bool enabled); // pause / resume
    void dropAddressQueue();
    AddressLookupWorker *addressWorker() const { return m_worker.get(); }
    // Worker results land here, on the main thread, by device number.
    void applyResolvedPlace(const QString &deviceNo, const QString &place);

    // Sends the batched change notifications now (normally done once per event loop turn).
    void flushChanges();
    void markChanged(VehicleRecord *vehicle);
    void markChanged(GroupNode *node);

    // Offline when the report is more than 10 minutes old (the painting rule).
    static bool isStale(const QDateTime &time, qint64 nowMsecs);
    static bool isStale(qint64 reportMsecs, qint64 nowMsecs); // GroupNode::NoReport: stale
    // "在线" is shown and kept as "正常".
    static QString treeStatus(QStringView status);
    // Sets a vehicle or group entry's check state and its descendants', then the ancestors'.
    void setCheckState(GroupNode *node, Qt::CheckState state);
    QStringList checkedDevices() const { return m_store.checkedDevices(); }

    // Record changes made in the record windows (fleetmodelrecords.cpp), applied at once to the
    // tree and the list.
    struct VehicleSaved
    {
        QString vehicleId;
        QString unitId;
        QString videoNo;
        int voice = 0; // the record's voice flag, kept as list value 16
        int cameraCount = 0;
        QString driverPhone;
        QString unitName; // the unit list's displayed text
        QString deviceNo;
        QString previousDeviceNo;
        QString plate;
    };
    // True when the vehicle was not in the list and got a new record; savedVehicleAdded() tells
    // the session, which asks the monitoring server for its distance.
    bool applyVehicleSaved(const VehicleSaved &saved);
    void applyVehicleDeleted(const QString &vehicleId, const QString &deviceNo);
    void applyUnitSaved(const QString &unitId, const QString &parentId, const QString &name);
    void applyUnitDeleted(const QString &unitId);

Q_SIGNALS:
    // An operator notice (title "提示" or "错误").
    void notice(const QString &title, const QString &text);
    // A saved vehicle record added a vehicle to the list (applyVehicleSaved).
    void savedVehicleAdded(const QString &deviceNo);
    // A line for the driver memo.
    void driverMemoLine(const QString &line);
    // The reports of one turn whose alarm text is not "正常", in the order they came.
    void alarmsRaised(const RaisedAlarms &alarms);
    // Every position report applied in one turn, in the order they came, for the map.
    void positionsReported(const PositionReports &reports);
    // End of the vehicle list handled (the main window creates the alarm window, sends
    // CS_GETLOGINUSER and shows "状态：正常").
    void vehicleListComplete();
    void groupChoicesChanged();
    void searchItemsChanged();

    // Structure notifications for the item models (synchronous).
    void vehicleAboutToBeAppended();
    void vehicleAppended(VehicleRecord *vehicle);
    void listLayoutAboutToChange();
    void listLayoutChanged();
    void treeEntryAboutToBeAdded(GroupNode *parent, int row);
    void treeEntryAdded(GroupNode *node);
    void treeLayoutAboutToChange();
    void treeLayoutChanged();
    void treeEntryAboutToBeRemoved(GroupNode *parent, int row);
    void treeEntryRemoved();
    void treeEntryAboutToBeMoved(GroupNode *node, GroupNode *newParent, int newRow);
    void treeEntryMoved();
    void vehicleAboutToBeRemoved(VehicleRecord *vehicle);
    void vehicleRemoved(VehicleRecord *vehicle);
    void aboutToBeCleared();
    void cleared();
    // Batched value changes, once per event loop turn.
    void vehiclesChanged(const std::vector<VehicleRecord *> &vehicles);
    void treeEntriesChanged(const std::vector<GroupNode *> &nodes);

private:
    // FleetChanges: what the line applier reports.
    VehicleRecord *addVehicle(QStringView deviceNo) override;
    GroupNode *addTreeEntry(GroupNode *parent, std::unique_ptr<GroupNode> entry) override;
    void vehicleChanged(VehicleRecord *vehicle) override { markChanged(vehicle); }
    void treeEntryChanged(GroupNode *entry) override { markChanged(entry); }
    void searchItemChanged(VehicleRecord *vehicle) override { updateSearchItem(vehicle); }
    void positionReported(
        VehicleRecord *vehicle, double oldLon, double oldLat, bool wasKnown) override;
    void alarmRaised(const VehicleRecord &vehicle) override;
    void addressWanted(VehicleRecord *vehicle) override { requestAddress(vehicle); }
    void driverReported(const QString &memoLine) override { Q_EMIT driverMemoLine(memoLine); }
    void lineNotice(const QString &title, const QString &text) override
    {
        Q_EMIT notice(title, text);
    }

    void updateSearchItem(VehicleRecord *vehicle);
    void reparentGroups();
    void scheduleFlush();
    void resetAll();
    void updateGroupCheck(GroupNode *group);
    void moveTreeEntry(GroupNode *entry, GroupNode *newParent);
    void removeTreeEntry(GroupNode *entry);
    void removeVehicle(VehicleRecord *vehicle);
    void recountGroups();
    // `entry` has just been added below `parent`: brings the check states above it up to date.
    void childAdded(GroupNode *parent, GroupNode *entry);

    FleetLineOptions m_options;
    int m_userLevel = 0;
    bool m_flushScheduled = false;
    bool m_searchItemsChanged = false;

    FleetStore m_store;
    FleetLineApplier m_lines {m_store, *this, m_options};
    std::vector<VehicleRecord *> m_dirtyVehicles;
    std::vector<GroupNode *> m_dirtyNodes;
    PositionReports m_positions;
    RaisedAlarms m_alarms;
    std::unique_ptr<AddressLookupWorker> m_worker;
};

#pragma once
// The operator's fleet in memory: groups, vehicles and their hashed lookups. Fed by the
// dispatcher on the main thread.
#include "fleet/cikeymap.h"
#include "fleet/vehiclerecord.h"

#include <QObject>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <vector>

class AddressLookupWorker;

class FleetModel : public QObject
{
    Q_OBJECT
public:
    explicit FleetModel(QObject *parent = nullptr);
    ~FleetModel() override;

    // Vehicle list lines are taken only while a user is logged in.
    void setLoggedIn(bool loggedIn);
    bool isLoggedIn() const { return m_loggedIn; }
    // 1 and 2 are administrative: they also see groups without vehicles.
    void setUserLevel(int level) { m_userLevel = level; }
    int userLevel() const { return m_userLevel; }
    // "自动更新位置": look up place texts of moving vehicles.
    void setAutoPosition(bool on) { m_autoPosition = on; }
    bool autoPosition() const { return m_autoPosition; }

    // Arguments are the text after the message type, fields separated by commas.
    void applyVehicleInfo(QStringView argument); // CS_INFO
    void applyPosition(QStringView argument); // CS_GPSPOS / SS_GPSPOS
    void endOfList(); // CS_LOGINEND
    void applyPlaceText(QStringView argument); // $WZX
    void applyDriverReport(QStringView argument); // SC_DRIVERINFO
    void applyOffline(QStringView argument); // CS_DOFFLINE
    // Empties groups, vehicles, lookups and search items; disables the address lookup and
    // drops its queue (login start, switching user, exit).
    void clear();
    // The list refresh ("刷新"): empties like clear() but leaves the address lookup enabled.
    void clearForRefresh();

    // nullptr when the device is unknown. Keys match without regard to case.
    VehicleRecord *vehicleByDevice(QStringView deviceNo) const;
    GroupNode *groupById(QStringView groupId) const;
    GroupNode *treeVehicleById(QStringView vehicleId) const;

    // The vehicles in list order (the order the list shows, hidden ones included).
    const std::vector<VehicleRecord *> &vehicles() const { return m_list; }
    int vehicleCount() const { return int(m_list.size()); }
    // Top-level entries of the group tree, in tree order.
    const std::vector<GroupNode *> &topLevel() const { return m_top; }
    // Children of an entry, or the top level for nullptr.
    const std::vector<GroupNode *> &childrenOf(const GroupNode *node) const;

    // For the selection boxes of other windows.
    QStringList plates() const; // in the order the devices became known
    QStringList groupNames() const; // in the order the groups became known
    QStringList groupChoices() const; // "全部" and the group names (unit box)
    // plate "," SIM number "," device number "," 4G flag, one per vehicle
    const QStringList &searchItems() const { return m_searchItems; }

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
    // "在线" is shown and kept as "正常".
    static QString treeStatus(QStringView status);
    // Sets a vehicle or group entry's check state and its descendants', then the ancestors'.
    void setCheckState(GroupNode *node, Qt::CheckState state);
    QStringList checkedDevices() const;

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
    // True when the vehicle was not in the list and got a new record (the caller asks the
    // monitoring server for its distance).
    bool applyVehicleSaved(const VehicleSaved &saved);
    void applyVehicleDeleted(const QString &vehicleId, const QString &deviceNo);
    void applyUnitSaved(const QString &unitId, const QString &parentId, const QString &name);
    void applyUnitDeleted(const QString &unitId);

Q_SIGNALS:
    // An operator notice (title "提示" or "错误").
    void notice(const QString &title, const QString &text);
    // A line for the driver memo.
    void driverMemoLine(const QString &line);
    // The alarm text of a report is not "正常": hand the vehicle to the alarm handling.
    void alarmRaised(const QString &deviceNo);
    // Every applied position report, for the map glue.
    void positionReported(const QString &deviceNo, double oldLon, double oldLat, double newLon,
        double newLat, bool wasKnown);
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
    GroupNode *addTreeEntry(GroupNode *parent, std::unique_ptr<GroupNode> node);
    VehicleRecord *appendVehicle(QStringView deviceNo);
    void setSearchItem(VehicleRecord *v);
    void copyToTree(const VehicleRecord &v, GroupNode *node);
    void reparentGroups();
    void scheduleFlush();
    void resetAll();
    void updateGroupCheck(GroupNode *group);
    void moveTreeEntry(GroupNode *node, GroupNode *newParent);
    void removeTreeEntry(GroupNode *node);
    void removeVehicle(VehicleRecord *vehicle);
    void recountGroups();
    // `entry` has just been added below `parent`: brings the check states above it up to date.
    void childAdded(GroupNode *parent, GroupNode *entry);

    bool m_loggedIn = false;
    int m_userLevel = 0;
    bool m_autoPosition = false;
    bool m_flushScheduled = false;

    std::vector<std::unique_ptr<VehicleRecord>> m_store; // device list order
    std::vector<VehicleRecord *> m_list; // list order
    std::vector<std::unique_ptr<GroupNode>> m_nodes; // owner of all tree entries
    std::vector<GroupNode *> m_top;
    std::vector<GroupNode *> m_groups; // groups-by-id order
    fleetkeys::CiMap<VehicleRecord, &VehicleRecord::deviceNo> m_byDevice;
    fleetkeys::CiMap<GroupNode, &GroupNode::id> m_groupById;
    fleetkeys::CiMap<GroupNode, &GroupNode::id> m_treeVehicleById;
    QStringList m_searchItems;
    bool m_searchItemsChanged = false;

    std::vector<VehicleRecord *> m_dirtyVehicles;
    std::vector<GroupNode *> m_dirtyNodes;
    std::unique_ptr<AddressLookupWorker> m_worker;
};

#pragma once
// What the line applier may change besides the records and entries it edits in place: a new list
// row or tree entry (the views hear of those at once) and the changes of one event-loop turn
// (fields, positions, alarms, addresses to look up), which the fleet model announces together.
#include <QString>
#include <QStringView>
#include <memory>

struct GroupNode;
struct VehicleRecord;

// The settings a line is applied under.
struct FleetLineOptions
{
    bool loggedIn = false; // vehicle list lines are taken only while a user is logged in
    bool autoPosition = false; // "自动更新位置": look up place texts of moving vehicles
};

class FleetChanges
{
public:
    // A new record for the device, last in the list.
    virtual VehicleRecord *addVehicle(QStringView deviceNo) = 0;
    // A new tree entry, last below `parent` (the top level for nullptr).
    virtual GroupNode *addTreeEntry(GroupNode *parent, std::unique_ptr<GroupNode> entry) = 0;

    virtual void vehicleChanged(VehicleRecord *vehicle) = 0;
    virtual void treeEntryChanged(GroupNode *entry) = 0;
    // The record's plate, SIM, device or video number may differ from its search item.
    virtual void searchItemChanged(VehicleRecord *vehicle) = 0;
    // A position report was applied; the old position is where the record stood before it.
    virtual void positionReported(
        VehicleRecord *vehicle, double oldLon, double oldLat, bool wasKnown)
        = 0;
    // The report's alarm text is not "正常"; the record as the report left it.
    virtual void alarmRaised(const VehicleRecord &vehicle) = 0;
    virtual void addressWanted(VehicleRecord *vehicle) = 0;
    // A driver report's line for the driver memo.
    virtual void driverReported(const QString &memoLine) = 0;
    // A line the operator must be told of.
    virtual void lineNotice(const QString &title, const QString &text) = 0;

protected:
    ~FleetChanges() = default;
};

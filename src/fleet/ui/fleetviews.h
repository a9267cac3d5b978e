#pragma once
// Puts the vehicle list and the group tree together over one fleet model: the two panels,
// their selections kept in step, the shared pop-up menu and the fleet's own entries in it.
#include "fleet/ui/fleetpopupmenu.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class ActionRegistry;
class FleetModel;
class GroupTreeModel;
class GroupTreePanel;
class VehicleListModel;
class VehicleListPanel;
struct VehicleRecord;

// The pop-up entry running now, with the vehicles it concerns.
struct FleetMenuRequest
{
    QString id; // the id its feature registered it with
    QString entry; // its caption, e.g. "参数查询" or "1路摄像头"
    bool fromTree = false; // opened over the group tree (else over the list)
    QString deviceNo; // the focused vehicle (list row or tree vehicle entry)
    QString vehicleId;
    QString groupId; // a group entry selected in the tree
    QStringList checkedDevices; // vehicles checked in the tree
};
Q_DECLARE_METATYPE(FleetMenuRequest)

class FleetViews : public QObject
{
    Q_OBJECT
public:
    explicit FleetViews(FleetModel *fleet, QObject *parent = nullptr);
    ~FleetViews() override;

    FleetModel *fleet() const { return m_fleet; }
    VehicleListModel *listModel() const { return m_listModel; }
    GroupTreeModel *treeModel() const { return m_treeModel; }
    // The panels have no parent until the main window puts them in place.
    VehicleListPanel *listPanel() const;
    GroupTreePanel *treePanel() const;
    FleetPopupMenu *popupMenu() const;

    // The fleet's own pop-up entries: "设置监控车辆", "设置显示列", "属性", "刷新".
    void addMenuEntries(ActionRegistry &registry);
    // For a pop-up entry's command: the entry, where the menu opened and the vehicles.
    FleetMenuRequest menuRequest() const;

    // "设置监控车辆": only the vehicles checked in the tree (all when none is checked).
    void showCheckedVehicles();
    // Runs a pop-up entry by its caption as if chosen over the list or the tree (an unknown
    // caption does nothing).
    void runMenuEntry(const QString &caption, bool fromTree);
    // Opens the pop-up menu prepared for its origin at a global position.
    void openMenu(bool fromTree, const QPoint &globalPos);

Q_SIGNALS:
    void refreshRequested(); // "刷新"
    void vehicleSelected(const QString &deviceNo); // show it on the map
    void vehicleActivated(const QString &deviceNo); // list double click: map to front, centred
    // Tree double click on a vehicle: "车辆信息编辑", loaded into the window such requests share.
    void vehicleRecordRequested(const QString &vehicleId);
    // "属性" on a tree vehicle: a window of its own.
    void vehiclePropertiesRequested(const QString &vehicleId);
    // "属性" over the list: as the list's "车辆信息", a window of its own that only shows.
    void vehicleInfoRequested(const QString &vehicleId);
    void companyRecordRequested(const QString &groupId); // "属性" on a unit: "单位信息编辑"

private:
    void onListSelection();
    void onTreeSelection();
    void showProperties();

    FleetModel *m_fleet;
    VehicleListModel *m_listModel;
    GroupTreeModel *m_treeModel;
    QPointer<VehicleListPanel> m_listPanel;
    QPointer<GroupTreePanel> m_treePanel;
    QPointer<FleetPopupMenu> m_menu;
    bool m_syncing = false;
};

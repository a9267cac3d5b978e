#pragma once
// The history queries of "统计查询", the vehicle and unit records and the user administration,
// opened from the toolbar, the list toolbar and the fleet pop-up menu. Their windows belong to
// the user's scope and close when the user changes: their requests carry the credentials of the
// user who opened them.
#include "app/ui/features/mainshell.h"
#include "queries/ui/vehiclerecordwindow.h"

#include <QObject>
#include <QPointer>

class QWidget;
class UnitRecordWindow;
class UserListWindow;

class QueriesFeature : public QObject
{
    Q_OBJECT
public:
    QueriesFeature(const MainShell &shell, QObject *parent);

    // "车辆信息编辑" for a vehicle id, loaded into the window the tree double click and the alarm
    // window share (a new one when that is closed).
    void openVehicleRecord(const QString &vehicleId);

private:
    QWidget *keep(QWidget *w);
    void open(QWidget *w);
    void openVehicleWindow(const QString &vehicleId, VehicleRecordWindow::Mode mode);
    void addVehicle(); // "添加车辆"
    void addUnit(); // "添加单位": one window at a time
    void openUserList(); // "用户管理"

    const MainShell m_shell;
    QPointer<VehicleRecordWindow> m_carWindow; // the one openVehicleRecord loads into
    QPointer<UnitRecordWindow> m_newUnitWindow; // "添加单位": one at a time
    QPointer<UserListWindow> m_userList;
};

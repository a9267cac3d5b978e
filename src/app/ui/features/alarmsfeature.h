#pragma once
// Alarms: the alarm window (docked in the "报警监控" tab or on its own), the overspeed ticker,
// the alarm sound and the alarm page of the options window.
#include "alarms/alarmmonitor.h"
#include "app/ui/features/mainshell.h"
#include "platform/alarmsound.h"

#include <QObject>
#include <QPointer>

class AlarmListModel;
class AlarmWindow;
class OverspeedTicker;
class VehicleCommands;

class AlarmsFeature : public QObject
{
    Q_OBJECT
public:
    AlarmsFeature(const MainShell &shell, VehicleCommands *commands, QObject *parent);

Q_SIGNALS:
    // An alarm row asks for the vehicle's record, or for the vehicle on the map.
    void vehicleRecordRequested(const QString &vehicleId);
    void vehicleShowRequested(const QString &deviceNo);

private:
    // The alarm window in the mode `alarmshow` chooses; a window of the other mode is replaced.
    AlarmListModel *ensureWindow();
    void openRecordOf(const QString &deviceNo, const QString &plate);
    void lookUpPlace(quint64 rowId, double lon, double lat);
    void applyLoginOptions();

    const MainShell m_shell;
    VehicleCommands *m_commands;
    AlarmMonitor m_monitor;
    platform::AlarmSound m_sound;
    QPointer<AlarmWindow> m_window;
    OverspeedTicker *m_ticker;
};

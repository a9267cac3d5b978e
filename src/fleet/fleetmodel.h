#pragma once
// The operator's fleet in memory: groups, vehicles and their hashed lookups. Fed by the
// dispatcher on the main thread.
#include "fleet/rgps.h"

#include <QObject>
#include <QStringView>

class FleetModel : public QObject
{
    Q_OBJECT
public:
    explicit FleetModel(QObject *parent = nullptr);
    ~FleetModel() override;

    // Vehicle list lines are taken only while a user is logged in.
    void setLoggedIn(bool loggedIn);

    // Arguments are the text after the message type, fields separated by commas.
    void applyVehicleInfo(QStringView argument);   // CS_INFO
    void applyPosition(QStringView argument);      // CS_GPSPOS / SS_GPSPOS
    void endOfList();                              // CS_LOGINEND
    void applyPlaceText(QStringView argument);     // $WZX
    void applyDriverReport(QStringView argument);  // SC_DRIVERINFO
    void applyOffline(QStringView argument);       // CS_DOFFLINE
    void clear();

    // nullptr when the device is unknown. Keys match without regard to case.
    RGps *vehicleByDevice(QStringView deviceNo) const;

Q_SIGNALS:
    // An operator notice (title "提示" or "错误").
    void notice(const QString &title, const QString &text);
    // A line for the driver memo.
    void driverMemoLine(const QString &line);
};

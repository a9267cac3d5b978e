#pragma once
// What each line of the monitoring server does to the fleet: the vehicle list, position reports,
// the list end, place texts, driver reports and offline notices. Edits go through the model, so
// the views hear of each one.
#include <QStringView>

class FleetModel;
class FleetStore;

class FleetLineApplier
{
public:
    FleetLineApplier(FleetModel &model, FleetStore &store);

    // Arguments are the text after the message type, fields separated by commas.
    void applyVehicleInfo(QStringView argument); // CS_INFO
    void applyPosition(QStringView argument); // CS_GPSPOS / SS_GPSPOS
    void endOfList(); // CS_LOGINEND
    void applyPlaceText(QStringView argument); // $WZX
    void applyDriverReport(QStringView argument); // SC_DRIVERINFO
    void applyOffline(QStringView argument); // CS_DOFFLINE

private:
    FleetModel &m_model;
    FleetStore &m_store;
};

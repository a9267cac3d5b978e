#pragma once
// What each line of the monitoring server does to the fleet: the vehicle list, position reports,
// place texts, driver reports and offline notices. It edits the records in the store and tells
// the changes (FleetChanges) to whoever announces them; it knows nothing of the views.
#include <QStringView>

class FleetChanges;
class FleetStore;
struct FleetLineOptions;

class FleetLineApplier
{
public:
    FleetLineApplier(FleetStore &store, FleetChanges &changes, const FleetLineOptions &options);

    // Arguments are the text after the message type, fields separated by commas.
    void applyVehicleInfo(QStringView argument); // CS_INFO
    void applyPosition(QStringView argument); // CS_GPSPOS / SS_GPSPOS
    void applyPlaceText(QStringView argument); // $WZX
    void applyDriverReport(QStringView argument); // SC_DRIVERINFO
    void applyOffline(QStringView argument); // CS_DOFFLINE

private:
    FleetStore &m_store;
    FleetChanges &m_changes;
    const FleetLineOptions &m_options;
};

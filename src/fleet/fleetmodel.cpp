#include "fleet/fleetmodel.h"

// Placeholder so that the callers link; the real model replaces this file.
FleetModel::FleetModel(QObject *parent) : QObject(parent) {}
FleetModel::~FleetModel() = default;
void FleetModel::setLoggedIn(bool) {}
void FleetModel::applyVehicleInfo(QStringView) {}
void FleetModel::applyPosition(QStringView) {}
void FleetModel::endOfList() {}
void FleetModel::applyPlaceText(QStringView) {}
void FleetModel::applyDriverReport(QStringView) {}
void FleetModel::applyOffline(QStringView) {}
void FleetModel::clear() {}
RGps *FleetModel::vehicleByDevice(QStringView) const { return nullptr; }

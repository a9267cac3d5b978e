#pragma once
// What a web map page is given for one vehicle or track point: icon name, information text and
// label. Pure functions of the record and the map kind.
#include "maps/webmapkind.h"

#include <QString>

struct VehicleRecord;

namespace vehiclemarker {

// The number between the first "(" and the first ")" of a direction text, rounded half to even;
// -1 when there is none.
int headingFromDirection(const QString &direction);
// Even heading index 0..14 (0 north, 4 east, 8 south, 12 west).
int headingBucket(int heading);
bool inAlarm(const VehicleRecord &v);
QString iconName(WebMapKind kind, const VehicleRecord &v);
// Pop-up text of a vehicle: HTML, or plain text for the AMap kind.
QString vehicleInfo(WebMapKind kind, const VehicleRecord &v);
QString trackPointInfo(WebMapKind kind, const VehicleRecord &p);
QString trackPointLabel(WebMapKind kind, const VehicleRecord &p);
QString timeText(const VehicleRecord &v);
QString speedText(double speed);

} // namespace vehiclemarker

/*
 * Converts between degrees and whole 1e-5 degree units and applies no offset, so map-frame and WGS
 * positions are equal here and the record count is zero.
 */
#include "maps/ntuwgs.h"

// Placeholder so that callers link; the real converter replaces this file.
TNtuWGS::TNtuWGS(const QByteArray &) {}
TNtuWGS::TNtuWGS() {}
void TNtuWGS::toMapFrameUnits(double lon, double lat, int &x, int &y) const
{
    // The cast cuts toward zero: 113.123456 becomes 11312345.
    x = int(lon * 100000);
    y = int(lat * 100000);
}
void TNtuWGS::toMapFrame(double lon, double lat, double &outLon, double &outLat) const
{
    outLon = lon;
    outLat = lat;
}
void TNtuWGS::toWgsUnits(int x, int y, double &lon, double &lat) const
{
    lon = x / 100000.0;
    lat = y / 100000.0;
}
void TNtuWGS::toWgs(double lon, double lat, double &outLon, double &outLat) const
{
    outLon = lon;
    outLat = lat;
}
int TNtuWGS::recordCount() const { return 0; }

#pragma once
// Real places in China (WGS-84) that the demo fleet drives between, and the place texts made
// from them.
#include <QByteArray>
#include <QList>
#include <QString>

struct SimCity
{
    const char *name; // UTF-8 place name down to the district
    double lon;
    double lat;
    int region; // 0 north, 1 east, 2 south, 3 west and inland
};

namespace simgeo {
const QList<SimCity> &cities();
// Indices of the cities within maxKm of city i, nearest first (i itself excluded).
const QList<int> &neighbours(int city);
int nearestCity(double lon, double lat, double *distanceKm = nullptr);
// Flat-earth distance, good enough for the few hundred kilometres of a trip.
double distanceKm(double lon1, double lat1, double lon2, double lat2);
// "北京市东城区附近1.2公里", or the bare name within 100 m.
QString placeText(double lon, double lat);
QString expressway(int cityA, int cityB);
QString cityRoad(int city, int salt);
} // namespace simgeo

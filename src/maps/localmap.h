#pragma once
// The local map kind without widgets: the operator's geoset ("*.gst") and its MapInfo tables
// read through GDAL/OGR into plain shapes in WGS-84 degrees, and the small rules of the view
// (distances, measure labels, vehicle icons, the rectangle hand-over text).
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

struct VehicleRecord;

namespace localmap {

// The geoset file: a name, a centre and zoom, and the tables in drawing order.
struct Geoset
{
    QString name;
    QPointF centre; // (0, 0) when the file names none
    double zoom = 0;
    QStringList tables; // paths as written in the file (relative to the geoset's folder)
};

// Reads the MapInfo geoset text ("\TABLE\n\FILE" entries in the metadata block); tables marked
// "\TABLE\n\ISVISIBLE" = "FALSE" are left out. False with *error when the file is no geoset.
bool readGeoset(const QString &path, Geoset *geoset, QString *error);

// One table's shapes, longitude before latitude.
struct Layer
{
    QString name;
    QPainterPath regions; // polygons with their holes (odd-even fill)
    QPainterPath lines;
    QList<QPointF> points;
    QStringList labels; // one per point (first text column), may be empty strings
    QRectF bounds;
};

struct MapData
{
    Geoset geoset;
    QList<Layer> layers;
    QStringList problems; // tables that were missing or could not be read, for the operator
    QRectF bounds;

    bool isEmpty() const { return layers.isEmpty(); }
};

// Reads the geoset and every table it names (any OGR format; reprojected to WGS-84 when the
// table says it is in another frame). Safe on any thread. A missing geoset gives no layers and
// one problem.
MapData loadMap(const QString &geosetPath);

// Great-circle distance in kilometres.
double distanceKm(double lon1, double lat1, double lon2, double lat2);

// The measure label: above 1,000 m the whole metres in km ("1.234 km"), else "532 m".
QString measureLabel(double metres);

// A circle of radiusKm around the centre as a closed ring of `points` points.
QPolygonF circleRing(QPointF centre, double radiusKm, int points = 24);

// "car" + N: moving/standing vehicles as on the web maps; an alarm takes base 48 with the
// heading index still added.
QString iconBaseName(const VehicleRecord &vehicle);

} // namespace localmap

#include "maps/localmap.h"

#include "fleet/vehiclerecord.h"
#include "maps/vehiclemarker.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtMath>
#include <cmath>
#include <gdal_priv.h>
#include <map>
#include <memory>
#include <mutex>
#include <ogrsf_frmts.h>

namespace localmap {

namespace {

    struct DatasetCloser
    {
        void operator()(GDALDataset *d) const { GDALClose(d); }
    };

    void addRing(QPainterPath &path, const OGRLinearRing *ring)
    {
        if (!ring || ring->getNumPoints() < 3)
            return;
        QPolygonF polygon;
        polygon.reserve(ring->getNumPoints());
        for (int i = 0; i < ring->getNumPoints(); ++i)
            polygon.append(QPointF(ring->getX(i), ring->getY(i)));
        path.addPolygon(polygon);
        path.closeSubpath();
    }

    void addLine(QPainterPath &path, const OGRLineString *line)
    {
        if (!line || line->getNumPoints() < 2)
            return;
        path.moveTo(line->getX(0), line->getY(0));
        for (int i = 1; i < line->getNumPoints(); ++i)
            path.lineTo(line->getX(i), line->getY(i));
    }

    void addGeometry(Layer &layer, const OGRGeometry *g, const QString &label)
    {
        if (!g || g->IsEmpty())
            return;
        switch (wkbFlatten(g->getGeometryType())) {
        case wkbPoint:
            layer.points.append(QPointF(g->toPoint()->getX(), g->toPoint()->getY()));
            layer.labels.append(label);
            break;
        case wkbLineString:
            addLine(layer.lines, g->toLineString());
            break;
        case wkbPolygon: {
            const OGRPolygon *polygon = g->toPolygon();
            addRing(layer.regions, polygon->getExteriorRing());
            for (int i = 0; i < polygon->getNumInteriorRings(); ++i)
                addRing(layer.regions, polygon->getInteriorRing(i));
            break;
        }
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbGeometryCollection:
            for (const OGRGeometry *part : *g->toGeometryCollection())
                addGeometry(layer, part, label);
            break;
        default:
            break; // arcs, text and other MapInfo objects have no place on this map
        }
    }

    bool readTable(const QString &path, Layer *layer, QString *error)
    {
        std::unique_ptr<GDALDataset, DatasetCloser> ds(
            static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(),
                GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
        if (!ds) {
            *error = QString::fromUtf8(CPLGetLastErrorMsg());
            return false;
        }
        OGRSpatialReference wgs;
        wgs.SetWellKnownGeogCS("WGS84");
        wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        for (OGRLayer *source : ds->GetLayers()) {
            std::unique_ptr<OGRCoordinateTransformation> toWgs;
            if (const OGRSpatialReference *srs = source->GetSpatialRef();
                srs && !srs->IsSame(&wgs) && srs->IsProjected())
                toWgs.reset(OGRCreateCoordinateTransformation(srs, &wgs));
            const int labelField = [&] {
                const OGRFeatureDefn *defn = source->GetLayerDefn();
                for (int i = 0; i < defn->GetFieldCount(); ++i)
                    if (defn->GetFieldDefn(i)->GetType() == OFTString)
                        return i;
                return -1;
            }();
            source->ResetReading();
            while (OGRFeature *raw = source->GetNextFeature()) {
                std::unique_ptr<OGRFeature> feature(raw);
                OGRGeometry *g = feature->GetGeometryRef();
                if (!g)
                    continue;
                if (toWgs && g->transform(toWgs.get()) != OGRERR_NONE)
                    continue;
                const QString label = labelField >= 0
                    ? QString::fromUtf8(feature->GetFieldAsString(labelField))
                    : QString();
                addGeometry(*layer, g, label);
            }
        }
        layer->bounds = layer->regions.boundingRect() | layer->lines.boundingRect();
        for (const QPointF &p : std::as_const(layer->points))
            layer->bounds |= QRectF(p, QSizeF(1e-9, 1e-9));
        return true;
    }

} // namespace

bool readGeoset(const QString &path, Geoset *geoset, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("无法打开地图文件：") + path;
        return false;
    }
    const QString text = QString::fromLocal8Bit(file.read(4 << 20));
    if (!text.trimmed().startsWith(QLatin1String("!GEOSET"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("不是地图集文件：") + path;
        return false;
    }
    static const QRegularExpression entry(QStringLiteral("^\\s*\"([^\"]*)\"\\s*=\\s*\"([^\"]*)\""),
        QRegularExpression::MultilineOption);
    std::map<int, QString> files;
    QSet<int> hidden;
    static const QRegularExpression tableKey(
        QStringLiteral("^\\\\TABLE\\\\(\\d+)\\\\(FILE|ISVISIBLE)$"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString key = m.captured(1);
        const QString value = m.captured(2);
        if (key.compare(QLatin1String("\\GEOSET\\NAME"), Qt::CaseInsensitive) == 0) {
            geoset->name = value;
        } else if (key.compare(QLatin1String("\\GEOSET\\CENTER"), Qt::CaseInsensitive) == 0) {
            // "inf", "nan" and overflowing numbers read as numbers; the view cannot use them.
            const QStringList xy = value.split(u',');
            const double x = xy.value(0).trimmed().toDouble();
            const double y = xy.value(1).trimmed().toDouble();
            if (xy.size() == 2 && std::isfinite(x) && std::isfinite(y))
                geoset->centre = QPointF(x, y);
        } else if (key.compare(QLatin1String("\\GEOSET\\ZOOMLEVEL"), Qt::CaseInsensitive) == 0) {
            if (const double zoom = value.toDouble(); std::isfinite(zoom))
                geoset->zoom = zoom;
        } else if (const auto t = tableKey.match(key); t.hasMatch()) {
            const int n = t.captured(1).toInt();
            if (t.captured(2).compare(QLatin1String("FILE"), Qt::CaseInsensitive) == 0)
                files[n] = value;
            else if (value.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
                hidden.insert(n);
        }
    }
    for (const auto &[n, name] : files) {
        if (!hidden.contains(n) && !name.isEmpty())
            geoset->tables.append(name);
    }
    return true;
}

MapData loadMap(const QString &geosetPath)
{
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });

    MapData data;
    QString error;
    if (!readGeoset(geosetPath, &data.geoset, &error)) {
        data.problems.append(error);
        return data;
    }
    const QString folder = QFileInfo(geosetPath).absolutePath() + u'/';
    for (const QString &table : std::as_const(data.geoset.tables)) {
        // MapInfo writes Windows paths; the table is looked up beside the geoset.
        QString local = table;
        local.replace(u'\\', u'/');
        const QString path = QFileInfo(local).isAbsolute() ? local : folder + local;
        if (!QFileInfo::exists(path)) {
            data.problems.append(QStringLiteral("地图图层不存在：") + table);
            continue;
        }
        Layer layer;
        layer.name = QFileInfo(local).completeBaseName();
        if (!readTable(path, &layer, &error)) {
            data.problems.append(QStringLiteral("无法读取地图图层：") + table
                + (error.isEmpty() ? QString() : QStringLiteral("（") + error + u'）'));
            continue;
        }
        data.bounds |= layer.bounds;
        data.layers.append(std::move(layer));
    }
    return data;
}

double distanceKm(double lon1, double lat1, double lon2, double lat2)
{
    constexpr double EarthRadiusKm = 6371.0088;
    const double p1 = qDegreesToRadians(lat1);
    const double p2 = qDegreesToRadians(lat2);
    const double dp = p2 - p1;
    const double dl = qDegreesToRadians(lon2 - lon1);
    const double a
        = qSin(dp / 2) * qSin(dp / 2) + qCos(p1) * qCos(p2) * qSin(dl / 2) * qSin(dl / 2);
    return 2 * EarthRadiusKm * qAsin(qMin(1.0, qSqrt(a)));
}

QString measureLabel(double metres)
{
    const qint64 whole = qint64(metres);
    if (metres > 1000)
        return QLocale().toString(double(whole) / 1000.0, 'g', 15) + QStringLiteral(" km");
    return QString::number(whole) + QStringLiteral(" m");
}

QPolygonF circleRing(QPointF centre, double radiusKm, int points)
{
    QPolygonF ring;
    const double dLat = qRadiansToDegrees(radiusKm / 6371.0088);
    const double dLon = dLat / qMax(1e-6, qCos(qDegreesToRadians(centre.y())));
    for (int i = 0; i <= points; ++i) {
        const double a = 2 * M_PI * i / points;
        ring.append(QPointF(centre.x() + dLon * qCos(a), centre.y() + dLat * qSin(a)));
    }
    return ring;
}

QString iconBaseName(const VehicleRecord &vehicle)
{
    const int index
        = vehiclemarker::headingBucket(vehiclemarker::headingFromDirection(vehicle.direction));
    const int base = vehiclemarker::inAlarm(vehicle) ? 48 : vehicle.speed >= 5.0 ? 0 : 32;
    return QStringLiteral("car%1").arg(base + index);
}

} // namespace localmap

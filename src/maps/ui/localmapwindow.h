#pragma once
// LocalMapWindow ("地图浏览"): the map kind "MapInfo地图" on the operator's local map files, read
// with GDAL/OGR and shown in a QGraphicsView. Works in WGS-84 degrees without any offset.
#include "maps/localmap.h"
#include "maps/mapsettings.h"
#include "maps/ui/mapwindow.h"

#include <QHash>
#include <QPixmap>

class QGraphicsItem;
class QGraphicsPathItem;
class QGraphicsSimpleTextItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QToolBar;
class LocalMapView;
class VehicleLayer;

class LocalMapWindow : public MapWindow
{
    Q_OBJECT
public:
    // The tool numbers of the map control this window stands in for.
    enum Tool {
        PanTool = 1001,
        ZoomInTool = 1003,
        ZoomOutTool = 1004,
        MeasureTool = 87,
        RectangleTool = 89,
        CircleTool = 90
    };

    // programDir: the vehicle pictures are "res/map/mapres/images/car2/carN.png" below it.
    LocalMapWindow(
        const QString &programDir, MapSettingsAccess settings, QWidget *parent = nullptr);
    ~LocalMapWindow() override;

    void zoomOutMap() override;
    void zoomInMap() override;
    void selectPanTool() override;
    void measureDistance() override;
    double currentZoom() override;
    void applyZoom(double zoom) override;
    void centreAt(double lon, double lat) override;
    void showVehicle(const VehicleRecord *vehicle, bool centre, bool replace) override;
    void addSegment(double lon1, double lat1, double lon2, double lat2) override;
    void showTrackStops(const QString &lons, const QString &lats, const QString &labels) override;
    void highlightTrack(const QString &lons, const QString &lats) override;
    void clearMap() override;
    void showWholeMap() override;
    double centreLongitude() override;
    double centreLatitude() override;
    void selectRectangleTool() override;
    void reloadMap() override;
    void setToolbarVisible(bool visible) override;

    // Loads the geoset (on a worker; mapLoaded follows). Does nothing when the file is missing.
    void openGeoset(const QString &path);
    // "选择地图": asks for a geoset file, loads it and remembers it in MapFilename.
    void chooseMapFile();

    int currentTool() const { return m_tool; }
    void setCurrentTool(int tool);
    double measuredMetres() const { return m_measured; }
    int vehicleCount() const;
    // The vehicle symbol's position (WGS-84) by plate; false when it is not on the map.
    bool vehiclePosition(const QString &plate, QPointF *lonLat) const;
    // Shapes on the vehicle layer other than vehicles (regions, lines, measure marks).
    int shapeCount() const;
    // The playback's numbered stop marks (each with its label as a child text) and the part of
    // the track shown in another colour (null when none).
    const QList<QGraphicsItem *> &trackStopMarks() const { return m_stopMarks; }
    QGraphicsItem *trackHighlight() const { return m_highlight; }
    bool isLoading() const { return m_loading; }
    const localmap::MapData &mapData() const { return m_data; }
    QGraphicsScene *scene() const { return m_scene; }
    QGraphicsView *mapView() const;
    QString statusText() const;

    // Scene <-> WGS-84.
    QPointF toScene(double lon, double lat) const;
    QPointF toLonLat(const QPointF &scenePoint) const;

    // The tool actions of the view, also callable by tests: corners/centre in WGS-84.
    void rectangleFinished(QPointF a, QPointF b);
    void circleFinished(QPointF centre, QPointF edge);
    void measureClick(QPointF lonLat);
    void measureMove(QPointF lonLat, QPoint viewPos);
    void measureDoubleClick();

Q_SIGNALS:
    // A geoset has been loaded (problems lists tables that could not be read).
    void mapLoaded(bool ok, const QStringList &problems);
    // The rectangle of the rectangle tool, corners in WGS-84 degrees: the vehicle search's.
    void rectangleSearch(double x1, double y1, double x2, double y2);

private:
    friend class LocalMapView; // its own zooms refresh the labels
    void buildToolbar();
    void showMapData(const localmap::MapData &data);
    void endMeasurement();
    void addShape(QGraphicsItem *item);
    void removeShape(QGraphicsItem *item);
    QPixmap iconFor(const QString &name);
    double viewWidthKm() const;
    void updateLabels();

    const QString m_programDir;
    MapSettingsAccess m_settings;
    QGraphicsScene *m_scene;
    LocalMapView *m_view;
    QToolBar *m_toolbar = nullptr;
    QLabel *m_status = nullptr;
    localmap::MapData m_data;
    double m_kx = 1.0; // east-west scale of the scene at the map's latitude
    QList<QGraphicsItem *> m_baseItems;
    QList<QGraphicsSimpleTextItem *> m_placeNames; // shown only at a regional scale or closer
    bool m_placeNamesShown = true;
    VehicleLayer *m_vehicles = nullptr; // owned by the scene
    QList<QGraphicsItem *> m_shapes; // the rest of the vehicle layer
    QList<QGraphicsItem *> m_stopMarks; // among the shapes
    QGraphicsItem *m_highlight = nullptr; // among the shapes
    QHash<QString, QPixmap> m_icons;
    int m_tool = PanTool;
    bool m_loading = false;
    quint64 m_loadGeneration = 0;
    // Distance measuring.
    QList<QPointF> m_measurePoints;
    double m_measured = 0;
    QGraphicsPathItem *m_measureLine = nullptr;
    QGraphicsPathItem *m_rubberBand = nullptr;
};

// The local map window as the map selection creates it (kind 2, "MapInfo地图").
MapWindow *createLocalMapWindow(
    const QString &programDir, MapSettingsAccess settings, QWidget *parent = nullptr);

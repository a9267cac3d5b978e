#pragma once
// The main window's map glue without widgets: which map window is current, how vehicles reach
// it (picked, tracked, or plotted with the whole fleet), the map controls and what the map
// windows report back (MapCallBack). The windows themselves are made and docked by the owner
// through the hooks. Position reports come from the fleet model in one batch per turn.
#include "fleet/positionreport.h"
#include "maps/mapoperations.h"
#include "maps/mapsettings.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QTimer;
class FleetModel;
class NtuWgsConverter;
class TrackingSet;

class MapGlue : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Creates the window of a kind (kinds without a class of their own give the 51ditu one).
        std::function<MapOperations *(int kind)> createMap;
        // Places the current window in the map area and shows it.
        std::function<void(MapOperations *map)> dock;
        // The main window's "打开" button (MapX only).
        std::function<void(bool visible)> setOpenVisible;
        // Ticks the map menu item of a kind.
        std::function<void(int kind)> tickMenu;
        // Resumes the address lookup worker after a map change.
        std::function<void()> enableAddressLookup;
        // Whether the main window is visible (the fleet is drawn only then).
        std::function<bool()> ownerVisible;
        // What the drawn shapes are handed to.
        std::function<void(const QString &text)> searchRectangleText;
        std::function<void(double x1, double y1, double x2, double y2)> searchRectangle;
        std::function<void(int type, const QString &points)> editNewFence;
        std::function<void(int type, const QString &points)> editFenceShape;
        std::function<void(const QString &coordinates)> openMarker;
    };

    // Rectangle purposes: what a rectangle drawn on the map is for.
    enum Purpose { FenceEditing = 0, VehicleSearch = 1 };

    // The fleet must outlive the glue.
    MapGlue(MapSettingsAccess settings, const NtuWgsConverter &wgs, const FleetModel &fleet,
        Hooks hooks, QObject *parent = nullptr);
    ~MapGlue() override;

    // The tracked vehicles; the set must outlive the glue.
    void setTrackingSet(const TrackingSet *tracking);

    // After login: shift values, the stored kind, the menu tick, the selection.
    void applyMapSettings();
    void selectMapKind(int kind);
    // Map menu: select and store the kind.
    void chooseMapKind(int kind);
    // At exit: nothing is drawn any more.
    void detach();

    MapOperations *currentMap() const { return m_current; }
    int mapKind() const { return m_kind; }
    MapOperations *cachedMap(int kind) const { return m_cache.value(cacheKey(kind)); }
    static QString cacheKey(int kind) { return QStringLiteral("map") + QString::number(kind); }

    // The position reports of one turn (FleetModel::positionsReported).
    void positionsReported(const PositionReports &reports);
    // A vehicle for the next batch; unknown device numbers are skipped.
    void enqueueForMap(const QString &deviceNo);
    // A picked vehicle: shown centred on the current map.
    void showVehicleCentred(const QString &deviceNo);
    // Ticking "全车描点" plots every vehicle with a known position at once (one batch), then
    // the reports follow.
    void setPlotAll(bool on);
    bool plotAll() const { return m_plotAll; }
    // While plotting the whole fleet: every vehicle with a known position goes to the map in the
    // next batch (a new map, the vehicle list complete).
    void plotEveryVehicle();

    // One tick of the draw timer: every queued vehicle in one batch.
    void drawTick();
    int queuedCount() const { return int(m_order.size()); }
    bool everyVehiclePending() const { return m_everyVehicle; }
    bool drawTimerActive() const;

    // The handler every map window calls.
    void mapCallBack(quint8 code, const QString &text);
    // The 51ditu rectangle selection, corners in WGS-84 degrees.
    void rectangleSelected(double x1, double y1, double x2, double y2);
    // The local map's rectangle: always the vehicle search, whatever the rectangle purpose (that
    // window draws no fences).
    void localMapRectangle(double x1, double y1, double x2, double y2);
    void setRectanglePurpose(Purpose purpose) { m_purpose = purpose; }
    Purpose rectanglePurpose() const { return m_purpose; }
    // "区域查车".
    void startAreaSearch();
    // "添加标注": the current map's point tool; the picked point opens the marker dialog.
    void pickPoint();
    bool canPickPoint() const { return m_current && m_current->hasPointTool(); }

    // The map toolbar.
    void zoomIn();
    void zoomOut();
    void showWholeMap();
    void clearMap();
    void measureDistance();
    void reloadMap();
    // Stores zoom and centre once the current window has answered (a web page answers later).
    void saveMapView();

    // Most vehicles handed to the map in one tick.
    static constexpr int MaxPerTick = 20000;

Q_SIGNALS:
    void mapChanged(MapOperations *map, int kind);

private:
    void enqueue(const VehicleRecord *vehicle);
    void dropQueued(const VehicleRecord *vehicle);
    void clearQueue();
    void trackingChanged();
    void storeView(int windowClass, const MapView &view);
    qint32 settingInt(const char *key, const char *fallback) const;

    MapSettingsAccess m_settings;
    const NtuWgsConverter &m_wgs;
    const FleetModel &m_fleet;
    Hooks m_hooks;
    const TrackingSet *m_tracking = nullptr;
    QHash<QString, MapOperations *> m_cache;
    MapOperations *m_current = nullptr;
    int m_kind = 0;
    bool m_detached = false;
    bool m_plotAll = false;
    bool m_everyVehicle = false; // the next batch holds the whole fleet
    Purpose m_purpose = FenceEditing;
    qint32 m_wyShiftX = 0, m_wyShiftY = 0, m_gShiftX = 0, m_gShiftY = 0;
    // The draw queue, one entry per vehicle in the order they first waited; a record leaves it
    // when the fleet removes it.
    std::deque<const VehicleRecord *> m_order;
    QSet<const VehicleRecord *> m_queued;
    QTimer *m_drawTimer = nullptr;
    QSet<QString> m_shownTracked;
};

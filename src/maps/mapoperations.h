#pragma once
// The operations every map window offers, without the widget: the main window's map glue, the
// track playback and the fence and search logic drive this, and the map windows (MapWindow)
// implement it.
#include <QString>
#include <functional>
#include <vector>

class QObject;
struct VehicleRecord;

// Zoom and centre as the window reports them (the centre in the window's own frame).
struct MapView
{
    double zoom = 0;
    double centreX = 0;
    double centreY = 0;
};

class MapOperations
{
public:
    // The owner's handler: a code and a text (what each code means is the owner's business).
    using MapCallback = std::function<void(quint8 code, const QString &text)>;
    // The record of a device number, or null: what a page that asks for a vehicle's pop-up text
    // is answered from.
    using VehicleLookup = std::function<const VehicleRecord *(const QString &deviceNo)>;

    virtual ~MapOperations() = default;

    virtual void zoomOutMap() { }
    virtual void zoomInMap() { }
    virtual void selectPanTool() { }
    virtual void measureDistance() { }
    virtual double currentZoom() { return 0; }
    virtual void applyZoom(double zoom) { (void)zoom; }
    virtual void centreAt(double lon, double lat) { (void)lon, (void)lat; }
    virtual void showVehicle(const VehicleRecord *vehicle, bool centre, bool replace)
    {
        (void)vehicle, (void)centre, (void)replace;
    }
    virtual void showTrackPoint(const VehicleRecord *point, bool centre, bool replace)
    {
        (void)point, (void)centre, (void)replace;
    }
    virtual void addSegment(double lon1, double lat1, double lon2, double lat2)
    {
        (void)lon1, (void)lat1, (void)lon2, (void)lat2;
    }
    virtual void addPolyline(const QString &lons, const QString &lats) { (void)lons, (void)lats; }
    virtual void clearMap() { }
    virtual void showWholeMap() { }
    virtual double centreLongitude() { return 0; }
    virtual double centreLatitude() { return 0; }
    virtual void selectRectangleTool() { }
    virtual void reloadMap() { }
    virtual void setToolbarVisible(bool visible) { (void)visible; }
    virtual void setDrawMode(quint8 mode) { drawMode = mode; }
    virtual void drawCircle() { }
    virtual void drawLine() { }
    virtual void drawPolygon() { }
    virtual void drawRectangle() { }
    virtual void addFence(int type, const QString &points, int id)
    {
        (void)type, (void)points, (void)id;
    }
    virtual void addLabel(const QString &key, const QString &oldKey, double lon, double lat)
    {
        (void)key, (void)oldKey, (void)lon, (void)lat;
    }
    virtual void deleteLabel(const QString &key) { (void)key; }

    // Beyond the thirty: the whole-fleet plotting hands one tick's vehicles over at once, so that
    // a page can take them in one call. Windows without a batch form draw them one by one.
    virtual void showVehicles(const std::vector<const VehicleRecord *> &vehicles)
    {
        for (const VehicleRecord *v : vehicles)
            showVehicle(v, false, false);
    }
    // Zoom and centre for a caller that can take them later: a web page answers through its
    // callback, never inside this call. The answer is dropped when `context` (if given) or the
    // window is gone first, or when the page fails (reported as the window reports errors). A
    // window that knows its view answers at once.
    virtual void requestView(QObject *context, std::function<void(const MapView &view)> answer)
    {
        (void)context;
        answer({currentZoom(), centreLongitude(), centreLatitude()});
    }

    // The playback's stops as numbered markers (labels: one a line, naming each stop's length),
    // and one part of the track in another colour. Each replaces what the last call drew; comma
    // lists as for addPolyline. Windows without them draw nothing.
    virtual void showTrackStops(const QString &lons, const QString &lats, const QString &labels)
    {
        (void)lons, (void)lats, (void)labels;
    }
    virtual void highlightTrack(const QString &lons, const QString &lats)
    {
        (void)lons, (void)lats;
    }

    // False while the window still works on its last batch: the vehicles keep waiting in the
    // glue's queue (each once, with its latest record) rather than piling up in a busy page.
    virtual bool readyForVehicles() const { return true; }
    // The point tool: the operator's next click on the map comes back as a picked point
    // (MapCallBack code 0). Only windows whose maps report picked points have one.
    virtual bool hasPointTool() const { return false; }
    virtual void selectPointTool() { }
    // Window management the glue needs; a widget-less stand-in ignores them.
    virtual void hideMap() { }
    virtual void showMap() { }
    virtual bool mapVisible() const { return true; }

    void setMapCallback(MapCallback handler) { callback = std::move(handler); }
    void setVehicleLookup(VehicleLookup lookup) { vehicleLookup = std::move(lookup); }

    quint8 drawMode = 0;
    QString callbackPrefix = QStringLiteral("totellvane:");
    double savedZoom = 0;
    double savedCentreX = 0;
    double savedCentreY = 0;
    qint32 shiftX = 0; // 1e-5 degree, added by centreAt in the shifted kinds
    qint32 shiftY = 0;

protected:
    // Calls the owner's handler; skipped while none is set.
    void fireCallback(quint8 code, const QString &text)
    {
        if (callback)
            callback(code, text);
    }

    MapCallback callback;
    VehicleLookup vehicleLookup;
};

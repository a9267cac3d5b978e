#pragma once
// Tfrmmap: the abstract map window. Every map kind implements these thirty operations; callers
// use them without knowing which map is shown. The order of the virtual operations is fixed.
#include <QString>
#include <QWidget>
#include <functional>

struct RGps;

class Tfrmmap : public QWidget
{
    Q_OBJECT
public:
    // The owner's handler: a code and a text (what each code means is the owner's business).
    using MapCallback = std::function<void(quint8 code, const QString &text)>;

    explicit Tfrmmap(QWidget *parent = nullptr);
    ~Tfrmmap() override;

    virtual void zoomOutMap() {}
    virtual void zoomInMap() {}
    virtual void selectPanTool() {}
    virtual void reservedA() {}
    virtual void measureDistance() {}
    virtual void reservedB() {}
    virtual double currentZoom() { return 0; }
    virtual void applyZoom(double zoom) {}
    virtual void centreAt(double lon, double lat) {}
    virtual void reservedC(const QString &text) {}
    virtual void showVehicle(const RGps *vehicle, bool centre, bool replace) {}
    virtual void showTrackPoint(const RGps *point, bool centre, bool replace) {}
    virtual void addSegment(double lon1, double lat1, double lon2, double lat2) {}
    virtual void addPolyline(const QString &lons, const QString &lats) {}
    virtual void clearMap() {}
    virtual void showWholeMap() {}
    virtual double centreLongitude() { return 0; }
    virtual double centreLatitude() { return 0; }
    virtual void selectRectangleTool() {}
    virtual void reservedD(double a, double b, double c) {}
    virtual void reloadMap() {}
    virtual void setToolbarVisible(bool visible) {}
    virtual void setDrawMode(quint8 mode) { drawMode = mode; }
    virtual void drawCircle() {}
    virtual void drawLine() {}
    virtual void drawPolygon() {}
    virtual void drawRectangle() {}
    virtual void addFence(int type, const QString &points, int id) {}
    virtual void addLabel(const QString &key, const QString &oldKey, double lon, double lat) {}
    virtual void deleteLabel(const QString &key) {}

    void setMapCallback(MapCallback handler) { callback = std::move(handler); }

    quint8 drawMode = 0;
    QString callbackPrefix = QStringLiteral("totellvane:");
    double savedZoom = 0;
    double savedCentreX = 0;
    double savedCentreY = 0;
    qint32 shiftX = 0; // 1e-5 degree, added by centreAt in the shifted kinds
    qint32 shiftY = 0;

protected:
    // Calls the owner's handler; skipped while none is set.
    void fireCallback(quint8 code, const QString &text);

    MapCallback callback;
};

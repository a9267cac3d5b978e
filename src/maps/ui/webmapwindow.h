#pragma once
// A map window over a local web page (kinds 0, 1, 3, 4, 5). The per-kind differences (frames,
// page functions, icons) are chosen by the kind; the five window classes only fix it.
#include "maps/mapcallbackparser.h"
#include "maps/mapsettings.h"
#include "maps/pagecallqueue.h"
#include "maps/ui/mapwindow.h"
#include "maps/webmapkind.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QVariant>
#include <memory>

class MapPage;
class QTimer;
class QToolBar;
class QWebEngineView;
class NtuWgsConverter;

class WebMapWindow : public MapWindow
{
    Q_OBJECT
public:
    // programDir: the page is "res/map/<page>" below it. wgs must outlive the window.
    WebMapWindow(WebMapKind kind, const QString &programDir, const NtuWgsConverter &wgs,
        MapSettingsAccess settings, QWidget *parent = nullptr);
    ~WebMapWindow() override;

    void zoomOutMap() override;
    void zoomInMap() override;
    void measureDistance() override;
    double currentZoom() override;
    void applyZoom(double zoom) override;
    void centreAt(double lon, double lat) override;
    void showVehicle(const VehicleRecord *vehicle, bool centre, bool replace) override;
    void showTrackPoint(const VehicleRecord *point, bool centre, bool replace) override;
    void addSegment(double lon1, double lat1, double lon2, double lat2) override;
    void addPolyline(const QString &lons, const QString &lats) override;
    void showTrackStops(const QString &lons, const QString &lats, const QString &labels) override;
    void highlightTrack(const QString &lons, const QString &lats) override;
    void clearMap() override;
    void showWholeMap() override;
    double centreLongitude() override;
    double centreLatitude() override;
    void selectRectangleTool() override;
    void reloadMap() override;
    void setToolbarVisible(bool visible) override;
    void setDrawMode(quint8 mode) override;
    void drawCircle() override;
    void drawLine() override;
    void drawPolygon() override;
    void drawRectangle() override;
    void addFence(int type, const QString &points, int id) override;
    void addLabel(const QString &key, const QString &oldKey, double lon, double lat) override;
    void deleteLabel(const QString &key) override;
    bool hasPointTool() const override;
    void selectPointTool() override;
    // The whole fleet's tick in one page call (addpoiLables); the Google page takes them singly.
    void showVehicles(const std::vector<const VehicleRecord *> &vehicles) override;
    // One fleet batch at a time: the next waits until the page has taken the last one.
    bool readyForVehicles() const override;

    WebMapKind kind() const { return m_kind; }
    bool pageReady() const { return m_pageReady; }
    QString pagePath() const;
    QWebEngineView *mapview() const { return m_view; }
    // The window's own "保存": stores zoom and centre (back in WGS-84) in the settings.
    void saveView();
    // Sends the calls batched so far to the page now (they also go at the next event loop turn).
    void flushCalls();
    // The page's zoom and centre, answered through the page's callback (never inside this call).
    void requestView(QObject *context, std::function<void(const MapView &view)> answer) override;
    // Number of scripts sent to the page so far (one per batch of calls).
    int scriptRuns() const { return m_scriptRuns; }
    // Calls waiting for the page to finish loading.
    int pendingCalls() const;

Q_SIGNALS:
    // A page call whose errors are not swallowed failed (function missing or throwing).
    void scriptError(const QString &message);
    // The 51ditu rectangle selection ("totellvane:"), corners in WGS-84 degrees.
    void rectangleSearch(double x1, double y1, double x2, double y2);
    // The page finished loading (ok false when it could not be loaded).
    void pageLoaded(bool ok);

private:
    // Runs `then` with the page's view once it answered; nothing when the window is gone first
    // or the page failed (the first error goes to scriptError).
    void readView(std::function<void(const MapView &view)> then);
    void takeView(
        const QVariant &reply, bool reportErrors, const std::function<void(const MapView &)> &then);
    void queueCall(const QString &function, std::initializer_list<QVariant> args, bool swallow);
    void handleCallbackUrl(const QString &url);
    // The pop-up text of a vehicle the page shows, from the record the lookup gives.
    void answerVehicleInfo(const QString &deviceNo);
    void handleLoadFinished(bool ok);
    void initialView();
    void readSavedView();
    void showWholeFromToolbar();
    bool toPageFrame(double &lon, double &lat) const;
    void buildToolbar();

    const WebMapKind m_kind;
    const QString m_programDir;
    const NtuWgsConverter &m_wgs;
    MapSettingsAccess m_settings;
    QWebEngineView *m_view = nullptr;
    MapPage *m_page = nullptr;
    QToolBar *m_toolBar = nullptr;
    QTimer *m_initialViewTimer = nullptr;
    QTimer *m_flushTimer = nullptr;
    QString m_batch;
    PageCallQueue m_held; // calls made while the page loads
    // The view the page last reported: the synchronous zoom and centre getters give this, as
    // asking the page means waiting for its callback.
    MapView m_lastView;
    // Expires when the window starts going, before its page cancels the callbacks still due.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    bool m_pageReady = false;
    bool m_loading = false;
    int m_scriptRuns = 0;
    // The fleet batch waiting in m_batch, and the one the page is still running.
    bool m_fleetQueued = false;
    bool m_fleetRunning = false;
    quint64 m_fleetGeneration = 0; // a reload forgets the batch in the old page
    QElapsedTimer m_fleetSent;
};

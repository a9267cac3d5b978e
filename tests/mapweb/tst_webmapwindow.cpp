// The five web map windows against their real pages (unpacked from the map archive), in
// QtWebEngine offscreen with the network cut off: page calls, frames, markers, drawing tools and
// the callbacks they produce, bad input.
#include "fleet/fleetmodel.h"
#include "fleet/vehiclerecord.h"
#include "maps/maparchive.h"
#include "maps/mapglue.h"
#include "maps/mapresources.h"
#include "maps/ntuwgsconverter.h"
#include "maps/ui/webmapwindow.h"
#include "maps/vehiclemarker.h"
#include "pageeval.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>
#include <cmath>
#include <optional>

// Lets the enum be stored in the test data columns that addColumn and QFETCH use.
Q_DECLARE_METATYPE(WebMapKind)

namespace {

constexpr double kFrameTolerance = 3e-4; // offset table against the published formula, ~30 m

// Great circle distance by the haversine formula on a sphere of 6371 km, with arguments in degrees
// and the result in metres. From 113.6 to 113.8 along latitude 34.7 it gives about 18.3 km, the
// length the measuring test expects.
double distanceMetres(double lon1, double lat1, double lon2, double lat2)
{
    const double r = 6371000.0, d = M_PI / 180.0;
    const double a = std::pow(std::sin((lat2 - lat1) * d / 2), 2)
        + std::cos(lat1 * d) * std::cos(lat2 * d) * std::pow(std::sin((lon2 - lon1) * d / 2), 2);
    return 2 * r * std::asin(std::sqrt(a));
}

// Reads callback texts of any shape: "500;113.5,34.7" gives 500, 113.5 and 34.7. SkipEmptyParts
// keeps a closing ";" from adding a number, and a part that is not a number becomes 0.
QList<double> numbersIn(const QString &text)
{
    QList<double> out;
    for (const QString &part :
        text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts))
        out.append(part.toDouble());
    return out;
}

// The plate comes from the last five characters of the device number, so "1000000001" gets 豫A00001
// and two devices with the same ending share a plate. The report time is constant, which makes the
// key of a track point predictable.
VehicleRecord vehicle(const QString &device, double lon, double lat, double speed,
    const QString &direction, const QString &alarm = QStringLiteral("正常"))
{
    VehicleRecord v;
    v.deviceNo = device;
    v.plate = QStringLiteral("豫A") + device.right(5);
    v.lon = lon;
    v.lat = lat;
    v.speed = speed;
    v.direction = direction;
    v.alarm = alarm;
    v.reportTime = QDateTime(QDate(2024, 5, 6), QTime(10, 0, 0));
    v.place = QStringLiteral("河南省郑州市");
    v.driverInfo = QStringLiteral("李四");
    v.groupName = QStringLiteral("一车队");
    return v;
}

} // namespace

// Opens one window per web map kind in initTestCase and reuses the five in the slots that follow,
// so view, overlays and draw mode carry over and a test sets or clears what it depends on. Client
// calls are queued in the window and sent in batches; js() flushes them and then evaluates an
// expression in the page, which is how the tests see the result. In the other direction, the
// callback and the vehicle lookup installed by open() connect every window to the shared
// callbacks, lastCode, lastText and records. View requests and saves are answered later, so the
// tests poll for them.
class TestWebMapWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir programDir;
    NtuWgsConverter wgs; // the program's offset table
    QHash<QString, QString> settings;
    // The windows opened by initTestCase, by int(kind). They have no other owner, and
    // cleanupTestCase deletes them; windows opened inside a test are not entered here.
    QHash<int, WebMapWindow *> windows;
    // Counts the reports of all windows together, with the code and text of the latest beside it.
    // A test sets it to 0 before it provokes a report.
    int callbacks = 0;
    quint8 lastCode = 0;
    QString lastText;
    QHash<QString, VehicleRecord> records; // what the windows answer pop-up questions from

    // The accessors capture this and work on the shared settings table, so what one window saves
    // is what the next one reads when it opens.
    MapSettingsAccess settingsAccess()
    {
        return {[this](const QString &k, const QString &d) { return settings.value(k, d); },
            [this](const QString &k, const QString &v) { settings.insert(k, v); }};
    }
    WebMapWindow *open(WebMapKind kind, const QString &dir);
    WebMapWindow *window(WebMapKind kind) { return windows.value(int(kind)); }
    QVariant js(WebMapWindow *w, const QString &expression);
    // The page's view, waited for here.
    MapView view(WebMapWindow *w);
    void click(WebMapWindow *w, double lon, double lat, bool move = true);
    // Twenty canvas vehicles G0..G19, a 5 x 4 grid `spread` px apart at zoom 6 around the middle
    // of a grouping cell there; the map is then centred on them at `zoom`.
    void placeGroup(WebMapWindow *w, double spread, int zoom);
    // The fleet canvas's pixel at a container point, as "r,g,b,a".
    QString canvasPixel(WebMapWindow *w, double x, double y);
    // Alarmed vehicles A1 (alarm.gif) and A2 (car48.bmp) 6 px right of and below the centre.
    void addAlarmed(WebMapWindow *w);
    // The fleet canvas's current picture: "groups" with place, radius and number of vehicles,
    // "alone" for vehicles drawn singly, and "raised" for the alarmed ones kept out of the groups.
    QVariantMap shown(WebMapWindow *w)
    {
        return js(w, QStringLiteral("rovmap.fleet.shown()")).toMap();
    }
    // Clicks a canvas vehicle by key, or the first group ("group"), where the next frame shows it.
    bool clickFleet(WebMapWindow *w, const QString &target);
    // The content of the open pop-up ("" when none is open).
    QString openPopup(WebMapWindow *w);
    // A vehicle's pop-up text as the page shows it.
    static QString popupText(WebMapKind kind, const VehicleRecord &v);

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void kinds_data();
    void pageFunctions_data() { kinds_data(); }
    void pageFunctions();
    void vehicles_data() { kinds_data(); }
    void vehicles();
    void fleetGroups_data();
    void fleetGroups();
    void fleetGroupsLeaveAlarmedAndFollowedApart();
    void fleetGroupPicturesStayBounded();
    void fleetClicks_data();
    void fleetClicks();
    void fleetPopupTextsComeFromTheClient_data();
    void fleetPopupTextsComeFromTheClient();
    void drawingTools_data();
    void drawingTools();
    void escapeCancelsDrawing();
    void pageTextsAreChinese_data() { kinds_data(); }
    void pageTextsAreChinese();
    void pointToolWhereThePageReportsPoints_data() { kinds_data(); }
    void pointToolWhereThePageReportsPoints();
    void measuring_data();
    void measuring();
    void amapFencesAndLabels();
    void trackStopsAndHighlight();
    void saveAndReload_data();
    void saveAndReload();
    void missingPage();
    void viewIsAnsweredLater();
    void saveMapViewWhenTheWindowGoesFirst();
    void callsWhileLoadingKeepTheLastState();
    void throwingPageFunctions();
    void garbageCallbacks_data();
    void garbageCallbacks();
    void onlineTiles_data() { kinds_data(); }
    void onlineTiles();
    void screenshots();
};

// Serves one PNG for every GET on 127.0.0.1, counting the requests.
class TileServer : public QTcpServer
{
public:
    TileServer()
    {
        // One tile of 256 by 256 pixels is encoded here once, and the same bytes answer each
        // request.
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(200, 230, 200));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // The image is complete after Content-Length bytes and the connection then
                    // closes, so a socket serves one request. The Access-Control-Allow-Origin
                    // header lets a page loaded from files use the image across origins.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: "
                             "image/png\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: "
                        + QByteArray::number(m_png.size()) + "\r\nConnection: close\r\n\r\n"
                        + m_png);
                    // disconnectFromHost() first writes out what is still buffered, so the tile
                    // goes out whole. The disconnected signal then frees the socket.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 asks the system for a free port, which the test reads back with serverPort();
        // parallel runs therefore do not collide.
        listen(QHostAddress::LocalHost, 0);
    }
    int requests = 0;

private:
    QByteArray m_png;
};

// Creates a window, connects it to the shared callback and lookup tables and waits up to 30
// seconds for its first load. The window is returned whether or not the page came up, so callers
// check pageReady() where it matters. The caller owns it.
WebMapWindow *TestWebMapWindow::open(WebMapKind kind, const QString &dir)
{
    auto *w = new WebMapWindow(kind, dir, wgs, settingsAccess());
    // Created right after the window, so a load that ends before the wait is still counted.
    QSignalSpy loaded(w, &WebMapWindow::pageLoaded);
    w->resize(900, 640);
    w->setMapCallback([this](quint8 code, const QString &text) {
        ++callbacks;
        lastCode = code;
        lastText = text;
    });
    // Gives null for an unknown device. The pointer leads into the records hash and stays valid
    // only until that hash is changed.
    w->setVehicleLookup([this](const QString &device) -> const VehicleRecord * {
        const auto it = records.constFind(device);
        return it == records.cend() ? nullptr : &*it;
    });
    w->show();
    if (loaded.isEmpty())
        loaded.wait(30000);
    return w;
}

// The flush puts queued client calls ahead of the expression in the page. Many tests depend on it:
// reading a count through js() is also what sends the batch.
QVariant TestWebMapWindow::js(WebMapWindow *w, const QString &expression)
{
    w->flushCalls();
    return evaluateInPage(w->mapview()->page(), expression);
}

// Waits for an answer that the window delivers by callback. After ten seconds without one it warns
// and returns a default MapView, so the comparison in the caller fails instead of the test
// hanging.
MapView TestWebMapWindow::view(WebMapWindow *w)
{
    // Shared with the callback, because a late answer may still arrive after this function has
    // given up and returned. The optional tells "no answer yet" from a view full of zeros.
    auto answer = std::make_shared<std::optional<MapView>>();
    w->requestView(this, [answer](const MapView &v) { *answer = v; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000))
        qWarning("the page did not report its view");
    return answer->value_or(MapView());
}

// Moves the pointer to and clicks a WGS-84 position, as the drawing plugin sees it.
void TestWebMapWindow::click(WebMapWindow *w, double lon, double lat, bool move)
{
    // Events fired by hand lack the fields a browser event brings, so the script fills in layer
    // point, container point and an originalEvent with a target for the drawing plugin. Longitude
    // and latitude are converted to the display frame and swapped for Leaflet.
    const QString script = QStringLiteral(
        "(function(){var "
        "p=rovmap.conv('wgs',rovmap.displayFrame,%1,%2),ll=L.latLng(p[1],p[0]),m=rovmap.map;"
        "var "
        "e={latlng:ll,layerPoint:m.latLngToLayerPoint(ll),containerPoint:m.latLngToContainerPoint("
        "ll),"
        "originalEvent:{clientX:0,clientY:0,target:m.getContainer()}};"
        "if(%3)m.fire('mousemove',e);m.fire('click',e);return true;})()")
                               .arg(lon, 0, 'f', 8)
                               .arg(lat, 0, 'f', 8)
                               .arg(move ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(js(w, script).toBool(), true);
}

void TestWebMapWindow::initTestCase()
{
    QVERIFY(programDir.isValid());
    // the program's own start-up step
    const QString mapDir = programDir.filePath(QStringLiteral("res/map/"));
    const ExtractResult unpacked = unpackMapArchive(programDir.path());
    QVERIFY2(unpacked.complete, qPrintable(unpacked.error));
    // A sample from each part of the archive: the five pages, the offline basemap, a vehicle icon
    // and the map library. A page can load while a file it refers to is absent, so the files are
    // checked by themselves.
    for (const char *page :
        {"51map.htm", "gm.htm", "gdmap.html", "icttic.htm", "baidu.htm", "mapres/basemap/china.js",
            "mapres/images/car2/car63.png", "mapres/leaflet/leaflet.js"})
        QVERIFY2(QFile::exists(mapDir + QLatin1String(page)), page);
    // Expected positions are computed with this table, so it has to be filled before a comparison
    // with the page means anything.
    QVERIFY(wgs.recordCount() > 1000);

    for (WebMapKind kind : {WebMapKind::Wyditu, WebMapKind::Google, WebMapKind::Amap,
             WebMapKind::Generic, WebMapKind::Baidu}) {
        WebMapWindow *w = open(kind, programDir.path());
        QVERIFY2(w->pageReady(), qPrintable(w->pagePath()));
        // A finished load does not prove that the scripts ran. The page's rovmap object and the
        // drawing plugin on its map are used by nearly all the scripts below.
        QVERIFY2(js(w, QStringLiteral("typeof rovmap === 'object' && !!rovmap.map.pm")).toBool(),
            qPrintable(w->pagePath()));
        windows.insert(int(kind), w);
    }
}

void TestWebMapWindow::cleanupTestCase()
{
    qDeleteAll(windows);
}

// One row per web map kind, shared by the data slots of the tests that behave alike on all five
// pages.
void TestWebMapWindow::kinds_data()
{
    QTest::addColumn<WebMapKind>("kind");
    QTest::newRow("51ditu") << WebMapKind::Wyditu;
    QTest::newRow("google") << WebMapKind::Google;
    QTest::newRow("amap") << WebMapKind::Amap;
    QTest::newRow("generic") << WebMapKind::Generic;
    QTest::newRow("baidu") << WebMapKind::Baidu;
}

void TestWebMapWindow::pageFunctions()
{
    QFETCH(WebMapKind, kind);
    WebMapWindow *w = window(kind);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    // The fraction is cut off, not rounded: 7.9 gives level 7.
    w->applyZoom(7.9); // truncated
    QCOMPARE(view(w).zoom, 7.0);
    // currentZoom() does not ask the page. It repeats the last reported view, which the view()
    // call just before has brought up to date.
    QCOMPARE(w->currentZoom(), 7.0); // the last view the page reported
    w->zoomInMap();
    QCOMPARE(view(w).zoom, 8.0);
    w->zoomOutMap();
    QCOMPARE(view(w).zoom, 7.0);

    // The shift counts in hundred-thousandths of a degree: 600 moves 116.5 to 116.506, and 100
    // moves 39.5 to 39.501. Only kinds for which shiftsCentre() holds apply it; the others must
    // end up at the unshifted position.
    w->shiftX = 600;
    w->shiftY = 100;
    w->centreAt(116.5, 39.5);
    const MapView centred = view(w);
    const double x = centred.centreX, y = centred.centreY;
    if (webmapkind::shiftsCentre(kind)) {
        // the page takes the centre in its own frame, shifted by the window's values
        QVERIFY2(std::fabs(x - 116.506) < 5e-5 && std::fabs(y - 39.501) < 5e-5,
            qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));
    } else {
        // WGS-84 in; the page reports its centre in the offset frame, which toWgs takes back
        double lon, lat;
        wgs.toWgs(x, y, lon, lat);
        QVERIFY2(
            std::fabs(lon - 116.5) < kFrameTolerance && std::fabs(lat - 39.5) < kFrameTolerance,
            qPrintable(QStringLiteral("%1 %2").arg(lon).arg(lat)));
    }
    w->showWholeMap();
    // Google goes to level 4 over its own centre. The other kinds report level 7, the level that
    // was set before the call.
    if (kind == WebMapKind::Google) {
        QCOMPARE(view(w).zoom, 4.0);
        QVERIFY(std::fabs(view(w).centreX - 112.8516) < 1e-6);
    } else {
        QCOMPARE(view(w).zoom, 7.0);
    }
    w->setToolbarVisible(true);
    auto *toolbar = w->findChild<QToolBar *>(QStringLiteral("bsSkinToolBar2"));
    QVERIFY(toolbar->isVisible());
    // "全图" of the window's own toolbar: zoom 12 (Google: 4) over the middle of China
    for (QAction *a : toolbar->actions())
        if (a->text() == QStringLiteral("全图"))
            a->trigger();
    QCOMPARE(view(w).zoom, kind == WebMapKind::Google ? 4.0 : 12.0);
    const MapView whole = view(w);
    const double wx = whole.centreX, wy = whole.centreY;
    // Where convertsPositions() holds, the reported centre is compared as it stands. For the other
    // kinds it is in the offset frame and is first taken back to WGS-84.
    if (webmapkind::convertsPositions(kind)) {
        QVERIFY(std::fabs(wx - 112.8516) < 5e-5 && std::fabs(wy - 37.3702) < 5e-5);
    } else {
        double lon, lat;
        wgs.toWgs(wx, wy, lon, lat);
        QVERIFY(std::fabs(lon - 112.8516) < kFrameTolerance
            && std::fabs(lat - 37.3702) < kFrameTolerance);
    }
    w->setToolbarVisible(false);
    QVERIFY(errors.isEmpty());
}

void TestWebMapWindow::vehicles()
{
    QFETCH(WebMapKind, kind);
    WebMapWindow *w = window(kind);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    js(w, QStringLiteral("clearOverlays()"));
    const QString markerCount = QStringLiteral("Object.keys(rovmap.markers()).length");
    // The page keeps markers under this key, and a second marker with the same key replaces the
    // first. Google uses the plate, the other kinds the device number.
    const auto key = [kind](const VehicleRecord &v) {
        return kind == WebMapKind::Google ? QStringLiteral("car:") + v.plate : v.deviceNo;
    };
    // Marker position in the offset frame, as the page holds it.
    const auto markerAt = [&](const QString &k) {
        // The pages draw in different frames, so the marker position is converted to 'gcj', the
        // frame toMapFrame() returns. One expected value then serves all kinds.
        const QVariantList p = js(w,
            QStringLiteral("(function(){var ll=rovmap.markers()[%1].getLatLng();"
                           "return rovmap.conv(rovmap.displayFrame,'gcj',ll.lng,ll.lat);})()")
                .arg(QStringLiteral("'%1'").arg(k)))
                                   .toList();
        // A failed conversion gives a point at 0,0, which no expected position comes near.
        return p.size() == 2 ? QPointF(p[0].toDouble(), p[1].toDouble()) : QPointF();
    };

    VehicleRecord moving
        = vehicle(QStringLiteral("1000000001"), 113.65, 34.76, 60, QStringLiteral("东北(45)"));
    VehicleRecord stopped
        = vehicle(QStringLiteral("1000000002"), 113.70, 34.80, 0, QStringLiteral("南(180)"));
    VehicleRecord alarmed = vehicle(QStringLiteral("1000000003"), 113.60, 34.70, 30,
        QStringLiteral("西(270)"), QStringLiteral("超速报警"));
    // Read before the three calls. They are queued until js() flushes them, so the counter may
    // rise by one, not by three.
    const int runsBefore = w->scriptRuns();
    for (const VehicleRecord *v : {&moving, &stopped, &alarmed})
        w->showVehicle(v, false, true);
    QCOMPARE(js(w, markerCount).toInt(), 3);
    QCOMPARE(w->scriptRuns(), runsBefore + 1); // one batch for the three
    for (const VehicleRecord *v : {&moving, &stopped, &alarmed}) {
        // The icon depends on speed, direction and alarm; the three vehicles cover moving, stopped
        // and alarmed.
        QCOMPARE(js(w, QStringLiteral("rovmap.markers()['%1'].rovIcon").arg(key(*v))).toString(),
            vehiclemarker::iconName(kind, *v));
        double gx, gy;
        wgs.toMapFrame(v->lon, v->lat, gx, gy);
        const QPointF at = markerAt(key(*v));
        QVERIFY2(
            std::fabs(at.x() - gx) < kFrameTolerance && std::fabs(at.y() - gy) < kFrameTolerance,
            qPrintable(QStringLiteral("%1: %2,%3 instead of %4,%5")
                           .arg(key(*v))
                           .arg(at.x())
                           .arg(at.y())
                           .arg(gx)
                           .arg(gy)));
    }
    // the marker's icon file exists in the unpacked archive
    const QString src
        = js(w, QStringLiteral("rovmap.markers()['%1'].getElement().src").arg(key(alarmed)))
              .toString();
    QVERIFY2(QFile::exists(QUrl(src).toLocalFile()), qPrintable(src));
    // naturalWidth is 0 until the browser has decoded the image, so the width is polled. alarm.gif
    // is 50 pixels wide, the other icon used here 24.
    QTRY_COMPARE(
        js(w, QStringLiteral("rovmap.markers()['%1'].getElement().naturalWidth").arg(key(alarmed)))
            .toInt(),
        vehiclemarker::iconName(kind, alarmed) == QStringLiteral("alarm.gif") ? 50 : 24);

    // not drawn: no position, or south/west of 3 degrees
    VehicleRecord nowhere = vehicle(QStringLiteral("1000000004"), 0, 0, 10, QStringLiteral("(0)"));
    VehicleRecord offshore
        = vehicle(QStringLiteral("1000000005"), 2.9, 40, 10, QStringLiteral("(0)"));
    w->showVehicle(&nowhere, false, true);
    w->showVehicle(&offshore, false, true);
    // A null record is accepted and draws nothing, even with centring requested.
    w->showVehicle(nullptr, true, true);
    QCOMPARE(js(w, markerCount).toInt(), 3);

    // the same device number replaces its marker; centring follows
    moving.lon = 113.9;
    moving.lat = 34.9;
    // The second argument asks for centring. The device number is unchanged, so the count stays at
    // 3 while marker and view both move to the new position.
    w->showVehicle(&moving, true, true);
    QCOMPARE(js(w, markerCount).toInt(), 3);
    double gx, gy;
    wgs.toMapFrame(moving.lon, moving.lat, gx, gy);
    QVERIFY(std::fabs(markerAt(key(moving)).x() - gx) < kFrameTolerance);
    const MapView followed = view(w);
    double cx = followed.centreX, cy = followed.centreY;
    QVERIFY2(std::fabs(cx - gx) < kFrameTolerance && std::fabs(cy - gy) < kFrameTolerance,
        qPrintable(QStringLiteral("centre %1,%2").arg(cx).arg(cy)));
    QVERIFY(js(w, QStringLiteral("rovmap.markers()['%1'].getPopup().getContent()").arg(key(moving)))
                .toString()
                .contains(moving.plate));

    // a fleet goes in one script
    QList<VehicleRecord> fleet;
    for (int i = 0; i < 300; ++i) {
        // The number is padded to nine digits behind a 2, so i = 7 gives 2000000007. None of these
        // equals the numbers of the three vehicles above, and the total becomes 303.
        fleet.append(vehicle(QStringLiteral("2%1").arg(i, 9, 10, QLatin1Char('0')), 110 + i * 0.01,
            30 + i * 0.01, i % 20, QStringLiteral("(%1)").arg(i % 360)));
        // The plate from vehicle() would not do here: device 2000000001 would get 豫A00001, the
        // plate of the first vehicle above, and the Google page would replace that marker instead
        // of adding one.
        fleet.last().plate = QStringLiteral("豫F%1").arg(i, 5, 10, QLatin1Char('0'));
    }
    const int fleetRuns = w->scriptRuns();
    for (const VehicleRecord &v : fleet)
        w->showVehicle(&v, false, false);
    QCOMPARE(js(w, markerCount).toInt(), 303);
    QCOMPARE(w->scriptRuns(), fleetRuns + 1);

    // track points, segments, polylines
    VehicleRecord point
        = vehicle(QStringLiteral("1000000001"), 113.66, 34.77, 42.5, QStringLiteral("东(90)"));
    // A track point is stored under its report time, not under the device, so it stands beside the
    // vehicle's own marker.
    w->showTrackPoint(&point, false, true);
    QCOMPARE(js(w, QStringLiteral("rovmap.markers()['2024-05-06 10:00:00'].rovIcon")).toString(),
        QStringLiteral("poi.ico"));
    // In Leaflet a polygon is also a polyline, so polygons have to be excluded by name for the
    // count to mean lines.
    const QString lines
        = QStringLiteral("rovmap.overlays.getLayers().filter(function(l){return l instanceof "
                         "L.Polyline && !(l instanceof L.Polygon);}).length");
    w->addSegment(113.65, 34.76, 113.66, 34.77);
    w->addSegment(
        0, 34.76, 113.66, 34.77); // nothing in the kinds that check, a line to 0 elsewhere
    w->addPolyline(QStringLiteral("113.6,113.7,113.8"), QStringLiteral("34.7,34.75,34.8"));
    // The first term counts addSegment(): two lines where the zero longitude is not checked, one
    // elsewhere. The second is the polyline, which the Google and generic kinds do not draw. This
    // gives 3 for 51ditu, 2 for Google, AMap and Baidu, and 1 for generic.
    const int expectedLines = (kind == WebMapKind::Wyditu || kind == WebMapKind::Google ? 2 : 1)
        + (kind == WebMapKind::Wyditu || kind == WebMapKind::Amap || kind == WebMapKind::Baidu ? 1
                                                                                               : 0);
    QCOMPARE(js(w, lines).toInt(), expectedLines);

    w->clearMap();
    // In the Google kind clearMap() leaves the overlays in place: 303 vehicles, one track point
    // and two lines make 306.
    QCOMPARE(js(w, QStringLiteral("rovmap.overlays.getLayers().length")).toInt(),
        kind == WebMapKind::Google ? 306 : 0);
    QVERIFY2(errors.isEmpty(),
        qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));
}

// Works in the pixel space of zoom 6, where grouping cells are 60 pixels wide: dividing by 60,
// taking the floor, adding a half and multiplying by 60 gives the middle of a cell. The uneven
// offsets 1.73 and 1.23 keep vehicles off the cell sides that run through this middle at deeper
// levels. Positions are turned into the page's input frame because addpoiLables() takes them in
// that form.
void TestWebMapWindow::placeGroup(WebMapWindow *w, double spread, int zoom)
{
    const QString script = QStringLiteral(
        "(function(spread,zoom){var m=rovmap.map,d=rovmap.displayFrame,f=rovmap.cfg.inputFrame;"
        "var p=rovmap.conv('wgs',d,113.5,34.7),c=m.project(L.latLng(p[1],p[0]),6);"
        "c=L.point((Math.floor(c.x/60)+0.5)*60,(Math.floor(c.y/60)+0.5)*60);"
        "function input(x,y){var ll=m.unproject(L.point(x,y),6);"
        "return rovmap.conv(d,f,ll.lng,ll.lat);}"
        "var list=[];for(var i=0;i<5;i++)for(var j=0;j<4;j++){"
        "var q=input(c.x+(i-1.73)*spread,c.y+(j-1.23)*spread),k='G'+(i*4+j);"
        "list.push([k,q[0],q[1],'car0.png','']);}"
        "clearOverlays();m.closePopup();addpoiLables(list);"
        "var o=input(c.x,c.y);setCenterZoom(zoom,o[0],o[1]);return rovmap.fleet.count();})(%1,%2)")
                               .arg(spread)
                               .arg(zoom);
    // Fails early if the canvas holds anything but the twenty, since the group sizes the tests
    // expect rest on that number.
    QCOMPARE(js(w, script).toInt(), 20);
    QCOMPARE(js(w, QStringLiteral("getZoom()")).toInt(), zoom);
}

// The place is taken from the current centre in container pixels, so the view has to be set first,
// as placeGroup() does. At zoom 6 the six pixels keep both vehicles over the group's circle.
void TestWebMapWindow::addAlarmed(WebMapWindow *w)
{
    QVERIFY(js(w,
        QStringLiteral(
            "(function(){var m=rovmap.map,d=rovmap.displayFrame,f=rovmap.cfg.inputFrame;"
            "var ll=m.containerPointToLatLng(m.latLngToContainerPoint(m.getCenter()).add([6,6]));"
            "var q=rovmap.conv(d,f,ll.lng,ll.lat);"
            "addpoiLables([['A1',q[0],q[1],'alarm.gif','A1'],"
            "['A2',q[0],q[1],'car48.bmp','A2']]);return true;})()"))
                .toBool());
}

void TestWebMapWindow::fleetGroups_data()
{
    QTest::addColumn<double>("spread");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QList<int>>("groups"); // vehicles in each, fewest first
    QTest::addColumn<int>("alone");
    // A level up, the cell sides cross the middle of the grid: two columns left of it, three
    // right; two rows above, two below.
    QTest::newRow("country: one group") << 1.5 << 6 << QList<int> {20} << 0;
    QTest::newRow("closer: four groups") << 1.5 << 9 << QList<int> {4, 4, 6, 6} << 0;
    // Six levels deeper the distances are 64 times larger: 1.5 pixels become 96, more than a cell,
    // so no two vehicles share one.
    QTest::newRow("city: every vehicle alone") << 1.5 << 12 << QList<int>() << 20;
    // Even at zoom 15 the vehicles are just about half a pixel apart, and the cell sides still
    // part them into 2 or 3 columns by 2 rows. One level deeper grouping stops, however close they
    // are.
    QTest::newRow("overlapping, a level above the deepest")
        << 0.001 << 15 << QList<int> {4, 4, 6, 6} << 0;
    QTest::newRow("overlapping, deepest levels") << 0.001 << 16 << QList<int>() << 20;
}

void TestWebMapWindow::fleetGroups()
{
    WebMapWindow *w = window(WebMapKind::Wyditu);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    QFETCH(double, spread);
    QFETCH(int, zoom);
    placeGroup(w, spread, zoom);
    const QVariantMap s = shown(w);
    QList<int> groups;
    for (const QVariant &g : s.value(QStringLiteral("groups")).toList())
        groups << g.toMap().value(QStringLiteral("n")).toInt();
    // The page's order of groups is not part of the expectation, so the sizes are sorted, fewest
    // first as in the table.
    std::sort(groups.begin(), groups.end());
    QTEST(groups, "groups");
    // QTEST needs exactly the column's type, hence the conversion of the list size to int.
    QTEST(int(s.value(QStringLiteral("alone")).toList().size()), "alone");
    QVERIFY(errors.isEmpty());
}

void TestWebMapWindow::fleetGroupsLeaveAlarmedAndFollowedApart()
{
    WebMapWindow *w = window(WebMapKind::Wyditu);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    placeGroup(w, 1.5, 6);
    addAlarmed(w);
    // G5 is followed: a marker of its own, no longer on the canvas.
    QVERIFY(js(w,
        QStringLiteral("(function(){var c=rovmap.map.getCenter(),d=rovmap.displayFrame;"
                       "var q=rovmap.conv(d,rovmap.cfg.inputFrame,c.lng,c.lat);"
                       "addpoiLable('G5',q[0],q[1],'info G5','car0.png','G5');return true;})()"))
                .toBool());
    // Giving G5 a marker has to take it off the canvas, or it would be drawn twice and still be
    // counted in the group.
    QVERIFY(js(w, QStringLiteral("!!rovmap.markers()['G5'] && !rovmap.fleet.has('G5')")).toBool());
    const QVariantMap s = shown(w);
    const QVariantList groups = s.value(QStringLiteral("groups")).toList();
    QCOMPARE(groups.size(), 1);
    // Twenty vehicles less the followed G5; the two alarmed ones were not counted in.
    QCOMPARE(groups.first().toMap().value(QStringLiteral("n")).toInt(), 19);
    QStringList raised;
    for (const QVariant &v : s.value(QStringLiteral("raised")).toList())
        raised << v.toMap().value(QStringLiteral("key")).toString();
    QCOMPARE(raised, QStringList({QStringLiteral("A1"), QStringLiteral("A2")}));
    QVERIFY(s.value(QStringLiteral("alone")).toList().isEmpty());
    // The circle is on the canvas: its outer ring left of the middle.
    const QVariantMap g = groups.first().toMap();
    // Two pixels inside the left edge of the circle, at the height of its middle, lies the ring,
    // away from the number and from the alarmed icons. The canvas is painted in a later frame, so
    // the colour is polled.
    QTRY_COMPARE(
        canvasPixel(w,
            g.value(QStringLiteral("x")).toDouble() - g.value(QStringLiteral("r")).toDouble() + 2,
            g.value(QStringLiteral("y")).toDouble()),
        QStringLiteral("158,194,236,255"));
    QVERIFY(errors.isEmpty());
}

// The position is in container pixels, while getImageData() counts the canvas's own pixels, so
// both coordinates are multiplied by the device pixel ratio. The four numbers are red, green, blue
// and alpha.
QString TestWebMapWindow::canvasPixel(WebMapWindow *w, double x, double y)
{
    return js(w,
        QStringLiteral("(function(){var c=document.querySelector('canvas.rov-fleet'),"
                       "r=window.devicePixelRatio||1;return Array.from(c.getContext('2d')"
                       ".getImageData(Math.round(%1*r),Math.round(%2*r),1,1).data).join(',');})()")
            .arg(x)
            .arg(y))
        .toString();
}

void TestWebMapWindow::fleetGroupPicturesStayBounded()
{
    // Every group size gets a picture of its number; a moving fleet passes through many sizes.
    WebMapWindow *w = window(WebMapKind::Wyditu);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    placeGroup(w, 1.5, 6);
    // Six removals take the group through the sizes 19 down to 14. With room for three pictures,
    // older ones must be dropped on the way.
    js(w, QStringLiteral("rovmap.fleet.limitPictures(3);1"));
    for (int gone = 0; gone < 6; ++gone) {
        // The frame counter is read before the removal, so the wait below ends with a picture
        // drawn after it and the number of pictures is not checked too early.
        const int frames = js(w, QStringLiteral("rovmap.fleet.frames")).toInt();
        js(w, QStringLiteral("rovmap.fleet.remove('G%1');1").arg(gone));
        QTRY_VERIFY(js(w, QStringLiteral("rovmap.fleet.frames")).toInt() > frames);
        QVERIFY(js(w, QStringLiteral("rovmap.fleet.pictures()")).toInt() <= 3);
    }
    const QVariantList groups = shown(w).value(QStringLiteral("groups")).toList();
    QCOMPARE(groups.size(), 1);
    const QVariantMap g = groups.first().toMap();
    // Twenty vehicles less the six removed.
    QCOMPARE(g.value(QStringLiteral("n")).toInt(), 14);
    // Still drawn, its pictures made again where they were let go.
    QTRY_COMPARE(
        canvasPixel(w,
            g.value(QStringLiteral("x")).toDouble() - g.value(QStringLiteral("r")).toDouble() + 2,
            g.value(QStringLiteral("y")).toDouble()),
        QStringLiteral("158,194,236,255"));
    // The page is shared with the tests that follow, so the small limit must not stay.
    js(w, QStringLiteral("rovmap.fleet.limitPictures(1024);1"));
    QVERIFY(errors.isEmpty());
}

void TestWebMapWindow::fleetClicks_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QString>("target"); // "group" or a vehicle's key
    QTest::addColumn<bool>("zoomsIn");
    QTest::addColumn<QString>("popup"); // whose text the pop-up shows
    // At zoom 6 the twenty vehicles form one circle; at zoom 12 each stands alone and can be hit
    // by its key. The last row clicks where an alarmed vehicle lies over the circle, and the
    // vehicle has to win.
    QTest::newRow("a group zooms in") << 6 << QStringLiteral("group") << true << QString();
    QTest::newRow("a vehicle shows its text")
        << 12 << QStringLiteral("G0") << false << QStringLiteral("G0");
    QTest::newRow("an alarmed vehicle over a group shows its text")
        << 6 << QStringLiteral("A1") << false << QStringLiteral("A1");
}

// Takes the pixel position from the picture the canvas reports and fires a map click there, so the
// page's own hit test decides what was meant. A group is hit 3 pixels inside its left edge.
// Returns false without clicking when the target is not shown.
bool TestWebMapWindow::clickFleet(WebMapWindow *w, const QString &target)
{
    return js(w,
        QStringLiteral(
            "(function(t){var s=rovmap.fleet.shown(),g=s.groups[0],p=null;"
            "if(t==='group')p={x:g.x-g.r+3,y:g.y};" // on the circle, away from A1
            "s.alone.concat(s.raised).forEach(function(v){if(v.key===t)p=v;});"
            "if(!p)return false;var m=rovmap.map;"
            "m.fire('click',{latlng:m.containerPointToLatLng(L.point(p.x,p.y))});return true;})"
            "('%1')")
            .arg(target))
        .toBool();
}

QString TestWebMapWindow::openPopup(WebMapWindow *w)
{
    // A closed pop-up fades out of the document later.
    return js(w,
        QStringLiteral("(function(){var t='';rovmap.map.eachLayer(function(l){"
                       "if(l instanceof L.Popup&&l.isOpen())t=l.getContent();});"
                       "return t;})()"))
        .toString();
}

QString TestWebMapWindow::popupText(WebMapKind kind, const VehicleRecord &v)
{
    // The expected text comes from the same function the client answers with. For AMap it is plain
    // text with ";" between the parts, so "a;b" is shown as "a<br>b"; the other kinds are shown as
    // they are.
    const QString text = vehiclemarker::vehicleInfo(kind, v);
    // The page shows the plain form escaped, one line per part.
    return kind == WebMapKind::Amap ? text.toHtmlEscaped().replace(u';', QStringLiteral("<br>"))
                                    : text;
}

void TestWebMapWindow::fleetClicks()
{
    QFETCH(int, zoom);
    QFETCH(QString, target);
    QFETCH(bool, zoomsIn);
    QFETCH(QString, popup);
    WebMapWindow *w = window(WebMapKind::Wyditu);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    placeGroup(w, 1.5, zoom);
    addAlarmed(w);
    // The window finds the text by looking the clicked key up in records, so the row's vehicle has
    // to be there before the click.
    if (!popup.isEmpty())
        records.insert(popup, vehicle(popup, 113.5, 34.7, 30, QStringLiteral("东(90)")));
    QVERIFY(clickFleet(w, target));
    const int after = js(w, QStringLiteral("getZoom()")).toInt();
    // The text comes from the client, after the click.
    if (popup.isEmpty())
        QCOMPARE(openPopup(w), QString());
    else
        QTRY_COMPARE(openPopup(w), vehiclemarker::vehicleInfo(WebMapKind::Wyditu, records[popup]));
    records.clear();
    if (zoomsIn) {
        QVERIFY2(after > zoom, qPrintable(QString::number(after)));
        // Every vehicle of the group is still in view, no longer as one circle.
        const QVariantMap s = shown(w);
        // Vehicles alone and those counted in groups must add up to the twenty. The alarmed two
        // are listed under "raised" and do not enter the sum.
        int inView = s.value(QStringLiteral("alone")).toList().size();
        for (const QVariant &g : s.value(QStringLiteral("groups")).toList())
            inView += g.toMap().value(QStringLiteral("n")).toInt();
        QCOMPARE(inView, 20);
        // The one circle must have broken up, either into several groups or into single vehicles.
        QVERIFY(s.value(QStringLiteral("groups")).toList().size() != 1);
    } else {
        QCOMPARE(after, zoom);
    }
    // Leaves the shared page without a pop-up or vehicles, which a later row or test could mistake
    // for its own.
    js(w, QStringLiteral("rovmap.map.closePopup(); clearOverlays(); 1"));
    QVERIFY(errors.isEmpty());
}

void TestWebMapWindow::fleetPopupTextsComeFromTheClient_data()
{
    // Not Google: its page takes the fleet marker by marker.
    QTest::addColumn<WebMapKind>("kind");
    QTest::newRow("51ditu") << WebMapKind::Wyditu;
    QTest::newRow("amap") << WebMapKind::Amap;
    QTest::newRow("generic") << WebMapKind::Generic;
    QTest::newRow("baidu") << WebMapKind::Baidu;
}

void TestWebMapWindow::fleetPopupTextsComeFromTheClient()
{
    QFETCH(WebMapKind, kind);
    WebMapWindow *w = window(kind);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    // Wraps the page's batch function so that the list it receives is kept as JSON in
    // rovmap.lastBatch before being passed on. The original is held in rovmap.takeBatch and put
    // back at the end of the test.
    js(w,
        QStringLiteral("clearOverlays();rovmap.map.closePopup();var f=window.addpoiLables;"
                       "rovmap.takeBatch=f;window.addpoiLables=function(l){"
                       "rovmap.lastBatch=JSON.stringify(l);return f(l);};1"));
    const QString a = QStringLiteral("3000000001"), b = QStringLiteral("3000000002");
    records.insert(a, vehicle(a, 113.65, 34.76, 60, QStringLiteral("东北(45)")));
    records.insert(b, vehicle(b, 113.75, 34.86, 0, QStringLiteral("南(180)")));
    // A plate with the characters the batch has to quote.
    VehicleRecord odd
        = vehicle(QStringLiteral("3000000003"), 113.95, 34.96, 0, QStringLiteral("(0)"));
    // An apostrophe, a backslash, a double quote and U+2028, which JavaScript engines may treat as
    // a line end. Any of them would break a script if written into it without escaping.
    odd.plate = QStringLiteral("豫'A\\\"1\u2028");
    // Both records are in the hash before their addresses are taken, since an insertion could move
    // them.
    w->showVehicles({&records[a], &records[b], &odd});
    QCOMPARE(js(w, QStringLiteral("rovmap.fleet.count()")).toInt(), 3);
    // Third vehicle, fifth field: the plate must come back from the page exactly as it was set.
    QCOMPARE(js(w, QStringLiteral("JSON.parse(rovmap.lastBatch)[2][4]")).toString(), odd.plate);
    js(w, QStringLiteral("rovmap.fleet.remove('3000000003');1"));
    // The batch carries key, position, icon and plate, not the pop-up text.
    const QString batch = js(w, QStringLiteral("rovmap.lastBatch")).toString();
    // Checks first that the batch was really recorded, as the checks for absent text below would
    // also pass on an empty string.
    QVERIFY2(batch.contains(a) && batch.contains(records[a].plate), qPrintable(batch));
    for (const QString &part : {records[a].place, records[a].driverInfo, QStringLiteral("车牌")})
        QVERIFY2(!batch.contains(part), qPrintable(batch));

    // A click on the vehicle shows its text, fetched from the client.
    QVERIFY(js(w,
        QStringLiteral(
            "(function(){var p=rovmap.conv('wgs',rovmap.displayFrame,113.65,34.76);"
            "rovmap.map.setView(L.latLng(p[1],p[0]),16,{animate:false});return true;})()"))
                .toBool());
    QVERIFY(clickFleet(w, a));
    QTRY_COMPARE(openPopup(w), popupText(kind, records[a]));

    // b gets a marker of its own (picked): reports in fleet batches move it; its open pop-up
    // shows the fresh text, a closed one gets it when it opens.
    const QString marker = QStringLiteral("rovmap.markers()['%1']").arg(b);
    // From here on b has a marker of its own, and showVehicles() has to update that marker instead
    // of adding b to the canvas.
    w->showVehicle(&records[b], false, true);
    js(w, marker + QStringLiteral(".openPopup();1"));
    records[b].speed = 33.5;
    records[b].place = QStringLiteral("河南省开封市");
    w->showVehicles({&records[b]});
    QTRY_COMPARE(openPopup(w), popupText(kind, records[b]));
    js(w, QStringLiteral("rovmap.map.closePopup();1"));
    // The text as it stood at the last opening, taken before the place changes. The closed pop-up
    // must still hold it after the next batch and is renewed when it opens again.
    const QString shownBefore = popupText(kind, records[b]);
    records[b].place = QStringLiteral("河南省洛阳市");
    w->showVehicles({&records[b]});
    QCOMPARE(js(w, marker + QStringLiteral(".getPopup().getContent()")).toString(), shownBefore);
    js(w, marker + QStringLiteral(".openPopup();1"));
    QTRY_COMPARE(openPopup(w), popupText(kind, records[b]));

    js(w,
        QStringLiteral("window.addpoiLables=rovmap.takeBatch;rovmap.map.closePopup();"
                       "clearOverlays();1"));
    records.clear();
    QVERIFY(errors.isEmpty());
}

// Ways to start a drawing. The Mode values go through setDrawMode(), Mode0Point uses the point
// tool with drawMode 2 still set, and PointByKey places its point with the Enter key instead of a
// click. The remaining values call the window's own tool methods.
enum class Tool {
    Rectangle,
    Circle,
    Polygon,
    Line,
    SearchRectangle,
    Point,
    Mode2,
    Mode3,
    Mode4,
    Mode0Point,
    PointByKey
};
Q_DECLARE_METATYPE(Tool)

void TestWebMapWindow::drawingTools_data()
{
    QTest::addColumn<WebMapKind>("kind");
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<int>("code"); // -1: the 51ditu rectangle search
    QTest::addColumn<bool>("offsetFrame"); // the text stays in the page's offset frame
    const auto W = WebMapKind::Wyditu, M = WebMapKind::Amap, I = WebMapKind::Generic,
               B = WebMapKind::Baidu;
    // The code depends on the page as well as on the shape. A rectangle is 6 from 51ditu but 2
    // from the other pages here, and a circle is 9 except from the generic page, which reports 3.
    QTest::newRow("51 rectangle") << W << Tool::Rectangle << 6 << false;
    QTest::newRow("51 circle") << W << Tool::Circle << 9 << false;
    QTest::newRow("51 polygon") << W << Tool::Polygon << 7 << false;
    QTest::newRow("51 line") << W << Tool::Line << 8 << false;
    QTest::newRow("51 search rectangle") << W << Tool::SearchRectangle << -1 << false;
    QTest::newRow("amap rectangle") << M << Tool::Rectangle << 2 << false;
    QTest::newRow("amap selection") << M << Tool::SearchRectangle << 2 << false;
    QTest::newRow("amap mode 2") << M << Tool::Mode2 << 2 << false;
    QTest::newRow("amap circle") << M << Tool::Circle << 9 << false;
    QTest::newRow("amap polygon") << M << Tool::Polygon << 7 << false;
    QTest::newRow("amap line") << M << Tool::Line << 8 << false;
    QTest::newRow("amap point") << M << Tool::Point << 0 << false;
    QTest::newRow("amap point by Enter") << M << Tool::PointByKey << 0 << false;
    QTest::newRow("generic selection") << I << Tool::SearchRectangle << 2 << false;
    QTest::newRow("generic mode 2") << I << Tool::Mode2 << 2 << false;
    QTest::newRow("generic mode 3") << I << Tool::Mode3 << 3 << false;
    // The one row whose text stays in the offset frame, so its expected points are converted
    // before the comparison.
    QTest::newRow("generic mode 4") << I << Tool::Mode4 << 4 << true;
    QTest::newRow("generic point") << I << Tool::Point << 0 << false;
    QTest::newRow("generic point after a selection") << I << Tool::Mode0Point << 0 << false;
    QTest::newRow("baidu rectangle") << B << Tool::Rectangle << 2 << false;
    QTest::newRow("baidu mode 2") << B << Tool::Mode2 << 2 << false;
    QTest::newRow("baidu circle") << B << Tool::Mode3 << 9 << false;
    QTest::newRow("baidu polygon") << B << Tool::Polygon << 7 << false;
    QTest::newRow("baidu line") << B << Tool::Line << 8 << false;
    QTest::newRow("baidu point") << B << Tool::Point << 0 << false;
    QTest::newRow("baidu point by Enter") << B << Tool::PointByKey << 0 << false;
}

void TestWebMapWindow::drawingTools()
{
    QFETCH(WebMapKind, kind);
    QFETCH(Tool, tool);
    QFETCH(int, code);
    QFETCH(bool, offsetFrame);
    WebMapWindow *w = window(kind);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    QSignalSpy search(w, &WebMapWindow::rectangleSearch);
    // drawMode belongs to the shared window and would otherwise carry over from the row before.
    // Centre and zoom are set so that the points clicked below lie around the middle of the view.
    w->drawMode = 0;
    w->centreAt(113.7, 34.75);
    w->applyZoom(10);
    callbacks = 0;

    // points the operator clicks, WGS-84
    QList<QPointF> clicks;
    // Name of the plugin's drawing class whose shape has no natural last click and must be
    // completed by a call. It stays empty for rectangles, circles and points, which end by
    // themselves.
    QString finish;
    switch (tool) {
    case Tool::Rectangle:
        w->drawRectangle();
        break;
    case Tool::Circle:
        w->drawCircle();
        break;
    case Tool::Polygon:
        w->drawPolygon();
        finish = QStringLiteral("Polygon");
        break;
    case Tool::Line:
        w->drawLine();
        finish = QStringLiteral("Line");
        break;
    case Tool::SearchRectangle:
        w->drawMode = 2;
        w->selectRectangleTool();
        break;
    case Tool::Point:
    case Tool::PointByKey:
        w->selectPointTool();
        break;
    // The draw mode an area search left behind does not change how the point is read.
    case Tool::Mode0Point:
        w->drawMode = 2;
        w->selectPointTool();
        break;
    case Tool::Mode2:
        w->setDrawMode(2);
        break;
    case Tool::Mode3:
        w->setDrawMode(3);
        break;
    case Tool::Mode4:
        w->setDrawMode(4);
        finish = QStringLiteral("Polygon");
        break;
    }
    const bool circle = tool == Tool::Circle || tool == Tool::Mode3;
    const bool point = tool == Tool::Point || tool == Tool::Mode0Point;
    if (point)
        clicks = {{113.71, 34.76}};
    else if (tool == Tool::PointByKey)
        clicks = {}; // the map's centre
    else if (circle)
        clicks = {{113.7, 34.75}, {113.73, 34.75}};
    else if (finish.isEmpty())
        clicks = {{113.6, 34.7}, {113.8, 34.85}}; // south-west, north-east
    else
        clicks = {{113.6, 34.7}, {113.8, 34.72}, {113.7, 34.86}};
    // A round trip to the page, so the tool is active before the first click is sent.
    js(w, QStringLiteral("1"));
    for (const QPointF &p : clicks)
        click(w, p.x(), p.y());
    // Nothing has been clicked so far, since the list was empty. Enter places the point at the
    // centre of the map, which was set to 113.7,34.75 above, and that becomes the expected
    // position.
    if (tool == Tool::PointByKey) {
        js(w,
            QStringLiteral(
                "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'})); true"));
        clicks = {{113.7, 34.75}};
    }
    if (!finish.isEmpty())
        js(w, QStringLiteral("rovmap.map.pm.Draw.%1._finishShape()").arg(finish));

    if (code < 0) {
        // The 51ditu search rectangle leaves through a signal with west, south, east and north as
        // separate numbers, and must not be reported through the callback as well.
        QTRY_COMPARE_WITH_TIMEOUT(search.size(), 1, 5000);
        const QList<QVariant> r = search.first();
        QVERIFY(std::fabs(r[0].toDouble() - clicks[0].x()) < kFrameTolerance);
        QVERIFY(std::fabs(r[1].toDouble() - clicks[0].y()) < kFrameTolerance);
        QVERIFY(std::fabs(r[2].toDouble() - clicks[1].x()) < kFrameTolerance);
        QVERIFY(std::fabs(r[3].toDouble() - clicks[1].y()) < kFrameTolerance);
        QCOMPARE(callbacks, 0);
        return;
    }
    // Waits for exactly one report; a tool that reported twice would fail here or in the
    // comparison of its text.
    QTRY_COMPARE_WITH_TIMEOUT(callbacks, 1, 5000);
    QCOMPARE(int(lastCode), code);
    QList<double> n = numbersIn(lastText);
    if (circle) {
        // "radius;lon,lat" for maptoclient, "lon,lat,radius" for the generic map
        QCOMPARE(n.size(), 3);
        // The radius is taken out of the list so that centre coordinates are left for the common
        // comparison below.
        const double radius = code == 9 ? n.takeFirst() : n.takeLast();
        // The second click lies 0.03 degrees east of the centre, about 2.74 km at this latitude.
        // Two percent, some 55 metres, allows for the page's own way of measuring.
        const double expected
            = distanceMetres(clicks[0].x(), clicks[0].y(), clicks[1].x(), clicks[1].y());
        QVERIFY2(std::fabs(radius - expected) < expected * 0.02, qPrintable(lastText));
        if (code == 3)
            QVERIFY(lastText.contains(
                QRegularExpression(QStringLiteral("^\\d+\\.\\d{6},\\d+\\.\\d{6},\\d+\\.\\d{2}$"))));
        // The second click just set the radius and is not part of the text, so the centre alone is
        // compared.
        clicks = {clicks[0]};
    }
    // Polygon and line texts close with ";", a separator that numbersIn() skips, so it needs a
    // check of its own.
    if (!finish.isEmpty())
        QVERIFY2(lastText.endsWith(QLatin1Char(';')), qPrintable(lastText));
    QCOMPARE(n.size(), clicks.size() * 2);
    for (int i = 0; i < clicks.size(); ++i) {
        double ex = clicks[i].x(), ey = clicks[i].y();
        if (offsetFrame)
            wgs.toMapFrame(ex, ey, ex, ey);
        QVERIFY2(std::fabs(n[2 * i] - ex) < kFrameTolerance
                && std::fabs(n[2 * i + 1] - ey) < kFrameTolerance,
            qPrintable(lastText));
    }
    QVERIFY(errors.isEmpty());
}

void TestWebMapWindow::escapeCancelsDrawing()
{
    WebMapWindow *w = window(WebMapKind::Amap);
    callbacks = 0;
    w->drawRectangle();
    // Sends the queued drawing call, so that the check sees the mode switched on before Escape
    // ends it.
    js(w, QStringLiteral("1"));
    QVERIFY(js(w, QStringLiteral("rovmap.map.pm.globalDrawModeEnabled()")).toBool());
    js(w,
        QStringLiteral(
            "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); true"));
    QVERIFY(!js(w, QStringLiteral("rovmap.map.pm.globalDrawModeEnabled()")).toBool());
    // These two clicks would complete a rectangle if the drawing were still active.
    click(w, 113.6, 34.7);
    click(w, 113.8, 34.85);
    // A report that must not come cannot be waited for, so a short pause gives a wrong one time to
    // arrive.
    QTest::qWait(50);
    QCOMPARE(callbacks, 0);
}

void TestWebMapWindow::pageTextsAreChinese()
{
    QFETCH(WebMapKind, kind);
    WebMapWindow *w = window(kind);
    w->centreAt(113.7, 34.75);
    w->applyZoom(10);
    // What the operator reads: tips, control texts and the drawing hints at each step of every
    // shape (the first point, the ones after it), the drawing given up before it completes.
    const QStringList texts = js(w, QStringLiteral(R"((function () {
      var m = rovmap.map, out = [], c = m.getCenter();
      function grab() {
        document.querySelectorAll('[title]').forEach(function (e) {
          out.push(e.getAttribute('title'));
        });
        document.querySelectorAll('.leaflet-control, .leaflet-tooltip').forEach(function (e) {
          out.push(e.textContent);
        });
      }
      function at(dx, dy) {
        var ll = L.latLng(c.lat + dy, c.lng + dx);
        return { latlng: ll, layerPoint: m.latLngToLayerPoint(ll),
                 containerPoint: m.latLngToContainerPoint(ll),
                 originalEvent: { clientX: 0, clientY: 0, target: m.getContainer() } };
      }
      grab();
      ['Rectangle', 'Circle', 'Polygon', 'Line', 'Marker'].forEach(function (shape) {
        m.pm.enableDraw(shape, { snappable: false, finishOn: null });
        m.fire('mousemove', at(0, 0)); grab();
        if (shape !== 'Marker') {
          m.fire('click', at(0, 0)); m.fire('mousemove', at(0.05, 0.02)); grab();
          if (shape === 'Polygon' || shape === 'Line') {
            m.fire('click', at(0.05, 0.02)); m.fire('mousemove', at(0.08, 0.05)); grab();
          }
        }
        m.pm.disableDraw();
      });
      return out;
    })())"))
                                  .toStringList();
    // The hints were there to be read.
    for (const QString &expected : {u"放大"_qs, u"缩小"_qs, u"单击放置首个顶点"_qs, u"单击完成"_qs})
        QVERIFY2(texts.contains(expected), qPrintable(expected));
    // Names stay as they are, and so does the unit the client writes into track point labels
    // ("Km/h"); no other word is in Latin letters.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // Taken by value because the permitted names are cut out of the text before the search. The
    // pattern wants two Latin letters in a row, so a single letter passes.
    for (QString text : texts) {
        text.remove(u"Leaflet"_qs).remove(u"OpenStreetMap"_qs).remove(u" Km/h"_qs);
        QVERIFY2(!word.match(text).hasMatch(), qPrintable(text));
    }
    // The script tried five shapes on the shared page and must leave no drawing mode active.
    QVERIFY(!js(w, QStringLiteral("rovmap.map.pm.globalDrawModeEnabled()")).toBool());
}

void TestWebMapWindow::pointToolWhereThePageReportsPoints()
{
    QFETCH(WebMapKind, kind);
    WebMapWindow *w = window(kind);
    const bool reports
        = kind == WebMapKind::Amap || kind == WebMapKind::Generic || kind == WebMapKind::Baidu;
    QCOMPARE(w->hasPointTool(), reports);
    // Called for all five kinds: where the page reports no points, the call must leave drawing
    // off.
    w->selectPointTool();
    QCOMPARE(js(w, QStringLiteral("rovmap.map.pm.globalDrawModeEnabled()")).toBool(), reports);
    // Ends the tool where it was started, so the next row begins without a drawing.
    js(w,
        QStringLiteral(
            "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); true"));
    QVERIFY(!js(w, QStringLiteral("rovmap.map.pm.globalDrawModeEnabled()")).toBool());
}

void TestWebMapWindow::measuring_data()
{
    QTest::addColumn<WebMapKind>("kind");
    // True starts measuring through setDrawMode(5), false through measureDistance().
    QTest::addColumn<bool>("ruler");
    QTest::newRow("51 ceju") << WebMapKind::Wyditu << false;
    QTest::newRow("google ceju") << WebMapKind::Google << false;
    QTest::newRow("amap mode 5") << WebMapKind::Amap << true;
    QTest::newRow("generic ruler") << WebMapKind::Generic << true;
    QTest::newRow("baidu ruler") << WebMapKind::Baidu << true;
}

void TestWebMapWindow::measuring()
{
    QFETCH(WebMapKind, kind);
    QFETCH(bool, ruler);
    WebMapWindow *w = window(kind);
    w->centreAt(113.7, 34.75);
    w->applyZoom(10);
    callbacks = 0;
    if (ruler)
        w->setDrawMode(5);
    else
        w->measureDistance();
    // Emptied after the tool is on, so an earlier result cannot pass for this one: null reads as 0
    // and fails the comparison. The js() call also sends the queued tool call ahead of the clicks.
    js(w, QStringLiteral("rovmap.lastMeasure = null"));
    click(w, 113.6, 34.7);
    click(w, 113.8, 34.7);
    js(w, QStringLiteral("rovmap.map.pm.Draw.Line._finishShape()"));
    const double measured = js(w, QStringLiteral("rovmap.lastMeasure")).toDouble();
    const double expected = distanceMetres(113.6, 34.7, 113.8, 34.7);
    // The expected length is about 18.3 km, so two percent allow a difference of some 370 metres.
    QVERIFY2(
        std::fabs(measured - expected) < expected * 0.02, qPrintable(QString::number(measured)));
    QTest::qWait(50);
    QCOMPARE(callbacks, 0); // measuring reports nothing
    // Mode 5 would otherwise stay set in the shared window.
    w->drawMode = 0;
}

void TestWebMapWindow::amapFencesAndLabels()
{
    WebMapWindow *w = window(WebMapKind::Amap);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    w->clearMap();
    // The first argument chooses how the text is read: 2 a polygon, 0 two opposite corners, 1 a
    // radius and a centre, 3 a line. The last one is the key under which the page stores the
    // fence. JavaScript lists whole-number keys in ascending order, so the joined keys are
    // predictable.
    w->addFence(2, QStringLiteral("113.6,34.7;113.8,34.72;113.7,34.86;"), 12);
    w->addFence(0, QStringLiteral("113.5,34.6;113.55,34.65"), 13);
    w->addFence(1, QStringLiteral("800;113.7,34.75"), 14);
    w->addFence(3, QStringLiteral("113.6,34.7;113.8,34.72;"), 15);
    QCOMPARE(js(w, QStringLiteral("Object.keys(rovmap.fences()).join(',')")).toString(),
        QStringLiteral("12,13,14,15"));
    QCOMPARE(js(w, QStringLiteral("rovmap.fences()[14].getRadius()")).toDouble(), 800.0);
    w->addLabel(QStringLiteral("加油站"), QString(), 113.7, 34.75);
    // The second argument names the label that the new one replaces, so 加油站 disappears and one
    // label is left.
    w->addLabel(QStringLiteral("新站"), QStringLiteral("加油站"), 113.71, 34.76);
    QCOMPARE(js(w, QStringLiteral("Object.keys(rovmap.labels()).join(',')")).toString(),
        QStringLiteral("新站"));
    w->deleteLabel(QStringLiteral("新站"));
    QCOMPARE(js(w, QStringLiteral("Object.keys(rovmap.labels()).length")).toInt(), 0);
    QVERIFY(errors.isEmpty());
    // fence points the page cannot read: the error reaches the caller
    w->addFence(2, QStringLiteral("garbage"), 16);
    QTRY_COMPARE(errors.size(), 1);
    QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("addOverlay")));
}

// The playback's stops and its highlighted part of the track: each call replaces the last.
void TestWebMapWindow::trackStopsAndHighlight()
{
    WebMapWindow *w = window(WebMapKind::Generic);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    w->clearMap();
    // Longitudes and latitudes are separate comma lists and the texts are split at line ends;
    // entry n of each belongs to the same stop.
    w->showTrackStops(QStringLiteral("116.4,116.5"), QStringLiteral("39.9,39.95"),
        QStringLiteral("1 停留6分00秒\n2 停留1小时00分"));
    QCOMPARE(js(w, QStringLiteral("rovmap.stopMarks().getLayers().length")).toInt(), 2);
    QCOMPARE(js(w, QStringLiteral("rovmap.stopMarks().getLayers()[1].getTooltip().getContent()"))
                 .toString(),
        QStringLiteral("2 停留1小时00分"));
    // Fewer stops than before, so leftovers of the last call would show in the count. The text is
    // shown literally, hence the escaped form expected for its tag.
    w->showTrackStops(QStringLiteral("116.45"), QStringLiteral("39.92"), QStringLiteral("1 <b>"));
    QCOMPARE(js(w, QStringLiteral("rovmap.stopMarks().getLayers().length")).toInt(), 1);
    QCOMPARE(js(w, QStringLiteral("rovmap.stopMarks().getLayers()[0].getTooltip().getContent()"))
                 .toString(),
        QStringLiteral("1 &lt;b&gt;"));
    // Three positions become a line. The single position of the next call cannot, and is drawn as
    // a circle instead, recognised by its getRadius method.
    w->highlightTrack(QStringLiteral("116.4,116.42,116.45"), QStringLiteral("39.9,39.91,39.92"));
    QCOMPARE(js(w, QStringLiteral("rovmap.highlight().getLatLngs().length")).toInt(), 3);
    QVERIFY(js(w, QStringLiteral("rovmap.overlays.hasLayer(rovmap.highlight())")).toBool());
    w->highlightTrack(QStringLiteral("116.45"), QStringLiteral("39.92"));
    QVERIFY(js(w, QStringLiteral("!!rovmap.highlight().getRadius")).toBool());
    // Clearing must also drop the page's references, as a later call would otherwise try to
    // replace layers that are gone.
    w->clearMap();
    QVERIFY(js(w, QStringLiteral("rovmap.stopMarks() === null && rovmap.highlight() === null"))
                .toBool());
    QVERIFY(errors.isEmpty());
}

void TestWebMapWindow::saveAndReload_data()
{
    QTest::addColumn<WebMapKind>("kind");
    // Google keeps its zoom under a key of its own, while the other four share one. The centre is
    // stored under the same two keys for all kinds.
    QTest::addColumn<QString>("zoomKey");
    QTest::newRow("51ditu") << WebMapKind::Wyditu << "wymapzoom";
    QTest::newRow("google") << WebMapKind::Google << "gmapzoom";
    QTest::newRow("amap") << WebMapKind::Amap << "wymapzoom";
    QTest::newRow("generic") << WebMapKind::Generic << "wymapzoom";
    QTest::newRow("baidu") << WebMapKind::Baidu << "wymapzoom";
}

void TestWebMapWindow::saveAndReload()
{
    QFETCH(WebMapKind, kind);
    QFETCH(QString, zoomKey);
    WebMapWindow *w = window(kind);
    settings.clear();
    // pageFunctions left a shift in these shared windows, which would move the centre being saved.
    w->shiftX = w->shiftY = 0;
    w->applyZoom(11);
    w->centreAt(114.3, 30.6);
    const double zoom = view(w).zoom;
    // saveView() asks the page and stores the answer later, so the zoom key is polled for before
    // the values are read.
    w->saveView();
    QTRY_VERIFY(settings.contains(zoomKey));
    QCOMPARE(settings.value(zoomKey).toDouble(), zoom);
    const double savedX = settings.value(QStringLiteral("mapCenterX")).toDouble();
    const double savedY = settings.value(QStringLiteral("mapCenterY")).toDouble();
    // centreAt passes the position as it is: the shifted kinds draw it in the offset frame
    double ex = 114.3, ey = 30.6;
    if (webmapkind::shiftsCentre(kind))
        wgs.toWgs(ex, ey, ex, ey);
    QVERIFY2(std::fabs(savedX - ex) < kFrameTolerance && std::fabs(savedY - ey) < kFrameTolerance,
        qPrintable(QStringLiteral("%1 %2").arg(savedX).arg(savedY)));

    // a new window shows the saved view, and saving it again does not move it
    settings.insert(zoomKey, QStringLiteral("9"));
    // A window beside the shared ones, deleted at the end of the test.
    std::unique_ptr<WebMapWindow> again(open(kind, programDir.path()));
    QTRY_COMPARE_WITH_TIMEOUT(view(again.get()).zoom, 9.0, 5000);
    // With the key taken out, its return tells that the second save has been answered. Without
    // this, the old value would be compared with itself.
    settings.remove(QStringLiteral("mapCenterX"));
    again->saveView();
    QTRY_VERIFY(settings.contains(QStringLiteral("mapCenterX")));
    QVERIFY2(std::fabs(settings.value(QStringLiteral("mapCenterX")).toDouble() - savedX)
                < kFrameTolerance
            && std::fabs(settings.value(QStringLiteral("mapCenterY")).toDouble() - savedY)
                < kFrameTolerance,
        qPrintable(settings.value(QStringLiteral("mapCenterX")) + QLatin1Char(' ')
            + settings.value(QStringLiteral("mapCenterY"))));
    settings.clear();
}

// Opens a window on an empty folder and calls through its interface. Nothing may crash or hang,
// the failures have to surface as script errors, and the window must still finish a reload
// afterwards.
void TestWebMapWindow::missingPage()
{
    QTemporaryDir empty;
    settings.clear();
    std::unique_ptr<WebMapWindow> w(open(WebMapKind::Amap, empty.path()));
    QSignalSpy errors(w.get(), &WebMapWindow::scriptError);
    VehicleRecord v = vehicle(QStringLiteral("1"), 113.7, 34.7, 10, QStringLiteral("(10)"));
    w->zoomOutMap();
    w->zoomInMap();
    w->selectPanTool();
    w->measureDistance();
    // No view has been reported, so the stored zoom is still 0, as are the centre coordinates
    // checked further down.
    QCOMPARE(w->currentZoom(), 0.0);
    w->applyZoom(3);
    w->centreAt(113, 34);
    w->showVehicle(&v, true, true);
    w->showTrackPoint(&v, true, true);
    w->addSegment(1, 2, 3, 4);
    w->addPolyline(QStringLiteral("1,2"), QStringLiteral("3,4"));
    w->clearMap();
    w->showWholeMap();
    QCOMPARE(w->centreLongitude(), 0.0);
    QCOMPARE(w->centreLatitude(), 0.0);
    w->selectRectangleTool();
    w->setToolbarVisible(true);
    w->setDrawMode(2);
    w->drawCircle();
    w->drawLine();
    w->drawPolygon();
    w->drawRectangle();
    w->addFence(1, QStringLiteral("1;2,3"), 1);
    w->addLabel(QStringLiteral("a"), QString(), 1, 2);
    w->deleteLabel(QStringLiteral("a"));
    w->saveView();
    QTRY_VERIFY(errors.size() >= 3);
    QVERIFY(settings.isEmpty()); // a broken page does not overwrite the saved view
    w->reloadMap();
    QSignalSpy loaded(w.get(), &WebMapWindow::pageLoaded);
    // pageLoaded is also emitted when the page cannot be loaded; open() and other waiting code
    // would otherwise sit out their full timeout.
    QVERIFY(loaded.wait(10000));
}

// Asking the page for its view never turns the event loop inside the call: nothing else can run
// there (a box, the window's deletion). The answer comes later, or not at all once the one who
// asked is gone.
void TestWebMapWindow::viewIsAnsweredLater()
{
    WebMapWindow *w = window(WebMapKind::Wyditu);
    settings.clear();
    // The page is busy for a while after this, so its answers come late.
    js(w,
        QStringLiteral(
            "setTimeout(function(){var t=Date.now();while(Date.now()-t<1000){}},0); true"));
    auto ranInside = std::make_shared<bool>(false);
    // A zero timer fires in the first turn of the event loop. If a call below ran a loop of its
    // own, the flag would be set by the time it is checked.
    QTimer::singleShot(0, this, [ranInside] { *ranInside = true; });
    // The object on whose behalf the first question is asked. Deleting it before the page answers
    // must drop that answer.
    auto gone = std::make_unique<QObject>();
    auto answers = std::make_shared<QStringList>();
    w->requestView(gone.get(), [answers](const MapView &) { *answers << QStringLiteral("gone"); });
    w->requestView(this, [answers](const MapView &) { *answers << QStringLiteral("here"); });
    w->saveView();
    (void)w->currentZoom();
    (void)w->centreLongitude();
    (void)w->centreLatitude();
    QVERIFY(!*ranInside);
    QVERIFY(answers->isEmpty());
    QVERIFY(settings.isEmpty());
    // The page is still busy for about a second, so the object goes while its question is open.
    gone.reset();
    // One page answers in order: once the second is in, the first was dropped.
    QTRY_COMPARE_WITH_TIMEOUT(*answers, QStringList {QStringLiteral("here")}, 10000);
    QTRY_VERIFY(settings.contains(QStringLiteral("wymapzoom")));
    settings.clear();
}

// "保存" of the main window's map bar asks the page and stores its answer; a window deleted
// before the page answers takes the answer with it.
void TestWebMapWindow::saveMapViewWhenTheWindowGoesFirst()
{
    // Turns null when the window is deleted, which the end of the test relies on.
    QPointer<WebMapWindow> made;
    MapGlue::Hooks hooks;
    // Stands in for the program's window factory and keeps a pointer to what it made. open() waits
    // for the page, so the map is ready when selectMapKind() returns.
    hooks.createMap = [&](int) -> MapOperations * {
        made = open(WebMapKind::Wyditu, programDir.path());
        return made.data();
    };
    FleetModel fleet;
    MapGlue glue(settingsAccess(), wgs, fleet, hooks);
    glue.selectMapKind(0);
    QVERIFY(made && made->pageReady());
    settings.clear();
    glue.saveMapView();
    QTRY_VERIFY(settings.contains(QStringLiteral("wymapzoom")));
    QCOMPARE(settings.value(QStringLiteral("wymapzoom")).toDouble(), view(made).zoom);

    settings.clear();
    // Queued before the save, so the deletion runs in the first turn of the event loop after it,
    // while the page's answer is still outstanding. The copied QPointer follows the same window as
    // the original.
    QTimer::singleShot(0, this, [made] { delete made.data(); });
    glue.saveMapView();
    QVERIFY(made); // nothing ran inside the call
    // This wait turns the event loop, and so lets the timer delete the window.
    QTRY_VERIFY(!made);
    // The page went with the window and cancelled the answer.
    QVERIFY(settings.isEmpty());
}

void TestWebMapWindow::callsWhileLoadingKeepTheLastState()
{
    WebMapWindow *w = window(WebMapKind::Wyditu);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    QSignalSpy loaded(w, &WebMapWindow::pageLoaded);
    w->reloadMap();
    // A fleet keeps reporting while the page loads: only the last state of each marker, the
    // view and the layers waits for it.
    VehicleRecord a
        = vehicle(QStringLiteral("1000000001"), 113.0, 34.0, 60, QStringLiteral("(45)"));
    VehicleRecord b = vehicle(QStringLiteral("1000000002"), 113.5, 34.5, 0, QStringLiteral("(0)"));
    VehicleRecord gone
        = vehicle(QStringLiteral("1000000003"), 113.2, 34.2, 0, QStringLiteral("(0)"));
    // Shown before the clear, so the clear has to remove it from the queue. It must be absent once
    // the page has loaded.
    w->showVehicle(&gone, false, true);
    w->clearMap();
    // 20000 calls in all, of four sorts, and each sort keeps one waiting entry. The last round
    // leaves a at longitude 113.4999 and the zoom at 10 + 4999 % 3 = 11.
    for (int i = 0; i < 5000; ++i) {
        a.lon = 113.0 + i * 1e-4;
        b.lat = 34.5 + i * 1e-4;
        w->showVehicle(&a, false, true);
        w->showVehicle(&b, false, true);
        w->centreAt(a.lon, a.lat);
        w->applyZoom(10 + i % 3);
    }
    QCOMPARE(w->pendingCalls(), 5); // clear, two markers, centre, zoom
    // The queue is sent when the page is ready, hence no pending calls directly after the signal.
    QVERIFY(loaded.wait(30000));
    QCOMPARE(w->pendingCalls(), 0);
    QCOMPARE(js(w, QStringLiteral("Object.keys(rovmap.markers()).sort().join(',')")).toString(),
        QStringLiteral("1000000001,1000000002"));
    const QVariantList at = js(w,
        QStringLiteral("(function(){var ll=rovmap.markers()['1000000001'].getLatLng();"
                       "return rovmap.conv(rovmap.displayFrame,'gcj',ll.lng,ll.lat);})()"))
                                .toList();
    // a still holds the values of the last round, so the marker must stand there and not at an
    // earlier position.
    double gx, gy;
    wgs.toMapFrame(a.lon, a.lat, gx, gy);
    QCOMPARE(at.size(), 2);
    QVERIFY(std::fabs(at[0].toDouble() - gx) < kFrameTolerance
        && std::fabs(at[1].toDouble() - gy) < kFrameTolerance);
    QVERIFY2(errors.isEmpty(),
        qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));
}

void TestWebMapWindow::throwingPageFunctions()
{
    WebMapWindow *w = window(WebMapKind::Wyditu);
    QSignalSpy errors(w, &WebMapWindow::scriptError);
    // Replaces two page functions with throwing ones and keeps the originals on window, because
    // the page is used again afterwards.
    js(w,
        QStringLiteral("window.__keep = window.addpoiLable; window.addpoiLable = function(){ throw "
                       "new Error('broken'); };"
                       "window.__keepLine = window.addLine; window.addLine = function(){ throw new "
                       "Error('broken'); };"));
    VehicleRecord v
        = vehicle(QStringLiteral("1000000009"), 113.7, 34.7, 10, QStringLiteral("(10)"));
    // One call whose error the window keeps to itself, one whose error it passes on, and one that
    // works, all in the same batch. The single expected error starts with addLine, so the broken
    // marker call was not reported.
    w->showVehicle(&v, false, true); // swallowed
    w->addSegment(113.7, 34.7, 113.8, 34.8); // passed on in this kind
    w->applyZoom(6); // later calls of the same batch still run
    QCOMPARE(view(w).zoom, 6.0);
    QTRY_COMPARE(errors.size(), 1);
    QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("addLine")));
    js(w,
        QStringLiteral("window.addpoiLable = window.__keep; window.addLine = window.__keepLine;"));

    // the kinds that swallow segment errors
    WebMapWindow *b = window(WebMapKind::Baidu);
    QSignalSpy baiduErrors(b, &WebMapWindow::scriptError);
    // The same failure in the Baidu window: here the segment's error is kept back, and the zoom
    // after it still takes effect.
    js(b,
        QStringLiteral("window.__keepLine = window.addLine; window.addLine = function(){ throw new "
                       "Error('broken'); };"));
    b->addSegment(113.7, 34.7, 113.8, 34.8);
    b->applyZoom(6);
    QCOMPARE(view(b).zoom, 6.0);
    QVERIFY(baiduErrors.isEmpty());
    js(b, QStringLiteral("window.addLine = window.__keepLine;"));
}

void TestWebMapWindow::garbageCallbacks_data()
{
    QTest::addColumn<WebMapKind>("kind");
    QTest::addColumn<QString>("url");
    // The rows fail in different ways: letters in place of numbers, no parts at all, and 1e999,
    // which is too large for a double. The Google row is well formed, but that window reports
    // nothing.
    QTest::newRow("51 letters") << WebMapKind::Wyditu << "maptoclient:0;a,b;c,d";
    QTest::newRow("51 search letters") << WebMapKind::Wyditu << "totellvane:x1=a,y1=b,x2=c,y2=d";
    QTest::newRow("amap no parts") << WebMapKind::Amap << "maptoclient:";
    QTest::newRow("generic letters") << WebMapKind::Generic << "totellvane:q,w,e,r";
    QTest::newRow("baidu huge") << WebMapKind::Baidu << "maptoclient:1;1e999;1,2";
    QTest::newRow("google any") << WebMapKind::Google << "maptoclient:0;1,2;3,4";
}

void TestWebMapWindow::garbageCallbacks()
{
    QFETCH(WebMapKind, kind);
    QFETCH(QString, url);
    WebMapWindow *w = window(kind);
    // With mode 2 set, a window that goes by the draw mode would try to read a rectangle out of
    // the text.
    w->drawMode = 2;
    callbacks = 0;
    QSignalSpy search(w, &WebMapWindow::rectangleSearch);
    // Remembered so that the end of the test can tell that the page itself is still the one shown.
    const QUrl before = w->mapview()->url();
    js(w, QStringLiteral("window.location.href = %1").arg(QStringLiteral("'%1'").arg(url)));
    // a good report after it arrives, so the garbage one has been handled by then
    js(w, QStringLiteral("window.location.href = 'maptoclient:9;1,2'"));
    QTest::qWait(100);
    // Counts both navigations: neither may have produced a callback or a rectangle search.
    QCOMPARE(callbacks, 0);
    QCOMPARE(search.size(), 0);
    QCOMPARE(w->mapview()->url(), before); // the navigation was cancelled
    QVERIFY(view(w).zoom > 0); // and the page still answers
    w->drawMode = 0;
}

void TestWebMapWindow::onlineTiles()
{
    QFETCH(WebMapKind, kind);
    WebMapWindow *w = window(kind);
    // Lives for this test alone, so the tiles are switched off again below before the server
    // closes.
    TileServer server;
    QVERIFY(server.isListening());
    const QString url
        = QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server.serverPort());
    // the page's tile settings pointed at the local server, as an operator would edit tiles.js
    js(w,
        QStringLiteral("ROVMAP_TILES.gcj.url = ROVMAP_TILES.bd.url = ROVMAP_TILES.wgs.url = '%1'; "
                       "rovmap.addTiles(); true")
            .arg(url));
    // Polled because tiles are requested and decoded in the background. One loaded tile shows that
    // address, request and display work together.
    QTRY_VERIFY_WITH_TIMEOUT(
        js(w, QStringLiteral("document.querySelectorAll('.leaflet-tile-loaded').length")).toInt()
            > 0,
        10000);
    QVERIFY(server.requests > 0);
    QVERIFY(view(w).zoom > 0); // the page keeps answering while tiles load
    // addTiles() is called again because the setting alone does not take away the layer that is
    // already on the map.
    js(w, QStringLiteral("ROVMAP_TILES.enabled = false; rovmap.addTiles(); true"));
    QCOMPARE(js(w, QStringLiteral("document.querySelectorAll('.leaflet-tile').length")).toInt(), 0);
}

void TestWebMapWindow::screenshots()
{
    const QString dir = qEnvironmentVariable("ROVLANE_MAP_SHOTS");
    if (dir.isEmpty())
        QSKIP("set ROVLANE_MAP_SHOTS to a folder to take screenshots");
    QDir().mkpath(dir);
    for (WebMapWindow *w : std::as_const(windows)) {
        js(w, QStringLiteral("clearOverlays()"));
        w->setToolbarVisible(true);
        QList<VehicleRecord> cars
            = {vehicle(QStringLiteral("3000000001"), 113.62, 34.75, 50, QStringLiteral("东北(45)")),
                vehicle(QStringLiteral("3000000002"), 113.70, 34.80, 0, QStringLiteral("南(180)")),
                vehicle(QStringLiteral("3000000003"), 113.76, 34.72, 30, QStringLiteral("西(270)"),
                    QStringLiteral("超速报警")),
                vehicle(QStringLiteral("3000000004"), 113.55, 34.70, 70, QStringLiteral("东(90)"))};
        for (const VehicleRecord &v : cars)
            w->showVehicle(&v, false, true);
        // A zigzag of eight steps: longitude grows by 0.02 each time, latitude rises by 0.024 on
        // even steps and falls by 0.012 on odd ones. It runs from 113.58,34.68 to 113.74,34.728,
        // past the vehicles placed above.
        double lon = 113.58, lat = 34.68;
        for (int i = 0; i < 8; ++i) {
            VehicleRecord p
                = vehicle(QStringLiteral("3000000001"), lon, lat, 40, QStringLiteral("(30)"));
            // Track points are stored by report time, so without different minutes each would
            // replace the one before.
            p.reportTime = p.reportTime.addSecs(60 * i);
            w->showTrackPoint(&p, false, true);
            w->addSegment(lon, lat, lon + 0.02, lat + 0.012 * (i % 2 ? -1 : 2));
            lon += 0.02;
            lat += 0.012 * (i % 2 ? -1 : 2);
        }
        // a fence (the page function is there in every kind; only the AMap window calls it)
        js(w,
            QStringLiteral(
                "(function(){var p=rovmap.cfg.inputFrame==='wgs'?[113.64,34.77,113.74,34.84]:"
                "[].concat(rovmap.conv('wgs','gcj',113.64,34.77),rovmap.conv('wgs','gcj',113.74,34."
                "84));"
                "addOverlay(7,p[0]+','+p[1]+';'+p[2]+','+p[3]+';',0);})()"));
        w->applyZoom(11);
        w->centreAt(113.68, 34.76);
        // Opens the second car's pop-up so that the picture shows one. The key follows the kind as
        // in vehicles(), and the && skips the call when there is no such marker.
        js(w,
            QStringLiteral("rovmap.markers()['%1'] && rovmap.markers()['%1'].openPopup(); true")
                .arg(w->kind() == WebMapKind::Google ? QStringLiteral("car:豫A00002")
                                                     : QStringLiteral("3000000002")));
        // No signal tells that the page has finished painting, so the picture is taken after a
        // short pause.
        QTest::qWait(600);
        const QString file
            = QDir(dir).filePath(QStringLiteral("map-kind%1.png").arg(int(w->kind())));
        QVERIFY(w->grab().save(file));
        // the province around, and the whole country: offline basemap only
        w->applyZoom(6);
        w->centreAt(113.0, 33.5);
        QTest::qWait(400);
        QVERIFY(w->grab().save(
            QDir(dir).filePath(QStringLiteral("map-kind%1-province.png").arg(int(w->kind())))));
        w->applyZoom(4);
        w->centreAt(104, 35);
        QTest::qWait(400);
        QVERIFY(w->grab().save(
            QDir(dir).filePath(QStringLiteral("map-kind%1-china.png").arg(int(w->kind())))));
        w->setToolbarVisible(false);
    }
}

// Replaces QTEST_MAIN because the environment has to be prepared before the application object
// exists; the browser engine reads these variables when it starts.
int main(int argc, char **argv)
{
    // Offscreen, no sandbox, and no network at all: every request goes to a closed local port,
    // except loopback ones (Chromium never sends those to a proxy), where the tile test serves.
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
        "--no-sandbox --disable-gpu --proxy-server=http://127.0.0.1:9");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute takes effect only if it is set
    // before the application is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Declared after the application and so destroyed before it, while Qt is still usable for the
    // members.
    TestWebMapWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webmapwindow.moc"

// The map glue with the real map windows and pages (QtWebEngine offscreen, no network): every
// MapCallBack code reaches the right window with the right text, the whole-fleet batch reaches
// the page, and the track replay runs on a fixture track.
#include "core/gbk.h"
#include "fleet/fleetmodel.h"
#include "link/asynccall.h"
#include "maps/mapresources.h"
#include "maps/ntuwgsconverter.h"
#include "maps/ui/areasearchwindow.h"
#include "maps/ui/fenceeditdialog.h"
#include "maps/ui/fencemanagerwindow.h"
#include "maps/ui/localmapwindow.h"
#include "maps/ui/mapwindow.h"
#include "maps/ui/mapworkbench.h"
#include "maps/ui/markerdialog.h"
#include "maps/ui/trackplaybackwindow.h"
#include "maps/ui/webmapwindow.h"
#include "maps/vehiclemarker.h"
#include "pageeval.h"
#include "widgets/appdialogs.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

// Keeps one MapWorkbench alive across the slots, which Qt Test runs in declaration order, so open
// windows, vehicle positions and collected texts carry over from slot to slot. select() brings a
// web map up and waits for its page, report() makes that page navigate to a callback URL, and the
// slot then polls for the window or list the callback should fill. js() sends queued calls before
// it evaluates an expression, so page state read through it includes them. The two place lookup
// tests use a PlaybackRig instead of the workbench.
class TestMapWorkbench : public QObject
{
    Q_OBJECT

    QTemporaryDir programDir;
    // Declared ahead of bench together with fleet and mapArea, because the workbench context
    // stores pointers to the three. Members are destroyed in reverse order, so they outlive the
    // workbench even if cleanupTestCase is not reached.
    NtuWgsConverter wgs;
    QHash<QString, QString> settings;
    FleetModel fleet;
    // The test's vehicles by device number, records of the fleet.
    QHash<QString, VehicleRecord *> records;
    QWidget mapArea;
    std::unique_ptr<MapWorkbench> bench;
    // Texts of the message boxes, recorded by the hook from initTestCase. The list grows over the
    // whole run, so a test that compares it has to clear it first.
    QStringList boxes;
    // Lines the workbench passes to the fences.sendLine callback; it accumulates in the same way
    // as boxes.
    QStringList sent;
    QStringList errors;

    // Yields null when there is no current window or it is not a web map. select() checks for
    // that; report() and the tests rely on a preceding select().
    WebMapWindow *current() { return qobject_cast<WebMapWindow *>(bench->currentWindow()); }
    QVariant js(WebMapWindow *w, const QString &expression);
    void select(int kind);
    void report(const QString &url);

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void callbacks_data();
    void callbacks();
    void areaSearch();
    void pickedPointOpensTheMarkerDialog_data();
    void pickedPointOpensTheMarkerDialog();
    void wholeFleetBatch();
    void scriptErrorsReachTheBox();
    void replayOnFixtureTrack();
    void placesStayWithTheirTrack();
    void localMapRectangleSearchesOnce_data();
    void localMapRectangleSearchesOnce();
    void doubleClickKeepsThePlaceWalk();
};

namespace {

// A playback window on a plain map whose service hands out the given tracks in turn and whose
// address lookup waits at its first call until the test lets it go.
struct PlaybackRig
{
    // Starts without permits, so the first acquire() blocks its worker thread until
    // finishLookups() releases one.
    QSemaphore firstLookup;
    // Atomic because resolve counts on a worker thread while the test polls the value from its
    // own.
    std::atomic_int lookups {0};
    QStringList tracks;
    // Index of the track the next fetch returns. It moves on after each reply, so the second query
    // gets the second plate; past the end of the list, value() gives an empty plate.
    int fetched = 0;
    std::unique_ptr<TrackPlaybackWindow> window;

    // The callbacks capture this, so the rig must not go before the window that holds them. window
    // is the last member and is therefore destroyed first, ahead of the semaphore and the
    // counters.
    PlaybackRig()
    {
        TrackPlaybackWindow::Context c;
        c.createMap = [](QWidget *parent) { return new MapWindow(parent); };
        c.service = [] {
            QueryAccess access;
            access.settings.append(QStringLiteral("historyurl=http://127.0.0.1:1/%s/%s/%s"));
            return ServiceClient(access, TextCipher());
        };
        c.fetch = [this](const QString &, const std::atomic_bool *) {
            QString items;
            // Three points at longitudes 113.6, 113.61 and 113.62 on one latitude. query() expects
            // this count, and the place names compared later come from these longitudes.
            for (int i = 0; i < 3; ++i)
                items += QStringLiteral("<item><车牌号>%1</车牌号><东经>%2</东经><北纬>34.7</北纬>"
                                        "</item>")
                             .arg(tracks.value(fetched))
                             .arg(113.6 + i * 0.01);
            ++fetched;
            // The XML header declares GBK, so the bytes have to be in that encoding for the
            // Chinese tag names to be found.
            return gbk::encode(
                QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><carPosition>")
                + items + QStringLiteral("</carPosition></Root>"));
        };
        c.resolve = [this](double lon, double, const std::atomic_bool *) {
            // fetch_add returns the old value, so just the first lookup sees 0 and waits. A later
            // one passes straight through, which lets a double click be answered while the walk is
            // still held.
            if (lookups.fetch_add(1) == 0)
                firstLookup.acquire();
            // The number is written with six significant digits, which hides binary rounding:
            // 113.6 + 0.01 becomes "地点113.61".
            return QStringLiteral("地点%1").arg(lon);
        };
        window = std::make_unique<TrackPlaybackWindow>(std::move(c));
    }
    // True when queryFinished arrives within ten seconds and carries 3, the number of points in a
    // fetched track.
    bool query()
    {
        QSignalSpy done(window.get(), &TrackPlaybackWindow::queryFinished);
        window->search();
        return done.wait(10000) && done.first().first().toInt() == 3;
    }
    // Lets the held lookup go and waits until every lookup has answered.
    void finishLookups()
    {
        // The order matters: waiting for the pool before the release would block for good on the
        // held lookup. processEvents() then delivers the results that the workers posted to this
        // thread. When nothing is held, the release just leaves a spare permit.
        firstLookup.release();
        workPool(WorkPool::Long)->waitForDone();
        QCoreApplication::processEvents();
    }
    // Column 6 of the point list holds the place, empty until a lookup has answered for that row.
    QStringList places() const
    {
        QStringList out;
        for (int r = 0; r < window->model()->rowCount(); ++r)
            out << window->model()->cellText(r, 6);
        return out;
    }
};

} // namespace

// Without the flush, calls still queued in the window would reach the page after the expression
// and the result would show the old state.
QVariant TestMapWorkbench::js(WebMapWindow *w, const QString &expression)
{
    w->flushCalls();
    return evaluateInPage(w->mapview()->page(), expression);
}

// Returns at once when this kind is already shown, so the page then keeps whatever earlier slots
// left on it. Otherwise it returns after the page has loaded.
void TestMapWorkbench::select(int kind)
{
    if (bench->glue()->currentMap() && bench->glue()->mapKind() == kind)
        return;
    // A cached AMap, generic or Baidu window reloads its page when it is selected again.
    auto *cached
        = qobject_cast<WebMapWindow *>(dynamic_cast<MapWindow *>(bench->glue()->cachedMap(kind)));
    // The spy has to exist before selectMapKind(), so that a pageLoaded emitted during the switch
    // is counted as well; the check below looks at the count before it waits.
    std::unique_ptr<QSignalSpy> reloaded;
    if (cached)
        reloaded = std::make_unique<QSignalSpy>(cached, &WebMapWindow::pageLoaded);
    bench->glue()->selectMapKind(kind);
    WebMapWindow *w = current();
    QVERIFY(w);
    // A reloading window is waited for through a new pageLoaded, not through pageReady(), which
    // tells nothing about which load it refers to. Other windows are waited for only if their page
    // is not ready yet.
    if (reloaded && (kind == 3 || kind == 4 || kind == 5)) {
        QVERIFY(!reloaded->isEmpty() || reloaded->wait(30000));
    } else if (!w->pageReady()) {
        QSignalSpy loaded(w, &WebMapWindow::pageLoaded);
        QVERIFY(loaded.wait(30000));
    }
}

// Pages report by navigating to a URL with a scheme of their own, and this imitates that. The URL
// goes between single quotes in the script, so it must not contain one.
void TestMapWorkbench::report(const QString &url)
{
    js(current(), QStringLiteral("window.location.href = '%1'").arg(url));
}

void TestMapWorkbench::initTestCase()
{
    QVERIFY(programDir.isValid());
    QVERIFY(unpackMapArchive(programDir.path()).complete);
    // Answers a box without user input, so a modal dialog cannot stop the run: Yes if the box
    // offers it, otherwise Ok.
    appdialogs::setHook([this](const appdialogs::Request &r) {
        boxes << r.text;
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    // The position line comes first because it creates the vehicle that vehicleByDevice() then
    // finds. The remaining fields are set on the fleet's own record, and records keeps a pointer
    // to it so that tests can change it later.
    auto add = [this](const QString &dev, const QString &plate, double lon, double lat) {
        fleet.lines().applyPosition(plate + u',' + dev + QStringLiteral(",x,y"));
        VehicleRecord &v = *fleet.vehicleByDevice(dev);
        records.insert(dev, &v);
        v.lon = lon;
        v.lat = lat;
        v.speed = 30;
        v.alarm = QStringLiteral("正常");
        v.reportTime = QDateTime::currentDateTime();
    };
    // D1 and D2 lie inside the rectangles the search tests draw, roughly 113.6 to 113.8 by 34.7 to
    // 34.9. D3 lies far to the north-east, which is why those searches expect two hits out of
    // three vehicles.
    add(QStringLiteral("D1"), QStringLiteral("豫A00001"), 113.65, 34.75);
    add(QStringLiteral("D2"), QStringLiteral("豫A00002"), 113.70, 34.80);
    add(QStringLiteral("D3"), QStringLiteral("豫A00003"), 116.40, 39.90);

    mapArea.setLayout(new QVBoxLayout);
    mapArea.resize(900, 640);
    mapArea.show();
    MapWorkbench::Context c;
    c.programDir = programDir.path();
    c.wgs = &wgs;
    c.settings = {[this](const QString &k, const QString &d) { return settings.value(k, d); },
        [this](const QString &k, const QString &v) { settings.insert(k, v); }};
    c.mapArea = &mapArea;
    c.ownerVisible = [] { return true; };
    c.fleet = &fleet;
    c.scriptError = [this](const QString &m) { errors << m; };
    c.fences.sendLine = [this](const QString &line) {
        sent << line;
        return true;
    };
    c.fences.encrypt = [](const QString &t) { return QStringLiteral("HEX(%1)").arg(t); };
    bench = std::make_unique<MapWorkbench>(c);
}

void TestMapWorkbench::cleanupTestCase()
{
    // The workbench goes before the hook, so a box raised while it closes is still answered.
    bench.reset();
    appdialogs::setHook({});
}

// A maptoclient URL starts with the shape number, which for 0 to 3 equals the expected editor
// type, while 4 is a point for the marker dialog. A totellvane URL has no such number, so the
// generic rows set drawMode to say how the coordinates are to be read.
void TestMapWorkbench::callbacks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint8>("drawMode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("window"); // editor, marker
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 point (amap)") << 3 << quint8(0) << "maptoclient:4;113.512345,34.7"
                                    << "marker" << -1 << "113.512345,34.7";
    QTest::newRow("2 rectangle (amap)") << 3 << quint8(0) << "maptoclient:0;113.1,34.1;113.2,34.2"
                                        << "editor" << 0 << "113.1,34.1;113.2,34.2";
    QTest::newRow("9 circle (amap)") << 3 << quint8(0) << "maptoclient:1;500;113.5,34.7"
                                     << "editor" << 1 << "500;113.5,34.7";
    // Polygon and route texts gain a closing ";" on the way to the editor. Rectangle, circle and
    // point texts arrive unchanged.
    QTest::newRow("7 polygon (amap)")
        << 3 << quint8(0) << "maptoclient:2;113.1,34.1;113.2,34.2;113.3,34.1"
        << "editor" << 2 << "113.1,34.1;113.2,34.2;113.3,34.1;";
    QTest::newRow("8 route (amap)") << 3 << quint8(0) << "maptoclient:3;113.1,34.1;113.2,34.2"
                                    << "editor" << 3 << "113.1,34.1;113.2,34.2;";
    // An empty expected text means the test just checks that the editor received some points.
    QTest::newRow("3 circle (generic)") << 4 << quint8(3) << "totellvane:113.5,34.7,500"
                                        << "editor" << 1 << "";
    QTest::newRow("4 polygon (generic)") << 4 << quint8(4) << "totellvane:113.1,34.1;113.2,34.2;"
                                         << "editor" << 2 << "113.1,34.1;113.2,34.2;";
    QTest::newRow("2 rectangle (generic)") << 4 << quint8(2) << "totellvane:113.1,34.1,113.2,34.2"
                                           << "editor" << 0 << "";
}

void TestMapWorkbench::callbacks()
{
    QFETCH(int, kind);
    QFETCH(quint8, drawMode);
    QFETCH(QString, url);
    QFETCH(QString, window);
    QFETCH(int, type);
    QFETCH(QString, text);
    select(kind);
    // The purpose stays in the glue between slots. With VehicleSearch left in it, a rectangle
    // would go to the search window and the editor would not open.
    bench->glue()->setRectanglePurpose(MapGlue::FenceEditing);
    current()->drawMode = drawMode;
    // An editor left open by the row before would satisfy the visibility check at once, and the
    // comparison would then read the previous shape.
    if (bench->existingFenceManager() && bench->existingFenceManager()->existingEditor())
        bench->existingFenceManager()->existingEditor()->hide();
    report(url);
    if (window == QLatin1String("marker")) {
        QTRY_VERIFY_WITH_TIMEOUT(bench->markerDialog() && bench->markerDialog()->isVisible(), 5000);
        QCOMPARE(bench->markerDialog()->pointEdit->text(), text);
        bench->markerDialog()->reject();
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(bench->existingFenceManager()
            && bench->existingFenceManager()->existingEditor()
            && bench->existingFenceManager()->existingEditor()->isVisible(),
        5000);
    FenceEditDialog *editor = bench->existingFenceManager()->existingEditor();
    QCOMPARE(editor->areatype, type);
    if (!text.isEmpty())
        QCOMPARE(editor->points, text);
    else
        QVERIFY(!editor->points.isEmpty());
}

void TestMapWorkbench::areaSearch()
{
    select(3);
    bench->glue()->startAreaSearch();
    QCOMPARE(bench->glue()->rectanglePurpose(), MapGlue::VehicleSearch);
    // The AMap page reports two corners joined by ";": the search runs on its previous (empty)
    // rectangle.
    report(QStringLiteral("maptoclient:0;113.6,34.7;113.8,34.9"));
    QTRY_VERIFY_WITH_TIMEOUT(
        bench->existingSearchWindow() && bench->existingSearchWindow()->isVisible(), 5000);
    QCOMPARE(bench->existingSearchWindow()->list->topLevelItemCount(), 0);
    // The generic page delivers four numbers.
    select(4);
    // Mode 2 makes the window read the four numbers of the generic page as a rectangle.
    current()->drawMode = 2;
    report(QStringLiteral("totellvane:113.6,34.7,113.8,34.9"));
    // D1 and D2 are inside the rectangle, D3 is not. The list is polled because the navigation
    // reaches the window through the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(bench->existingSearchWindow()->list->topLevelItemCount(), 2, 5000);
    AreaSearchWindow *s = bench->existingSearchWindow();
    // Unchecking the second row leaves D1 as the sole receiver. The memo has spaces around the
    // text, and the line expected below shows that they are trimmed before encryption.
    s->list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    s->memo->setPlainText(QStringLiteral(" 回队 "));
    sent.clear();
    s->dispatch();
    QCOMPARE(sent, QStringList {QStringLiteral("CS_GPRSMSG D1,HEX(回队)")});
    QVERIFY(!s->isVisible());
    // A drawing from the fence manager afterwards opens the fence editor again.
    bench->fenceManager()->startDrawing(0);
    QCOMPARE(bench->glue()->rectanglePurpose(), MapGlue::FenceEditing);
}

void TestMapWorkbench::pickedPointOpensTheMarkerDialog_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("amap") << 3;
    QTest::newRow("generic") << 4;
    QTest::newRow("baidu") << 5;
}

void TestMapWorkbench::pickedPointOpensTheMarkerDialog()
{
    QFETCH(int, kind);
    select(kind);
    if (bench->markerDialog())
        bench->markerDialog()->reject();
    QVERIFY(bench->glue()->canPickPoint());
    // An area search before leaves the generic map in its rectangle mode.
    bench->glue()->startAreaSearch();
    js(current(),
        QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); 1"));
    bench->glue()->pickPoint();
    // The operator clicks at a WGS-84 position on the map.
    const double lon = 113.71, lat = 34.76;
    // The position is converted into the frame the page draws in, and Leaflet takes latitude
    // first, hence p[1], p[0]. The script returns false when no draw mode is on, which proves that
    // pickPoint() started one after the Escape. The move comes before the click because the
    // drawing plugin places its cursor marker on mousemove.
    const QString click = QStringLiteral(
        "(function(){if(!rovmap.map.pm.globalDrawModeEnabled())return false;"
        "var p=rovmap.conv('wgs',rovmap.displayFrame,%1,%2),ll=L.latLng(p[1],p[0]),m=rovmap.map;"
        "m.fire('mousemove',{latlng:ll});m.fire('click',{latlng:ll});return true;})()")
                              .arg(lon, 0, 'f', 6)
                              .arg(lat, 0, 'f', 6);
    QCOMPARE(js(current(), click).toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(bench->markerDialog() && bench->markerDialog()->isVisible(), 5000);
    MarkerDialog *dialog = bench->markerDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("添加标注"));
    const QStringList xy = dialog->pointEdit->text().split(u',');
    QCOMPARE(xy.size(), 2);
    // The position went into the page's frame and back, so it may differ by up to 3e-4 degrees,
    // some 30 metres.
    QVERIFY2(std::fabs(xy[0].toDouble() - lon) < 3e-4 && std::fabs(xy[1].toDouble() - lat) < 3e-4,
        qPrintable(dialog->pointEdit->text()));
    QVERIFY(dialog->nameEdit->text().isEmpty());
    dialog->reject();
}

void TestMapWorkbench::wholeFleetBatch()
{
    select(5);
    js(current(), QStringLiteral("clearOverlays(); 1"));
    // Taken before the vehicles are queued; the check after the flush expects exactly one more
    // script, so the three vehicles travelled together.
    const int runs = current()->scriptRuns();
    bench->glue()->setPlotAll(true);
    for (VehicleRecord *v : fleet.vehicles())
        bench->glue()->enqueueForMap(v->deviceNo);
    bench->glue()->drawTick();
    current()->flushCalls();
    QCOMPARE(current()->scriptRuns(), runs + 1);
    QTRY_COMPARE_WITH_TIMEOUT(
        js(current(), QStringLiteral("rovmap.fleet.count()")).toInt(), 3, 5000);
    // A click on a plotted vehicle shows the text the glue's fleet gives.
    QVERIFY(js(current(),
        QStringLiteral(
            "(function(){var m=rovmap.map,p=rovmap.conv('wgs',rovmap.displayFrame,113.70,34.80);"
            "m.setView(L.latLng(p[1],p[0]),16,{animate:false});var o=null;"
            "rovmap.fleet.shown().alone.forEach(function(v){if(v.key==='D2')o=v;});"
            "if(!o)return "
            "false;m.fire('click',{latlng:m.containerPointToLatLng(L.point(o.x,o.y))});"
            "return true;})()"))
                .toBool());
    const QString popup
        = QStringLiteral("(function(){var t='';rovmap.map.eachLayer(function(l){"
                         "if(l instanceof L.Popup&&l.isOpen())t=l.getContent();});return t;})()");
    // The expected text is built from the very record the fleet holds, and polled because the
    // answer arrives after the click.
    QTRY_COMPARE_WITH_TIMEOUT(js(current(), popup).toString(),
        vehiclemarker::vehicleInfo(WebMapKind::Baidu, *records.value(QStringLiteral("D2"))), 5000);
    js(current(), QStringLiteral("rovmap.map.closePopup(); 1"));
    // A vehicle with a marker of its own moves that marker instead of a canvas copy.
    current()->showVehicle(records.value(QStringLiteral("D1")), false, true);
    // D1 left the canvas when it got its own marker, so the count falls from 3 to 2.
    QTRY_COMPARE_WITH_TIMEOUT(
        js(current(), QStringLiteral("rovmap.fleet.count()")).toInt(), 2, 5000);
    // records points into the fleet, so this changes the position the next drawTick() sends. The
    // count checked afterwards stays at 2: the batch must not put D1 back on the canvas.
    records.value(QStringLiteral("D1"))->lon = 113.66;
    bench->glue()->enqueueForMap(QStringLiteral("D1"));
    bench->glue()->drawTick();
    QTRY_VERIFY_WITH_TIMEOUT(
        std::fabs(js(current(), QStringLiteral("rovmap.markers()['D1'].getLatLng().lng")).toDouble()
            - 113.66)
            < 0.02,
        5000);
    QCOMPARE(js(current(), QStringLiteral("rovmap.fleet.count()")).toInt(), 2);
    bench->glue()->setPlotAll(false);
}

void TestMapWorkbench::scriptErrorsReachTheBox()
{
    select(0);
    errors.clear();
    // Replaces the page's own zoomIn with one that throws, so the error has to travel from the
    // page through the window to the scriptError callback.
    js(current(), QStringLiteral("window.zoomIn = function () { throw new Error('boom'); }; 1"));
    bench->glue()->zoomIn();
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
    QVERIFY(errors.first().contains(QStringLiteral("boom")));
    // Loading the page again brings its real zoomIn back for the slots that follow. The spy can be
    // created after this call since the load ends in a later turn of the event loop.
    bench->glue()->reloadMap();
    QSignalSpy loaded(current(), &WebMapWindow::pageLoaded);
    QVERIFY(loaded.wait(30000));
}

void TestMapWorkbench::replayOnFixtureTrack()
{
    select(0);
    TrackPlaybackWindow *w = bench->openPlayback();
    auto *map = qobject_cast<WebMapWindow *>(w->map());
    QVERIFY(map);
    if (!map->pageReady()) {
        QSignalSpy loaded(map, &WebMapWindow::pageLoaded);
        QVERIFY(loaded.wait(30000));
    }
    std::vector<VehicleRecord> pts;
    // Points 1 and 2 form one stop, points 4 and 5 another. The first is followed by movement, so
    // the replay jumps over it to point 3; the second lasts to the end of the track and finishes
    // the replay.
    const double speeds[] = {30, 0, 0, 40, 0, 0};
    for (int i = 0; i < 6; ++i) {
        VehicleRecord p;
        p.plate = QStringLiteral("豫A00001");
        p.lon = 113.6 + i * 0.01;
        p.lat = 34.7 + i * 0.005;
        p.speed = speeds[i];
        p.reportTime = QDateTime(QDate(2024, 5, 1), QTime(8, i, 0));
        pts.push_back(p);
    }
    w->model()->setPoints(pts);
    w->drawTrack();
    w->speedEdit->setText(QStringLiteral("abc")); // not a number: 100 ms
    boxes.clear();
    QSignalSpy finished(w, &TrackPlaybackWindow::replayFinished);
    w->play();
    QCOMPARE(w->stepTimer->interval(), 100);
    QVERIFY(!w->playButton->isEnabled());
    QVERIFY(finished.wait(10000));
    QCOMPARE(boxes, QStringList {QStringLiteral("轨迹播放完成！")});
    QVERIFY(w->replayButton->isEnabled());
    // Steps went 0 -> 1 -> 3 (the stop skipped), then the final stop ended it.
    map->flushCalls();
    QTRY_VERIFY_WITH_TIMEOUT(
        js(map, QStringLiteral("Object.keys(rovmap.markers()).length")).toInt() >= 3, 5000);
    // exportCsv() appends ".csv" itself, so the name is given without it and opened with it.
    const QString csv = programDir.filePath(QStringLiteral("track"));
    boxes.clear();
    w->exportCsv(csv);
    QFile f(csv + QStringLiteral(".csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Header fields are quoted and the last one is followed by a comma. trimmed() drops a carriage
    // return that split('\n') would leave.
    QVERIFY(lines.first().startsWith("\""));
    QVERIFY(lines.first().trimmed().endsWith("\","));
    QCOMPARE(lines.size(), 8); // header, six rows, the empty rest after the last line end
    QCOMPARE(boxes, QStringList {QStringLiteral("导出完成")});
    w->clear();
    QCOMPARE(w->model()->rowCount(), 0);
    QVERIFY(!w->replayButton->isEnabled());
    delete w;
}

// "检索" during "获取位置": the walk of the old track writes nothing into the new one's rows, nor
// into its export.
void TestMapWorkbench::placesStayWithTheirTrack()
{
    PlaybackRig rig;
    rig.tracks = {QStringLiteral("豫A00001"), QStringLiteral("豫A00002")};
    QVERIFY(rig.query());
    rig.window->lookupAllPlaces();
    QTRY_COMPARE(rig.lookups.load(), 1); // held at the first row
    // The first track's lookup is still held here, so the new rows replace the old ones in the
    // middle of the walk. finishLookups() then lets the old walk run to its end against the new
    // track.
    QVERIFY(rig.query());
    rig.finishLookups();
    QCOMPARE(rig.window->model()->cellText(0, 1), QStringLiteral("豫A00002"));
    // A list of three empty strings: no answer of the old walk may show up in the new rows.
    QCOMPARE(rig.places(), QStringList(3));
    const QString csv = programDir.filePath(QStringLiteral("second"));
    boxes.clear();
    rig.window->exportCsv(csv);
    QFile f(csv + QStringLiteral(".csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is GBK, so it is decoded before the search; the place prefix would not match the
    // raw bytes.
    QVERIFY(!gbk::decode(f.readAll()).contains(QStringLiteral("地点")));
    // The new track's own walk fills its rows.
    rig.window->lookupAllPlaces();
    rig.finishLookups();
    QCOMPARE(rig.places(),
        (QStringList {QStringLiteral("地点113.6"), QStringLiteral("地点113.61"),
            QStringLiteral("地点113.62")}));
}

// A double click during "获取位置" looks its row up beside the walk, which still reaches every row.
void TestMapWorkbench::doubleClickKeepsThePlaceWalk()
{
    PlaybackRig rig;
    rig.tracks = {QStringLiteral("豫A00001")};
    QVERIFY(rig.query());
    rig.window->lookupAllPlaces();
    QTRY_COMPARE(rig.lookups.load(), 1);
    // Emitting the view's signal stands in for the mouse. The counter is already at 1, so this
    // lookup does not wait, and row 2 gets its place while the walk is still held at row 0.
    Q_EMIT rig.window->pointList->doubleClicked(rig.window->model()->index(2, 0));
    QTRY_COMPARE(rig.window->model()->cellText(2, 6), QStringLiteral("地点113.62"));
    rig.finishLookups();
    QCOMPARE(rig.places(),
        (QStringList {QStringLiteral("地点113.6"), QStringLiteral("地点113.61"),
            QStringLiteral("地点113.62")}));
}

void TestMapWorkbench::localMapRectangleSearchesOnce_data()
{
    QTest::addColumn<int>("purpose");
    // The purpose set beforehand differs between the rows, the expected outcome does not.
    QTest::newRow("after a fence drawing") << int(MapGlue::FenceEditing);
    QTest::newRow("after 区域查车") << int(MapGlue::VehicleSearch);
}

// The local map hands a finished rectangle to the vehicle search only: one search, no editor.
void TestMapWorkbench::localMapRectangleSearchesOnce()
{
    QFETCH(int, purpose);
    // Chosen directly because select() waits for a web page, which this window does not have.
    bench->glue()->selectMapKind(2);
    auto *local = qobject_cast<LocalMapWindow *>(bench->currentWindow());
    QVERIFY(local);
    if (bench->existingFenceManager() && bench->existingFenceManager()->existingEditor())
        bench->existingFenceManager()->existingEditor()->hide();
    bench->glue()->setRectanglePurpose(MapGlue::Purpose(purpose));
    AreaSearchWindow *search = bench->searchWindow();
    // Searches are counted through model resets, since clearing a QTreeWidget resets its model
    // once. A second search would show up as a second reset even if it found the same vehicles.
    QSignalSpy runs(search->list->model(), &QAbstractItemModel::modelReset);
    local->selectRectangleTool();
    // The corners are given as north-west and south-east. D1 at 113.65,34.75 and D2 at
    // 113.70,34.80 lie between them.
    local->rectangleFinished(QPointF(113.6, 34.85), QPointF(113.75, 34.7));
    QCoreApplication::processEvents();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(search->list->topLevelItemCount(), 2);
    QVERIFY(!bench->existingFenceManager() || !bench->existingFenceManager()->existingEditor()
        || !bench->existingFenceManager()->existingEditor()->isVisible());
}

QTEST_MAIN(TestMapWorkbench)
#include "tst_mapworkbench.moc"

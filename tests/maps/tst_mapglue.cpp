/*
 * Tests the glue between map windows and the rest of the program: choosing and reusing windows,
 * following tracked vehicles, plotting the fleet, routing page reports and saving the view. A
 * Harness holds a real fleet model and converter, the glue under test, and fake windows that write
 * down requests as text. A test's calls pass through the glue into the current fake's call list,
 * while window reports come back through hooks into the event list. Many checks compare a whole
 * list, so the order counts as much as the content. Drawing is driven by calling drawTick by hand.
 */
#include "commands/trackingset.h"
#include "fleet/fleetmodel.h"
#include "maps/mapglue.h"
#include "maps/ntuwgsconverter.h"

#include <QHash>
#include <QTest>

namespace {
// A map window without a widget that writes down what it is asked.
struct FakeMap : MapOperations
{
    // Set by the harness when it creates the window; hasPointTool answers from it.
    int kind = 0;
    // One text per drawing or tool request, in call order. Tests clear it to look at a single
    // step. Showing, hiding and reading the view leave no entry here.
    QStringList calls;
    bool visible = false;
    // The view that saveView expects to find in the settings: zoom 11 and a centre in the map's
    // own frame, not in WGS-84.
    double zoom = 11, cx = 116.4, cy = 39.9;
    void showVehicle(const VehicleRecord *v, bool centre, bool replace) override
    {
        // The flags print as 1 or 0, so "show D1 1 0" is D1 centred without replacing.
        calls << QStringLiteral("show %1 %2 %3").arg(v->deviceNo).arg(centre).arg(replace);
    }
    void showVehicles(const std::vector<const VehicleRecord *> &vs) override
    {
        QStringList keys;
        for (const VehicleRecord *v : vs)
            keys << v->deviceNo;
        // Keeps the order of the vector, so expecting "batch A,B" also fixes the order in which
        // vehicles are handed over.
        calls << QStringLiteral("batch ") + keys.join(u',');
    }
    void addSegment(double a, double b, double c, double d) override
    {
        calls << QStringLiteral("segment %1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
    }
    void reloadMap() override { calls << QStringLiteral("reload"); }
    void selectRectangleTool() override { calls << QStringLiteral("rect tool"); }
    // The fake kinds 3, 4 and 5 report picked points.
    bool hasPointTool() const override { return kind >= 3; }
    void selectPointTool() override { calls << QStringLiteral("point tool"); }
    double currentZoom() override { return zoom; }
    double centreLongitude() override { return cx; }
    double centreLatitude() override { return cy; }
    void hideMap() override { visible = false; }
    void showMap() override { visible = true; }
    bool mapVisible() const override { return visible; }
    bool readyForVehicles() const override { return ready; }
    // False plays a page that is still busy: the glue must then hold its batches back until a
    // later drawTick finds it ready.
    bool ready = true;
    // Goes through the base class callback, so a test covers the glue's connection to the window
    // as well as its handling of the code.
    void report(quint8 code, const QString &text) { fireCallback(code, text); }
    // What the window answers a page that asks for a vehicle's pop-up text from.
    const VehicleRecord *lookUp(const QString &device) const
    {
        // A window without a lookup answers null, the same as for an unknown device.
        return vehicleLookup ? vehicleLookup(device) : nullptr;
    }
};

// Surroundings for one glue object. The hooks capture this, so a harness must stay where it was
// built. Since glue is the last member it is destroyed first, while the fleet, the converter and
// the windows it works with still exist.
struct Harness
{
    QHash<QString, QString> settings;
    NtuWgsConverter wgs;
    FleetModel fleet;
    // Owns the windows, while the glue gets plain pointers. Holding them through unique_ptr keeps
    // those addresses valid when the vector grows.
    std::vector<std::unique_ptr<FakeMap>> maps;
    QStringList events;
    bool ownerVisible = true;
    std::unique_ptr<MapGlue> glue;

    Harness()
    {
        MapSettingsAccess access;
        // A key that was not written yet gives the caller's default, and a test can see from an
        // empty hash that nothing was saved.
        access.read = [this](const QString &k, const QString &d) { return settings.value(k, d); };
        access.write = [this](const QString &k, const QString &v) { settings.insert(k, v); };
        MapGlue::Hooks h;
        h.createMap = [this](int kind) {
            maps.push_back(std::make_unique<FakeMap>());
            // Set before the pointer is handed over, so the glue gets the right hasPointTool
            // answer from the start.
            maps.back()->kind = kind;
            events << QStringLiteral("create %1").arg(kind);
            return maps.back().get();
        };
        h.tickMenu = [this](int kind) { events << QStringLiteral("tick %1").arg(kind); };
        h.setOpenVisible = [this](bool v) { events << QStringLiteral("open %1").arg(v); };
        h.ownerVisible = [this] { return ownerVisible; };
        h.searchRectangleText
            = [this](const QString &t) { events << QStringLiteral("search ") + t; };
        h.searchRectangle = [this](double a, double b, double c, double d) {
            events << QStringLiteral("search4 %1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
        };
        h.editNewFence
            = [this](int t, const QString &p) { events << QStringLiteral("new %1 ").arg(t) + p; };
        h.editFenceShape
            = [this](int t, const QString &p) { events << QStringLiteral("shape %1 ").arg(t) + p; };
        h.openMarker = [this](const QString &p) { events << QStringLiteral("marker ") + p; };
        glue = std::make_unique<MapGlue>(access, wgs, fleet, h);
    }
    // The cast holds because createMap hands out nothing but FakeMap objects. Without a current
    // map the result is null.
    FakeMap *current() const { return static_cast<FakeMap *>(glue->currentMap()); }
    // The record of a device (a new list row the first time), moved to the position.
    VehicleRecord &vehicle(const QString &dev, double lon, double lat)
    {
        // The position line makes the model add the row; the coordinates are then written straight
        // to the record, so no report reaches the glue from here.
        if (!fleet.vehicleByDevice(dev))
            fleet.lines().applyPosition(QStringLiteral("P,") + dev + QStringLiteral(",x,y"));
        VehicleRecord &v = *fleet.vehicleByDevice(dev);
        v.lon = lon;
        v.lat = lat;
        return v;
    }
    // A turn's batch with one report of the device, which already stands where it moved to.
    void report(const QString &dev, double oldLon, double oldLat, bool wasKnown)
    {
        // The new position is read from the record, so vehicle() has to move it before this call;
        // the old one comes from the caller. An unknown device reports nothing.
        if (VehicleRecord *v = fleet.vehicleByDevice(dev))
            glue->positionsReported({{v, oldLon, oldLat, v->lon, v->lat, wasKnown}});
    }
};
} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for its namesake. The class keeps no state, so each test starts from a fresh harness.
class TestMapGlue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedKind_data();
    void storedKind();
    void switchingReusesWindows();
    void tracking();
    void plotAll();
    void plotAllStartsWithTheWholeFleet_data();
    void plotAllStartsWithTheWholeFleet();
    void hiddenOwnerWaits();
    void callbacks_data();
    void callbacks();
    void areaSearchPurpose();
    void pointTool();
    void saveView();
    void vehicleLookupForPopups();
    void noMap();
    void recordsLeaveTheQueueWithTheFleet();
};

// Text that is not a number becomes kind 0, while the number 7 is kept as it stands rather than
// replaced by a default. The expected shiftX is 0 for kind 5 and 600 in the other rows.
void TestMapGlue::storedKind_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("shiftX");
    QTest::newRow("baidu") << "5" << 5 << "map5" << 0;
    QTest::newRow("unknown value") << "7" << 7 << "map7" << 600;
    QTest::newRow("not a number") << "x" << 0 << "map0" << 600;
    QTest::newRow("google") << "1" << 1 << "map1" << 600;
}

void TestMapGlue::storedKind()
{
    QFETCH(QString, stored);
    QFETCH(int, kind);
    QFETCH(QString, key);
    QFETCH(int, shiftX);
    Harness h;
    h.settings.insert(QStringLiteral("maptype"), stored);
    h.glue->applyMapSettings();
    // The menu tick has to be the first event, ahead of the creation of the window.
    QCOMPARE(h.events.first(), QStringLiteral("tick %1").arg(kind));
    QVERIFY(h.events.contains(QStringLiteral("create %1").arg(kind)));
    QCOMPARE(h.glue->mapKind(), kind);
    // The window must be in the cache under its kind, or a later switch back could not find it
    // again.
    QCOMPARE(h.glue->cachedMap(kind), h.glue->currentMap());
    QCOMPARE(MapGlue::cacheKey(kind), key);
    QCOMPARE(h.current()->shiftX, shiftX);
    QVERIFY(h.current()->visible);
}

// Goes from kind 5 to 0 and back, and expects two windows in all. chooseMapKind also stores the
// kind under maptype, as a choice by the user that must outlast the session.
void TestMapGlue::switchingReusesWindows()
{
    Harness h;
    h.glue->selectMapKind(5);
    FakeMap *baidu = h.current();
    QVERIFY(!baidu->calls.contains(QStringLiteral("reload"))); // a new window has just loaded
    h.glue->chooseMapKind(0);
    QVERIFY(!baidu->visible);
    QCOMPARE(h.settings.value(QStringLiteral("maptype")), QStringLiteral("0"));
    QVERIFY(h.glue->drawTimerActive());
    h.glue->selectMapKind(5);
    QCOMPARE(h.current(), baidu);
    // Coming back to a cached window reloads its page exactly once, whereas the first selection
    // did not reload it.
    QCOMPARE(baidu->calls.count(QStringLiteral("reload")), 1);
    QCOMPARE(h.maps.size(), size_t(2));
}

void TestMapGlue::tracking()
{
    Harness h;
    TrackingSet tracking;
    h.glue->setTrackingSet(&tracking);
    h.glue->selectMapKind(0);
    h.vehicle(QStringLiteral("D1"), 113.5, 34.7);
    tracking.setSingle(QStringLiteral("D1"));
    // Tracking a device shows it at once, before any report arrives, so the glue must react to the
    // change of the set itself.
    QCOMPARE(h.current()->calls, QStringList {QStringLiteral("show D1 1 0")});
    h.current()->calls.clear();
    // First report of a vehicle new to the model: no segment, shown centred.
    h.report(QStringLiteral("D1"), 0, 0, false);
    QCOMPARE(h.current()->calls, QStringList {QStringLiteral("show D1 1 0")});
    h.current()->calls.clear();
    h.vehicle(QStringLiteral("D1"), 113.6, 34.8);
    // A known vehicle that moved gets the segment from its old to its new position first, and is
    // then shown centred.
    h.report(QStringLiteral("D1"), 113.5, 34.7, true);
    QCOMPARE(h.current()->calls,
        QStringList(
            {QStringLiteral("segment 113.5,34.7,113.6,34.8"), QStringLiteral("show D1 1 0")}));
    // Exact membership: a device number that merely contains a tracked one is not followed.
    h.vehicle(QStringLiteral("D10"), 113.6, 34.8);
    h.current()->calls.clear();
    h.report(QStringLiteral("D10"), 113.5, 34.7, true);
    QVERIFY(h.current()->calls.isEmpty());
}

// Follows the queue behind the "plot all" setting: reports put vehicles in, drawTick takes them
// out as one batch, and switching the setting off stops new entries.
void TestMapGlue::plotAll()
{
    Harness h;
    h.glue->selectMapKind(0);
    h.glue->setPlotAll(true);
    QCOMPARE(h.settings.value(QStringLiteral("showtomap")), QStringLiteral("1"));
    h.vehicle(QStringLiteral("A"), 113.5, 34.7);
    h.vehicle(QStringLiteral("B"), 113.5, 34.7);
    // Hidden is set on the record itself, so the filter has to be read from there when the report
    // comes in.
    h.vehicle(QStringLiteral("H"), 113.5, 34.7).hidden = true;
    h.report(QStringLiteral("A"), 113.4, 34.7, true);
    // The old position 0,0 belongs to a vehicle that was not known before, so this counts as a
    // first position and not as a move from there.
    h.report(QStringLiteral("B"), 0, 0, false);
    h.report(QStringLiteral("A"), 113.45, 34.7, true); // waits once, latest record
    h.report(QStringLiteral("H"), 113.4, 34.7, true); // filtered out
    h.report(QStringLiteral("B"), 113.5, 34.7, true); // did not move
    // A counts once for its two reports and B once, while H adds nothing: 2 in all.
    QCOMPARE(h.glue->queuedCount(), 2);
    h.glue->drawTick();
    QCOMPARE(h.current()->calls, QStringList {QStringLiteral("batch A,B")});
    QCOMPARE(h.glue->queuedCount(), 0);
    h.glue->setPlotAll(false);
    h.report(QStringLiteral("A"), 113.4, 34.7, true);
    QCOMPARE(h.glue->queuedCount(), 0);
    // A vehicle gone from the model before its turn is skipped.
    h.glue->enqueueForMap(QStringLiteral("gone"));
    h.current()->calls.clear();
    h.glue->drawTick();
    // With no vehicle left to draw there must be no call at all, not a batch with an empty list.
    QVERIFY(h.current()->calls.isEmpty());
}

void TestMapGlue::plotAllStartsWithTheWholeFleet_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("ticking the box") << "tick";
    QTest::newRow("login with the setting on") << "login";
    QTest::newRow("the vehicle list complete") << "list";
    QTest::newRow("main window shown later") << "hidden";
    QTest::newRow("page busy at first") << "busy";
}

// Five ways to arrive at the same state, each of which must end in one batch of the same vehicles.
// The login and list rows need no drawTick, the tick row draws as soon as the setting goes on, and
// the hidden and busy rows wait for the tick after the obstacle is gone.
void TestMapGlue::plotAllStartsWithTheWholeFleet()
{
    QFETCH(QString, start);
    Harness h;
    // Of these four, A and O can be drawn: Z still stands at 0,0 and H is filtered out. O is
    // offline, which must not keep it off the map.
    const auto fleet = [&h] {
        h.vehicle(QStringLiteral("A"), 113.5, 34.7).status = QStringLiteral("正常");
        h.vehicle(QStringLiteral("O"), 113.6, 34.8).status = QStringLiteral("离线");
        h.vehicle(QStringLiteral("Z"), 0, 0); // no position yet
        h.vehicle(QStringLiteral("H"), 113.5, 34.7).hidden = true; // filtered out
    };
    if (start == u"login") {
        // The setting comes before the map: the first map gets the fleet.
        fleet();
        h.glue->setPlotAll(true);
        h.glue->selectMapKind(0);
    } else if (start == u"list") {
        h.glue->selectMapKind(0);
        h.glue->setPlotAll(true);
        // Switching on with an empty fleet draws nothing, not even an empty batch.
        QVERIFY(h.current()->calls.isEmpty());
        fleet();
        h.glue->plotEveryVehicle();
    } else {
        // These must be set before setPlotAll, because that call draws immediately when the owner
        // is visible and the page is ready.
        h.ownerVisible = start != u"hidden";
        h.glue->selectMapKind(0);
        h.current()->ready = start != u"busy";
        fleet();
        h.glue->setPlotAll(true);
        if (start != u"tick") {
            QVERIFY(h.current()->calls.isEmpty());
            // A report during the wait must not lead to a second drawing of A: it is covered by
            // the whole-fleet batch, and the queue is expected to be empty afterwards.
            h.report(QStringLiteral("A"), 113.4, 34.7, true);
            h.glue->drawTick();
            QVERIFY(h.current()->calls.isEmpty());
            h.ownerVisible = true;
            h.current()->ready = true;
            h.glue->drawTick();
        }
    }
    // At once, in one batch, offline vehicles included; nothing waits afterwards.
    QCOMPARE(h.current()->calls, QStringList {QStringLiteral("batch A,O")});
    QVERIFY(!h.glue->everyVehiclePending());
    QCOMPARE(h.glue->queuedCount(), 0);
    h.glue->drawTick();
    // Still one call after another tick, so the whole fleet was not plotted twice.
    QCOMPARE(h.current()->calls.size(), 1);
    // Then the reports follow as before.
    h.vehicle(QStringLiteral("O"), 113.65, 34.8);
    h.report(QStringLiteral("O"), 113.6, 34.8, true);
    h.glue->drawTick();
    QCOMPARE(h.current()->calls.last(), QStringLiteral("batch O"));
    // Ticking the box again while it is ticked, or the list ending with it unticked, plots
    // nothing.
    h.current()->calls.clear();
    h.glue->setPlotAll(true);
    h.glue->drawTick();
    // plotEveryVehicle is called with the setting off here, so it has to check the setting itself.
    h.glue->setPlotAll(false);
    h.glue->plotEveryVehicle();
    h.glue->drawTick();
    QVERIFY(h.current()->calls.isEmpty());
}

// Waiting must neither lose a queued vehicle nor draw it twice. The first half blocks drawing with
// a hidden owner, the second with a busy page.
void TestMapGlue::hiddenOwnerWaits()
{
    Harness h;
    h.glue->selectMapKind(0);
    h.glue->setPlotAll(true);
    h.vehicle(QStringLiteral("A"), 113.5, 34.7);
    h.ownerVisible = false;
    h.report(QStringLiteral("A"), 113.4, 34.7, true);
    h.glue->drawTick();
    // The tick came while the owner was hidden, so A must still be in the queue.
    QCOMPARE(h.glue->queuedCount(), 1);
    h.ownerVisible = true;
    h.glue->drawTick();
    QCOMPARE(h.glue->queuedCount(), 0);
    // A window still busy with its last batch gets the next one, coalesced, when it is done.
    h.current()->ready = false;
    h.current()->calls.clear();
    h.report(QStringLiteral("A"), 113.4, 34.7, true);
    h.glue->drawTick();
    h.report(QStringLiteral("A"), 113.45, 34.7, true);
    // Two reports with a fruitless tick between them still make one entry, and later one "batch
    // A".
    QCOMPARE(h.glue->queuedCount(), 1);
    QVERIFY(h.current()->calls.isEmpty());
    h.current()->ready = true;
    h.glue->drawTick();
    QCOMPARE(h.current()->calls, QStringList {QStringLiteral("batch A")});
    // Selecting a map empties the queue.
    h.glue->enqueueForMap(QStringLiteral("A"));
    h.glue->selectMapKind(5);
    QCOMPARE(h.glue->queuedCount(), 0);
}

// The second figure is the shape type passed to the hook. Codes 6 to 9 do not run in step with it:
// 7 gives 2, 8 gives 3 and 9 gives 1, so the type cannot be worked out by subtraction.
void TestMapGlue::callbacks_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("event");
    QTest::newRow("0 point") << 0 << "marker 113.5,34.7";
    QTest::newRow("2 rectangle") << 2 << "new 0 113.5,34.7";
    QTest::newRow("3 circle") << 3 << "new 1 113.5,34.7";
    QTest::newRow("4 polygon") << 4 << "new 2 113.5,34.7";
    QTest::newRow("6 rectangle typed") << 6 << "shape 0 113.5,34.7";
    QTest::newRow("7 polygon typed") << 7 << "shape 2 113.5,34.7";
    QTest::newRow("8 route typed") << 8 << "shape 3 113.5,34.7";
    QTest::newRow("9 circle typed") << 9 << "shape 1 113.5,34.7";
    // An empty expected text means no hook was called, since joining an empty event list gives an
    // empty string.
    QTest::newRow("5 ignored") << 5 << "";
}

void TestMapGlue::callbacks()
{
    QFETCH(int, code);
    QFETCH(QString, event);
    Harness h;
    h.glue->selectMapKind(3);
    // Selecting the map has already logged its tick and create events, which would otherwise be
    // part of the comparison.
    h.events.clear();
    // Through the window's callback, as a page report arrives.
    h.current()->report(quint8(code), QStringLiteral("113.5,34.7"));
    QCOMPARE(h.events.join(u'|'), event);
}

// A finished rectangle either searches for vehicles or starts a new fence, depending on the
// purpose last set. startAreaSearch switches it to searching, besides setting the draw mode and
// choosing the tool.
void TestMapGlue::areaSearchPurpose()
{
    Harness h;
    h.glue->selectMapKind(0);
    h.glue->startAreaSearch();
    QCOMPARE(h.current()->drawMode, quint8(2));
    QVERIFY(h.current()->calls.contains(QStringLiteral("rect tool")));
    h.events.clear();
    h.glue->mapCallBack(2, QStringLiteral("1,2,3,4"));
    // The second rectangle searches too: the purpose stays until it is changed and is not used up
    // by the first.
    h.glue->mapCallBack(2, QStringLiteral("5,6,7,8"));
    h.glue->rectangleSelected(1, 2, 3, 4);
    QCOMPARE(h.events,
        QStringList({QStringLiteral("search 1,2,3,4"), QStringLiteral("search 5,6,7,8"),
            QStringLiteral("search4 1,2,3,4")}));
    h.glue->setRectanglePurpose(MapGlue::FenceEditing);
    h.events.clear();
    h.glue->mapCallBack(2, QStringLiteral("1,2,3,4"));
    // While fences are edited this path stays silent, so the single event comes from the text
    // callback above.
    h.glue->rectangleSelected(1, 2, 3, 4);
    QCOMPARE(h.events, QStringList {QStringLiteral("new 0 1,2,3,4")});
    // The local map's rectangle searches once, for either purpose.
    for (const auto purpose : {MapGlue::FenceEditing, MapGlue::VehicleSearch}) {
        h.glue->setRectanglePurpose(purpose);
        h.events.clear();
        h.glue->localMapRectangle(1, 2, 3, 4);
        QCOMPARE(h.events, QStringList {QStringLiteral("search4 1,2,3,4")});
    }
}

// pickPoint must do nothing both without a map and with a window that has no point tool; kind 0 is
// such a window.
void TestMapGlue::pointTool()
{
    Harness h;
    QVERIFY(!h.glue->canPickPoint());
    h.glue->pickPoint();
    h.glue->selectMapKind(0);
    QVERIFY(!h.glue->canPickPoint());
    h.glue->pickPoint();
    QVERIFY(!h.current()->calls.contains(QStringLiteral("point tool")));
    h.glue->selectMapKind(5);
    QVERIFY(h.glue->canPickPoint());
    h.glue->pickPoint();
    QCOMPARE(h.current()->calls.count(QStringLiteral("point tool")), 1);
    // The picked point opens the marker dialog with the text as the page wrote it.
    h.events.clear();
    h.current()->report(0, QStringLiteral("113.71,34.76"));
    QCOMPARE(h.events, QStringList {QStringLiteral("marker 113.71,34.76")});
}

void TestMapGlue::saveView()
{
    Harness h;
    h.glue->selectMapKind(0);
    h.glue->saveMapView();
    double lon = 0, lat = 0;
    // The expected centre comes from the same converter the glue was given. For kind 0 the
    // window's centre is in the map frame and has to be turned back into WGS-84 before it is
    // stored.
    h.wgs.toWgs(116.4, 39.9, lon, lat);
    QCOMPARE(h.settings.value(QStringLiteral("wymapzoom")), QStringLiteral("11"));
    QCOMPARE(h.settings.value(QStringLiteral("mapCenterX")).toDouble(), lon);
    QCOMPARE(h.settings.value(QStringLiteral("mapCenterY")).toDouble(), lat);
    h.settings.clear();
    h.glue->selectMapKind(5);
    h.glue->saveMapView();
    // Kind 5 saves no view. The empty hash also shows that selectMapKind, unlike chooseMapKind,
    // writes no setting.
    QVERIFY(h.settings.isEmpty());
    h.glue->selectMapKind(2);
    h.glue->saveMapView();
    QCOMPARE(h.settings.value(QStringLiteral("mapinfozoom")), QStringLiteral("11"));
    // For kind 2 the centre is stored as the window gives it, without conversion, and the zoom
    // goes under a key of its own.
    QCOMPARE(h.settings.value(QStringLiteral("mapCenterX")), QStringLiteral("116.4"));
}

// Each window, the first and the one after a switch, must be able to find records in the fleet.
void TestMapGlue::vehicleLookupForPopups()
{
    Harness h;
    h.vehicle(QStringLiteral("A"), 113.6, 34.7);
    h.glue->selectMapKind(0);
    FakeMap *first = h.current();
    QCOMPARE(first->lookUp(QStringLiteral("A")), h.fleet.vehicleByDevice(u"A"));
    QVERIFY(!first->lookUp(QStringLiteral("B")));
    h.glue->selectMapKind(5);
    QCOMPARE(h.current()->lookUp(QStringLiteral("A")), h.fleet.vehicleByDevice(u"A"));
    h.glue->detach();
    // Asked through the owning list because the glue has no current map after detach, though the
    // window lives on. It must no longer reach the fleet.
    QVERIFY(!h.maps.back()->lookUp(QStringLiteral("A")));
}

void TestMapGlue::noMap()
{
    Harness h;
    h.vehicle(QStringLiteral("A"), 113.6, 34.7);
    // Every control does nothing without a map.
    h.glue->zoomIn();
    h.glue->saveMapView();
    h.glue->startAreaSearch();
    h.report(QStringLiteral("A"), 0, 0, false);
    // startAreaSearch without a map must leave the purpose alone, or the first rectangle drawn
    // later would search instead of making a fence.
    QCOMPARE(h.glue->rectanglePurpose(), MapGlue::FenceEditing);
    QVERIFY(h.settings.isEmpty());
    h.glue->selectMapKind(0);
    h.glue->detach();
    QVERIFY(!h.glue->currentMap());
    h.glue->enqueueForMap(QStringLiteral("A"));
    // Nothing may be queued after detach, as there is no window to draw it.
    QCOMPARE(h.glue->queuedCount(), 0);
}

// The queue holds records: one the fleet removes, or a fleet emptied for the next user, must not
// be drawn from a freed record.
void TestMapGlue::recordsLeaveTheQueueWithTheFleet()
{
    Harness h;
    h.glue->selectMapKind(0);
    h.glue->setPlotAll(true);
    // Settles the whole-fleet plot while the fleet is empty, so that the batch checked below comes
    // from the reports alone.
    h.glue->drawTick(); // the (empty) whole fleet
    h.vehicle(QStringLiteral("A"), 113.5, 34.7);
    h.vehicle(QStringLiteral("B"), 113.5, 34.7);
    h.report(QStringLiteral("A"), 113.4, 34.7, true);
    h.report(QStringLiteral("B"), 113.4, 34.7, true);
    QCOMPARE(h.glue->queuedCount(), 2);
    h.fleet.applyVehicleDeleted(QString(), QStringLiteral("A"));
    // The entry goes at the moment of deletion and not at the next tick, when the record would
    // already be gone.
    QCOMPARE(h.glue->queuedCount(), 1);
    h.current()->calls.clear();
    h.glue->drawTick();
    QCOMPARE(h.current()->calls, QStringList {QStringLiteral("batch B")});

    h.report(QStringLiteral("B"), 113.4, 34.7, true);
    QCOMPARE(h.glue->queuedCount(), 1);
    h.fleet.clear();
    QCOMPARE(h.glue->queuedCount(), 0);
    h.current()->calls.clear();
    h.glue->drawTick();
    QVERIFY(h.current()->calls.isEmpty());
}

// Starts a core application without a GUI, which is enough because the windows are fakes.
QTEST_GUILESS_MAIN(TestMapGlue)
#include "tst_mapglue.moc"

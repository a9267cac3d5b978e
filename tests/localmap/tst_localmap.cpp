// The local map kind: the geoset and its tables read through GDAL/OGR, the view rules, and the
// window offscreen on the sample map (symbols placed, a rectangle reaching the area search).
#include "fleet/vehiclerecord.h"
#include "maps/localmap.h"
#include "maps/ui/localmapwindow.h"

#include <QDir>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// SAMPLE_GEOSET has to be defined as a string literal when this is compiled, since QStringLiteral
// works only on literals.
const QString Sample = QStringLiteral(SAMPLE_GEOSET);

// Keeps window settings in a hash. Keys are lower-cased on both read and write, so a test that
// fills the hash directly must use lower-case keys. The lambdas hold the bare pointer: declare the
// hash before the window, so that it is destroyed after it.
MapSettingsAccess memorySettings(QHash<QString, QString> *store)
{
    MapSettingsAccess access;
    access.read = [store](const QString &key, const QString &fallback) {
        return store->value(key.toLower(), fallback);
    };
    access.write = [store](const QString &key, const QString &value) {
        store->insert(key.toLower(), value);
    };
    return access;
}

// Returns true only if the file opened and took every byte. QFile closes on return, which flushes
// the text before the map loader reads it.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The direction is fixed at east, so speed and alarm are the only things that can change the icon
// in iconNames().
VehicleRecord vehicle(const QString &plate, double lon, double lat, double speed = 30,
    const QString &alarm = QStringLiteral("正常"))
{
    VehicleRecord v;
    v.plate = plate;
    v.lon = lon;
    v.lat = lat;
    v.speed = speed;
    v.alarm = alarm;
    v.direction = QStringLiteral("东(90)");
    return v;
}

} // namespace

class tst_LocalMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sampleMapLoads();
    void geosetProblems_data();
    void geosetProblems();
    void geosetNumbers_data();
    void geosetNumbers();
    void measureLabel_data();
    void measureLabel();
    void distance();
    void iconNames_data();
    void iconNames();
    void windowShowsSampleWithVehicles();
    void rectangleReachesAreaSearch();
    void shapesOutliveALoad_data();
    void shapesOutliveALoad();
    void measuringAndShapes();
    void zoomAndCentre();
};

void tst_LocalMap::sampleMapLoads()
{
    const localmap::MapData data = localmap::loadMap(Sample);
    QVERIFY2(data.problems.isEmpty(), qPrintable(data.problems.join(u'\n')));
    QCOMPARE(data.layers.size(), 3);
    QCOMPARE(data.geoset.name, QStringLiteral("Beijing sample"));
    // The layers come in a fixed order: areas first, lines second, and labelled points last.
    QVERIFY(!data.layers[0].regions.isEmpty());
    QVERIFY(!data.layers[1].lines.isEmpty());
    QVERIFY(!data.layers[2].points.isEmpty());
    QVERIFY(data.layers[2].labels.contains(QStringLiteral("Beijing")));
    // The city lies around 116.4 E, 39.9 N.
    QVERIFY(data.bounds.contains(QPointF(116.4, 39.9)));
}

void tst_LocalMap::geosetProblems_data()
{
    QTest::addColumn<QByteArray>("geoset");
    QTest::addColumn<int>("layers");
    QTest::addColumn<QString>("problem");
    const QByteArray head = "!GEOSET\nbegin_metadata\n";
    // One missing table must not spoil the map: the first layer still loads and the second is
    // reported by its file name.
    QTest::newRow("missing table") << head
            + "\"\\TABLE\\1\\FILE\" = \"district.tab\"\n\"\\TABLE\\2\\FILE\" = "
              "\"gone.tab\"\nend_metadata\n"
                                   << 1 << QStringLiteral("地图图层不存在：gone.tab");
    // This file exists but is no table, so it must give a different message from a missing one.
    QTest::newRow("unreadable table")
        << head + "\"\\TABLE\\1\\FILE\" = \"broken.tab\"\nend_metadata\n"
        << 0 << QStringLiteral("无法读取地图图层：broken.tab");
    // The hidden table's file does not exist either, yet no problem is expected: a hidden table
    // must be left out without being reported as missing.
    QTest::newRow("hidden table left out") << head
            + "\"\\TABLE\\1\\FILE\" = \"gone.tab\"\n\"\\TABLE\\1\\ISVISIBLE\" = \"FALSE\"\n"
              "\"\\TABLE\\2\\FILE\" = \"district.tab\"\nend_metadata\n"
                                           << 1 << QString();
    QTest::newRow("no geoset") << QByteArray("<html>not a map</html>") << 0
                               << QStringLiteral("不是地图集文件");
}

void tst_LocalMap::geosetProblems()
{
    QFETCH(QByteArray, geoset);
    QFETCH(int, layers);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString sampleDir = QFileInfo(Sample).absolutePath();
    // A MapInfo table is a set of files sharing one base name, so everything matching district.*
    // is copied and not just the .tab file.
    for (const QString &file : QDir(sampleDir).entryList({QStringLiteral("district.*")}))
        QVERIFY(QFile::copy(sampleDir + u'/' + file, dir.filePath(file)));
    QVERIFY(writeText(dir.filePath(QStringLiteral("broken.tab")), "!table\nthis is no table\n"));
    QVERIFY(writeText(dir.filePath(QStringLiteral("test.gst")), geoset));
    const localmap::MapData data = localmap::loadMap(dir.filePath(QStringLiteral("test.gst")));
    QCOMPARE(data.layers.size(), layers);
    // Only the start of the first problem is compared, which leaves room for further detail after
    // the file name.
    if (problem.isEmpty())
        QVERIFY(data.problems.isEmpty());
    else
        QVERIFY2(!data.problems.isEmpty() && data.problems.first().startsWith(problem),
            qPrintable(data.problems.join(u'\n')));
}

void tst_LocalMap::geosetNumbers_data()
{
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("zoom");
    // The value closes the CENTER line begun in geosetNumbers() and then adds a ZOOMLEVEL line of
    // its own, so one column feeds both settings.
    QTest::newRow("numbers") << QByteArray("\"113.26, 23.13\"\n\"\\GEOSET\\ZOOMLEVEL\" = \"12.5\"")
                             << QPointF(113.26, 23.13) << 12.5;
    // Caught by the fuzz target's check: these read as numbers, but no view can use them.
    QTest::newRow("not finite") << QByteArray("\"inf,nan\"\n\"\\GEOSET\\ZOOMLEVEL\" = \"1e999\"")
                                << QPointF() << 0.0;
}

void tst_LocalMap::geosetNumbers()
{
    QFETCH(QByteArray, values);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.gst"));
    QVERIFY(writeText(path, "!GEOSET\n\"\\GEOSET\\CENTER\" = " + values + "\n"));
    localmap::Geoset geoset;
    QString error;
    // Reading must succeed in both rows: numbers that are not finite leave centre and zoom at zero
    // but do not reject the file.
    QVERIFY(localmap::readGeoset(path, &geoset, &error));
    QTEST(geoset.centre, "centre");
    QTEST(geoset.zoom, "zoom");
}

void tst_LocalMap::measureLabel_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("label");
    // The fraction is cut off, not rounded: 532.9 gives 532.
    QTest::newRow("metres") << 532.9 << QStringLiteral("532 m");
    // The change to kilometres comes above 1000, so exactly 1000 is still shown in metres.
    QTest::newRow("exactly 1000") << 1000.0 << QStringLiteral("1000 m");
    // Whole metres are kept and then divided: 1234.7 becomes 1234 and reads "1.234 km". In the
    // next row 5000.2 becomes 5000 and reads "5 km", with no trailing zeros.
    QTest::newRow("kilometres") << 1234.7 << QStringLiteral("1.234 km");
    QTest::newRow("whole km") << 5000.2 << QStringLiteral("5 km");
}

void tst_LocalMap::measureLabel()
{
    QFETCH(double, metres);
    QTEST(localmap::measureLabel(metres), "label");
}

void tst_LocalMap::distance()
{
    // One degree of latitude is about 111.2 km; Beijing to Tianjin about 113 km.
    QVERIFY(qAbs(localmap::distanceKm(116, 39, 116, 40) - 111.2) < 0.2);
    QVERIFY(qAbs(localmap::distanceKm(116.407, 39.904, 117.200, 39.084) - 113) < 3);
    const QPolygonF ring = localmap::circleRing(QPointF(116.4, 39.9), 2.0);
    // The ring is in degrees, x for longitude and y for latitude. Each of its 25 points must lie
    // within 0.01 km, that is 10 m, of the 2 km radius.
    QCOMPARE(ring.size(), 25);
    for (const QPointF &p : ring)
        QVERIFY(qAbs(localmap::distanceKm(116.4, 39.9, p.x(), p.y()) - 2.0) < 0.01);
}

void tst_LocalMap::iconNames_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QString>("icon");
    // All three rows share the east heading. Standing still gives a number 32 above the moving
    // icon, and the alarm gives one 48 above it.
    QTest::newRow("moving east") << 30.0 << QStringLiteral("正常") << QStringLiteral("car4");
    QTest::newRow("standing east") << 0.0 << QStringLiteral("正常") << QStringLiteral("car36");
    QTest::newRow("alarm keeps heading")
        << 30.0 << QStringLiteral("超速报警") << QStringLiteral("car52");
}

void tst_LocalMap::iconNames()
{
    QFETCH(double, speed);
    QFETCH(QString, alarm);
    QTEST(localmap::iconBaseName(vehicle(QStringLiteral("京A1"), 116, 40, speed, alarm)), "icon");
}

void tst_LocalMap::windowShowsSampleWithVehicles()
{
    // With mapfilename set, the window opens the sample by itself once shown, so this test never
    // calls openGeoset().
    QHash<QString, QString> settings {{QStringLiteral("mapfilename"), Sample}};
    std::unique_ptr<MapWindow> window(createLocalMapWindow(QString(), memorySettings(&settings)));
    auto *map = qobject_cast<LocalMapWindow *>(window.get());
    QVERIFY(map);
    QCOMPARE(map->windowTitle(), QStringLiteral("地图浏览"));
    QSignalSpy loaded(map, &LocalMapWindow::mapLoaded);
    window->resize(800, 600);
    window->show();
    // The load ends after show() has returned; wait() runs the event loop until the signal arrives
    // or 30 seconds pass.
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().at(0).toBool(), true);
    QVERIFY(map->statusText().isEmpty());

    const VehicleRecord a = vehicle(QStringLiteral("京A00001"), 116.40, 39.90);
    const VehicleRecord b = vehicle(QStringLiteral("京A00002"), 116.60, 40.10);
    window->showVehicle(&a, false, false);
    // The second argument is true only here, and the centre checked below is this vehicle's
    // position.
    window->showVehicle(&b, true, false);
    // A vehicle at 0, 0 has no usable position and must not be added, so the count stays at 2.
    const VehicleRecord nowhere = vehicle(QStringLiteral("京A00003"), 0, 0);
    window->showVehicle(&nowhere, false, false);
    QCOMPARE(map->vehicleCount(), 2);
    QVERIFY(qAbs(window->centreLongitude() - 116.60) < 0.01);
    QVERIFY(qAbs(window->centreLatitude() - 40.10) < 0.01);
    // Moved, not piled up.
    VehicleRecord moved = a;
    moved.lon = 116.45;
    // The plate is the same as a's, so both calls must update the one marker, whichever way the
    // last flag is set.
    window->showVehicle(&moved, false, true);
    window->showVehicle(&moved, false, false);
    QCOMPARE(map->vehicleCount(), 2);
    QPointF at;
    QVERIFY(map->vehiclePosition(a.plate, &at));
    QVERIFY(qAbs(at.x() - 116.45) < 1e-9 && qAbs(at.y() - 39.90) < 1e-9);
    // Drawn where it is: the marker's fill (red while moving) under its position on screen.
    QGraphicsView *view = map->findChild<QGraphicsView *>(QStringLiteral("mp1"));
    QVERIFY(view);
    // Centre first, then convert: the pixel under the marker depends on the view's current
    // position, and it must be inside the viewport to be grabbed.
    window->centreAt(116.45, 39.90);
    const QPoint spot = view->mapFromScene(map->toScene(116.45, 39.90));
    QCOMPARE(view->viewport()->grab().toImage().pixelColor(spot), QColor(Qt::red));
    window->clearMap();
    QCOMPARE(map->vehicleCount(), 0);
}

void tst_LocalMap::rectangleReachesAreaSearch()
{
    QHash<QString, QString> settings;
    LocalMapWindow map(QString(), memorySettings(&settings));
    QList<QPair<int, QString>> callbacks;
    map.setMapCallback([&callbacks](quint8 code, const QString &text) {
        callbacks.append({code, text});
    });
    QSignalSpy searched(&map, &LocalMapWindow::rectangleSearch);
    QSignalSpy loaded(&map, &LocalMapWindow::mapLoaded);
    map.resize(800, 600);
    map.show();
    map.openGeoset(Sample);
    QVERIFY(loaded.wait(30000));
    map.selectRectangleTool();
    QCOMPARE(map.currentTool(), int(LocalMapWindow::RectangleTool));

    // Drag on the view from one corner to the other.
    QGraphicsView *view = map.findChild<QGraphicsView *>(QStringLiteral("mp1"));
    QVERIFY(view);
    // Centre and zoom are set before the corners are turned into pixels; changing the view
    // afterwards would make the drag cover other coordinates.
    map.centreAt(116.4, 39.9);
    map.applyZoom(40);
    const QPoint from = view->mapFromScene(map.toScene(116.30, 40.00));
    const QPoint to = view->mapFromScene(map.toScene(116.50, 39.80));
    // Mouse events go to the viewport because a QGraphicsView receives its input there, not on its
    // outer frame.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    // Straight to the vehicle search, never through the map callback as well.
    QCOMPARE(callbacks.size(), 0);
    QCOMPARE(searched.size(), 1);
    const QList<QVariant> numbers = searched.first();
    QCOMPARE(numbers.size(), 4);
    // The numbers are longitude and latitude of the corner pressed, then of the corner released.
    // The tolerance allows for corners rounded to whole pixels.
    QVERIFY(qAbs(numbers[0].toDouble() - 116.30) < 0.01);
    QVERIFY(qAbs(numbers[1].toDouble() - 40.00) < 0.01);
    QVERIFY(qAbs(numbers[2].toDouble() - 116.50) < 0.01);
    QVERIFY(qAbs(numbers[3].toDouble() - 39.80) < 0.01);
    // The rectangle stays on the map as a shape after the search has been sent.
    QCOMPARE(map.shapeCount(), 1);
}

void tst_LocalMap::shapesOutliveALoad_data()
{
    QTest::addColumn<bool>("duringFirstLoad");
    QTest::newRow("measure before the first load ends") << true;
    QTest::newRow("another map opened while measuring") << false;
}

// A map at another latitude changes the scene's east-west scale: what was drawn before stays on
// its degrees, and the measurement goes on with the same line.
void tst_LocalMap::shapesOutliveALoad()
{
    QFETCH(bool, duringFirstLoad);
    QTemporaryDir dir;
    // No readable table: the view takes the latitude of the geoset's centre.
    const QString south = dir.filePath(QStringLiteral("south.gst"));
    QVERIFY(writeText(south, "!GEOSET\n\"\\GEOSET\\CENTER\" = \"113.26, 23.13\"\n"));
    QHash<QString, QString> settings;
    // In the first case the sample loads by itself after show() and is still pending while shapes
    // are drawn. In the second it is loaded fully first, and the southern map replaces it in the
    // middle of the measurement.
    if (duringFirstLoad)
        settings.insert(QStringLiteral("mapfilename"), Sample);
    LocalMapWindow map(QString(), memorySettings(&settings));
    QSignalSpy loaded(&map, &LocalMapWindow::mapLoaded);
    map.resize(800, 600);
    map.show();
    if (!duringFirstLoad) {
        map.openGeoset(Sample);
        QVERIFY(loaded.wait(30000));
        loaded.clear();
    }
    map.addSegment(116.1, 39.1, 116.2, 39.2);
    map.measureDistance();
    map.measureClick(QPointF(116, 39));
    map.measureClick(QPointF(116.5, 39.5));
    const int shapes = map.shapeCount();
    QCOMPARE(shapes, 4); // the segment, two marks, the line
    // Moving the pointer only stretches the line: it must add no shape, and 116.6, 39.6 must not
    // remain among the line's points.
    map.measureMove(QPointF(116.6, 39.6), QPoint(400, 300));
    if (!duringFirstLoad)
        map.openGeoset(south);
    QVERIFY(loaded.wait(30000));
    QCOMPARE(map.shapeCount(), shapes);

    map.measureClick(QPointF(117, 40));
    // A further click adds only its mark. The line is extended, not drawn anew, even though a map
    // was loaded in between.
    QCOMPARE(map.shapeCount(), shapes + 1);
    // The total must be the sum of both legs, in metres, to within 1 m. That works only if the
    // points clicked before the load kept their degrees.
    QVERIFY(qAbs(map.measuredMetres()
                - 1000
                    * (localmap::distanceKm(116, 39, 116.5, 39.5)
                        + localmap::distanceKm(116.5, 39.5, 117, 40)))
        < 1);
    auto degrees = [&map](QPointF scenePoint) { return map.toLonLat(scenePoint); };
    auto near
        = [](QPointF a, QPointF b) { return qAbs(a.x() - b.x()) + qAbs(a.y() - b.y()) < 1e-6; };
    int lines = 0, paths = 0;
    for (QGraphicsItem *item : map.scene()->items()) {
        if (auto *line = qgraphicsitem_cast<QGraphicsLineItem *>(item)) {
            ++lines;
            // Item coordinates are first mapped to the scene and then to degrees, so the check
            // holds even if an item has its own position or transform.
            QVERIFY(near(degrees(line->mapToScene(line->line().p1())), QPointF(116.1, 39.1)));
            QVERIFY(near(degrees(line->mapToScene(line->line().p2())), QPointF(116.2, 39.2)));
        } else if (auto *path = qgraphicsitem_cast<QGraphicsPathItem *>(item);
                   path && path->zValue() == 50) {
            ++paths;
            const QPainterPath p = path->path();
            // Three clicks make one starting point and two line segments, hence three path
            // elements.
            QCOMPARE(p.elementCount(), 3);
            QVERIFY(near(degrees(path->mapToScene(QPointF(p.elementAt(0)))), QPointF(116, 39)));
            QVERIFY(near(degrees(path->mapToScene(QPointF(p.elementAt(1)))), QPointF(116.5, 39.5)));
            QVERIFY(near(degrees(path->mapToScene(QPointF(p.elementAt(2)))), QPointF(117, 40)));
        }
    }
    // These counts show that the loop really checked something, and that the load left no second
    // copy of the segment or the line.
    QCOMPARE(lines, 1);
    QCOMPARE(paths, 1);
}

void tst_LocalMap::measuringAndShapes()
{
    QHash<QString, QString> settings;
    // No map is opened in this test: measuring and drawing must work on an empty window too.
    LocalMapWindow map(QString(), memorySettings(&settings));
    map.resize(800, 600);
    map.show();
    map.measureDistance();
    QCOMPARE(map.currentTool(), int(LocalMapWindow::MeasureTool));
    map.measureClick(QPointF(116, 39));
    map.measureClick(QPointF(116, 40));
    map.measureClick(QPointF(116, 41));
    // Two degrees of latitude at about 111.195 km each give 222390 m.
    QVERIFY(qAbs(map.measuredMetres() - 222390) < 500);
    map.measureDoubleClick();
    // A double click ends the measurement: the total returns to zero and the pan tool comes back,
    // while the drawn shapes stay until clearMap().
    QCOMPARE(map.measuredMetres(), 0.0);
    QCOMPARE(map.currentTool(), int(LocalMapWindow::PanTool));
    map.circleFinished(QPointF(116.4, 39.9), QPointF(116.5, 39.9));
    map.addSegment(116.1, 39.1, 116.2, 39.2);
    const int shapes = map.shapeCount();
    QVERIFY(shapes >= 5); // two marks, the line, the circle and the segment
    map.clearMap();
    QCOMPARE(map.shapeCount(), 0);
}

void tst_LocalMap::zoomAndCentre()
{
    // The stored zoom and centre must win over whatever the geoset itself gives. All values are
    // text, as settings are read as strings.
    QHash<QString, QString> settings {{QStringLiteral("mapfilename"), Sample},
        {QStringLiteral("mapinfozoom"), QStringLiteral("25")},
        {QStringLiteral("mapcenterx"), QStringLiteral("116.3")},
        {QStringLiteral("mapcentery"), QStringLiteral("39.95")}};
    LocalMapWindow map(QString(), memorySettings(&settings));
    QSignalSpy loaded(&map, &LocalMapWindow::mapLoaded);
    map.resize(800, 600);
    map.show();
    QVERIFY(loaded.wait(30000));
    QVERIFY2(qAbs(map.currentZoom() - 25) < 0.5, qPrintable(QString::number(map.currentZoom())));
    QVERIFY(qAbs(map.centreLongitude() - 116.3) < 1e-3);
    QVERIFY(qAbs(map.centreLatitude() - 39.95) < 1e-3);
    map.zoomOutMap();
    // Zooming out raises the number by a fifth, 25 to 30; zooming in then takes a fifth off, 30 to
    // 24. A larger zoom value means a wider view.
    QVERIFY(qAbs(map.currentZoom() - 30) < 0.6);
    QCOMPARE(map.currentTool(), int(LocalMapWindow::ZoomOutTool));
    map.zoomInMap();
    QVERIFY(qAbs(map.currentZoom() - 24) < 0.6);
    // A zoom of zero must be ignored, leaving the view at 24.
    map.applyZoom(0);
    QVERIFY(qAbs(map.currentZoom() - 24) < 0.6);
    // Longitude 0 is no valid centre, so the call must leave the map where it was.
    map.centreAt(0, 39);
    QVERIFY(qAbs(map.centreLongitude() - 116.3) < 0.05);
    // Place names only where they can be read.
    auto placeNamesShown = [&map] {
        int shown = 0, all = 0;
        for (const QGraphicsItem *item : map.scene()->items()) {
            if (item->type() == QGraphicsSimpleTextItem::Type) {
                ++all;
                shown += item->isVisible();
            }
        }
        // Gives 1 when all names are visible, 0 when none are, and -1 for a mixture. A scene
        // without any names also gives 0, so the first check for 1 proves that names exist.
        return all > 0 && shown == all ? 1 : shown == 0 ? 0 : -1;
    };
    QCOMPARE(placeNamesShown(), 1);
    // Names must be hidden at 2000 and return at 100, so hiding them must not delete them.
    map.applyZoom(2000);
    QCOMPARE(placeNamesShown(), 0);
    map.applyZoom(100);
    QCOMPARE(placeNamesShown(), 1);
}

// This test shows widgets and needs a full QApplication, which QTEST_MAIN creates when the widgets
// module is in use.
QTEST_MAIN(tst_LocalMap)
#include "tst_localmap.moc"

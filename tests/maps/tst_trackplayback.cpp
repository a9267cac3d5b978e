/*
 * Runs the real playback window on a short made-up track and checks that its views stay in step.
 * The context's functions stand in for the service, the place lookup and the map, so a query goes
 * the normal way through search() and parsing but needs no network. init() opens a window and
 * loads the track before each test. A test then acts on one view, such as the slider, the chart or
 * the stops table, and compares the others with it. The last test swaps the recording map for the
 * local one and looks at the drawn items.
 */
#include "core/gbk.h"
#include "maps/ui/localmapwindow.h"
#include "maps/ui/mapwindow.h"
#include "maps/ui/trackplaybackwindow.h"
#include "maps/ui/trackspeedchart.h"
#include "maps/ui/trackstopspanel.h"
#include "maps/ui/tracktimeline.h"
#include "service/serviceclient.h"
#include "widgets/appdialogs.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// What the window asks of its map.
class RecordingMap : public MapWindow
{
public:
    using MapWindow::MapWindow;
    // Adds one entry a call, so the last entry is the point the map shows now. Hours and minutes
    // are enough to tell the points of the track apart.
    void showTrackPoint(const VehicleRecord *point, bool, bool) override
    {
        shown.append(point->reportTime.time().toString(QStringLiteral("hh:mm")));
    }
    // Keeps only the latest call, since each call replaces the stops as a whole. The latitudes are
    // not kept because all points share one.
    void showTrackStops(const QString &lons, const QString &, const QString &labels) override
    {
        stopLons = lons;
        stopLabels = labels;
    }
    void highlightTrack(const QString &lons, const QString &) override { highlighted = lons; }
    QStringList shown;
    QString stopLons, stopLabels, highlighted;
};

// One report as the service would send it. The texts are literals, so copying a Point copies only
// pointers that stay valid.
struct Point
{
    const char *time;
    double speed;
    double lon;
    const char *alarm;
};

// Drives at 45-60 km/h, stands six minutes from 08:02 (a gap of four in it), drives on.
const Point Track[] = {{"2024-05-01 08:00:00", 45, 113.60, "0"},
    {"2024-05-01 08:01:00", 45, 113.61, "0"}, {"2024-05-01 08:02:00", 0, 113.62, "0"},
    {"2024-05-01 08:04:00", 0, 113.62, "0"}, {"2024-05-01 08:08:00", 0, 113.62, "0"},
    {"2024-05-01 08:09:00", 60, 113.63, "超速报警"}, {"2024-05-01 08:10:00", 55, 113.64, "0"}};
} // namespace

class TestTrackPlayback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void timelineKeysMoveEverything_data();
    void timelineKeysMoveEverything();
    void chartClickPicks();
    void replayMovesTimelineAndFollowsDrag();
    void chartData();
    void stopsTab();
    void thresholdsRederive();
    void exportStops();
    void unorderedNoted();
    void localMapShowsStopsAndTrips();

private:
    TrackPlaybackWindow::Context context();
    void open(TrackPlaybackWindow::Context c);
    void query(const std::vector<Point> &points);
    int listRow() const;

    std::unique_ptr<TrackPlaybackWindow> m_window;
    // The map last made by createMap, or null while a test uses another kind; query() checks for
    // that.
    RecordingMap *m_map = nullptr;
    // The reply is built from this, so it is set before search() and left alone until the query
    // has finished.
    std::vector<Point> m_points;
};

TrackPlaybackWindow::Context TestTrackPlayback::context()
{
    TrackPlaybackWindow::Context c;
    // Notes the map in passing, as the test has no other way to reach it.
    c.createMap = [this](QWidget *parent) { return m_map = new RecordingMap(parent); };
    c.service = [] {
        QueryAccess access;
        // The template needs its three places for a valid request, although the fetch below
        // answers without using the address.
        access.settings.append(QStringLiteral("historyurl=http://127.0.0.1:1/%s/%s/%s"));
        return ServiceClient(access, TextCipher());
    };
    // Builds the reply from m_points at the time of the query, so query() can change the track
    // without a new window. It is encoded as GBK to pass through the same decoding as a real one.
    c.fetch = [this](const QString &, const std::atomic_bool *) {
        QString items;
        for (const Point &p : m_points)
            items += QStringLiteral("<item><车牌号>豫A12345</车牌号><GPS时间>%1</GPS时间>"
                                    "<速度>%2</速度><东经>%3</东经><北纬>34.7</北纬>"
                                    "<警情>%4</警情></item>")
                         .arg(QString::fromUtf8(p.time))
                         .arg(p.speed)
                         .arg(p.lon)
                         .arg(QString::fromUtf8(p.alarm));
        return gbk::encode(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><carPosition>") + items
            + QStringLiteral("</carPosition></Root>"));
    };
    // Puts the longitude into the place name, so a test can tell which point was looked up.
    c.resolve = [](double lon, double, const std::atomic_bool *) {
        return QStringLiteral("地点%1").arg(lon);
    };
    // Only the test's plate has a limit; chartData() expects it on the chart.
    c.speedLimit = [](const QString &plate) {
        return plate == QStringLiteral("豫A12345") ? QStringLiteral("80") : QString();
    };
    c.plates = QStringList {QStringLiteral("豫A12345")};
    return c;
}

void TestTrackPlayback::open(TrackPlaybackWindow::Context c)
{
    m_window = std::make_unique<TrackPlaybackWindow>(std::move(c));
    m_window->plateBox->setCurrentText(QStringLiteral("豫A12345"));
    m_window->resize(1000, 700);
    m_window->show();
    // The chart has no usable size and takes no clicks until the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    query(m_points);
}

void TestTrackPlayback::init()
{
    m_points.assign(std::begin(Track), std::end(Track));
    open(context());
}

void TestTrackPlayback::cleanup()
{
    // The window goes first, so it starts nothing new. Waiting for the pool then keeps a task that
    // still uses this object's functions from running into the next test.
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
}

void TestTrackPlayback::query(const std::vector<Point> &points)
{
    m_points = points;
    // The spy must exist before the search starts, or a quick finish would be missed.
    QSignalSpy done(m_window.get(), &TrackPlaybackWindow::queryFinished);
    m_window->search();
    QVERIFY(done.wait(10000));
    // The signal's first argument is the number of points; a mismatch means that the reply was not
    // read in full.
    QCOMPARE(done.first().first().toInt(), int(points.size()));
    // Drops what loading the track has shown, so the tests see only the points their own actions
    // bring up.
    if (m_map)
        m_map->shown.clear();
}

int TestTrackPlayback::listRow() const
{
    // Gives -1 when no row or more than one is selected, so a comparison with a row also proves
    // that the selection is single.
    const auto rows = m_window->pointList->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void TestTrackPlayback::timelineKeysMoveEverything_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("minute");
    QTest::newRow("end") << QList<int> {Qt::Key_End} << 6 << 10;
    QTest::newRow("right twice") << QList<int> {Qt::Key_Right, Qt::Key_Right} << 2 << 2;
    QTest::newRow("end, left") << QList<int> {Qt::Key_End, Qt::Key_Left} << 5 << 9;
    QTest::newRow("end, home") << QList<int> {Qt::Key_End, Qt::Key_Home} << 0 << 0;
    // 08:04 to 08:08 has no report: one step goes over the gap.
    QTest::newRow("over the gap") << QList<int> {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
        Qt::Key_Right} << 4 << 8;
}

// The slider, the list, the chart's cursor and the map show the same point.
void TestTrackPlayback::timelineKeysMoveEverything()
{
    QFETCH(QList<int>, keys);
    TrackTimelineSlider *slider = m_window->timeline->slider;
    QVERIFY(slider->isEnabled());
    // The slider counts seconds from the first report: 08:00 to 08:10 makes 600.
    QCOMPARE(slider->maximum(), 10 * 60);
    for (int key : keys)
        QTest::keyClick(slider, Qt::Key(key));
    QTEST(listRow(), "row");
    QFETCH(int, row);
    QCOMPARE(m_window->speedChart->position(), row);
    QCOMPARE(m_window->timeline->position(), row);
    QFETCH(int, minute);
    QCOMPARE(m_map->shown.last(), QStringLiteral("08:%1").arg(minute, 2, 10, QLatin1Char('0')));
    // The handle sits exactly on the report's second; for row 4 that is 480.
    QCOMPARE(slider->value(), minute * 60);
}

void TestTrackPlayback::chartClickPicks()
{
    TrackSpeedChart *chart = m_window->speedChart;
    QChart *c = chart->chart();
    // The layout may still be pending after the window appears, and positions computed on an empty
    // plot area would miss the curve.
    QTRY_VERIFY(c->plotArea().width() > 50);
    // Just after 08:09 on the chart's time axis.
    const QDateTime at = QDateTime::fromString(
        QStringLiteral("2024-05-01 08:09:20"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Goes from axis values to chart, scene and viewport coordinates in turn, because the click is
    // given in the viewport's pixels. The speed of 10 only has to lie inside the plot.
    const QPointF inChart
        = c->mapToPosition(QPointF(double(at.toMSecsSinceEpoch()), 10), c->series().first());
    const QPoint inView = chart->view()->mapFromScene(c->mapToScene(inChart));
    QTest::mouseClick(chart->view()->viewport(), Qt::LeftButton, {}, inView);
    // 08:09:20 is 20 seconds from row 5 and 40 from row 6. The slider then moves to the report's
    // own time, 540, not to the clicked one.
    QCOMPARE(chart->position(), 5);
    QCOMPARE(listRow(), 5);
    QCOMPARE(m_window->timeline->slider->value(), 9 * 60);
    QCOMPARE(m_map->shown.last(), QStringLiteral("08:09"));
}

void TestTrackPlayback::replayMovesTimelineAndFollowsDrag()
{
    m_window->play();
    // With the timer running, a step could slip in between and the expected rows would no longer
    // hold.
    m_window->stepTimer->stop(); // steps by hand
    m_window->replayStep();
    QCOMPARE(m_window->timeline->position(), 1);
    QCOMPARE(m_window->speedChart->position(), 1);
    // The operator drags to 08:08 while it replays: it goes on from there.
    TrackTimelineSlider *slider = m_window->timeline->slider;
    // 510 lies halfway between row 4 at 480 and row 5 at 540; the earlier row is taken.
    slider->setSliderPosition(8 * 60 + 30);
    QCOMPARE(listRow(), 4);
    // The replay has to take over the dragged row, or its next step would go on from row 1 and
    // pull the views back.
    QCOMPARE(m_window->replay().current(), 4);
    m_window->replayStep();
    QCOMPARE(m_window->replay().current(), 5);
    QCOMPARE(m_window->timeline->position(), 5);
    QCOMPARE(slider->value(), 9 * 60);
}

// The chart draws the listed speeds, marks the alarm rows and the record's limit.
void TestTrackPlayback::chartData()
{
    const TrackSpeedChart *chart = m_window->speedChart;
    QCOMPARE(int(chart->curve().size()), m_window->model()->rowCount());
    for (int r = 0; r < m_window->model()->rowCount(); ++r)
        QCOMPARE(chart->curve()[size_t(r)].y(), m_window->model()->points()[size_t(r)].speed);
    // Only row 5 has an alarm text; the "0" of the others must not give a mark.
    QCOMPARE(int(chart->alarms().size()), 1);
    QCOMPARE(chart->alarms().front().y(), 60.0);
    QCOMPARE(chart->limit(), 80.0);
}

void TestTrackPlayback::stopsTab()
{
    TrackStopsPanel *panel = m_window->stopsPanel;
    QCOMPARE(m_window->listTabs->indexOf(panel), 1);
    const TrackStopsModel *model = panel->model();
    // A trip until 08:02, the stop until 08:08 and a trip until 08:10. Neighbours share their
    // border point.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->cellText(0, 1), QStringLiteral("行程"));
    QCOMPARE(model->cellText(1, 1), QStringLiteral("停留"));
    QCOMPARE(model->cellText(1, 2), QStringLiteral("2024-05-01 08:02:00"));
    QCOMPARE(model->cellText(1, 4), QStringLiteral("6分00秒"));
    // The top speed of the second trip, from row 5.
    QCOMPARE(model->cellText(2, 6), QStringLiteral("60.00"));
    QCOMPARE(m_map->stopLabels, QStringLiteral("1 停留6分00秒"));
    // "重播" clears the map: the stops come back.
    m_map->stopLabels.clear();
    m_window->replayFromStart();
    m_window->stepTimer->stop();
    QCOMPARE(m_map->stopLabels, QStringLiteral("1 停留6分00秒"));
    QCOMPARE(m_map->stopLons, QStringLiteral("113.62"));
    // The place arrives some time after the stops are listed, so this waits for it.
    QTRY_COMPARE(model->cellText(1, 8), QStringLiteral("地点113.62"));

    Q_EMIT panel->view->doubleClicked(model->index(1, 1));
    // The stop covers three reports but is highlighted as one place.
    QCOMPARE(m_map->highlighted, QStringLiteral("113.62"));
    QCOMPARE(listRow(), 2);
    Q_EMIT panel->view->doubleClicked(model->index(2, 1));
    // The trip starts at the last standing report, row 4, so its line begins at the stop. The
    // timeline goes to that row as well.
    QCOMPARE(m_map->highlighted, QStringLiteral("113.62,113.63,113.64"));
    QCOMPARE(m_window->timeline->position(), 4);
}

void TestTrackPlayback::thresholdsRederive()
{
    TrackStopsPanel *panel = m_window->stopsPanel;
    // The stop lasts six minutes, so with a minimum of seven it vanishes and the two trips become
    // one. The map is told too, by an empty label text.
    panel->minutesEdit->setValue(7);
    QCOMPARE(panel->model()->rowCount(), 1);
    QCOMPARE(m_map->stopLabels, QString());
    panel->minutesEdit->setValue(5);
    panel->speedEdit->setValue(50);
    // Under 50 km/h the first minutes stand too: one stop from the start to 08:08.
    QCOMPARE(panel->model()->rowCount(), 2);
    // The stop begins with the first report, so the vehicle may have stood there earlier; the sign
    // before the time says so.
    QCOMPARE(panel->model()->cellText(0, 2), QStringLiteral("≤2024-05-01 08:00:00"));
}

void TestTrackPlayback::exportStops()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stops.csv"));
    QStringList boxes;
    // Answers the message box in place of the operator, which keeps the test from waiting for a
    // click, and records its text.
    appdialogs::setHook([&boxes](const appdialogs::Request &r) {
        boxes << r.text;
        return QMessageBox::Ok;
    });
    m_window->exportStops(path);
    // The hook refers to the local list, so it is removed before that goes out of scope.
    appdialogs::setHook({});
    QCOMPARE(boxes, QStringList {QStringLiteral("导出完成")});
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = gbk::decode(f.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(0),
        QStringLiteral("\"序号\",\"类型\",\"开始时间\",\"结束时间\",\"时长\",\"里程(公里)\","
                       "\"最高速度\",\"平均速度\",\"位置\","));
    QVERIFY2(lines.value(2).startsWith(
                 QStringLiteral("\"1\",\"停留\",\"2024-05-01 08:02:00\",\"2024-05-01 08:08:00\"")),
        qPrintable(lines.value(2)));
}

void TestTrackPlayback::unorderedNoted()
{
    std::vector<Point> points(std::begin(Track), std::end(Track));
    // Puts the 08:08 report in row 1 and the 08:01 report in row 4.
    std::swap(points[1], points[4]);
    query(points);
    QVERIFY(m_window->statusText->text().contains(QStringLiteral("按时间排序")));
    // Stops are worked out in time order, so the swap does not split the standing time.
    QCOMPARE(m_window->stopsPanel->model()->rowCount(), 3);
    // The timeline goes in time order; the list keeps the rows as they came.
    QTest::keyClick(m_window->timeline->slider, Qt::Key_Right);
    // One step from 08:00 leads to 08:01, which is row 4 of the list.
    QCOMPARE(listRow(), 4);
}

// The local map kind draws the stops and a shown stop or trip itself, as the web maps' page does.
void TestTrackPlayback::localMapShowsStopsAndTrips()
{
    // init() has already opened a window with the recording map. Its map goes with it, so the
    // pointer is cleared before open() runs the next query.
    m_window.reset();
    m_map = nullptr;
    QTemporaryDir home;
    LocalMapWindow *local = nullptr;
    TrackPlaybackWindow::Context c = context();
    c.createMap = [&](QWidget *parent) {
        return local = new LocalMapWindow(home.path() + u'/', MapSettingsAccess(), parent);
    };
    open(std::move(c));
    QVERIFY(local);
    // The texts a mark shows: its number and its label.
    auto texts = [](const QGraphicsItem *mark) {
        // Walks all levels below the mark, as a text may sit deeper than its direct children.
        // Sorting makes the comparison independent of the items' order.
        QStringList out;
        QList<QGraphicsItem *> items = mark->childItems();
        while (!items.isEmpty()) {
            const QGraphicsItem *i = items.takeFirst();
            items += i->childItems();
            if (auto *text = qgraphicsitem_cast<const QGraphicsSimpleTextItem *>(i))
                out << text->text();
        }
        out.sort();
        return out;
    };
    const QPointF stopAt = local->toScene(113.62, 34.7);
    QCOMPARE(local->trackStopMarks().size(), 1);
    QCOMPARE(local->trackStopMarks().first()->pos(), stopAt);
    QCOMPARE(texts(local->trackStopMarks().first()),
        (QStringList {QStringLiteral("1"), QStringLiteral("1 停留6分00秒")}));
    // "重播" clears the map: the marks come back, once.
    m_window->replayFromStart();
    m_window->stepTimer->stop();
    QCOMPARE(local->trackStopMarks().size(), 1);
    // A mark that was only remembered but taken off by the clearing would have no scene.
    QCOMPARE(local->trackStopMarks().first()->scene(), local->scene());

    const TrackStopsModel *model = m_window->stopsPanel->model();
    QTableView *view = m_window->stopsPanel->view;
    Q_EMIT view->doubleClicked(model->index(2, 1));
    // The cast gives null for another kind of item, so the check below also proves that a trip is
    // drawn as a path.
    auto *trip = qgraphicsitem_cast<QGraphicsPathItem *>(local->trackHighlight());
    QVERIFY(trip);
    const QPainterPath path = trip->path();
    // One element for the start and one for each further point: rows 4, 5 and 6.
    QCOMPARE(path.elementCount(), 3);
    QCOMPARE(QPointF(path.elementAt(0)), stopAt);
    QCOMPARE(QPointF(path.elementAt(2)), local->toScene(113.64, 34.7));
    // Another colour than the replayed line's, and all of it in view.
    local->addSegment(113.60, 34.7, 113.61, 34.7);
    // The replay draws its segments as line items and the trip is a path, so the type is enough to
    // find the one just added.
    QGraphicsLineItem *segment = nullptr;
    for (QGraphicsItem *i : local->scene()->items())
        if (auto *l = qgraphicsitem_cast<QGraphicsLineItem *>(i))
            segment = l;
    QVERIFY(segment);
    QVERIFY(trip->pen().color() != segment->pen().color());
    // The viewport's corners map to a polygon in the scene; its bounding rectangle is the visible
    // part.
    const QRectF shown
        = local->mapView()->mapToScene(local->mapView()->viewport()->rect()).boundingRect();
    QVERIFY(shown.contains(trip->boundingRect()));
    QCOMPARE(m_window->timeline->position(), 4);

    // A stop: a ring at its place instead of the trip.
    Q_EMIT view->doubleClicked(model->index(1, 1));
    auto *ring = qgraphicsitem_cast<QGraphicsEllipseItem *>(local->trackHighlight());
    QVERIFY(ring);
    QCOMPARE(ring->pos(), stopAt);
    // Looks through the whole scene, because a trip left behind there would stay visible even
    // though trackHighlight() now gives the ring.
    int paths = 0;
    for (QGraphicsItem *i : local->scene()->items())
        paths += qgraphicsitem_cast<QGraphicsPathItem *>(i) != nullptr;
    QCOMPARE(paths, 0);
    QVERIFY(local->mapView()
                ->mapToScene(local->mapView()->viewport()->rect())
                .boundingRect()
                .contains(stopAt));
}

// The windows and charts need a full QApplication, unlike the other map tests, which run without a
// GUI.
QTEST_MAIN(TestTrackPlayback)
#include "tst_trackplayback.moc"

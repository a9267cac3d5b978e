/*
 * Queries a vehicle's past positions and presents them as a point list, stops and trips, a
 * timeline, a speed chart and a replay on the map. search() fetches and derives on a worker,
 * showTrack() takes the result on the window's thread, and setTrack() is the one place where the
 * points are replaced. The model owns the points; the replay and the stops panel hold pointers to
 * its vector, so they must be reset or told whenever it changes. Table rows follow the reply's
 * order, while timeline positions follow time, and m_axis translates between them.
 */
#include "maps/ui/trackplaybackwindow.h"

#include "core/csvwriter.h"
#include "core/formatting.h"
#include "maps/ui/mapwindow.h"
#include "maps/ui/trackspeedchart.h"
#include "maps/ui/trackstopspanel.h"
#include "maps/ui/tracktimeline.h"
#include "widgets/appdialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

// ---- list model ------------------------------------------------------------------------------

QStringList TrackPointModel::headers()
{
    return {QStringLiteral("序号"), QStringLiteral("车牌"), QStringLiteral("时间"),
        QStringLiteral("状态"), QStringLiteral("速度"), QStringLiteral("方向"),
        QStringLiteral("位置"), QStringLiteral("警情"), QStringLiteral("经度"),
        QStringLiteral("纬度")};
}

// The contents are replaced but the vector object stays the same, so the pointer the replay took
// in the window's constructor remains usable. Element addresses and row numbers from the earlier
// track do not.
void TrackPointModel::setPoints(std::vector<VehicleRecord> points)
{
    beginResetModel();
    m_points = std::move(points);
    endResetModel();
}

// Place texts arrive one by one from a worker, so only the single cell in column 6 is announced; a
// model reset would lose the selection and scroll position each time. A row outside the list is
// ignored.
void TrackPointModel::setPlace(int row, const QString &place)
{
    if (row < 0 || row >= int(m_points.size()))
        return;
    m_points[size_t(row)].place = place;
    const QModelIndex i = index(row, 6);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
}

// Serves both the table view and the CSV export, so the two show the same text. The column numbers
// must stay in step with headers() and columnCount(), and the row is not checked here: callers
// pass rows below rowCount().
QString TrackPointModel::cellText(int row, int column) const
{
    const VehicleRecord &p = m_points[size_t(row)];
    switch (column) {
    case 0:
        return QString::number(row + 1);
    case 1:
        return p.plate;
    case 2:
        return p.reportTime.isValid() ? fmt::dateTimeText(p.reportTime) : QString();
    case 3:
        return p.state;
    case 4:
        return fmt::fixed2(p.speed);
    case 5:
        return p.direction;
    case 6:
        return p.place;
    case 7:
        return p.alarm;
    case 8:
        // Fifteen significant digits keep a coordinate such as 116.397128 whole, where the default
        // of six would give 116.397.
        return QString::number(p.lon, 'g', 15);
    case 9:
        return QString::number(p.lat, 'g', 15);
    default:
        return {};
    }
}

int TrackPointModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat table, so a valid parent, which is a cell, has no children.
    return parent.isValid() ? 0 : int(m_points.size());
}

int TrackPointModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 10;
}

QVariant TrackPointModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return cellText(index.row(), index.column());
}

QVariant TrackPointModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // value() returns an empty string for a section outside the list.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers().value(section);
    return {};
}

// ---- window ----------------------------------------------------------------------------------

TrackPlaybackWindow::TrackPlaybackWindow(Context context, QWidget *parent)
    : QWidget(parent)
    , m_ctx(std::move(context))
{
    setWindowTitle(QStringLiteral("历史轨迹查询"));
    // Closing only hides the window object; closeEvent empties it, and whoever holds it can still
    // use or delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1100, 760);

    auto *split = new QSplitter(Qt::Vertical, this);
    if (m_ctx.createMap) {
        m_map = m_ctx.createMap(split);
        m_map->setToolbarVisible(true);
        split->addWidget(m_map);
    } else {
        // An empty widget takes the map's slot, because the splitter calls below address the three
        // panes by index.
        split->addWidget(new QWidget(split));
    }
    auto *under = new QWidget(split);
    auto *underLayout = new QVBoxLayout(under);
    underLayout->setContentsMargins(0, 0, 0, 0);
    timeline = new TrackTimeline(under);
    underLayout->addWidget(timeline);
    speedChart = new TrackSpeedChart(under);
    underLayout->addWidget(speedChart);
    split->addWidget(under);
    split->setCollapsible(1, false);

    auto *bottom = new QWidget(split);
    auto *bl = new QHBoxLayout(bottom);
    auto *controls = new QWidget(bottom);
    auto *grid = new QGridLayout(controls);
    auto label = [&](const QString &text, QWidget *buddy, int row) {
        auto *l = new QLabel(text, controls);
        l->setBuddy(buddy);
        buddy->setAccessibleName(text);
        grid->addWidget(l, row, 0);
    };
    plateBox = new QComboBox(controls);
    plateBox->setEditable(true);
    plateBox->addItems(m_ctx.plates);
    plateBox->setCurrentIndex(-1);
    // The completer exists only because the box was made editable first. Matching anywhere lets
    // the digits in the middle of a plate find it.
    plateBox->completer()->setFilterMode(Qt::MatchContains);
    plateBox->completer()->setCompletionMode(QCompleter::PopupCompletion);
    label(QStringLiteral("车牌："), plateBox, 0);
    grid->addWidget(plateBox, 0, 1, 1, 2);
    const QDateTime now = QDateTime::currentDateTime();
    startDate = new QDateEdit(now.date(), controls);
    startDate->setCalendarPopup(true);
    startTime = new QTimeEdit(now.time(), controls);
    startTime->setDisplayFormat(QStringLiteral("HH:mm"));
    label(QStringLiteral("开始时间："), startDate, 1);
    startTime->setAccessibleName(QStringLiteral("开始时刻"));
    grid->addWidget(startDate, 1, 1);
    grid->addWidget(startTime, 1, 2);
    endDate = new QDateEdit(now.date(), controls);
    endDate->setCalendarPopup(true);
    endTime = new QTimeEdit(now.time(), controls);
    endTime->setDisplayFormat(QStringLiteral("HH:mm"));
    label(QStringLiteral("结束时间："), endDate, 2);
    endTime->setAccessibleName(QStringLiteral("结束时刻"));
    grid->addWidget(endDate, 2, 1);
    grid->addWidget(endTime, 2, 2);
    speedEdit = new QLineEdit(QStringLiteral("200"), controls);
    speedEdit->setToolTip(QStringLiteral("1秒=1000毫秒"));
    label(QStringLiteral("播放速度："), speedEdit, 3);
    grid->addWidget(speedEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("毫秒"), controls), 3, 2);

    auto button = [&](const QString &text, bool enabled) {
        auto *b = new QPushButton(text, controls);
        b->setEnabled(enabled);
        return b;
    };
    searchButton = button(QStringLiteral("检索"), true);
    playButton = button(QStringLiteral("播放"), false);
    pauseButton = button(QStringLiteral("暂停"), false);
    resumeButton = button(QStringLiteral("继续"), false);
    replayButton = button(QStringLiteral("重播"), false);
    clearButton = button(QStringLiteral("清除"), true);
    placesButton = button(QStringLiteral("获取位置"), true);
    exportButton = button(QStringLiteral("导出"), true);
    grid->addWidget(searchButton, 4, 0);
    grid->addWidget(playButton, 4, 1);
    grid->addWidget(pauseButton, 4, 2);
    grid->addWidget(resumeButton, 5, 0);
    grid->addWidget(replayButton, 5, 1);
    grid->addWidget(clearButton, 5, 2);
    grid->addWidget(placesButton, 6, 0);
    grid->addWidget(exportButton, 6, 1);
    statusText = new QLabel(controls);
    statusText->setWordWrap(true);
    grid->addWidget(statusText, 7, 0, 1, 3);
    grid->setRowStretch(8, 1);
    bl->addWidget(controls);

    m_model = new TrackPointModel(this);
    // The replay keeps the address of the model's vector and reads whatever it holds later, so
    // m_replay has to be reset before the points are exchanged.
    m_replay.setPoints(&m_model->points());
    pointList = new QTableView(bottom);
    pointList->setObjectName(QStringLiteral("gpsalarmlistview"));
    pointList->setAccessibleName(QStringLiteral("轨迹点"));
    pointList->setModel(m_model);
    pointList->setSelectionBehavior(QAbstractItemView::SelectRows);
    pointList->setSelectionMode(QAbstractItemView::SingleSelection);
    pointList->verticalHeader()->hide();
    pointList->verticalHeader()->setDefaultSectionSize(20);
    pointList->horizontalHeader()->setStretchLastSection(true);
    listTabs = new QTabWidget(bottom);
    listTabs->addTab(pointList, QStringLiteral("轨迹点"));
    stopsPanel = new TrackStopsPanel(m_ctx.resolve, listTabs);
    listTabs->addTab(stopsPanel, QStringLiteral("停留与行程"));
    bl->addWidget(listTabs, 1);
    split->addWidget(bottom);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 0);
    split->setStretchFactor(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    stepTimer = new QTimer(this);
    // A placeholder interval: play() and replayFromStart() set the one from the speed box before
    // they start the timer.
    stepTimer->setInterval(500);
    connect(stepTimer, &QTimer::timeout, this, &TrackPlaybackWindow::replayStep);
    drawTimer = new QTimer(this);
    // showTrack() starts this timer so that drawing begins half a second after the list is filled;
    // a restart within that time pushes the drawing back and still draws once.
    drawTimer->setSingleShot(true);
    drawTimer->setInterval(500);
    connect(drawTimer, &QTimer::timeout, this, &TrackPlaybackWindow::drawTrack);

    connect(searchButton, &QPushButton::clicked, this, &TrackPlaybackWindow::search);
    connect(playButton, &QPushButton::clicked, this, &TrackPlaybackWindow::play);
    connect(pauseButton, &QPushButton::clicked, this, &TrackPlaybackWindow::pause);
    connect(resumeButton, &QPushButton::clicked, this, &TrackPlaybackWindow::resume);
    connect(replayButton, &QPushButton::clicked, this, &TrackPlaybackWindow::replayFromStart);
    connect(clearButton, &QPushButton::clicked, this, &TrackPlaybackWindow::clear);
    connect(placesButton, &QPushButton::clicked, this, &TrackPlaybackWindow::lookupAllPlaces);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(pointList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        const int row = i.row();
        // The row is checked again because the index is used directly on the point vector.
        if (row < 0 || row >= m_model->rowCount())
            return;
        if (m_map)
            m_map->showVehicle(&m_model->points()[size_t(row)], true, false);
        // Beside a running walk, never instead of it: its rows still to come keep coming.
        m_rowsWaiting.push_back(row);
        // With a row walk running, the row just waits in the list; that walk's end calls
        // lookupNextRows(), which picks it up.
        if (!m_rowPlaces)
            lookupNextRows();
    });
    connect(stopsPanel, &TrackStopsPanel::derived, this, &TrackPlaybackWindow::stopsDerived);
    connect(stopsPanel, &TrackStopsPanel::stopActivated, this, &TrackPlaybackWindow::showStop);
    connect(stopsPanel, &TrackStopsPanel::tripActivated, this, &TrackPlaybackWindow::showTrip);
    connect(stopsPanel->exportButton, &QPushButton::clicked, this, [this] { exportStops(); });
    connect(timeline, &TrackTimeline::picked, this, &TrackPlaybackWindow::showTimelinePoint);
    connect(speedChart, &TrackSpeedChart::picked, this, &TrackPlaybackWindow::showTimelinePoint);
}

TrackPlaybackWindow::~TrackPlaybackWindow()
{
    // Raises the cancel flags that the place lookups and the query poll, so that a long job does
    // not run on for a window that is gone.
    endLookups();
    if (m_query)
        m_query->cancel();
}

// "200" gives 200 ms between points; an empty box, "abc", "0" or "-5" gives 100, so the timer
// never gets a zero or negative interval.
int TrackPlaybackWindow::stepInterval() const
{
    bool ok = false;
    const int ms = speedEdit->text().trimmed().toInt(&ok);
    return ok && ms > 0 ? ms : 100;
}

// Checks the address and the time span first, and only then clears the old track and starts the
// worker. A failed early check therefore leaves the current track on screen, while an invalid
// request is reported after the track has been cleared.
void TrackPlaybackWindow::search()
{
    // A live handle means a query is under way. showTrack() resets it, which is what allows the
    // next search.
    if (m_query)
        return;
    const ServiceClient service = m_ctx.service ? m_ctx.service() : ServiceClient();
    if (service.access().setting(QStringLiteral("historyurl")).trimmed().isEmpty()) {
        appdialogs::prompt(this, QStringLiteral("无法获取到查询轨迹地址！"));
        return;
    }
    // The editors are created with the current time including seconds but show only hours and
    // minutes. Rebuilding the time drops the hidden part, so 08:30:45 is queried as 08:30:00.
    const QDateTime start(
        startDate->date(), QTime(startTime->time().hour(), startTime->time().minute()));
    const QDateTime end(endDate->date(), QTime(endTime->time().hour(), endTime->time().minute()));
    const auto check = trackhistory::checkSpan(start, end);
    if (check != trackhistory::SpanCheck::Ok) {
        appdialogs::prompt(this, trackhistory::spanMessage(check));
        return;
    }
    const trackhistory::TimeTexts times = trackhistory::timeTexts(start, end);
    const ServiceRequest request
        = service.trackHistory(plateBox->currentText(), times.start, times.end);
    // The limit is taken for the plate being queried and kept for the chart, so editing the plate
    // box afterwards does not alter it. An empty or non-numeric text becomes 0.
    m_speedLimit = m_ctx.speedLimit ? m_ctx.speedLimit(plateBox->currentText()).toDouble() : 0;
    // The timer and the replay stop before the points are emptied; a step in between would index
    // into a vector that no longer has them.
    stepTimer->stop();
    m_replay.reset();
    setTrack({});
    playButton->setEnabled(false);
    pauseButton->setEnabled(false);
    resumeButton->setEnabled(false);
    replayButton->setEnabled(false);
    if (!request.valid()) {
        appdialogs::prompt(this, QStringLiteral("无法获取到查询轨迹地址！"));
        return;
    }
    searchButton->setEnabled(false);
    searchButton->setText(QStringLiteral("请等待"));
    statusText->setText(QStringLiteral("正在检索……"));
    // The worker gets copies of the fetch function, the address and the thresholds, all read here,
    // and so never touches the window or its widgets.
    auto fetch = m_ctx.fetch;
    const QString u = request.url;
    // Reading and deriving a long track is pure work: the list only takes the result.
    m_query = runAsync<FetchedTrack>(
        WorkPool::Long, this,
        [fetch, u, thresholds = stopsPanel->thresholds()](const std::atomic_bool &cancelled) {
            FetchedTrack f;
            // Without a fetch function the parser gets an empty reply, so that case takes the same
            // path as a server that sent nothing.
            f.track = trackhistory::parseReply(fetch ? fetch(u, &cancelled) : QByteArray());
            // The thresholds travel with the stops derived from them, so the panel can tell which
            // settings the result belongs to even if they were edited during the query.
            f.thresholds = thresholds;
            // Cancelling can cut the fetch short, and deriving stops from its result would be
            // wasted work.
            if (!cancelled)
                f.stops = trackstops::derive(f.track.points, thresholds);
            return f;
        },
        [this](FetchedTrack &&fetched) { showTrack(std::move(fetched)); });
}

// Takes the worker's result: releases the query handle, states the outcome, installs the points
// and derived stops, and schedules the drawing. A reply that could not be read and a readable one
// without points get different texts.
void TrackPlaybackWindow::showTrack(FetchedTrack fetched)
{
    m_query.reset();
    const trackhistory::ParsedTrack &track = fetched.track;
    // Counted before the points are moved out of the same structure further down; afterwards the
    // size would no longer be meaningful.
    const int rows = int(track.points.size());
    if (!track.document)
        statusText->setText(QStringLiteral("未能获取轨迹：服务器没有应答或应答格式错误"));
    else
        statusText->setText(rows ? QStringLiteral("共 %1 个轨迹点").arg(rows)
                                 : QStringLiteral("该时段没有轨迹数据"));
    // The replay forgets its position before the points it refers to are replaced.
    m_replay.reset();
    setTrack(std::move(fetched.track.points), &fetched);
    playButton->setEnabled(rows > 0);
    searchButton->setEnabled(true);
    searchButton->setText(QStringLiteral("检索"));
    drawTimer->start();
    Q_EMIT queryFinished(rows);
}

void TrackPlaybackWindow::drawTrack()
{
    // Ends a pending shot as well, so a direct call is not followed by a second drawing.
    drawTimer->stop();
    const auto &pts = m_model->points();
    if (!m_map || pts.empty())
        return;
    m_map->showVehicle(&pts.front(), true, false);
    // A single point is just a vehicle marker. From two points on, the line is drawn after the
    // first marker and before the last, so the view ends centred on the last point.
    if (pts.size() > 1) {
        const auto texts = polylineTexts(pts);
        m_map->addPolyline(texts.lons, texts.lats);
        m_map->showVehicle(&pts.back(), true, false);
    }
    drawStops();
}

void TrackPlaybackWindow::play()
{
    // The speed box is read only when a replay starts; a change made while it runs takes effect at
    // the next play or replay.
    stepTimer->setInterval(stepInterval());
    // start() stands left of the map test so that the replay begins even without a map. A negative
    // result means there is no first point to show.
    if (m_replay.start() >= 0 && m_map)
        m_map->showVehicle(&m_model->points()[0], false, false);
    stepTimer->start();
    playButton->setEnabled(false);
    pauseButton->setEnabled(true);
    resumeButton->setEnabled(true);
}

// Runs once per timer tick. The replay object decides the step and this method only carries it
// out: it draws the joining segment, moves the vehicle, and then brings the list, timeline and
// chart to the same point.
void TrackPlaybackWindow::replayStep()
{
    const auto s = m_replay.step(m_ctx.baidu);
    if (s.finished) {
        replayButton->setEnabled(true);
        // Stopped before the message is shown, so no further tick can arrive while the box is
        // open.
        stepTimer->stop();
        if (s.finishedBox)
            appdialogs::prompt(this, QStringLiteral("轨迹播放完成！"));
        Q_EMIT replayFinished();
        return;
    }
    const auto &pts = m_model->points();
    // The segment joins the point the replay left to the one it reached, both given as rows of the
    // point list.
    if (m_map && s.segment)
        m_map->addSegment(pts[size_t(s.from)].lon, pts[size_t(s.from)].lat,
            pts[size_t(s.point)].lon, pts[size_t(s.point)].lat);
    if (m_map && s.point >= 0) {
        m_map->showTrackPoint(&pts[size_t(s.point)], true, false);
        pointList->selectRow(s.point);
        // The replay counts rows, but the timeline and the chart count positions in time, hence
        // the translation.
        const int position = m_axis.positionOfRow(s.point);
        timeline->showPosition(position);
        speedChart->showPosition(position);
    }
}

void TrackPlaybackWindow::pause()
{
    // Only the ticking stops; the replay keeps its position, so resume() carries on at the next
    // point with the same interval.
    stepTimer->stop();
    replayButton->setEnabled(true);
}

void TrackPlaybackWindow::resume()
{
    stepTimer->start();
    pauseButton->setEnabled(true);
}

void TrackPlaybackWindow::replayFromStart()
{
    stepTimer->setInterval(stepInterval());
    m_replay.start();
    if (m_map) {
        // Clearing wipes the whole track drawing, so the first vehicle marker and the stops are
        // put back before the replay draws its line again from the beginning.
        m_map->clearMap();
        if (!m_model->points().empty())
            m_map->showVehicle(&m_model->points()[0], false, false);
        drawStops();
    }
    stepTimer->start();
    playButton->setEnabled(false);
    pauseButton->setEnabled(true);
    resumeButton->setEnabled(true);
}

// Returns the window to its state without a track: timer and replay first, then the points, then
// the map and the replay buttons. closeEvent() uses it as well as the clear button.
void TrackPlaybackWindow::clearAll()
{
    stepTimer->stop();
    m_replay.reset();
    setTrack({});
    if (m_map)
        m_map->clearMap();
    for (QPushButton *b : {playButton, pauseButton, resumeButton, replayButton})
        b->setEnabled(false);
}

void TrackPlaybackWindow::clear()
{
    clearAll();
}

void TrackPlaybackWindow::lookupAllPlaces()
{
    if (!m_map) {
        appdialogs::prompt(this, QStringLiteral("地图未加载成功，无法获取位置信息！"));
        return;
    }
    // Lists every row from 0 up, so three points give 0, 1, 2. An empty track gives an empty list,
    // for which lookupPlaces() starts nothing.
    std::vector<int> rows(size_t(m_model->rowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    lookupPlaces(m_places, rows, [this] { m_places.reset(); });
}

// Cancels both kinds of walk, the one over the whole list and the one for double-clicked rows, and
// forgets the rows still waiting, since their numbers mean nothing in another track.
void TrackPlaybackWindow::endLookups()
{
    for (AsyncHandle *walk : {&m_places, &m_rowPlaces}) {
        if (*walk)
            (*walk)->cancel();
        walk->reset();
    }
    m_rowsWaiting.clear();
}

void TrackPlaybackWindow::setTrack(std::vector<VehicleRecord> points, FetchedTrack *fetched)
{
    // The order matters: old lookups end and the track number moves on before the points change,
    // so an answer already on its way carries an outdated number and is dropped. The panel comes
    // last because it is given a pointer into the model's new contents.
    endLookups();
    ++m_track;
    m_model->setPoints(std::move(points));
    // After a query the stops derived by the worker are passed along with their thresholds; in the
    // other cases the panel receives the points alone.
    if (fetched)
        stopsPanel->setTrack(&m_model->points(), std::move(fetched->stops), fetched->thresholds);
    else
        stopsPanel->setTrack(&m_model->points());
}

// Works off the double-clicked rows in batches. If rows 4 and 9 are clicked while row 2 is being
// looked up, the end of that walk calls this again and both go into the next one; an empty list
// ends the chain.
void TrackPlaybackWindow::lookupNextRows()
{
    if (m_rowsWaiting.empty())
        return;
    // Taking the rows out at once leaves an empty list for clicks that arrive during the new walk,
    // so no row is asked for twice from one click.
    const std::vector<int> rows = std::exchange(m_rowsWaiting, {});
    lookupPlaces(m_rowPlaces, rows, [this] {
        m_rowPlaces.reset();
        lookupNextRows();
    });
}

// Place texts come from a worker; a row at the position of the one before reuses its text.
// Each answer names the track it was asked for, so that a later track never takes it.
void TrackPlaybackWindow::lookupPlaces(
    AsyncHandle &walk, const std::vector<int> &rows, std::function<void()> done)
{
    if (!m_ctx.resolve || rows.empty())
        return;
    // Only the walk stored in this handle is replaced, so a full lookup and a double-click lookup
    // can run side by side.
    if (walk)
        walk->cancel();
    // Positions are copied before the worker starts, because the model's points may be replaced
    // while it is still running.
    std::vector<std::tuple<int, double, double>> work;
    work.reserve(rows.size());
    for (int r : rows)
        work.emplace_back(r, m_model->points()[size_t(r)].lon, m_model->points()[size_t(r)].lat);
    walk = runAsyncStream<Place>(
        WorkPool::Long, this,
        [resolve = m_ctx.resolve, work, track = m_track](
            const auto &send, const std::atomic_bool &cancelled) {
            // NaN is unequal to every number, so the first row is looked up whatever its position.
            double lastLon = qQNaN(), lastLat = qQNaN();
            QString lastPlace;
            for (const auto &[row, lon, lat] : work) {
                if (cancelled)
                    return;
                // Only the directly preceding position is remembered: rows at A, A, B, A cost
                // three lookups, the second row reusing the first one's text.
                if (lon != lastLon || lat != lastLat) {
                    lastPlace = resolve(lon, lat, &cancelled);
                    lastLon = lon;
                    lastLat = lat;
                }
                send(Place {track, row, lastPlace});
            }
        },
        [this](const Place &p) {
            if (p.track == m_track)
                m_model->setPlace(p.row, p.text);
        },
        std::move(done));
}

void TrackPlaybackWindow::exportCsv(const QString &given)
{
    writeCsv(given, TrackPointModel::headers(), m_model->rowCount(),
        [this](int r, int c) { return m_model->cellText(r, c); });
}

void TrackPlaybackWindow::exportStops(const QString &given)
{
    const TrackStopsModel *stops = stopsPanel->model();
    writeCsv(given, TrackStopsModel::headers(), stops->rowCount(),
        [stops](int r, int c) { return stops->cellText(r, c); });
}

// Shared by the point and the stop export, which differ only in headers, row count and cell
// function. An empty path opens the file dialog; a given path is written without asking, even over
// an existing file.
void TrackPlaybackWindow::writeCsv(const QString &given, const QStringList &headers, int rows,
    const std::function<QString(int, int)> &cell)
{
    QString path = given;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(
            this, QStringLiteral("导出..."), {}, QStringLiteral("文件(*.csv)"));
        if (path.isEmpty())
            return;
    }
    // The comparison ignores case, so "track.CSV" stays as it is while "track.txt" becomes
    // "track.txt.csv".
    if (QFileInfo(path).suffix().toLower() != QLatin1String("csv"))
        path += QStringLiteral(".csv");
    // The question comes after the suffix has been added, because the file dialog only knew the
    // name without it.
    if (given.isEmpty() && QFileInfo::exists(path)
        && appdialogs::show(this,
               {QMessageBox::Question, QStringLiteral("提示"),
                   QStringLiteral("文件已经存在，确认覆盖吗？"),
                   QMessageBox::Yes | QMessageBox::No})
            != QMessageBox::Yes)
        return;
    CsvWriter csv(path);
    auto line = [](const QStringList &cells) {
        QString out;
        // Each cell is quoted and followed by a comma, the last one included: the cells 1 and 2
        // give "1","2", on the line.
        for (const QString &c : cells)
            out += u'"' + c + QStringLiteral("\",");
        return out;
    };
    csv.writeLine(line(headers));
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < headers.size(); ++c)
            cells << cell(r, c);
        csv.writeLine(line(cells));
    }
    // The outcome is read when the file is closed, so success is announced only after the last
    // line has been handed over.
    if (!csv.close()) {
        statusText->setText(QStringLiteral("导出失败：") + csv.errorString());
        return;
    }
    appdialogs::show(this,
        {QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("导出完成"),
            QMessageBox::Ok});
}

// Turns points into the coordinate texts the map takes. The conversion works on the pair passed by
// reference and applies only when the map kind needs it and a converter was supplied; the stored
// points keep their original values.
trackhistory::PolylineTexts TrackPlaybackWindow::polylineTexts(
    const std::vector<VehicleRecord> &points) const
{
    return trackhistory::polylineTexts(points, [this](double &lon, double &lat) {
        if (m_ctx.convertsPositions && m_ctx.toMapFrame)
            m_ctx.toMapFrame(lon, lat);
    });
}

// ---- stops, trips and the timeline -----------------------------------------------------------

void TrackPlaybackWindow::stopsDerived()
{
    const auto &pts = m_model->points();
    const trackstops::Result &r = stopsPanel->model()->result();
    // The axis is filled before the timeline and the chart get its address, since both place their
    // contents by it.
    m_axis.setTrack(pts, r);
    timeline->setAxis(
        &m_axis, r.order.empty() ? QDateTime() : pts[size_t(r.order.front())].reportTime);
    speedChart->setTrack(pts, &m_axis, m_speedLimit);
    const QString note = QStringLiteral("（轨迹点时间有先后颠倒，停留与行程按时间排序）");
    // The text is tested for the note first, so another pass over the same track does not append
    // it again.
    if (r.reordered && !statusText->text().endsWith(note))
        statusText->setText(statusText->text() + note);
    drawStops();
}

// Puts numbered stops with their durations on the map. With no stops it still passes empty texts
// on, where returning early would send the map nothing at all.
void TrackPlaybackWindow::drawStops()
{
    if (!m_map)
        return;
    const auto &stops = stopsPanel->model()->result().stops;
    // These records only carry a longitude and a latitude, so that stops go through the same
    // conversion as track points.
    std::vector<VehicleRecord> places(stops.size());
    QStringList labels;
    for (size_t i = 0; i < stops.size(); ++i) {
        places[i].lon = stops[i].lon;
        places[i].lat = stops[i].lat;
        // Stops are numbered from 1 on the map, while showStop() takes the index from 0.
        labels << QStringLiteral("%1 停留%2")
                      .arg(i + 1)
                      .arg(trackstops::durationText(stops[i].seconds));
    }
    const auto texts = polylineTexts(places);
    m_map->showTrackStops(texts.lons, texts.lats, labels.join(u'\n'));
}

// The common target of clicks on the timeline and the chart and of the stop and trip lists. The
// argument is a position in time order; it is turned into a table row once, and the map, the list
// and the replay use that row.
void TrackPlaybackWindow::showTimelinePoint(int position)
{
    if (position < 0 || position >= m_axis.size())
        return;
    const int row = m_axis.rowAt(position);
    timeline->showPosition(position);
    speedChart->showPosition(position);
    if (m_map)
        m_map->showTrackPoint(&m_model->points()[size_t(row)], true, false);
    pointList->selectRow(row);
    pointList->scrollTo(m_model->index(row, 0));
    // A replay under way goes on from here.
    if (m_replay.current() >= 0)
        m_replay.seek(row);
    Q_EMIT timelineMoved(position);
}

void TrackPlaybackWindow::showStop(int stop)
{
    const auto &stops = stopsPanel->model()->result().stops;
    if (stop < 0 || stop >= int(stops.size()))
        return;
    const trackstops::Stop &s = stops[size_t(stop)];
    // A stop's from is a position in time order and is passed on as such, not as a table row.
    showTimelinePoint(s.from);
    if (m_map) {
        // A vector of one lets a single place take the same conversion and text format as a whole
        // line.
        std::vector<VehicleRecord> at(1);
        at[0].lon = s.lon;
        at[0].lat = s.lat;
        const auto texts = polylineTexts(at);
        m_map->highlightTrack(texts.lons, texts.lats);
    }
}

// Moves all views to the start of the trip and highlights its stretch on the map. An index outside
// the current result is ignored.
void TrackPlaybackWindow::showTrip(int trip)
{
    const trackstops::Result &r = stopsPanel->model()->result();
    if (trip < 0 || trip >= int(r.trips.size()))
        return;
    const trackstops::Trip &t = r.trips[size_t(trip)];
    showTimelinePoint(t.from);
    if (m_map) {
        std::vector<VehicleRecord> part;
        // Both ends belong to the trip, so positions 3 to 5 are three points.
        part.reserve(size_t(t.to - t.from + 1));
        // order maps a position in time to a table row. With rows reported at 10:00, 10:02 and
        // 10:01 it reads 0, 2, 1, so position 1 fetches row 2 and the highlighted line follows
        // time.
        for (int i = t.from; i <= t.to; ++i)
            part.push_back(m_model->points()[size_t(r.order[size_t(i)])]);
        const auto texts = polylineTexts(part);
        m_map->highlightTrack(texts.lons, texts.lats);
    }
}

// Stops the replay and the place lookups by clearing the track, because the window object outlives
// its closing and would otherwise keep working while hidden.
void TrackPlaybackWindow::closeEvent(QCloseEvent *event)
{
    stepTimer->stop();
    clearAll();
    event->accept();
}

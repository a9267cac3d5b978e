/*
 * Shows the map in a web page and steers it by script calls whose names and arguments depend on
 * the kind of page. Calls made during a load are held; otherwise they gather in a batch that is
 * sent as one script from the event loop. The reply brings back script errors and the current
 * view, which the zoom and centre getters read without asking the page. In the other direction the
 * page reports through callback URLs, which are parsed and become callbacks, rectangle searches or
 * answers with vehicle details.
 */
#include "maps/ui/webmapwindow.h"

#include "core/configstore.h"
#include "fleet/vehiclerecord.h"
#include "maps/ntuwgsconverter.h"
#include "maps/pagescript.h"
#include "maps/ui/mappage.h"
#include "maps/vehiclemarker.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>
#include <memory>

namespace {
// The script variable that collects errors. flushCalls declares it and returns it, and the guarded
// calls are built with the same name, so the two must agree.
const QString kErrors = QStringLiteral("__rovErrors");
// How long a fleet batch may stay unanswered before the next one goes anyway.
constexpr int kFleetBatchTimeoutMs = 5000;

// [zoom, centre x, centre y], each as {ok, v, e}.
QString viewExpression()
{
    // takeView reads the parts by index, so the order of the three functions must stay as it is.
    QString out = QStringLiteral("[");
    for (const char *fn : {"getZoom", "CenterX", "CenterY"}) {
        const QString name = QLatin1String(fn);
        if (out.size() > 1)
            out += u',';
        out += pagescript::evaluation(name, pagescript::call(name, {}));
    }
    return out + u']';
}

// The shortest text that reads back as the same number: a fleet batch holds tens of thousands.
QString coordinate(double v)
{
    return std::isfinite(v) ? QString::number(v, 'g', QLocale::FloatingPointShortest)
                            : pagescript::literal(v);
}

double numberOr(const QString &text, double fallback)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}
} // namespace

WebMapWindow::WebMapWindow(WebMapKind kind, const QString &programDir, const NtuWgsConverter &wgs,
    MapSettingsAccess settings, QWidget *parent)
    : MapWindow(parent)
    , m_kind(kind)
    , m_programDir(programDir)
    , m_wgs(wgs)
    , m_settings(std::move(settings))
{
    setWindowTitle(webmapkind::caption(kind));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    layout->addWidget(m_toolBar);

    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("mapview"));
    m_view->setAccessibleName(webmapkind::caption(kind));
    m_page = new MapPage(m_view);
    m_page->setCallbackPrefix(callbackPrefix);
    // Local pages load their scripts and the basemap from the unpacked folder, and online tiles
    // (the engine blocks remote images of local pages without the second attribute). Outside
    // texts reach the page escaped (vehiclemarker), so no markup from them runs here.
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_view, 1);
    // Focus given to the window goes on to the web view, so the keys reach the map.
    setFocusProxy(m_view);

    if (kind != WebMapKind::Google) {
        connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
            // Shown without a local event loop: the window may go while the menu is open.
            auto *menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("放大"), this, [this] { zoomInMap(); });
            menu->addAction(QStringLiteral("缩小"), this, [this] { zoomOutMap(); });
            // Listed for the operator's habit; they have no action on these maps.
            for (const char *text : {"移动", "全图", "测距", "清除"})
                menu->addAction(QString::fromUtf8(text));
            menu->popup(m_view->mapToGlobal(pos));
        });
    }

    connect(m_page, &MapPage::callbackUrl, this, &WebMapWindow::handleCallbackUrl);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebMapWindow::handleLoadFinished);

    m_initialViewTimer = new QTimer(this);
    m_initialViewTimer->setSingleShot(true);
    m_initialViewTimer->setInterval(10);
    connect(m_initialViewTimer, &QTimer::timeout, this, &WebMapWindow::initialView);

    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    // An interval of zero fires when control is back in the event loop, so the calls made by one
    // handler leave together in one script.
    m_flushTimer->setInterval(0);
    connect(m_flushTimer, &QTimer::timeout, this, &WebMapWindow::flushCalls);

    // Comes last because the load needs the view, the connected signals and both timers.
    reloadMap();
}

WebMapWindow::~WebMapWindow()
{
    // The page is deleted with the child widgets and calls the callbacks still due with nothing.
    m_alive.reset();
}

void WebMapWindow::buildToolbar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("bsSkinToolBar2"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An empty hint falls back to the button's text.
    auto add = [this](const QString &text, const QString &hint, auto slot) {
        QAction *a = m_toolBar->addAction(text, this, slot);
        a->setToolTip(hint.isEmpty() ? text : hint);
        return a;
    };
    add(QStringLiteral("放大"), {}, [this] { zoomInMap(); });
    add(QStringLiteral("缩小"), {}, [this] { zoomOutMap(); });
    add(QStringLiteral("移动"), {}, [] {})->setVisible(false);
    add(QStringLiteral("全图"), {}, [this] { showWholeFromToolbar(); });
    add(QStringLiteral("清除"), QStringLiteral("清除"), [this] { clearMap(); });
    add(QStringLiteral("测距"), QStringLiteral("测距"), [this] { measureDistance(); });
    add(QStringLiteral("保存"), {}, [this] { saveView(); });
    add(QStringLiteral("刷新"), {}, [this] { reloadMap(); });
    m_toolBar->setVisible(false);
}

QString WebMapWindow::pagePath() const
{
    const QDir dir(QDir(m_programDir).filePath(QStringLiteral("res/map")));
    const QString page = dir.filePath(webmapkind::pageFile(m_kind));
    // When neither file exists the first path is returned, so the load is still tried and its
    // result still comes through handleLoadFinished.
    if (m_kind == WebMapKind::Generic && !QFileInfo::exists(page)) {
        const QString alt = dir.filePath(QStringLiteral("icttic.html"));
        if (QFileInfo::exists(alt))
            return alt;
    }
    return page;
}

// ---- page calls ------------------------------------------------------------------------------

void WebMapWindow::queueCall(
    const QString &function, std::initializer_list<QVariant> args, bool swallow)
{
    const QString script
        = pagescript::guarded(function, pagescript::call(function, args), swallow, kErrors);
    // A held call keeps its function and arguments beside the script; a call for a loaded page is
    // just appended to the batch.
    if (m_loading) {
        m_held.hold(function, args, script); // sent when the page is there
        return;
    }
    m_batch += script;
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

int WebMapWindow::pendingCalls() const
{
    return m_held.size();
}

void WebMapWindow::flushCalls()
{
    // Callers such as readView and initialView flush directly, so a timer still running would fire
    // for nothing.
    m_flushTimer->stop();
    // Calls made while the page loads wait for it (they would reach the old or no document).
    if (m_loading)
        return;
    // Held calls go in front, so they run before a fleet that showVehicles wrote straight into the
    // batch during the load.
    if (m_held.size() > 0)
        m_batch.prepend(m_held.take());
    if (m_batch.isEmpty())
        return;
    // The view goes back with the errors, so the last known view follows every batch.
    const QString script = QStringLiteral("(function(){var %1=[];\n").arg(kErrors) + m_batch
        + QStringLiteral("return {e:%1,v:%2};})()").arg(kErrors, viewExpression());
    // Emptied before the run, since the answer comes later and calls made until then belong to the
    // next script.
    m_batch.clear();
    ++m_scriptRuns;
    // Zero marks a script without a fleet. One with a fleet gets the next generation number, by
    // which its reply is recognised.
    quint64 fleet = 0;
    if (m_fleetQueued) {
        m_fleetQueued = false;
        m_fleetRunning = true;
        m_fleetSent.start();
        fleet = ++m_fleetGeneration;
    }
    m_page->runJavaScript(
        script, [this, fleet, alive = std::weak_ptr<int>(m_alive)](const QVariant &result) {
            // The window may be gone when the answer arrives. The weak pointer has then expired,
            // and no member may be touched.
            if (alive.expired())
                return;
            // Only the reply to the newest fleet ends the wait. If batch 4 timed out and batch 5
            // was sent, a late reply to 4 changes nothing.
            if (fleet != 0 && fleet == m_fleetGeneration)
                m_fleetRunning = false;
            const QVariantMap reply = result.toMap();
            for (const QVariant &e : reply.value(QStringLiteral("e")).toList())
                Q_EMIT scriptError(e.toString());
            // Errors of the view functions stay silent here, as this runs after each batch;
            // readView is the path that reports them.
            takeView(reply.value(QStringLiteral("v")), false, {});
        });
}

// Asks the page for its view and passes it to the answer later, not before returning. If the page
// fails to give a complete view, the answer is not called at all. A context that is deleted in the
// meantime also cancels it.
void WebMapWindow::requestView(QObject *context, std::function<void(const MapView &view)> answer)
{
    const QPointer<QObject> guard(context);
    readView(
        [guard, hasContext = context != nullptr, answer = std::move(answer)](const MapView &view) {
            // A null context means that there is nothing to watch, which the guard alone could not
            // tell from a deleted one.
            if (hasContext && !guard)
                return;
            answer(view);
        });
}

void WebMapWindow::readView(std::function<void(const MapView &view)> then)
{
    // After the calls made so far, so the view reflects them.
    flushCalls();
    m_page->runJavaScript(viewExpression(),
        [this, alive = std::weak_ptr<int>(m_alive), then = std::move(then)](
            const QVariant &result) {
            if (!alive.expired())
                takeView(result, true, then);
        });
}

// Accepts a view only when zoom and both centre values are good. If the zoom arrives but CenterX
// failed, the last known view stays complete and unchanged, and the continuation does not run.
void WebMapWindow::takeView(
    const QVariant &reply, bool reportErrors, const std::function<void(const MapView &)> &then)
{
    const QVariantList parts = reply.toList();
    double values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap part = parts.value(i).toMap();
        // An empty part means that no usable reply came back; otherwise the part carries the error
        // text of its function.
        if (!part.value(QStringLiteral("ok")).toBool()) {
            if (reportErrors)
                Q_EMIT scriptError(part.isEmpty()
                        ? QStringLiteral("getZoom: the page did not answer")
                        : part.value(QStringLiteral("e")).toString());
            return;
        }
        values[i] = part.value(QStringLiteral("v")).toDouble();
    }
    m_lastView = {values[0], values[1], values[2]};
    if (then)
        then(m_lastView);
}

// ---- frames ----------------------------------------------------------------------------------

// Position sent to the page: shifted where the page draws in the offset frame. False when
// nothing may be drawn.
bool WebMapWindow::toPageFrame(double &lon, double &lat) const
{
    switch (m_kind) {
    case WebMapKind::Wyditu:
    case WebMapKind::Generic:
        // On these kinds a zero in either coordinate counts as no position. It is tested before
        // the conversion, which could turn the zero into another number.
        if (lon == 0 || lat == 0)
            return false;
        m_wgs.toMapFrame(lon, lat, lon, lat);
        break;
    case WebMapKind::Google:
        m_wgs.toMapFrame(lon, lat, lon, lat);
        break;
    case WebMapKind::Amap:
    case WebMapKind::Baidu:
        if (lon == 0 || lat == 0)
            return false;
        break;
    }
    // The limit applies to the coordinates after conversion. On a kind that does not convert,
    // 116.4, 39.9 is drawn and 116.4, 2.9 is not; western and southern positions are negative and
    // fall out too.
    return lon >= 3.0 && lat >= 3.0;
}

// ---- operations ------------------------------------------------------------------------------

void WebMapWindow::zoomOutMap()
{
    queueCall(QStringLiteral("zoomOut"), {}, false);
}
void WebMapWindow::zoomInMap()
{
    queueCall(QStringLiteral("zoomIn"), {}, false);
}
void WebMapWindow::measureDistance()
{
    queueCall(QStringLiteral("ceju"), {}, false);
}

// Gives the zoom from the last complete reply. Right after applyZoom it is still the old one,
// until the batch has run and its answer is in.
double WebMapWindow::currentZoom()
{
    return m_lastView.zoom;
}

void WebMapWindow::applyZoom(double zoom)
{
    // The page gets a whole number: 12.9 becomes 12. Infinity and NaN become 0, as converting them
    // to an integer is undefined.
    const qint64 z = std::isfinite(zoom) ? qint64(std::trunc(zoom)) : 0;
    queueCall(QStringLiteral("setZoom"), {QVariant::fromValue(z)}, false);
}

void WebMapWindow::centreAt(double lon, double lat)
{
    if (webmapkind::shiftsCentre(m_kind)) {
        // The shifts count in hundred-thousandths of a degree: a shiftX of 250 moves the centre by
        // 0.0025 degrees.
        lon += shiftX / 100000.0;
        lat += shiftY / 100000.0;
    }
    queueCall(QStringLiteral("setCenter"), {lon, lat}, false);
}

void WebMapWindow::showVehicle(const VehicleRecord *vehicle, bool centre, bool replace)
{
    if (!vehicle)
        return;
    // These kinds drop vehicles until their first page has loaded. The flag stays set over a
    // reload, during which their calls are held instead. Wyditu and Google calls are held from the
    // start.
    if (!m_pageReady
        && (m_kind == WebMapKind::Amap || m_kind == WebMapKind::Generic
            || m_kind == WebMapKind::Baidu))
        return;
    double lon = vehicle->lon, lat = vehicle->lat;
    if (!toPageFrame(lon, lat))
        return;
    const QString icon = vehiclemarker::iconName(m_kind, *vehicle);
    const QString info = vehiclemarker::vehicleInfo(m_kind, *vehicle);
    const QString &key = vehicle->deviceNo;
    switch (m_kind) {
    case WebMapKind::Wyditu:
    case WebMapKind::Generic:
        // The marker's key is the device number. This function has no arguments for centring and
        // replacing, so centring is a second call and the replace flag is not used.
        queueCall(QStringLiteral("addpoiLable"), {key, lon, lat, info, icon, vehicle->plate}, true);
        if (centre)
            queueCall(QStringLiteral("setCenter"), {lon, lat}, true);
        break;
    case WebMapKind::Amap:
    case WebMapKind::Baidu:
        queueCall(QStringLiteral("addpoiLableisdel"),
            {key, lon, lat, info, icon, vehicle->plate, centre, replace}, true);
        break;
    case WebMapKind::Google:
        // Here the plate is the key, not the device number, and the converted position is passed
        // twice.
        queueCall(QStringLiteral("AddOrMoveCarObject"),
            {vehicle->plate, lon, lat, lon, lat, vehicle->speed, vehicle->alarm, vehicle->place,
                icon, vehiclemarker::timeText(*vehicle), 0},
            true);
        if (centre)
            queueCall(QStringLiteral("setCenter"), {lon, lat}, true);
        break;
    }
}

void WebMapWindow::showVehicles(const std::vector<const VehicleRecord *> &vehicles)
{
    // This kind has no fleet call here and leaves the work to the base class.
    if (m_kind == WebMapKind::Google) {
        MapWindow::showVehicles(vehicles);
        return;
    }
    if (!m_pageReady && m_kind != WebMapKind::Wyditu)
        return;
    // One JSON array literal: [key, lon, lat, icon, label] per vehicle. No pop-up texts: the page
    // asks for the one it shows (answerVehicleInfo). Written straight into the batch, as the
    // whole fleet makes megabytes.
    const qsizetype start = m_batch.size();
    // Room for about 80 characters a vehicle spares repeated copying while the text grows: 1000
    // vehicles reserve 80064 beyond what is already there.
    m_batch.reserve(start + qsizetype(vehicles.size()) * 80 + 64);
    m_batch += QLatin1String("try{addpoiLables([");
    bool first = true;
    for (const VehicleRecord *v : vehicles) {
        if (!v)
            continue;
        double lon = v->lon, lat = v->lat;
        if (!toPageFrame(lon, lat))
            continue;
        if (!first)
            m_batch += u',';
        // Cleared only after a vehicle has passed the checks, so skipped ones leave no stray comma
        // and the flag still tells below whether anything was written.
        first = false;
        m_batch += u'[' + pagescript::stringLiteral(v->deviceNo) + u',' + coordinate(lon) + u','
            + coordinate(lat) + u','
            + pagescript::stringLiteral(vehiclemarker::iconName(m_kind, *v)) + u','
            + pagescript::stringLiteral(v->plate) + u']';
    }
    // With nothing to draw, the opened call is cut off again and earlier calls in the batch
    // remain. Without the cut, the unfinished text would break the whole script.
    if (first) {
        m_batch.truncate(start);
        return;
    }
    // The catch keeps a failing fleet call from stopping the calls after it in the same script.
    // Its error is not reported.
    m_batch += QLatin1String("]);}catch(e){}\n");
    // Tells flushCalls that the next script carries a fleet, so that it gets a generation number
    // and a start time.
    m_fleetQueued = true;
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void WebMapWindow::answerVehicleInfo(const QString &deviceNo)
{
    // A page still loading is not the one that asked.
    if (m_loading || !vehicleLookup)
        return;
    // An unknown device number gets no answer.
    if (const VehicleRecord *v = vehicleLookup(deviceNo))
        queueCall(QStringLiteral("setVehicleInfo"),
            {deviceNo, vehiclemarker::vehicleInfo(m_kind, *v)}, true);
}

bool WebMapWindow::readyForVehicles() const
{
    // Before their first page these kinds drop what they are given: the vehicles wait instead.
    if (!m_pageReady && m_kind != WebMapKind::Wyditu && m_kind != WebMapKind::Google)
        return false;
    // The last fleet has not left yet; another now would put two whole fleets into one script.
    if (m_fleetQueued)
        return false;
    // A page that never answers (its renderer gone) must not stop the plotting for good.
    return !m_fleetRunning || m_fleetSent.hasExpired(kFleetBatchTimeoutMs);
}

void WebMapWindow::showTrackPoint(const VehicleRecord *point, bool centre, bool replace)
{
    if (!point)
        return;
    if (!m_pageReady
        && (m_kind == WebMapKind::Amap || m_kind == WebMapKind::Generic
            || m_kind == WebMapKind::Baidu))
        return;
    double lon = point->lon, lat = point->lat;
    if (!toPageFrame(lon, lat))
        return;
    // Track points are keyed by their time instead of the device, which is the same along the
    // track. Points with equal time text share a key.
    const QString key = vehiclemarker::timeText(*point);
    const QString icon = QStringLiteral("poi.ico");
    const QString info = vehiclemarker::trackPointInfo(m_kind, *point);
    const QString label = vehiclemarker::trackPointLabel(m_kind, *point);
    switch (m_kind) {
    case WebMapKind::Wyditu:
    case WebMapKind::Generic:
    case WebMapKind::Google:
        queueCall(QStringLiteral("addpoiLable"), {key, lon, lat, info, icon, label}, true);
        if (centre)
            queueCall(QStringLiteral("setCenter"), {lon, lat}, true);
        break;
    case WebMapKind::Baidu:
        queueCall(
            QStringLiteral("addpoiLableisdel"), {key, lon, lat, info, icon, label, replace}, true);
        if (centre)
            queueCall(QStringLiteral("setCenter"), {lon, lat}, true);
        break;
    case WebMapKind::Amap:
        // The argument before replace is the centre flag in showVehicle; a track point sends false
        // there.
        queueCall(QStringLiteral("addpoiLableisdel"),
            {key, lon, lat, info, icon, label, false, replace}, true);
        break;
    }
}

void WebMapWindow::addSegment(double lon1, double lat1, double lon2, double lat2)
{
    // These three kinds also skip a segment with a zero in any coordinate; Wyditu and Google pass
    // it on.
    const bool swallow = m_kind == WebMapKind::Amap || m_kind == WebMapKind::Generic
        || m_kind == WebMapKind::Baidu;
    if (swallow && (lon1 == 0 || lat1 == 0 || lon2 == 0 || lat2 == 0))
        return;
    if (webmapkind::convertsPositions(m_kind)) {
        m_wgs.toMapFrame(lon1, lat1, lon1, lat1);
        m_wgs.toMapFrame(lon2, lat2, lon2, lat2);
    }
    queueCall(QStringLiteral("addLine"), {lon1, lat1, lon2, lat2}, swallow);
}

void WebMapWindow::addPolyline(const QString &lons, const QString &lats)
{
    // The lists are sent as given, without conversion, so the caller must supply them in the
    // page's frame. Generic and Google draw nothing.
    if (m_kind == WebMapKind::Wyditu || m_kind == WebMapKind::Amap || m_kind == WebMapKind::Baidu)
        queueCall(QStringLiteral("addPLine"), {lons, lats}, false);
}

// On every kind: these live in the client's own page script. The positions come in the frame
// addPolyline takes them in.
void WebMapWindow::showTrackStops(const QString &lons, const QString &lats, const QString &labels)
{
    queueCall(QStringLiteral("addStopMarks"), {lons, lats, labels}, false);
}

void WebMapWindow::highlightTrack(const QString &lons, const QString &lats)
{
    queueCall(QStringLiteral("addHighlightLine"), {lons, lats}, false);
}

void WebMapWindow::clearMap()
{
    if (m_kind != WebMapKind::Google)
        queueCall(QStringLiteral("clearOverlays"), {}, false);
}

void WebMapWindow::showWholeMap()
{
    if (m_kind == WebMapKind::Google)
        queueCall(QStringLiteral("setCenterZoom"), {4.0, 112.8516, 37.3702}, false);
}

void WebMapWindow::showWholeFromToolbar()
{
    // The button works on every kind, with a wide zoom for Google and a closer one elsewhere.
    // showWholeMap acts on Google alone.
    const double zoom = m_kind == WebMapKind::Google ? 4.0 : 12.0;
    // The two coordinates go as fixed-point numbers with four decimals.
    queueCall(QStringLiteral("setCenterZoom"),
        {zoom, QString::number(112.8516, 'f', 4).toDouble(),
            QString::number(37.3702, 'f', 4).toDouble()},
        false);
}

double WebMapWindow::centreLongitude()
{
    return m_lastView.centreX;
}

double WebMapWindow::centreLatitude()
{
    return m_lastView.centreY;
}

void WebMapWindow::selectRectangleTool()
{
    switch (m_kind) {
    case WebMapKind::Wyditu:
    case WebMapKind::Generic:
        queueCall(QStringLiteral("drawrect"), {}, false);
        break;
    case WebMapKind::Amap:
        drawRectangle();
        break;
    case WebMapKind::Baidu:
        queueCall(QStringLiteral("createRect"), {}, false);
        break;
    case WebMapKind::Google:
        break;
    }
}

void WebMapWindow::setDrawMode(quint8 mode)
{
    // Stored for every kind, even where no tool is started, because handleCallbackUrl gives it to
    // the parser.
    drawMode = mode;
    // Of the modes, Amap has just the rectangle (2) and the distance tool (5).
    if (m_kind == WebMapKind::Amap) {
        if (mode == 2)
            drawRectangle();
        else if (mode == 5)
            measureDistance();
        return;
    }
    if (m_kind != WebMapKind::Generic && m_kind != WebMapKind::Baidu)
        return;
    switch (mode) {
    case 1:
        queueCall(QStringLiteral("drawLineTool"), {}, false);
        break;
    case 2:
        queueCall(m_kind == WebMapKind::Baidu ? QStringLiteral("createrect")
                                              : QStringLiteral("drawRectangleTool"),
            {}, false);
        break;
    case 3:
        queueCall(QStringLiteral("drawCircleTool"), {}, false);
        break;
    case 4:
        queueCall(QStringLiteral("drawPolygonTool"), {}, false);
        break;
    case 5:
        queueCall(QStringLiteral("Ruler"), {}, false);
        break;
    default:
        break;
    }
}

static bool hasShapeTools(WebMapKind kind)
{
    // The kinds whose pages get the create calls of the four draw methods below. Generic gets its
    // drawing tools through setDrawMode instead.
    return kind == WebMapKind::Wyditu || kind == WebMapKind::Amap || kind == WebMapKind::Baidu;
}

void WebMapWindow::drawCircle()
{
    if (hasShapeTools(m_kind))
        queueCall(QStringLiteral("createCircle"), {}, false);
}

void WebMapWindow::drawLine()
{
    if (hasShapeTools(m_kind))
        queueCall(QStringLiteral("createLine"), {}, false);
}

void WebMapWindow::drawPolygon()
{
    if (hasShapeTools(m_kind))
        queueCall(QStringLiteral("createPolygon"), {}, false);
}

void WebMapWindow::drawRectangle()
{
    if (hasShapeTools(m_kind))
        queueCall(QStringLiteral("createRect"), {}, false);
}

void WebMapWindow::addFence(int type, const QString &points, int id)
{
    // The page function takes the id first and the type last, the reverse of this method.
    if (m_kind == WebMapKind::Amap)
        queueCall(QStringLiteral("addOverlay"), {id, points, type}, false);
}

void WebMapWindow::addLabel(const QString &key, const QString &oldKey, double lon, double lat)
{
    // The old key moves to the end of the page call.
    if (m_kind == WebMapKind::Amap)
        queueCall(QStringLiteral("addpoi"), {key, lon, lat, oldKey}, false);
}

void WebMapWindow::deleteLabel(const QString &key)
{
    if (m_kind == WebMapKind::Amap)
        queueCall(QStringLiteral("deletelable"), {key}, false);
}

bool WebMapWindow::hasPointTool() const
{
    return webmapkind::reportsPickedPoints(m_kind);
}

void WebMapWindow::selectPointTool()
{
    if (!hasPointTool())
        return;
    // The generic page's point comes back in the form its draw mode 0 reads.
    if (m_kind == WebMapKind::Generic)
        drawMode = 0;
    queueCall(QStringLiteral("createPoint"), {}, false);
    // The keyboard goes to the map: arrows move it, Enter picks its centre, Escape gives up.
    m_view->setFocus(Qt::OtherFocusReason);
}

void WebMapWindow::setToolbarVisible(bool visible)
{
    m_toolBar->setVisible(visible);
}

// ---- loading, initial view, saving -----------------------------------------------------------

void WebMapWindow::readSavedView()
{
    // An unreadable zoom in the settings leaves the value held so far.
    const QString zoomDefault = QString::fromLatin1(
        m_kind == WebMapKind::Google ? ConfigDefaults::GMapZoom : ConfigDefaults::WyMapZoom);
    savedZoom = numberOr(m_settings.value(webmapkind::zoomKey(m_kind), zoomDefault), savedZoom);
    double x = numberOr(m_settings.value(QString::fromLatin1(ConfigKeys::MapCenterX),
                            QString::fromLatin1(ConfigDefaults::MapCenterX)),
        savedCentreX);
    double y = numberOr(m_settings.value(QString::fromLatin1(ConfigKeys::MapCenterY),
                            QString::fromLatin1(ConfigDefaults::MapCenterY)),
        savedCentreY);
    // saveView writes the centre in WGS-84, so it is converted here for the pages that are centred
    // in the map frame.
    switch (m_kind) {
    case WebMapKind::Google:
        m_wgs.toMapFrame(x, y, x, y);
        break;
    case WebMapKind::Wyditu:
    case WebMapKind::Generic:
        // A zero stands for no saved centre. It stays as it is, and initialView then leaves the
        // page's own view.
        if (x != 0 && y != 0)
            m_wgs.toMapFrame(x, y, x, y);
        break;
    case WebMapKind::Amap:
    case WebMapKind::Baidu:
        // These pages take WGS-84 and convert themselves; shifting here would move the saved
        // view by one offset at every save and reload.
        break;
    }
    savedCentreX = x;
    savedCentreY = y;
}

void WebMapWindow::reloadMap()
{
    // Read again at each load, so the page comes back at the view last saved in the settings.
    readSavedView();
    // What was queued was meant for the old document and is dropped. Calls made from here on are
    // held until the load ends.
    m_batch.clear();
    m_held.clear();
    m_fleetQueued = m_fleetRunning = false;
    // A late reply from the old page then no longer matches and cannot end the wait for a fleet
    // sent to the new one.
    ++m_fleetGeneration;
    m_loading = true;
    m_view->load(QUrl::fromLocalFile(pagePath()));
}

void WebMapWindow::handleLoadFinished(bool ok)
{
    const QString url = m_page->url().toString();
    // Reset after a failed load as well, or calls would be held for good.
    m_loading = false;
    if (ok)
        m_pageReady = true;
    // A callback address also ends as a load but is no new map, so the saved view must not be
    // applied again.
    const bool isCallback = url.contains(callbackPrefix, Qt::CaseInsensitive)
        || (m_kind == WebMapKind::Amap
            && url.contains(QStringLiteral("maptoclient"), Qt::CaseInsensitive));
    if (ok && !isCallback)
        m_initialViewTimer->start();
    // Sends the held calls now. The initial view follows 10 ms later by its timer, so it has the
    // last word on zoom and centre.
    flushCalls();
    Q_EMIT pageLoaded(ok);
}

void WebMapWindow::initialView()
{
    m_initialViewTimer->stop();
    // Both centre values must exceed 1 degree; an unset centre of 0, 0 leaves the page where it
    // opened.
    if (!(savedCentreX > 1 && savedCentreY > 1))
        return;
    // Wyditu and Google take zoom and centre in one call, the others in two, zoom first.
    if (m_kind == WebMapKind::Wyditu || m_kind == WebMapKind::Google) {
        queueCall(QStringLiteral("setCenterZoom"), {savedZoom, savedCentreX, savedCentreY}, false);
    } else {
        queueCall(QStringLiteral("setZoom"), {savedZoom}, false);
        queueCall(QStringLiteral("setCenter"), {savedCentreX, savedCentreY}, false);
    }
    flushCalls();
}

void WebMapWindow::saveView()
{
    // A broken page does not answer, so it cannot overwrite a good view (the error went to
    // scriptError).
    readView([this](const MapView &view) {
        savedZoom = view.zoom;
        double lon = 0, lat = 0;
        // The centre keys are the same for every kind, so the centre is stored in WGS-84 and not
        // in the frame of one page. The zoom has a key by kind.
        m_wgs.toWgs(view.centreX, view.centreY, lon, lat);
        // QString::number would keep 6 digits by default and cut 112.851634 to 112.852, some tens
        // of metres away; 15 digits keep the place.
        m_settings.setValue(webmapkind::zoomKey(m_kind), QString::number(view.zoom, 'g', 15));
        m_settings.setValue(
            QString::fromLatin1(ConfigKeys::MapCenterX), QString::number(lon, 'g', 15));
        m_settings.setValue(
            QString::fromLatin1(ConfigKeys::MapCenterY), QString::number(lat, 'g', 15));
    });
}

void WebMapWindow::handleCallbackUrl(const QString &url)
{
    // The current draw mode goes along, as the parser needs it to read what the page reports.
    const MapCallbackResult r
        = mapcallbackparser::parse(m_kind, url, drawMode, callbackPrefix, m_wgs);
    switch (r.action) {
    case MapCallbackResult::Action::Callback:
        fireCallback(r.code, r.text);
        break;
    case MapCallbackResult::Action::RectangleSearch:
        Q_EMIT rectangleSearch(r.x1, r.y1, r.x2, r.y2);
        break;
    case MapCallbackResult::Action::VehicleInfo:
        // For this action the text is the device number whose details the page wants to show.
        answerVehicleInfo(r.text);
        break;
    case MapCallbackResult::Action::None:
        break;
    }
}

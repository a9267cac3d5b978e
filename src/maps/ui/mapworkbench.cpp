/*
 * Builds the map windows, ties them to the map glue, and opens the fence, search, marker and
 * playback windows on demand. The constructor wraps the workbench's own methods in hooks, so the
 * glue can ask for a window or an editor without knowing its type. createMapWindow serves both the
 * main map area and playback, but only windows for the main map report rectangle selections to the
 * glue and are recorded here for deletion. Helper windows are held through QPointer, so one that
 * was destroyed elsewhere reads as null and is created anew at the next request.
 */
#include "maps/ui/mapworkbench.h"

#include "fleet/fleetmodel.h"
#include "maps/ntuwgsconverter.h"
#include "maps/ui/areasearchwindow.h"
#include "maps/ui/fenceeditdialog.h"
#include "maps/ui/fencemanagerwindow.h"
#include "maps/ui/localmapwindow.h"
#include "maps/ui/mapwindow.h"
#include "maps/ui/markerdialog.h"
#include "maps/ui/trackplaybackwindow.h"
#include "maps/ui/webmapwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Kind 2 is the local map, which createMapWindow handles before asking here. A number without a
// case, such as 0, falls to Wyditu.
WebMapKind webKindOf(int kind)
{
    switch (kind) {
    case 1:
        return WebMapKind::Google;
    case 3:
        return WebMapKind::Amap;
    case 4:
        return WebMapKind::Generic;
    case 5:
        return WebMapKind::Baidu;
    default:
        return WebMapKind::Wyditu;
    }
}
} // namespace

MapWorkbench::MapWorkbench(Context context, QObject *parent)
    : QObject(parent)
    , m_ctx(std::move(context))
{
    m_fenceContext = m_ctx.fences;
    // The glue is created last in the constructor, so this lookup answers null until then.
    m_fenceContext.currentMap
        = [this]() -> MapOperations * { return m_glue ? m_glue->currentMap() : nullptr; };
    m_fenceContext.fenceDrawingStarted
        = [this] { m_glue->setRectanglePurpose(MapGlue::FenceEditing); };

    MapGlue::Hooks h;
    h.createMap = [this](int kind) -> MapOperations * {
        return createMapWindow(kind, m_ctx.mapArea, false);
    };
    h.dock = [this](MapOperations *map) {
        auto *w = dynamic_cast<MapWindow *>(map);
        if (!w || !m_ctx.mapArea)
            return;
        // Reparenting hides a widget in Qt, so a window that already sits in the area is left as
        // it is.
        if (w->parentWidget() != m_ctx.mapArea)
            w->setParent(m_ctx.mapArea);
        // indexOf gives -1 for a widget the layout does not hold yet, so docking the same window
        // again does not add it twice.
        if (m_ctx.mapArea->layout() && m_ctx.mapArea->layout()->indexOf(w) < 0)
            m_ctx.mapArea->layout()->addWidget(w);
    };
    h.setOpenVisible = m_ctx.setOpenVisible;
    h.tickMenu = m_ctx.tickMenu;
    h.enableAddressLookup = m_ctx.enableAddressLookup;
    h.ownerVisible = m_ctx.ownerVisible;
    h.searchRectangleText
        = [this](const QString &text) { searchWindow()->searchRectangleText(text); };
    h.searchRectangle = [this](double a, double b, double c, double d) {
        searchWindow()->searchRectangle(a, b, c, d);
    };
    h.editNewFence
        = [this](int type, const QString &points) { fenceEditor()->editNewFence(type, points); };
    h.editFenceShape
        = [this](int type, const QString &points) { fenceEditor()->editFenceShape(type, points); };
    h.openMarker = [this](const QString &text) { openMarker(text); };
    m_glue = new MapGlue(m_ctx.settings, *m_ctx.wgs, *m_ctx.fleet, std::move(h), this);
}

MapWorkbench::~MapWorkbench()
{
    // The glue is a child object that the base destructor deletes afterwards, so it still exists
    // while these windows go. A window already deleted with its parent has left a null QPointer,
    // and deleting null does nothing.
    delete m_fences;
    delete m_search;
    for (auto &p : m_playbacks)
        delete p;
    for (auto &w : m_windows)
        delete w;
}

MapWindow *MapWorkbench::currentWindow() const
{
    return dynamic_cast<MapWindow *>(m_glue->currentMap());
}

MapWindow *MapWorkbench::createMapWindow(int kind, QWidget *parent, bool forPlayback)
{
    MapWindow *w = nullptr;
    if (kind == 2) {
        MapWindow *local = createLocalMapWindow(m_ctx.programDir, m_ctx.settings, parent);
        // A rectangle drawn in a playback window must not start a search for the main window, so
        // only main maps are connected.
        if (auto *x = qobject_cast<LocalMapWindow *>(local); x && !forPlayback) {
            connect(x, &LocalMapWindow::rectangleSearch, m_glue,
                [this](double a, double b, double c, double d) {
                    m_glue->localMapRectangle(a, b, c, d);
                });
        }
        w = local;
    } else {
        const WebMapKind web = webKindOf(kind);
        auto *web_w = new WebMapWindow(web, m_ctx.programDir, *m_ctx.wgs, m_ctx.settings, parent);
        if (m_ctx.scriptError)
            connect(web_w, &WebMapWindow::scriptError, this,
                [this](const QString &m) { m_ctx.scriptError(m); });
        if (!forPlayback) {
            connect(web_w, &WebMapWindow::rectangleSearch, m_glue,
                [this](double a, double b, double c, double d) {
                    m_glue->rectangleSelected(a, b, c, d);
                });
            // The Google window asks for its page address and refreshes the settings once when
            // the service named none.
            if (web == WebMapKind::Google && m_ctx.ensureSetting)
                m_ctx.ensureSetting(QStringLiteral("gmapurl"));
        }
        w = web_w;
    }
    // A playback map is left to its parent widget; recording it here would give it a second owner.
    if (!forPlayback)
        m_windows.emplace_back(w);
    return w;
}

FenceManagerWindow *MapWorkbench::fenceManager()
{
    if (!m_fences)
        m_fences = forUser(new FenceManagerWindow(m_fenceContext));
    return m_fences;
}

FenceEditDialog *MapWorkbench::fenceEditor()
{
    return fenceManager()->editor();
}

AreaSearchWindow *MapWorkbench::searchWindow()
{
    if (!m_search)
        m_search = forUser(new AreaSearchWindow(
            m_fenceContext, [fleet = m_ctx.fleet] { return fleet->vehicles(); }));
    return m_search;
}

void MapWorkbench::openMarker(const QString &coordinates)
{
    // Opened after the page's navigation has been answered: a dialog must not sit inside it.
    QMetaObject::invokeMethod(
        this,
        [this, coordinates] {
            // At most one marker dialog exists. WA_DeleteOnClose clears the QPointer after a
            // normal close, so this deletes only a dialog that is still around.
            delete m_marker;
            m_marker = forUser(new MarkerDialog(
                m_fenceContext, coordinates, m_ctx.mapArea ? m_ctx.mapArea->window() : nullptr));
            m_marker->setAttribute(Qt::WA_DeleteOnClose);
            m_marker->open();
        },
        Qt::QueuedConnection);
}

TrackPlaybackWindow *MapWorkbench::openPlayback()
{
    TrackPlaybackWindow::Context c;
    // The kind is captured by value, so switching the main map later does not change a playback
    // window that is already set up.
    const int kind = m_glue->mapKind();
    c.createMap = [this, kind](QWidget *parent) { return createMapWindow(kind, parent, true); };
    c.baidu = kind == 5;
    // Kinds 2, 3 and 5 get positions unconverted; kind 4, for example, has them passed through
    // toMapFrame first.
    c.convertsPositions = !(kind == 3 || kind == 5 || kind == 2);
    const NtuWgsConverter *wgs = m_ctx.wgs;
    c.toMapFrame = [wgs](double &lon, double &lat) { wgs->toMapFrame(lon, lat, lon, lat); };
    c.service = m_ctx.fences.service;
    c.plates = m_ctx.fleet->plates();
    std::function<QString(const QString &, const QString &, const std::atomic_bool *)> resolve;
    // The resolver is fetched once per playback window, here on the calling thread; the lambda
    // below only uses the copy and yields an empty text without one.
    if (m_ctx.addressResolver)
        resolve = m_ctx.addressResolver();
    c.resolve = [resolve](double lon, double lat, const std::atomic_bool *cancelled) {
        return resolve
            ? resolve(QString::number(lon, 'g', 15), QString::number(lat, 'g', 15), cancelled)
            : QString();
    };
    c.fetch = m_ctx.fetch;
    // Asked once a query: a walk over the fleet is cheap at that pace.
    c.speedLimit = [fleet = m_ctx.fleet](const QString &plate) {
        for (const VehicleRecord *v : fleet->vehicles()) {
            if (v->plate == plate)
                return v->speedLimit;
        }
        return QString();
    };
    auto *w = forUser(new TrackPlaybackWindow(std::move(c)));
    // Entries whose window has been deleted are null by now and are dropped, so the list does not
    // grow with each opening.
    m_playbacks.erase(
        std::remove(m_playbacks.begin(), m_playbacks.end(), nullptr), m_playbacks.end());
    m_playbacks.emplace_back(w);
    w->show();
    // The keyboard starts at the plate box, where the operator's work starts.
    w->activateWindow();
    w->plateBox->setFocus();
    return w;
}

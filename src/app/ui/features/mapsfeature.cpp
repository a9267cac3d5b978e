/*
 * Brings the maps into the main window: it builds the map workbench, feeds it from the fleet and
 * registers the map commands. The workbench reaches the session, the window and the fleet through
 * callbacks in its context, and nearly all map work goes through its MapGlue, which receives the
 * fleet signals and the toolbar commands. The workbench must therefore be built before the
 * connections and actions that use the glue. Menu ticks and the visibility of the open button
 * travel the other way, from the workbench back to the actions made here.
 */
#include "app/ui/features/mapsfeature.h"

#include "app/session.h"
#include "commands/trackingset.h"
#include "commands/ui/vehiclecommands.h"
#include "core/configstore.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/vehiclerecord.h"
#include "link/serversettings.h"
#include "link/userscope.h"
#include "maps/ntuwgsconverter.h"
#include "maps/ui/areasearchwindow.h"
#include "maps/ui/citypanel.h"
#include "maps/ui/fenceeditdialog.h"
#include "maps/ui/fencemanagerwindow.h"
#include "maps/ui/localmapwindow.h"
#include "maps/ui/mapoptionspage.h"
#include "maps/ui/mapwindow.h"
#include "maps/ui/mapworkbench.h"
#include "maps/ui/markerdialog.h"
#include "maps/ui/trackplaybackwindow.h"
#include "queries/querycontext.h"
#include "service/addresslookup.h"
#include "service/serviceclient.h"
#include "widgets/actionregistry.h"
#include "widgets/appdialogs.h"
#include "widgets/optionsdialog.h"

#include <QCheckBox>
#include <QMenu>
#include <QVBoxLayout>

namespace {
// "切换地图"'s entries, the kinds they stand for and whether the menu shows them.
struct MapMenuKind
{
    const char16_t *id;
    const char16_t *caption;
    int kind;
    bool shown;
};
// The order here is the order in the menu, which is not the order of the kind numbers: kind 3
// comes last, after 5. Hidden entries are still registered, so their kinds count as known when the
// menu is ticked.
constexpr MapMenuKind MapMenuKinds[]
    = {{u"maps.kind51", u"51地图", 0, true}, {u"maps.kindGoogle", u"谷歌地图", 1, false},
        {u"maps.kindMapInfo", u"MapInfo地图", 2, true}, {u"maps.kindMapAbc", u"MapAbc", 4, false},
        {u"maps.kindBaidu", u"百度地图", 5, true}, {u"maps.kindAmap", u"高德地图", 3, true}};

// The map toolbar. Caption, icon and work agree: "测距" measures, "清除" clears. "添加标注" picks
// a point for a marker on the maps that report picked points.
struct MapButton
{
    const char16_t *id;
    const char16_t *caption;
    const char16_t *icon;
    // Each button runs a MapGlue method without arguments, so a new button of that sort needs only
    // a row in the table.
    void (MapGlue::*run)();
    QKeySequence::StandardKey shortcut = QKeySequence::UnknownKey;
};
// Row order decides the position on the bar. Rows without a last value keep UnknownKey as their
// shortcut.
const MapButton MapButtons[]
    = {{u"maps.zoomIn", u"放大", u"zoomin", &MapGlue::zoomIn, QKeySequence::ZoomIn},
        {u"maps.zoomOut", u"缩小", u"zoomout", &MapGlue::zoomOut, QKeySequence::ZoomOut},
        {u"maps.wholeMap", u"全图", u"fullmap", &MapGlue::showWholeMap},
        {u"maps.measure", u"测距", u"measure", &MapGlue::measureDistance},
        {u"maps.clear", u"清除", u"clear", &MapGlue::clearMap},
        {u"maps.addMarker", u"添加标注", u"marker", &MapGlue::pickPoint},
        {u"maps.saveView", u"保存", u"save", &MapGlue::saveMapView},
        {u"maps.reload", u"刷新", u"refresh", &MapGlue::reloadMap, QKeySequence::Refresh}};

QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// The map page in the options window's frame.
class MapOptionsAdapter : public OptionsPage
{
public:
    explicit MapOptionsAdapter(MapSettingsAccess settings)
    {
        auto *layout = new QVBoxLayout(this);
        // Without this the adapter's layout would add its own margin around the page.
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new MapOptionsPage(std::move(settings), this);
        layout->addWidget(m_page);
    }
    void load() override { m_page->load(); }
    void save() override { m_page->save(); }

private:
    MapOptionsPage *m_page;
};

// The fence windows' requests and what they send to the terminals.
FenceContext fenceContext(const MainShell &shell)
{
    Session &s = shell.session;
    FleetModel *fleet = s.fleet();
    FenceContext f;
    // The shell is captured by value because the context outlives this call. The query context is
    // built anew for each request, so it carries the user signed in at that moment and not the one
    // at construction.
    f.service = [shell] { return shell.queryContext().service(); };
    f.checkedVehicles = [fleet] {
        QList<QPair<QString, QString>> out;
        for (const QString &d : fleet->checkedDevices()) {
            const VehicleRecord *v = fleet->vehicleByDevice(d);
            // A checked device the fleet does not know stands in for its own plate: an unknown
            // "1001" gives the pair "1001", "1001", so the vehicle stays in the list.
            out.append({d, v ? v->plate : d});
        }
        return out;
    };
    f.sendLine = [&s](const QString &line) { return s.sendLine(line); };
    f.notify = [&s](const QString &text) { s.notify(QStringLiteral("提示"), text); };
    f.encrypt = [&s](const QString &text) { return s.cipher().encryptToHex(text); };
    return f;
}
} // namespace

MapsFeature::MapsFeature(const MainShell &shell, VehicleCommands *commands, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
{
    shell.options->addPage(MapOptionsPage::pageTitle(),
        new MapOptionsAdapter(mapSettingsFrom(shell.session.config())));
    // This creates m_maps, which all the steps after it use.
    buildWorkbench(commands);
    followFleet();
    registerToolbars();
    registerMapMenu();
    registerPopupEntry();

    MapGlue *glue = m_maps->glue();
    connect(shell.showToMap, &QCheckBox::toggled, glue, &MapGlue::setPlotAll);
    // toggled reports only changes, so the box's present state is handed over at each login. It is
    // set before the map settings are applied.
    connect(&shell.session, &Session::loggedIn, glue, [glue, box = shell.showToMap] {
        glue->setPlotAll(box->isChecked());
        glue->applyMapSettings();
    });
    connect(&shell.session, &Session::stopped, glue, &MapGlue::detach);
}

void MapsFeature::buildWorkbench(VehicleCommands *commands)
{
    Session &s = m_shell.session;
    FleetModel *fleet = s.fleet();
    // A list row is followed only while there is a map window to follow it on.
    commands->setMapWindowCheck(
        [this] { return m_maps && m_maps->glue()->currentMap() != nullptr; });

    MapWorkbench::Context c;
    c.programDir = s.programDir();
    c.wgs = s.offsetConverter();
    c.settings = mapSettingsFrom(s.config());
    c.mapArea = m_shell.mapArea;
    c.ownerVisible = [w = m_shell.window] { return w->isVisible(); };
    c.fleet = fleet;
    c.enableAddressLookup = [fleet] { fleet->setAddressLookupEnabled(true); };
    // The workbench is built before registerToolbars makes this action, hence the null test.
    c.setOpenVisible = [this](bool visible) {
        if (m_openMapFile)
            m_openMapFile->setVisible(visible);
    };
    c.tickMenu = [this](int kind) {
        // A kind without an entry of its own ticks "51地图".
        bool known = false;
        // Two passes: first find out whether the kind has an entry, then set the mark on each
        // entry. Kind 4 ticks "MapAbc", though that entry is hidden; a kind 7 is not in the table,
        // so the entry with kind 0 is ticked instead.
        for (const MapMenuKind &k : MapMenuKinds)
            known = known || k.kind == kind;
        for (QAction *a : std::as_const(m_kindEntries))
            a->setChecked(a->data().toInt() == (known ? kind : 0));
    };
    // The callback is empty because the value is not wanted here; the call is made only for what
    // withSetting itself does for that name.
    c.ensureSetting
        = [&s](const QString &name) { s.withSetting(name, &s, [](const QString &) {}); };
    // The copy is taken when a resolver is asked for, on the caller's side, and the returned
    // function keeps it. Settings changed later do not reach a resolver already handed out. The
    // cancel flag is passed as a pointer and must stay alive for the whole lookup.
    c.addressResolver = [&s] {
        // The playback's worker reads its own copy of the settings.
        const ServerSettings snapshot = s.settings();
        return std::function<QString(const QString &, const QString &, const std::atomic_bool *)>(
            [snapshot](const QString &lon, const QString &lat, const std::atomic_bool *cancelled) {
                return resolveAddress(
                    snapshot, lon, lat, addresslookup::fetchUntilCancelled(cancelled));
            });
    };
    c.fetch = [](const QString &url, const std::atomic_bool *cancelled) {
        return ServiceClient::exchange(ServiceRequest(url), cancelled).body;
    };
    c.scriptError = [w = m_shell.window](const QString &message) { appdialogs::error(w, message); };
    c.fences = fenceContext(m_shell);
    // Windows the workbench passes here join the user scope, like the other windows that belong to
    // one login.
    c.holdForUser = [&s](QWidget *window) { s.userScope()->hold(window); };

    // The context is moved from here on and must not be read again; every callback has to be set
    // above this line.
    m_maps = new MapWorkbench(std::move(c), m_shell.window);
    // The command sending owns the set; the map follows it.
    m_maps->glue()->setTrackingSet(commands->trackingSet());
}

void MapsFeature::followFleet()
{
    MapGlue *glue = m_maps->glue();
    FleetModel *fleet = m_shell.session.fleet();
    FleetViews *views = m_shell.fleetViews;
    // The glue is the receiver in these connections, so Qt drops them when it is destroyed and the
    // lambdas cannot run on a dead pointer.
    connect(fleet, &FleetModel::positionsReported, glue, &MapGlue::positionsReported);
    // The list ends a login or a refresh: vehicles listed after plotting started appear too.
    connect(fleet, &FleetModel::vehicleListComplete, glue, &MapGlue::plotEveryVehicle);
    connect(views, &FleetViews::vehicleSelected, glue, &MapGlue::showVehicleCentred);
    // Selecting a vehicle only centres it; activating it zooms in as well. The zoom comes first,
    // so that the centring is the last thing done to the view.
    connect(views, &FleetViews::vehicleActivated, glue, [glue](const QString &d) {
        glue->zoomIn();
        glue->showVehicleCentred(d);
    });
    connect(m_shell.cityPanel, &CityPanel::centreRequested, glue, [glue](double lon, double lat) {
        // With no current map the request is dropped; it is not kept for a map opened later.
        if (MapOperations *map = glue->currentMap())
            map->centreAt(lon, lat);
    });
}

void MapsFeature::registerToolbars()
{
    MapGlue *glue = m_maps->glue();
    ActionRegistry &actions = m_shell.actions;
    // Counts on in steps of ten across the table and the open button after it: the eight table
    // buttons get 10 to 80, the open button 90. A row added to the table moves the later ones by
    // itself.
    int position = 0;
    for (const MapButton &b : MapButtons) {
        actions.add({.id = text(b.id),
                        .caption = text(b.caption),
                        .place = ActionPlace::MapToolBar,
                        .position = position += 10,
                        .icon = text(b.icon),
                        .shortcut = b.shortcut},
            glue, b.run);
    }
    // Offered where the current map reports picked points.
    QAction *pick = actions.action(u"maps.addMarker");
    // Hidden until a map reports itself through mapChanged, since before that there is nothing to
    // pick a point on.
    pick->setVisible(false);
    connect(
        glue, &MapGlue::mapChanged, pick, [glue, pick] { pick->setVisible(glue->canPickPoint()); });
    // Shown only while the local map kind is the current map: it picks the geoset.
    m_openMapFile = actions.add({.id = QStringLiteral("maps.openMapFile"),
                                    .caption = QStringLiteral("打开"),
                                    .place = ActionPlace::MapToolBar,
                                    .position = position += 10,
                                    .icon = QStringLiteral("open")},
        this, [this] {
            // The cast gives null when the current window is of another kind or there is none, and
            // the command then does nothing.
            if (auto *local = qobject_cast<LocalMapWindow *>(m_maps->currentWindow()))
                local->chooseMapFile();
        });
    m_openMapFile->setVisible(false);

    actions
        .add({.id = QStringLiteral("maps.areaSearch"),
                 .caption = QStringLiteral("区域查车"),
                 .position = 60,
                 .icon = QStringLiteral("areasearch")},
            glue, &MapGlue::startAreaSearch)
        ->setToolTip(QStringLiteral("仅适用51地图"));
    actions
        .add({.id = QStringLiteral("maps.fences"),
                 .caption = QStringLiteral("围栏管理"),
                 .position = 130,
                 .icon = QStringLiteral("fence")},
            this,
            [this] {
                FenceManagerWindow *w = m_maps->fenceManager();
                // Showing alone would leave a window that is already open behind the others, so it
                // is raised and activated too.
                w->show();
                w->raise();
                w->activateWindow();
            })
        ->setToolTip(QStringLiteral("仅适用51地图"));
    // With a menu named, the position counts among that menu's entries and not along the toolbar.
    actions.add({.id = QStringLiteral("maps.trackPlayback"),
                    .caption = QStringLiteral("轨迹回放"),
                    .position = 10,
                    .menu = StatisticsMenuId.toString()},
        m_maps, &MapWorkbench::openPlayback);
}

void MapsFeature::registerMapMenu()
{
    MapGlue *glue = m_maps->glue();
    const QString menu = QStringLiteral("maps.switchMap");
    // The entries below name this id as their menu, so both must keep the same string.
    m_shell.actions.add({.id = menu,
        .caption = QStringLiteral("切换地图"),
        .position = 120,
        .icon = QStringLiteral("maps")});
    // Starts again from zero because these positions count inside the submenu: 10 to 60 for the
    // six kinds.
    int position = 0;
    for (const MapMenuKind &k : MapMenuKinds) {
        QAction *a = m_shell.actions.add({.id = text(k.id),
                                             .caption = text(k.caption),
                                             .position = position += 10,
                                             .menu = menu},
            glue, [glue, kind = k.kind] { glue->chooseMapKind(kind); });
        // The tickMenu callback compares this number with the current kind; without it, each entry
        // would read as 0 and be taken for "51地图".
        a->setData(k.kind);
        a->setCheckable(true);
        a->setVisible(k.shown);
        // tickMenu walks this list, so an entry left out of it would never have its mark updated.
        m_kindEntries.append(a);
    }
}

void MapsFeature::registerPopupEntry()
{
    // "显示车辆" over the tree: the vehicle, or the vehicles of the group, to the map.
    MapGlue *glue = m_maps->glue();
    FleetModel *fleet = m_shell.session.fleet();
    FleetViews *views = m_shell.fleetViews;
    QAction *show = m_shell.actions.add({.id = QStringLiteral("maps.showVehicles"),
                                            .caption = QStringLiteral("显示车辆"),
                                            .place = ActionPlace::FleetPopup,
                                            .section = 1,
                                            .position = 10},
        glue, [glue, fleet, views] {
            // The request is read when the command runs, so it describes the row the pop-up menu
            // was opened on. One that did not come from the tree is ignored.
            const FleetMenuRequest r = views->menuRequest();
            if (!r.fromTree)
                return;
            // A device number takes precedence over the group id.
            if (!r.deviceNo.isEmpty()) {
                glue->enqueueForMap(r.deviceNo);
                return;
            }
            // A group that can no longer be found gives null, and nothing is shown.
            if (const GroupNode *group = fleet->groupById(r.groupId)) {
                // Only direct children are taken: for a group with three vehicles and a subgroup
                // of five, at most three are queued. Tree nodes whose device has no vehicle record
                // are skipped.
                for (const GroupNode *child : fleet->childrenOf(group))
                    if (!child->isGroup && fleet->vehicleByDevice(child->deviceNo))
                        glue->enqueueForMap(child->deviceNo);
            }
        });
    // Keeps the entry to the tree's menu, in step with the fromTree test in the handler.
    FleetPopupMenu::setShown(show, FleetPopupMenu::TreeOnly);
}

void MapsFeature::showVehicleCentred(const QString &deviceNo)
{
    m_maps->glue()->showVehicleCentred(deviceNo);
}

void MapsFeature::detach()
{
    // The same call that runs when the session stops, offered to the owner for other moments.
    m_maps->glue()->detach();
}

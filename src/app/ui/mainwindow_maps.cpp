// The main window's map: the current map window in the map area, the map toolbar, the map menu,
// "区域查车", "围栏管理", "轨迹回放", "全车描点" and what the fleet hands to the map.
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "app/ui/vehiclecommands.h"
#include "commands/trackingset.h"
#include "core/configstore.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/vehiclerecord.h"
#include "link/httpclient.h"
#include "link/serversettings.h"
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
#include "widgets/appdialogs.h"
#include "widgets/optionsdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The map menu's items and the kinds they stand for.
const QList<QPair<QString, int>> &mapMenuKinds()
{
    // Built on the first call and handed out by reference from then on. wireMaps pairs entries
    // with menu items by comparing texts, so a text here must equal the item's text exactly. The
    // numbers do not follow the order of the list: "高德地图" stands last but is kind 3.
    static const QList<QPair<QString, int>> kinds
        = {{QStringLiteral("51地图"), 0}, {QStringLiteral("谷歌地图"), 1},
            {QStringLiteral("MapInfo地图"), 2}, {QStringLiteral("MapAbc"), 4},
            {QStringLiteral("百度地图"), 5}, {QStringLiteral("高德地图"), 3}};
    return kinds;
}
} // namespace

namespace {
// The map page in the options window's frame.
class MapOptionsAdapter : public OptionsPage
{
public:
    // The inner page is a child of this adapter, so Qt deletes it together with the frame; load
    // and save only pass through to it.
    explicit MapOptionsAdapter(MapSettingsAccess settings)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new MapOptionsPage(std::move(settings), this);
        layout->addWidget(m_page);
    }
    void load() override { m_page->load(); }
    void save() override { m_page->save(); }

private:
    MapOptionsPage *m_page;
};
} // namespace

// Fills a context with callbacks, builds the workbench from it, then connects fleet, side panels,
// toolbar and menu to the workbench's glue. The fleet views, the city panel, the options window
// and the command sending are used directly here, so they must exist before this runs.
void MainWindow::wireMaps()
{
    Session &s = m_session;
    FleetModel *fleet = s.fleet();
    optionsWindow()->addPage(
        MapOptionsPage::pageTitle(), new MapOptionsAdapter(mapSettingsFrom(s.config())));
    // The command sending owns the set; the map follows it.
    m_tracking = vehicleCommands()->trackingSet();
    // A list row is followed only while there is a map window to follow it on.
    vehicleCommands()->setMapWindowCheck(
        [this] { return m_maps && m_maps->glue()->currentMap() != nullptr; });

    // The callbacks run long after this function has returned. Capturing s by reference is sound
    // because s is itself a reference to m_session, and fleet is a plain pointer copied into each
    // lambda. Most of them look up the fleet or session state when called, not now.
    MapWorkbench::Context c;
    c.programDir = s.programDir();
    c.wgs = s.offsetConverter();
    c.settings = mapSettingsFrom(s.config());
    c.mapArea = m_mapArea;
    c.ownerVisible = [this] { return isVisible(); };
    c.vehicleByDevice
        = [fleet](const QString &d) -> const VehicleRecord * { return fleet->vehicleByDevice(d); };
    c.vehicles = [fleet] { return fleet->vehicles(); };
    c.plates = [fleet] { return fleet->plates(); };
    c.enableAddressLookup = [fleet] { fleet->setAddressLookupEnabled(true); };
    c.setOpenVisible = [this](bool visible) {
        if (QAction *a = action(QStringLiteral("打开")))
            a->setVisible(visible);
    };
    QAction *mapsButton = action(QStringLiteral("切换地图"));
    // Stays null when the button is missing or has no menu; the ticking and the wiring of the
    // items below are then skipped.
    QMenu *mapMenu = mapsButton ? mapsButton->menu() : nullptr;
    c.tickMenu = [mapMenu](int kind) {
        if (!mapMenu)
            return;
        // A kind without an item of its own ticks "51地图".
        bool known = false;
        // Kind 3 is in the table, so the item holding 3 is ticked. A kind such as 7 is not, so
        // known stays false and the item holding 0 is ticked. The items get these numbers from the
        // setData loop further down.
        for (const auto &[text, k] : mapMenuKinds())
            known = known || k == kind;
        for (QAction *a : mapMenu->actions())
            a->setChecked(a->data().toInt() == (known ? kind : 0));
    };
    // The handler is empty on purpose: the value is not used here, only the call for that name is
    // wanted.
    c.ensureSetting
        = [&s](const QString &name) { s.withSetting(name, &s, [](const QString &) {}); };
    // The copy is taken when a resolver is asked for and travels inside the returned function.
    // Settings changed afterwards reach only resolvers made later, and the worker never has to
    // read the session.
    c.addressResolver = [&s] {
        // The playback's worker reads its own copy of the settings.
        const ServerSettings snapshot = s.settings();
        return std::function<QString(const QString &, const QString &)>(
            [snapshot](const QString &lon, const QString &lat) {
                return resolveAddress(snapshot, lon, lat, httpGet);
            });
    };
    c.fetch = [](const QString &url) { return http::getBytes(url); };
    c.scriptError = [this](const QString &message) { appdialogs::error(this, message); };

    // The query context is built anew on each call, so a fence request goes out with the access
    // data of that moment and not with those from start-up.
    c.fences.service = [this] { return queryContext().service(); };
    c.fences.get = [](const QString &url) { return http::getBytes(url); };
    c.fences.post
        = [](const QString &url, const QString &document) { return httpPostXml(url, document); };
    // Gives pairs of device number and plate. A checked device without a record is kept with its
    // number in place of the plate: "1001" becomes {"1001", "1001"}.
    c.fences.checkedVehicles = [fleet] {
        QList<QPair<QString, QString>> out;
        for (const QString &d : fleet->checkedDevices()) {
            const VehicleRecord *v = fleet->vehicleByDevice(d);
            out.append({d, v ? v->plate : d});
        }
        return out;
    };
    c.fences.sendLine = [&s](const QString &line) { return s.sendLine(line); };
    c.fences.notify = [&s](const QString &text) { s.notify(QStringLiteral("提示"), text); };
    c.fences.encrypt = [&s](const QString &text) { return s.cipher().encryptToHex(text); };

    // The context is moved from here, so every callback has to be set above this line.
    m_maps = new MapWorkbench(std::move(c), this);
    MapGlue *glue = m_maps->glue();
    glue->setTrackingSet(m_tracking);

    // What reaches the map from the fleet and the side panels.
    connect(fleet, &FleetModel::positionReported, glue,
        [glue](const QString &d, double oldLon, double oldLat, double, double, bool known) {
            // Only the two old coordinates and the flag are handed on; the two unnamed doubles of
            // the signal are dropped.
            glue->positionReported(d, oldLon, oldLat, known);
        });
    connect(m_fleetViews, &FleetViews::vehicleSelected, glue, &MapGlue::showVehicleCentred);
    // Zooms first and centres last, so that centring is the final step and works at the new scale.
    connect(m_fleetViews, &FleetViews::vehicleActivated, glue, [glue](const QString &d) {
        glue->zoomIn();
        glue->showVehicleCentred(d);
    });
    connect(m_fleetViews, &FleetViews::menuCommand, glue, [glue, fleet](const FleetMenuRequest &r) {
        // The same signal also serves the photographs and the record windows; here only "show
        // vehicles" from the tree counts, and a request from the list is left alone.
        if (r.id != FleetMenuEntry::ShowVehicles || !r.fromTree)
            return;
        if (!r.deviceNo.isEmpty()) {
            glue->enqueueForMap(r.deviceNo);
            return;
        }
        // Without a device number the request means a group. Only its direct children are queued:
        // a group with two vehicles and a sub-group of five queues two at most, and a child
        // without a fleet record is passed over.
        if (const GroupNode *group = fleet->groupById(r.groupId)) {
            for (const GroupNode *child : fleet->childrenOf(group))
                if (!child->isGroup && fleet->vehicleByDevice(child->deviceNo))
                    glue->enqueueForMap(child->deviceNo);
        }
    });
    // A request made while there is no current map is dropped, not kept for the next one.
    connect(m_cityPanel, &CityPanel::centreRequested, glue, [glue](double lon, double lat) {
        if (MapOperations *map = glue->currentMap())
            map->centreAt(lon, lat);
    });

    // The map toolbar: every button names its own action.
    const QList<QPair<QString, void (MapGlue::*)()>> buttons
        = {{QStringLiteral("放大"), &MapGlue::zoomIn}, {QStringLiteral("缩小"), &MapGlue::zoomOut},
            {QStringLiteral("全图"), &MapGlue::showWholeMap},
            {QStringLiteral("测距"), &MapGlue::measureDistance},
            {QStringLiteral("清除"), &MapGlue::clearMap},
            {QStringLiteral("添加标注"), &MapGlue::pickPoint},
            {QStringLiteral("保存"), &MapGlue::saveMapView},
            {QStringLiteral("刷新"), &MapGlue::reloadMap}};
    // The actions are found by caption, and a caption without an action is passed over. Enabling
    // goes together with connecting, so an entry becomes usable only once it has a target.
    for (const auto &[caption, slot] : buttons) {
        if (QAction *a = action(caption)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, glue, slot);
        }
    }
    if (QAction *pick = action(QStringLiteral("添加标注"))) {
        // Offered where the current map reports picked points.
        pick->setVisible(false);
        connect(glue, &MapGlue::mapChanged, pick,
            [glue, pick] { pick->setVisible(glue->canPickPoint()); });
    }
    if (QAction *open = action(QStringLiteral("打开"))) {
        open->setEnabled(true);
        open->setVisible(false);
        // Shown only while the local map kind is the current map: it picks the geoset.
        connect(open, &QAction::triggered, this, [this] {
            // The cast gives null for another kind of window as well as for none, and the click
            // then does nothing.
            if (auto *local = qobject_cast<LocalMapWindow *>(m_maps->currentWindow()))
                local->chooseMapFile();
        });
    }
    if (QAction *search = action(QStringLiteral("区域查车"))) {
        search->setEnabled(true);
        connect(search, &QAction::triggered, glue, &MapGlue::startAreaSearch);
    }
    if (QAction *fences = action(QStringLiteral("围栏管理"))) {
        fences->setEnabled(true);
        connect(fences, &QAction::triggered, this, [this] {
            // Showing alone would leave an already open window behind the others, hence raising
            // and activating it too.
            FenceManagerWindow *w = m_maps->fenceManager();
            w->show();
            w->raise();
            w->activateWindow();
        });
    }
    if (QAction *playback = action(QStringLiteral("轨迹回放"))) {
        playback->setEnabled(true);
        // wireQueries enables this entry as well; both set the same state, so the order of the two
        // does not matter.
        if (QAction *stats = action(QStringLiteral("统计查询")))
            stats->setEnabled(true);
        connect(playback, &QAction::triggered, m_maps, &MapWorkbench::openPlayback);
    }
    if (mapsButton && mapMenu) {
        mapsButton->setEnabled(true);
        for (QAction *a : mapMenu->actions()) {
            // An item whose text is not in the table gets no kind, no check mark and no
            // connection. The lambda takes its own copy of the number as k, since kind is only a
            // name for the table's entry.
            for (const auto &[text, kind] : mapMenuKinds()) {
                if (a->text() == text) {
                    a->setData(kind);
                    a->setCheckable(true);
                    connect(
                        a, &QAction::triggered, glue, [glue, k = kind] { glue->chooseMapKind(k); });
                }
            }
        }
    }
    connect(m_showToMap, &QCheckBox::toggled, glue, &MapGlue::setPlotAll);

    // The check box reports changes only, so its present state is handed over at login; otherwise
    // a box left untouched would not reach the glue. This happens before the map settings are
    // applied.
    connect(&s, &Session::loggedIn, glue, [this, glue] {
        glue->setPlotAll(m_showToMap->isChecked());
        glue->applyMapSettings();
    });
    // Detaching hangs on both the end of the session and the exit of the window, so it has to bear
    // being called twice.
    connect(&s, &Session::stopped, glue, &MapGlue::detach);
    connect(this, &MainWindow::exiting, glue, &MapGlue::detach);
}

// Does nothing before wireMaps has created the workbench.
void MainWindow::showVehicleOnMap(const QString &deviceNo)
{
    if (m_maps)
        m_maps->glue()->showVehicleCentred(deviceNo);
}

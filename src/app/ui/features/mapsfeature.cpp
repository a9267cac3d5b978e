#include "app/ui/features/mapsfeature.h"

#include "app/session.h"
#include "app/ui/vehiclecommands.h"
#include "commands/trackingset.h"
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
#include "widgets/appdialogs.h"
#include "widgets/optionsdialog.h"

#include <QCheckBox>
#include <QMenu>
#include <QVBoxLayout>

namespace {
// The map menu's entries and the kinds they stand for.
struct MapMenuKind
{
    MainAction id;
    int kind;
};
constexpr MapMenuKind MapMenuKinds[]
    = {{MainAction::Map51, 0}, {MainAction::MapGoogle, 1}, {MainAction::MapMapInfo, 2},
        {MainAction::MapAbc, 4}, {MainAction::MapBaidu, 5}, {MainAction::MapAmap, 3}};

// The map page in the options window's frame.
class MapOptionsAdapter : public OptionsPage
{
public:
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

// The fence windows' requests and what they send to the terminals.
FenceContext fenceContext(const MainShell &shell)
{
    Session &s = shell.session;
    FleetModel *fleet = s.fleet();
    FenceContext f;
    f.service = [shell] { return shell.queryContext().service(); };
    f.checkedVehicles = [fleet] {
        QList<QPair<QString, QString>> out;
        for (const QString &d : fleet->checkedDevices()) {
            const VehicleRecord *v = fleet->vehicleByDevice(d);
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
    buildWorkbench(commands);
    followFleet();
    bindToolbar();
    bindMapMenu();

    MapGlue *glue = m_maps->glue();
    connect(shell.showToMap, &QCheckBox::toggled, glue, &MapGlue::setPlotAll);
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
    c.setOpenVisible = [open = m_shell.actions[MainAction::OpenMapFile]](bool visible) {
        if (open)
            open->setVisible(visible);
    };
    c.tickMenu = [actions = &m_shell.actions](int kind) {
        // A kind without an entry of its own ticks "51地图".
        bool known = false;
        for (const MapMenuKind &k : MapMenuKinds)
            known = known || k.kind == kind;
        for (const MapMenuKind &k : MapMenuKinds) {
            if (QAction *a = (*actions)[k.id])
                a->setChecked(k.kind == (known ? kind : 0));
        }
    };
    c.ensureSetting
        = [&s](const QString &name) { s.withSetting(name, &s, [](const QString &) {}); };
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
    c.holdForUser = [&s](QWidget *window) { s.userScope()->hold(window); };

    m_maps = new MapWorkbench(std::move(c), m_shell.window);
    // The command sending owns the set; the map follows it.
    m_maps->glue()->setTrackingSet(commands->trackingSet());
}

void MapsFeature::followFleet()
{
    MapGlue *glue = m_maps->glue();
    FleetModel *fleet = m_shell.session.fleet();
    FleetViews *views = m_shell.fleetViews;
    connect(fleet, &FleetModel::positionsReported, glue, &MapGlue::positionsReported);
    // The list ends a login or a refresh: vehicles listed after plotting started appear too.
    connect(fleet, &FleetModel::vehicleListComplete, glue, &MapGlue::plotEveryVehicle);
    connect(views, &FleetViews::vehicleSelected, glue, &MapGlue::showVehicleCentred);
    connect(views, &FleetViews::vehicleActivated, glue, [glue](const QString &d) {
        glue->zoomIn();
        glue->showVehicleCentred(d);
    });
    connect(views, &FleetViews::menuCommand, glue, [glue, fleet](const FleetMenuRequest &r) {
        if (r.id != FleetMenuEntry::ShowVehicles || !r.fromTree)
            return;
        if (!r.deviceNo.isEmpty()) {
            glue->enqueueForMap(r.deviceNo);
            return;
        }
        if (const GroupNode *group = fleet->groupById(r.groupId)) {
            for (const GroupNode *child : fleet->childrenOf(group))
                if (!child->isGroup && fleet->vehicleByDevice(child->deviceNo))
                    glue->enqueueForMap(child->deviceNo);
        }
    });
    connect(m_shell.cityPanel, &CityPanel::centreRequested, glue, [glue](double lon, double lat) {
        if (MapOperations *map = glue->currentMap())
            map->centreAt(lon, lat);
    });
}

void MapsFeature::bindToolbar()
{
    MapGlue *glue = m_maps->glue();
    const MainActions &actions = m_shell.actions;
    const std::pair<MainAction, void (MapGlue::*)()> buttons[] = {
        {MainAction::ZoomIn, &MapGlue::zoomIn}, {MainAction::ZoomOut, &MapGlue::zoomOut},
        {MainAction::WholeMap, &MapGlue::showWholeMap},
        {MainAction::Measure, &MapGlue::measureDistance},
        {MainAction::ClearMap, &MapGlue::clearMap}, {MainAction::AddMarker, &MapGlue::pickPoint},
        {MainAction::SaveMapView, &MapGlue::saveMapView},
        {MainAction::ReloadMap, &MapGlue::reloadMap}};
    for (const auto &[id, slot] : buttons)
        actions.bind(id, glue, slot);
    if (QAction *pick = actions[MainAction::AddMarker]) {
        // Offered where the current map reports picked points.
        pick->setVisible(false);
        connect(glue, &MapGlue::mapChanged, pick,
            [glue, pick] { pick->setVisible(glue->canPickPoint()); });
    }
    // Shown only while the local map kind is the current map: it picks the geoset.
    if (QAction *open = actions.bind(MainAction::OpenMapFile, this, [this] {
            if (auto *local = qobject_cast<LocalMapWindow *>(m_maps->currentWindow()))
                local->chooseMapFile();
        }))
        open->setVisible(false);
    actions.bind(MainAction::AreaSearch, glue, &MapGlue::startAreaSearch);
    actions.bind(MainAction::Fences, this, [this] {
        FenceManagerWindow *w = m_maps->fenceManager();
        w->show();
        w->raise();
        w->activateWindow();
    });
    if (actions.bind(MainAction::TrackPlayback, m_maps, &MapWorkbench::openPlayback)) {
        if (QAction *stats = actions[MainAction::Statistics])
            stats->setEnabled(true);
    }
}

void MapsFeature::bindMapMenu()
{
    MapGlue *glue = m_maps->glue();
    if (QAction *maps = m_shell.actions[MainAction::SwitchMap])
        maps->setEnabled(true);
    for (const MapMenuKind &k : MapMenuKinds) {
        if (QAction *a = m_shell.actions[k.id]) {
            a->setData(k.kind);
            a->setCheckable(true);
            connect(
                a, &QAction::triggered, glue, [glue, kind = k.kind] { glue->chooseMapKind(kind); });
        }
    }
}

void MapsFeature::showVehicleCentred(const QString &deviceNo)
{
    m_maps->glue()->showVehicleCentred(deviceNo);
}

void MapsFeature::detach()
{
    m_maps->glue()->detach();
}

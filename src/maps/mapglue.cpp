/*
 * Decides which map window is current and feeds it vehicles by two routes. Tracked and picked
 * vehicles are drawn at once, while the rest of the fleet waits in a queue, or behind a
 * whole-fleet flag, until drawTick sends a batch. selectMapKind is the turning point: it empties
 * the queue, finds or creates the window, wires its callbacks and then draws the tracked vehicles
 * and, when plotting is on, the fleet. Shapes and points drawn on the map come back through
 * mapCallBack, which passes them to the owner's hooks according to code and rectangle purpose. The
 * queue stores raw record pointers, so it depends on the fleet's removal signals.
 */
#include "maps/mapglue.h"

#include "commands/trackingset.h"
#include "core/configstore.h"
#include "fleet/fleetmodel.h"
#include "maps/ntuwgsconverter.h"

#include <QTimer>
#include <cmath>

namespace {
QString key(const char *k)
{
    return QString::fromLatin1(k);
}

// The kinds that have a window class of their own; any other value gets the 51ditu window.
int windowClassOf(int kind)
{
    // For example 4 stays 4, while 6 and -1 both become 0.
    return (kind >= 1 && kind <= 5) ? kind : 0;
}
} // namespace

MapGlue::MapGlue(MapSettingsAccess settings, const NtuWgsConverter &wgs, const FleetModel &fleet,
    Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_wgs(wgs)
    , m_fleet(fleet)
    , m_hooks(std::move(hooks))
{
    // The timer is only configured here; selectMapKind, enqueue and plotEveryVehicle start it.
    m_drawTimer = new QTimer(this);
    m_drawTimer->setInterval(100);
    connect(m_drawTimer, &QTimer::timeout, this, &MapGlue::drawTick);
    // The queue holds records: one the fleet lets go of must not wait for its turn.
    connect(&fleet, &FleetModel::vehicleAboutToBeRemoved, this, &MapGlue::dropQueued);
    connect(&fleet, &FleetModel::aboutToBeCleared, this, [this] {
        m_order.clear();
        m_queued.clear();
    });
}

MapGlue::~MapGlue() = default;

void MapGlue::setTrackingSet(const TrackingSet *tracking)
{
    // The old set is disconnected first, so it must still exist at this point. Passing null ends
    // tracking. Nothing is drawn here: the new set shows with its next change, the next report or
    // the next map selection.
    if (m_tracking)
        disconnect(m_tracking, nullptr, this, nullptr);
    m_tracking = tracking;
    if (m_tracking)
        connect(m_tracking, &TrackingSet::changed, this, &MapGlue::trackingChanged);
}

qint32 MapGlue::settingInt(const char *k, const char *fallback) const
{
    bool ok = false;
    const int v = m_settings.value(key(k), key(fallback)).trimmed().toInt(&ok);
    // Text that is not a whole number gives 0, not the fallback.
    return ok ? v : 0;
}

void MapGlue::applyMapSettings()
{
    // The shifts must be read before selectMapKind, which copies them into a window only when it
    // creates one; windows already cached keep the values they got then.
    m_wyShiftX = settingInt(ConfigKeys::WyMapLeftRight, ConfigDefaults::WyMapLeftRight);
    m_wyShiftY = settingInt(ConfigKeys::WyMapTopBotton, ConfigDefaults::WyMapTopBotton);
    m_gShiftX = settingInt(ConfigKeys::GoogleMapLeftRight, ConfigDefaults::GoogleMapLeftRight);
    m_gShiftY = settingInt(ConfigKeys::GoogleMapTopBotton, ConfigDefaults::GoogleMapTopBotton);
    const int kind = settingInt(ConfigKeys::MapType, "0");
    if (m_hooks.tickMenu)
        m_hooks.tickMenu(kind);
    selectMapKind(kind);
}

void MapGlue::chooseMapKind(int kind)
{
    if (m_hooks.tickMenu)
        m_hooks.tickMenu(kind);
    selectMapKind(kind);
    // Storing the kind is what sets a menu choice apart from applyMapSettings, which selects the
    // stored kind without writing it back.
    m_settings.setValue(key(ConfigKeys::MapType), QString::number(kind));
}

void MapGlue::selectMapKind(int kind)
{
    // Selecting a map undoes an earlier detach, so queueing and plotting work again.
    m_detached = false;
    m_kind = kind;
    // This also drops a pending whole-fleet draw meant for the old window; plotEveryVehicle at the
    // end asks for it again when plotting is on.
    clearQueue();
    m_drawTimer->stop();
    for (MapOperations *map : std::as_const(m_cache))
        map->hideMap();

    // The key uses the raw kind, not its window class, so kinds 0 and 6 get separate windows
    // although both fall into class 0.
    const QString k = cacheKey(kind);
    bool created = false;
    MapOperations *map = m_cache.value(k);
    if (!map && m_hooks.createMap) {
        map = m_hooks.createMap(kind);
        if (map) {
            created = true;
            const int cls = windowClassOf(kind);
            if (cls == 0 || cls == 4) {
                map->shiftX = m_wyShiftX;
                map->shiftY = m_wyShiftY;
            } else if (cls == 1) {
                map->shiftX = m_gShiftX;
                map->shiftY = m_gShiftY;
            }
            m_cache.insert(k, map);
        }
    }
    m_current = map;
    // The new window has none of the tracked vehicles yet. Emptying the set makes trackingChanged
    // below draw each of them again.
    m_shownTracked.clear();
    if (!map)
        return;

    // Classes 0, 1 and 2 start the timer right away; for the others it starts when a vehicle is
    // queued or a whole-fleet draw has to wait.
    switch (windowClassOf(kind)) {
    case 1:
    case 0:
        if (m_hooks.setOpenVisible)
            m_hooks.setOpenVisible(false);
        m_drawTimer->start();
        break;
    case 2:
        if (m_hooks.setOpenVisible)
            m_hooks.setOpenVisible(true);
        m_drawTimer->start();
        break;
    default:
        if (m_hooks.setOpenVisible)
            m_hooks.setOpenVisible(false);
        // A new window has just loaded its page; a cached one starts afresh.
        if (!created)
            map->reloadMap();
        break;
    }
    // Both functions are set on each selection, cached window or not, because detach removes them
    // from the window that was current.
    map->setMapCallback([this](quint8 code, const QString &text) { mapCallBack(code, text); });
    map->setVehicleLookup([fleet = &m_fleet](const QString &deviceNo) -> const VehicleRecord * {
        return fleet->vehicleByDevice(deviceNo);
    });
    if (m_hooks.dock)
        m_hooks.dock(map);
    map->showMap();
    if (m_hooks.enableAddressLookup)
        m_hooks.enableAddressLookup();
    Q_EMIT mapChanged(map, kind);
    // These come last because they draw on m_current, which by now is wired, docked and shown.
    trackingChanged();
    plotEveryVehicle();
}

void MapGlue::detach()
{
    // The flag stops enqueue and plotEveryVehicle from starting the timer again after this point.
    m_detached = true;
    m_drawTimer->stop();
    clearQueue();
    if (m_current) {
        // The callback captures this object, so it is taken off the window before the glue lets go
        // of it.
        m_current->setMapCallback({});
        m_current->setVehicleLookup({});
    }
    m_current = nullptr;
}

bool MapGlue::drawTimerActive() const
{
    return m_drawTimer->isActive();
}

// ---- vehicles --------------------------------------------------------------------------------

void MapGlue::positionsReported(const PositionReports &reports)
{
    if (!m_current)
        return;
    const bool tracking = m_tracking && !m_tracking->isEmpty();
    for (const PositionReport &r : reports) {
        const VehicleRecord *v = r.vehicle;
        // Tracked vehicles bypass the queue, the plot-all switch and the hidden flag. The track
        // segment needs a previous position, so a first report draws just the vehicle.
        if (tracking && m_tracking->contains(v->deviceNo)) {
            if (r.wasKnown)
                m_current->addSegment(r.oldLon, r.oldLat, r.newLon, r.newLat);
            m_current->showVehicle(v, true, false);
            m_shownTracked.insert(v->deviceNo);
            continue;
        }
        if (!m_plotAll || v->hidden)
            continue;
        // The same test as the service's: longitudes compared as numbers, latitudes in whole
        // 1e-5 degrees.
        if (r.wasKnown && r.newLon * 100000 == r.oldLon * 100000
            && std::trunc(r.newLat * 100000) == std::trunc(r.oldLat * 100000))
            continue;
        enqueue(v);
    }
}

void MapGlue::enqueueForMap(const QString &deviceNo)
{
    // Neither the plot-all switch nor the hidden flag is consulted here, so a vehicle can be
    // queued while fleet plotting is off.
    if (const VehicleRecord *v = m_fleet.vehicleByDevice(deviceNo))
        enqueue(v);
}

void MapGlue::enqueue(const VehicleRecord *vehicle)
{
    if (m_detached)
        return;
    // A vehicle waits once; when its turn comes the latest record is drawn.
    if (!m_queued.contains(vehicle)) {
        // The set answers "already waiting?" quickly and the deque keeps the order; both must
        // change together or a vehicle could be lost or drawn twice.
        m_queued.insert(vehicle);
        m_order.push_back(vehicle);
    }
    // Starting a running QTimer restarts its interval, so steady reports could keep pushing the
    // tick back without this test.
    if (!m_drawTimer->isActive())
        m_drawTimer->start();
}

void MapGlue::dropQueued(const VehicleRecord *vehicle)
{
    // The set is asked first, which spares the linear search through the deque for vehicles that
    // are not waiting.
    if (m_queued.remove(vehicle))
        std::erase(m_order, vehicle);
}

void MapGlue::clearQueue()
{
    m_order.clear();
    m_queued.clear();
    m_everyVehicle = false;
}

void MapGlue::drawTick()
{
    if ((m_order.empty() && !m_everyVehicle) || !m_current)
        return;
    // Returning here, or when the page is not ready, leaves the queue and the flag as they are, so
    // a later tick tries again.
    if (m_hooks.ownerVisible && !m_hooks.ownerVisible())
        return;
    if (!m_current->readyForVehicles())
        return;
    std::vector<const VehicleRecord *> batch;
    if (m_everyVehicle) {
        // The whole fleet in one call; what waited in the queue is part of it, latest records.
        clearQueue();
        const std::vector<VehicleRecord *> &all = m_fleet.vehicles();
        batch.reserve(all.size());
        for (const VehicleRecord *v : all) {
            // A zero in either coordinate counts as no known position. MaxPerTick does not apply
            // to this batch.
            if (!v->hidden && v->lon != 0 && v->lat != 0)
                batch.push_back(v);
        }
        if (!batch.empty())
            m_current->showVehicles(batch);
        return;
    }
    batch.reserve(std::min<size_t>(m_order.size(), MaxPerTick));
    // A queue of 45000 vehicles takes three ticks: 20000, 20000 and 5000.
    while (!m_order.empty() && int(batch.size()) < MaxPerTick) {
        const VehicleRecord *v = m_order.front();
        m_order.pop_front();
        m_queued.remove(v);
        batch.push_back(v);
    }
    if (!batch.empty())
        m_current->showVehicles(batch);
}

void MapGlue::showVehicleCentred(const QString &deviceNo)
{
    if (!m_current)
        return;
    if (const VehicleRecord *v = m_fleet.vehicleByDevice(deviceNo))
        m_current->showVehicle(v, true, true);
}

void MapGlue::setPlotAll(bool on)
{
    // Only the change from off to on plots the fleet; switching on twice just writes the setting
    // again. Switching off cancels a pending whole-fleet draw but leaves queued vehicles waiting.
    const bool starts = on && !m_plotAll;
    m_plotAll = on;
    m_settings.setValue(key(ConfigKeys::ShowToMap), on ? QStringLiteral("1") : QStringLiteral("0"));
    if (starts)
        plotEveryVehicle();
    else if (!on)
        m_everyVehicle = false;
}

void MapGlue::plotEveryVehicle()
{
    // Without this the map would stay empty until each vehicle's next report, and a vehicle that
    // does not report would never appear.
    if (!m_plotAll || m_detached || !m_current)
        return;
    m_everyVehicle = true;
    // The draw is tried at once. If the main window is hidden or the page is not ready, the flag
    // is still set afterwards and the timer takes over.
    drawTick();
    if (m_everyVehicle && !m_drawTimer->isActive())
        m_drawTimer->start();
}

void MapGlue::trackingChanged()
{
    if (!m_current || !m_tracking)
        return;
    // A vehicle that has just become tracked is shown centred at once, before its next report.
    const QStringList followed = m_tracking->devices();
    // The set removes duplicates and makes the membership test in the clean-up loop below cheap.
    const QSet<QString> devices(followed.begin(), followed.end());
    for (const QString &device : devices) {
        if (m_shownTracked.contains(device))
            continue;
        if (const VehicleRecord *v = m_fleet.vehicleByDevice(device))
            m_current->showVehicle(v, true, false);
        // The device is marked even when the fleet has no record of it; positionsReported draws it
        // once a report arrives.
        m_shownTracked.insert(device);
    }
    // Forgetting devices no longer tracked lets them be shown at once if they are tracked again
    // later.
    for (auto it = m_shownTracked.begin(); it != m_shownTracked.end();) {
        if (!devices.contains(*it))
            it = m_shownTracked.erase(it);
        else
            ++it;
    }
}

// ---- callbacks and controls ------------------------------------------------------------------

void MapGlue::mapCallBack(quint8 code, const QString &text)
{
    auto fence
        = [](const std::function<void(int, const QString &)> &f, int type, const QString &t) {
              if (f)
                  f(type, t);
          };
    // The type passed to the fence hooks is 0 for a rectangle, 1 for a circle, 2 for a polygon and
    // 3 for a line. Codes 2 to 4 start a new fence and 6 to 9 change the shape of one, so a circle
    // is type 1 under both code 3 and code 9. Unlisted codes are ignored.
    switch (code) {
    case 0:
        if (m_hooks.openMarker)
            m_hooks.openMarker(text);
        break;
    case 2:
        // Code 2 alone does not tell what the rectangle is for; the purpose set before drawing
        // decides.
        if (m_purpose == VehicleSearch) {
            if (m_hooks.searchRectangleText)
                m_hooks.searchRectangleText(text);
        } else {
            fence(m_hooks.editNewFence, 0, text);
        }
        break;
    case 3:
        fence(m_hooks.editNewFence, 1, text);
        break;
    case 4:
        fence(m_hooks.editNewFence, 2, text);
        break;
    case 6:
        fence(m_hooks.editFenceShape, 0, text);
        break;
    case 7:
        fence(m_hooks.editFenceShape, 2, text);
        break;
    case 8:
        fence(m_hooks.editFenceShape, 3, text);
        break;
    case 9:
        fence(m_hooks.editFenceShape, 1, text);
        break;
    default:
        break;
    }
}

void MapGlue::rectangleSelected(double x1, double y1, double x2, double y2)
{
    // With the fence purpose set, this rectangle is dropped.
    if (m_purpose == VehicleSearch && m_hooks.searchRectangle)
        m_hooks.searchRectangle(x1, y1, x2, y2);
}

void MapGlue::localMapRectangle(double x1, double y1, double x2, double y2)
{
    if (m_hooks.searchRectangle)
        m_hooks.searchRectangle(x1, y1, x2, y2);
}

void MapGlue::startAreaSearch()
{
    if (!m_current)
        return;
    // The purpose stays at vehicle search after the rectangle is drawn, until setRectanglePurpose
    // changes it. Draw mode 2 is the one parseTellVaneGeneric reads as two corners.
    m_purpose = VehicleSearch;
    m_current->drawMode = 2;
    m_current->selectRectangleTool();
}

void MapGlue::pickPoint()
{
    // canPickPoint also checks that there is a current map, so the pointer is valid in the call.
    if (canPickPoint())
        m_current->selectPointTool();
}

void MapGlue::zoomIn()
{
    if (m_current)
        m_current->zoomInMap();
}
void MapGlue::zoomOut()
{
    if (m_current)
        m_current->zoomOutMap();
}
void MapGlue::showWholeMap()
{
    if (m_current)
        m_current->showWholeMap();
}
void MapGlue::clearMap()
{
    if (m_current)
        m_current->clearMap();
}
void MapGlue::measureDistance()
{
    if (m_current)
        m_current->measureDistance();
}
void MapGlue::reloadMap()
{
    if (m_current)
        m_current->reloadMap();
}

void MapGlue::saveMapView()
{
    if (!m_current)
        return;
    const int cls = windowClassOf(m_kind);
    if (cls != 0 && cls != 1 && cls != 2)
        return;
    // A web page answers later; the view is stored for the kind that was asked.
    m_current->requestView(this, [this, cls](const MapView &view) { storeView(cls, view); });
}

void MapGlue::storeView(int cls, const MapView &view)
{
    auto number = [](double v) { return QString::number(v, 'g', 15); };
    // Class 2 stores its centre as given, while the others convert to WGS-84 first. The zoom has a
    // key per class, but the centre keys are shared, so the last saved view overwrites the centre
    // of the one before.
    if (cls == 2) {
        m_settings.setValue(key(ConfigKeys::MapInfoZoom), number(view.zoom));
        m_settings.setValue(key(ConfigKeys::MapCenterX), number(view.centreX));
        m_settings.setValue(key(ConfigKeys::MapCenterY), number(view.centreY));
        return;
    }
    double lon = 0, lat = 0;
    m_wgs.toWgs(view.centreX, view.centreY, lon, lat);
    m_settings.setValue(
        key(cls == 1 ? ConfigKeys::GMapZoom : ConfigKeys::WyMapZoom), number(view.zoom));
    m_settings.setValue(key(ConfigKeys::MapCenterX), number(lon));
    m_settings.setValue(key(ConfigKeys::MapCenterY), number(lat));
}

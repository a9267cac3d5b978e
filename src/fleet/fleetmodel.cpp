/*
 * Stands between the fleet store and the views and turns edits into signals. Structural edits,
 * such as a new row or a moved tree entry, are announced at once, before and after the store
 * changes. Field changes, positions and alarms gather in pending lists; the first one of a turn
 * schedules flushChanges, which sends them together. Some of these lists hold raw pointers, so
 * code that removes a record or entry must also take it out of them.
 */
#include "fleet/fleetmodel.h"

#include "fleet/addresslookupworker.h"
#include "fleet/fleetwords.h"
#include "fleet/grouptreewalks.h"
#include "fleet/vehiclecolumns.h"

#include <QTimer>

using namespace fleetwords;

FleetModel::FleetModel(QObject *parent)
    : QObject(parent)
    , m_worker(std::make_unique<AddressLookupWorker>())
{
    // placeResolved is emitted on the worker thread; the queued connection moves the update to the
    // model's thread, so the store is not touched from the worker.
    connect(m_worker.get(), &AddressLookupWorker::placeResolved, this,
        &FleetModel::applyResolvedPlace, Qt::QueuedConnection);
}

FleetModel::~FleetModel()
{
    m_worker->stop();
}

void FleetModel::clear()
{
    resetAll();
    // Lookups stay off until enabled again or a new request arrives; clearForRefresh leaves the
    // switch alone.
    m_worker->setLookupEnabled(false);
    m_worker->dropQueue();
}

void FleetModel::clearForRefresh()
{
    resetAll();
    m_worker->dropQueue();
}

void FleetModel::resetAll()
{
    Q_EMIT aboutToBeCleared();
    // The pending changes refer to the store's old contents, so they go before the store is
    // emptied. A flush that is already scheduled then has none of them left to send.
    m_dirtyVehicles.clear();
    m_dirtyNodes.clear();
    m_positions.clear();
    m_alarms.clear();
    m_store.clear();
    m_searchItemsChanged = false;
    Q_EMIT cleared();
    Q_EMIT searchItemsChanged();
    Q_EMIT groupChoicesChanged();
}

QStringList FleetModel::groupChoices() const
{
    return QStringList {QStringLiteral("全部")} + m_store.groupNames();
}

void FleetModel::sortVehicles(int column, bool descending)
{
    beginListLayoutChange();
    m_store.sortVehicles(column, descending);
    endListLayoutChange();
}

void FleetModel::sortTree()
{
    Q_EMIT treeLayoutAboutToChange();
    m_store.sortTree();
    Q_EMIT treeLayoutChanged();
}

void FleetModel::beginListLayoutChange()
{
    Q_EMIT listLayoutAboutToChange();
}

void FleetModel::endListLayoutChange()
{
    Q_EMIT listLayoutChanged();
}

void FleetModel::reparentGroups()
{
    for (GroupNode *g : m_store.reparentGroups())
        childAdded(g->parent, g);
}

void FleetModel::requestAddress(VehicleRecord *vehicle)
{
    if (vehicle)
        m_worker->enqueue(vehicle->deviceNo, vehicle->lon, vehicle->lat);
}

void FleetModel::setAddressResolver(std::function<QString(double, double)> resolver)
{
    m_worker->setResolver(std::move(resolver));
}

void FleetModel::setAddressLookupEnabled(bool enabled)
{
    m_worker->setLookupEnabled(enabled);
}

void FleetModel::dropAddressQueue()
{
    m_worker->dropQueue();
}

// Finds the record again by device number, because a pointer kept during the lookup could have
// gone stale.
void FleetModel::applyResolvedPlace(const QString &deviceNo, const QString &place)
{
    VehicleRecord *v = m_store.vehicleByDevice(deviceNo);
    if (!v)
        return; // removed while the lookup ran
    v->place = place;
    markChanged(v);
}

void FleetModel::markChanged(VehicleRecord *vehicle)
{
    // The flag keeps a record in the list once, however many lines touch it in a turn.
    if (vehicle->dirty)
        return;
    vehicle->dirty = true;
    m_dirtyVehicles.push_back(vehicle);
    scheduleFlush();
}

void FleetModel::markChanged(GroupNode *node)
{
    if (node->dirty)
        return;
    node->dirty = true;
    m_dirtyNodes.push_back(node);
    scheduleFlush();
}

void FleetModel::positionReported(
    VehicleRecord *vehicle, double oldLon, double oldLat, bool wasKnown)
{
    // Each report stores its own start and end, since the record may move again before the flush.
    m_positions.push_back({vehicle, oldLon, oldLat, vehicle->lon, vehicle->lat, wasKnown});
    scheduleFlush();
}

void FleetModel::alarmRaised(const VehicleRecord &vehicle)
{
    m_alarms.push_back(vehicle);
    scheduleFlush();
}

void FleetModel::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // One notification per event loop turn: the drain tick hands over many lines at once.
    QTimer::singleShot(0, this, &FleetModel::flushChanges);
}

void FleetModel::flushChanges()
{
    // Cleared first, so a change made by a receiver during the signals schedules a new flush.
    m_flushScheduled = false;
    if (!m_dirtyVehicles.empty()) {
        std::vector<VehicleRecord *> changed;
        // Swapping the list out and dropping the flags before the signal lets receivers mark
        // records again without altering the vector being sent.
        changed.swap(m_dirtyVehicles);
        for (VehicleRecord *v : changed)
            v->dirty = false;
        Q_EMIT vehiclesChanged(changed);
    }
    if (!m_dirtyNodes.empty()) {
        std::vector<GroupNode *> changed;
        changed.swap(m_dirtyNodes);
        for (GroupNode *e : changed)
            e->dirty = false;
        Q_EMIT treeEntriesChanged(changed);
    }
    if (m_searchItemsChanged) {
        m_searchItemsChanged = false;
        Q_EMIT searchItemsChanged();
    }
    if (!m_positions.empty()) {
        PositionReports reports;
        reports.swap(m_positions);
        Q_EMIT positionsReported(reports);
        // The buffer keeps its capacity for the next turn unless a receiver flushed meanwhile.
        if (m_positions.empty()) {
            reports.clear();
            m_positions.swap(reports);
        }
    }
    if (!m_alarms.empty()) {
        RaisedAlarms alarms;
        alarms.swap(m_alarms);
        Q_EMIT alarmsRaised(alarms);
    }
}

void FleetModel::endOfList()
{
    setAddressLookupEnabled(true);

    Q_EMIT treeLayoutAboutToChange();
    // Groups find their parents before sorting and counting, so both work on the final tree.
    reparentGroups();
    m_store.sortTree();
    const bool admin = m_userLevel == 1 || m_userLevel == 2;
    m_store.countVehicles();
    for (GroupNode *g : m_store.groups()) {
        // Levels 1 and 2 keep seeing groups without vehicles; for the others these are hidden.
        if (!admin && g->vehicleCount < 1)
            g->hidden = true;
        markChanged(g);
    }
    Q_EMIT treeLayoutChanged();

    sortVehicles(vehiclecolumns::ReportTime, true);
    sortVehicles(vehiclecolumns::Company, true);

    Q_EMIT groupChoicesChanged();
    // Sent now instead of on the next turn, so receivers have the pending changes before
    // vehicleListComplete.
    flushChanges();
    Q_EMIT vehicleListComplete();
}

bool FleetModel::isStale(const QDateTime &time, qint64 nowMsecs)
{
    // 10 minutes are 600000 ms: exactly that age is still fresh, 600001 is stale, and a time in
    // the future counts as fresh.
    return !time.isValid() || nowMsecs - time.toMSecsSinceEpoch() > 10 * 60 * 1000;
}

bool FleetModel::isStale(qint64 reportMsecs, qint64 nowMsecs)
{
    return reportMsecs == GroupNode::NoReport || nowMsecs - reportMsecs > 10 * 60 * 1000;
}

// Known texts come back as the shared strings, so no new text is built for them; "在线" maps to the
// normal text, and an unknown status is copied.
QString FleetModel::treeStatus(QStringView status)
{
    if (status == u"在线")
        return textNormal();
    if (status == textNormal())
        return textNormal();
    if (status == textOffline())
        return textOffline();
    if (status == textInvalid())
        return textInvalid();
    return status.toString();
}

GroupNode *FleetModel::addTreeEntry(GroupNode *parent, std::unique_ptr<GroupNode> entry)
{
    // The current child count is the row the entry will take, because it is appended last.
    Q_EMIT treeEntryAboutToBeAdded(parent, int(m_store.childrenOf(parent).size()));
    GroupNode *e = m_store.addTreeEntry(parent, std::move(entry));
    Q_EMIT treeEntryAdded(e);
    childAdded(parent, e);
    return e;
}

VehicleRecord *FleetModel::addVehicle(QStringView deviceNo)
{
    Q_EMIT vehicleAboutToBeAppended();
    VehicleRecord *v = m_store.addVehicle(deviceNo);
    Q_EMIT vehicleAppended(v);
    return v;
}

void FleetModel::updateSearchItem(VehicleRecord *vehicle)
{
    if (!m_store.updateSearchItem(vehicle))
        return;
    m_searchItemsChanged = true;
    scheduleFlush();
}

void FleetModel::setCheckState(GroupNode *node, Qt::CheckState state)
{
    grouptree::Changed changed;
    // grouptree lists the entries it altered in changed, and marking them sends them with the next
    // flush.
    grouptree::setCheck(node, state, changed);
    for (GroupNode *e : changed)
        markChanged(e);
}

void FleetModel::childAdded(GroupNode *parent, GroupNode *entry)
{
    grouptree::Changed changed;
    grouptree::childAdded(parent, entry, changed);
    for (GroupNode *e : changed)
        markChanged(e);
}

void FleetModel::updateGroupCheck(GroupNode *group)
{
    grouptree::Changed changed;
    grouptree::updateCheck(group, changed);
    for (GroupNode *e : changed)
        markChanged(e);
}

void FleetModel::moveTreeEntry(GroupNode *entry, GroupNode *newParent)
{
    Q_EMIT treeEntryAboutToBeMoved(entry, newParent, int(m_store.childrenOf(newParent).size()));
    // Read before the move, which gives the entry its new parent.
    GroupNode *oldParent = entry->parent;
    m_store.moveTreeEntry(entry, newParent);
    Q_EMIT treeEntryMoved();
    if (oldParent)
        updateGroupCheck(oldParent);
    for (GroupNode *p = newParent; p; p = p->parent)
        updateGroupCheck(p);
}

void FleetModel::removeTreeEntry(GroupNode *entry)
{
    GroupNode *parent = entry->parent;
    Q_EMIT treeEntryAboutToBeRemoved(parent, entry->row);
    // gone keeps the entries alive until this method returns, so receivers of treeEntryRemoved do
    // not meet freed memory; dirty ones must leave the pending list before then.
    const std::vector<std::unique_ptr<GroupNode>> gone = m_store.takeTreeEntry(entry);
    for (const auto &e : gone) {
        if (e->dirty)
            std::erase(m_dirtyNodes, e.get());
    }
    Q_EMIT treeEntryRemoved();
    if (parent)
        updateGroupCheck(parent);
}

void FleetModel::removeVehicle(VehicleRecord *vehicle)
{
    Q_EMIT vehicleAboutToBeRemoved(vehicle);
    bool searchChanged = false;
    const std::unique_ptr<VehicleRecord> gone = m_store.takeVehicle(vehicle, searchChanged);
    if (vehicle->dirty)
        std::erase(m_dirtyVehicles, vehicle);
    // Reports waiting for the flush point at this record, which is freed when gone goes out of
    // scope; until then vehicleRemoved can still pass the pointer.
    std::erase_if(m_positions, [vehicle](const PositionReport &r) { return r.vehicle == vehicle; });
    if (searchChanged) {
        m_searchItemsChanged = true;
        scheduleFlush();
    }
    Q_EMIT vehicleRemoved(vehicle);
}

void FleetModel::recountGroups()
{
    m_store.countVehicles();
    // Every group is marked, whether or not its count changed.
    for (GroupNode *g : m_store.groups())
        markChanged(g);
}

#include "fleet/fleetmodel.h"

#include "fleet/addresslookupworker.h"
#include "fleet/fleetparse.h"
#include "fleet/fleetwords.h"
#include "fleet/grouptreewalks.h"
#include "fleet/vehiclecolumns.h"

#include <QTimer>
#include <unordered_map>

using fleetparse::assignText;

using namespace fleetwords;

QString GroupNode::timeText() const
{
    return vehiclecolumns::timeText(time);
}

FleetModel::FleetModel(QObject *parent)
    : QObject(parent)
    , m_worker(std::make_unique<AddressLookupWorker>())
{
    connect(m_worker.get(), &AddressLookupWorker::placeResolved, this,
        &FleetModel::applyResolvedPlace, Qt::QueuedConnection);
}

FleetModel::~FleetModel()
{
    m_worker->stop();
}

void FleetModel::setLoggedIn(bool loggedIn)
{
    m_loggedIn = loggedIn;
}

void FleetModel::clear()
{
    resetAll();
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
    m_dirtyVehicles.clear();
    m_dirtyNodes.clear();
    m_byDevice.clear();
    m_groupById.clear();
    m_treeVehicleById.clear();
    m_list.clear();
    m_top.clear();
    m_groups.clear();
    m_store.clear();
    m_nodes.clear();
    m_searchItems.clear();
    m_searchItemsChanged = false;
    Q_EMIT cleared();
    Q_EMIT searchItemsChanged();
    Q_EMIT groupChoicesChanged();
}

VehicleRecord *FleetModel::vehicleByDevice(QStringView deviceNo) const
{
    return m_byDevice.find(deviceNo);
}

GroupNode *FleetModel::groupById(QStringView groupId) const
{
    return m_groupById.find(groupId);
}

GroupNode *FleetModel::treeVehicleById(QStringView vehicleId) const
{
    return m_treeVehicleById.find(vehicleId);
}

const std::vector<GroupNode *> &FleetModel::childrenOf(const GroupNode *node) const
{
    return node ? node->children : m_top;
}

QStringList FleetModel::plates() const
{
    QStringList out;
    out.reserve(qsizetype(m_store.size()));
    for (const auto &v : m_store)
        out.append(v->plate);
    return out;
}

QStringList FleetModel::groupNames() const
{
    QStringList out;
    out.reserve(qsizetype(m_groups.size()));
    for (const GroupNode *g : m_groups)
        out.append(g->name);
    return out;
}

QStringList FleetModel::groupChoices() const
{
    return QStringList {QStringLiteral("全部")} + groupNames();
}

void FleetModel::sortVehicles(int column, bool descending)
{
    beginListLayoutChange();
    vehiclecolumns::sortVehicles(m_list, column, descending);
    endListLayoutChange();
}

void FleetModel::sortTree()
{
    Q_EMIT treeLayoutAboutToChange();
    grouptree::sortLevels(m_top);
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
    // Every top-level group that names a known group other than itself goes under it, in tree
    // order, except where the link would close a loop. The links form chains (each group has
    // one parent), so the loops are found in one pass that visits every group once; a loop
    // leaves out its link that comes last in tree order, the one that would close it.
    const std::vector<GroupNode *> snapshot = m_top;
    std::unordered_map<const GroupNode *, size_t> movable; // position in snapshot
    std::vector<GroupNode *> target(snapshot.size(), nullptr);
    for (size_t i = 0; i < snapshot.size(); ++i) {
        GroupNode *g = snapshot[i];
        if (!g->isGroup || g->parent)
            continue;
        GroupNode *t = m_groupById.find(g->parentId);
        if (!t || t == g)
            continue;
        target[i] = t;
        movable.emplace(g, i);
    }
    if (movable.empty())
        return;
    const auto next = [&](const GroupNode *x) -> GroupNode * {
        if (x->parent)
            return x->parent;
        const auto it = movable.find(x);
        return it == movable.end() ? nullptr : target[it->second];
    };
    enum : char { OnPath = 1, Done = 2 };
    std::unordered_map<const GroupNode *, char> mark;
    std::vector<bool> skip(snapshot.size(), false);
    std::vector<const GroupNode *> path;
    for (const auto &[start, unused] : movable) {
        path.clear();
        const GroupNode *x = start;
        while (x && !mark.count(x)) {
            mark[x] = OnPath;
            path.push_back(x);
            x = next(x);
        }
        if (x && mark[x] == OnPath) {
            size_t last = 0;
            bool found = false;
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                if (const auto m = movable.find(*it);
                    m != movable.end() && (!found || m->second > last)) {
                    last = m->second;
                    found = true;
                }
                if (*it == x)
                    break;
            }
            if (found)
                skip[last] = true;
        }
        for (const GroupNode *p : path)
            mark[p] = Done;
    }
    for (size_t i = 0; i < snapshot.size(); ++i) {
        if (!target[i] || skip[i])
            continue;
        GroupNode *g = snapshot[i];
        g->parent = target[i];
        g->row = int(target[i]->children.size());
        target[i]->children.push_back(g);
    }
    std::erase_if(m_top, [](const GroupNode *g) { return g->parent != nullptr; });
    grouptree::renumber(m_top);
    for (size_t i = 0; i < snapshot.size(); ++i) {
        if (target[i] && !skip[i])
            childAdded(target[i], snapshot[i]);
    }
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

void FleetModel::applyResolvedPlace(const QString &deviceNo, const QString &place)
{
    VehicleRecord *v = m_byDevice.find(deviceNo);
    if (!v)
        return; // removed while the lookup ran
    v->place = place;
    markChanged(v);
}

void FleetModel::markChanged(VehicleRecord *vehicle)
{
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
    m_flushScheduled = false;
    if (!m_dirtyVehicles.empty()) {
        std::vector<VehicleRecord *> changed;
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
}

bool FleetModel::isStale(const QDateTime &time, qint64 nowMsecs)
{
    return !time.isValid() || nowMsecs - time.toMSecsSinceEpoch() > 10 * 60 * 1000;
}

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

GroupNode *FleetModel::addTreeEntry(GroupNode *parent, std::unique_ptr<GroupNode> node)
{
    std::vector<GroupNode *> &siblings = parent ? parent->children : m_top;
    const int row = int(siblings.size());
    Q_EMIT treeEntryAboutToBeAdded(parent, row);
    GroupNode *e = node.get();
    e->parent = parent;
    e->row = row;
    m_nodes.push_back(std::move(node));
    siblings.push_back(e);
    Q_EMIT treeEntryAdded(e);
    childAdded(parent, e);
    return e;
}

VehicleRecord *FleetModel::appendVehicle(QStringView deviceNo)
{
    Q_EMIT vehicleAboutToBeAppended();
    auto rec = std::make_unique<VehicleRecord>();
    VehicleRecord *v = rec.get();
    // The key is also the record's device number, even before a full report fills it.
    v->deviceNo = deviceNo.toString();
    m_store.push_back(std::move(rec));
    m_list.push_back(v);
    m_byDevice.insert(v);
    Q_EMIT vehicleAppended(v);
    return v;
}

void FleetModel::setSearchItem(VehicleRecord *v)
{
    // Built at its size: chained additions would allocate three times more per vehicle.
    QString item;
    item.reserve(v->plate.size() + v->simNo.size() + v->deviceNo.size() + v->videoNo.size() + 3);
    item.append(v->plate).append(u',').append(v->simNo).append(u',').append(v->deviceNo);
    item.append(u',').append(v->videoNo);
    if (v->searchIndex < 0) {
        v->searchIndex = int(m_searchItems.size());
        m_searchItems.append(item);
    } else if (m_searchItems.at(v->searchIndex) != item) {
        m_searchItems[v->searchIndex] = item;
    } else {
        return;
    }
    m_searchItemsChanged = true;
    scheduleFlush();
}

void FleetModel::copyToTree(const VehicleRecord &v, GroupNode *node)
{
    node->speed = v.speed;
    // Its own copy, updated in place: sharing would make every later report allocate.
    if (v.reportTime.isValid())
        fleetparse::assignStamp(
            node->time, {v.reportTime.toMSecsSinceEpoch(), v.reportTime.offsetFromUtc()});
    else
        node->time = QDateTime();
    node->status = is(v.status, u"在线") ? textNormal() : v.status;
}

void FleetModel::setCheckState(GroupNode *node, Qt::CheckState state)
{
    grouptree::Changed changed;
    grouptree::setCheck(node, state, changed);
    for (GroupNode *e : changed)
        markChanged(e);
}

QStringList FleetModel::checkedDevices() const
{
    return grouptree::checkedDevices(m_nodes);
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

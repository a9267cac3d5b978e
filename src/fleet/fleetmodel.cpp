#include "fleet/fleetmodel.h"

#include "fleet/addresslookupworker.h"
#include "fleet/fleetparse.h"
#include "fleet/grouptreewalks.h"
#include "fleet/vehiclecolumns.h"

#include <QTimer>
#include <cmath>
#include <unordered_map>

using fleetparse::assignText;

namespace {
const QString &textNormal()
{
    static const QString s = QStringLiteral("正常");
    return s;
}
const QString &textOffline()
{
    static const QString s = QStringLiteral("离线");
    return s;
}
const QString &textInvalid()
{
    static const QString s = QStringLiteral("无效");
    return s;
}

QStringView trimmed(QStringView s)
{
    return s.trimmed();
}

// Short protocol words, compared without a call into the string library.
template <size_t N> bool is(QStringView s, const char16_t (&word)[N])
{
    if (s.size() != qsizetype(N - 1))
        return false;
    for (size_t i = 0; i + 1 < N; ++i) {
        if (s[qsizetype(i)].unicode() != word[i])
            return false;
    }
    return true;
}

// Minutes from t to now, rounded to the nearest whole minute.
qint64 roundedMinutesSince(const QDateTime &t, qint64 nowMsecs)
{
    const qint64 ms = nowMsecs - t.toMSecsSinceEpoch();
    return ms >= 0 ? (ms + 30000) / 60000 : -((-ms + 30000) / 60000);
}
} // namespace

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

void FleetModel::applyVehicleInfo(QStringView argument)
{
    if (!m_loggedIn)
        return;
    QStringView f[25];
    const int n = fleetparse::splitFields(argument, f, 25);
    if (n < 3)
        return;
    auto has = [n](int i) { return i < n; };

    GroupNode *group = m_groupById.find(f[0]);
    if (!group) {
        auto node = std::make_unique<GroupNode>();
        node->isGroup = true;
        node->name = f[2].toString();
        node->id = f[0].toString();
        node->parentId = f[1].toString();
        if (n == 4)
            node->sortKey = f[3].toString();
        group = addTreeEntry(m_groupById.find(f[1]), std::move(node));
        m_groupById.insert(group);
        m_groups.push_back(group);
    }
    if (n <= 6)
        return;

    // The record first, so that the tree entry can share its texts.
    VehicleRecord *v = m_byDevice.find(f[6]);
    if (!v)
        v = appendVehicle(f[6]);
    assignText(v->vehicleId, f[3]);
    assignText(v->plate, f[4]);
    if (f[2] == group->name)
        v->groupName = group->name;
    else
        assignText(v->groupName, f[2]);
    v->status = textNormal();
    assignText(v->deviceNo, f[6]);
    if (has(7) && !f[7].isEmpty())
        fleetparse::parseReportTime(f[7], v->reportTime);
    v->speed = 0;
    if (has(8) && !f[8].isEmpty())
        fleetparse::parseDouble(f[8], v->speed);
    if (has(9))
        assignText(v->direction, f[9]);
    if (has(10))
        assignText(v->mileage, f[10]);
    if (has(12))
        assignText(v->driverInfo, f[12]);
    bool lonOk = true;
    if (has(13) && !f[13].isEmpty())
        lonOk = fleetparse::parseDouble(f[13], v->lon);
    if (lonOk && has(14) && !f[14].isEmpty())
        fleetparse::parseDouble(f[14], v->lat);
    if (has(11) && !trimmed(f[11]).isEmpty())
        fleetparse::parseInt(f[11], v->cameraCount);
    v->listValue16 = 0;
    if (has(16) && !trimmed(f[16]).isEmpty())
        fleetparse::parseInt(f[16], v->listValue16);
    if (has(15)) {
        assignText(v->listedDriver, trimmed(f[15]));
        v->currentDriver = v->listedDriver;
    }
    if (has(17))
        assignText(v->ownerName, trimmed(f[17]));
    if (has(18))
        assignText(v->ownerPhone, trimmed(f[18]));
    if (has(19))
        assignText(v->speedLimit, trimmed(f[19]));
    if (has(20))
        assignText(v->route, trimmed(f[20]));
    if (has(21))
        assignText(v->transportKind, trimmed(f[21]));
    if (has(23))
        assignText(v->videoNo, trimmed(f[23]));
    if (has(24))
        assignText(v->installDate, trimmed(f[24]));
    assignText(v->simNo, f[5]);

    if (!v->reportTime.isValid()
        || roundedMinutesSince(v->reportTime, QDateTime::currentMSecsSinceEpoch()) > 10)
        v->status = textOffline();

    // The group-tree entry of the vehicle.
    GroupNode *entry = m_treeVehicleById.find(f[3]);
    if (!entry) {
        entry = addTreeEntry(group, std::make_unique<GroupNode>());
        entry->id = v->vehicleId;
        m_treeVehicleById.insert(entry);
    }
    entry->isGroup = false;
    entry->name = v->plate;
    entry->id = v->vehicleId;
    if (f[1] == QStringView(group->id))
        entry->parentId = group->id;
    else
        assignText(entry->parentId, f[1]);
    entry->deviceNo = v->deviceNo;
    entry->cameraCount = 0;
    entry->listValue16 = 0;
    if (has(21))
        entry->transportKind = v->transportKind;
    if (!entry->transportKind.isEmpty() && has(11) && !trimmed(f[11]).isEmpty())
        fleetparse::parseInt(f[11], entry->cameraCount);
    if (has(16) && !trimmed(f[16]).isEmpty())
        fleetparse::parseInt(f[16], entry->listValue16);
    if (has(23))
        entry->videoNo = v->videoNo;
    copyToTree(*v, entry);
    v->treeEntry = entry;

    setSearchItem(v);
    markChanged(v);
    markChanged(entry);
}

void FleetModel::applyPosition(QStringView argument)
{
    QStringView f[13];
    const int n = fleetparse::splitFields(argument, f, 13);
    if (n < 4)
        return;
    VehicleRecord *v = m_byDevice.find(f[1]);
    const bool wasKnown = v != nullptr;
    double oldLon = 0, oldLat = 0;
    if (!v) {
        v = appendVehicle(f[1]);
        v->plate = f[0].toString();
    } else {
        oldLon = v->lon;
        oldLat = v->lat;
    }

    if (n >= 8) {
        v->status = textNormal();
        assignText(v->deviceNo, f[1]);
        fleetparse::Stamp stamp;
        if (!f[2].isEmpty() && fleetparse::parseReportStamp(f[2], stamp))
            fleetparse::assignStamp(v->reportTime, stamp);
        v->speed = 0;
        double x = 0;
        if (fleetparse::parseDouble(f[3], x)) {
            v->lon = x;
            if (fleetparse::parseDouble(f[4], x)) {
                v->lat = x;
                if (fleetparse::parseDouble(f[5], x))
                    v->speed = x;
            }
        }
        assignText(v->direction, f[6]);
        assignText(v->mileage, f[7]);
        v->alarm = textNormal();
        if (n > 8) {
            static const QString accOff = QStringLiteral("ACC关");
            static const QString accOn = QStringLiteral("ACC开");
            const QString *acc = is(f[8], u"0") ? &accOff : (is(f[8], u"1") ? &accOn : nullptr);
            if (n > 10) {
                // Built in a reused buffer: most reports repeat the previous state text.
                thread_local QString buf;
                buf.resize(0);
                if (acc)
                    buf.append(*acc);
                buf.append(u';');
                buf.append(f[10]);
                assignText(v->state, buf);
            } else if (acc) {
                v->state = *acc;
            } else {
                v->state.clear();
            }
        }
        if (n > 9 && !is(f[9], u"0"))
            assignText(v->alarm, f[9]);
        if (n > 11 && !is(f[11], u"null"))
            assignText(v->roadInfo, f[11]);
        if (n > 12 && !is(f[12], u"null"))
            assignText(v->place, f[12]);

        if (m_autoPosition && !v->hidden) {
            const double dx = (v->lon - oldLon) * 100000.0;
            const double dy = (v->lat - oldLat) * 100000.0;
            const double dist = std::floor(std::sqrt(dx * dx + dy * dy));
            if (v->place.isEmpty() || dist > 100)
                requestAddress(v);
        }
        if (v->lon < 3 || v->lat < 3)
            v->status = textInvalid();
        if (GroupNode *entry = v->treeEntry) {
            copyToTree(*v, entry);
            markChanged(entry);
        }
        markChanged(v);
    }

    // A new record of a short line carries no alarm of its own yet.
    const bool normal = v->alarm.constData() == textNormal().constData() || is(v->alarm, u"正常");
    if (!v->alarm.isEmpty() && !normal && (wasKnown || n >= 8))
        Q_EMIT alarmRaised(v->deviceNo);
    Q_EMIT positionReported(v->deviceNo, oldLon, oldLat, v->lon, v->lat, wasKnown);
}

void FleetModel::endOfList()
{
    setAddressLookupEnabled(true);

    Q_EMIT treeLayoutAboutToChange();
    reparentGroups();
    grouptree::sortLevels(m_top);
    const bool admin = m_userLevel == 1 || m_userLevel == 2;
    grouptree::countVehicles(m_top);
    for (GroupNode *g : m_groups) {
        if (!admin && g->vehicleCount < 1)
            g->hidden = true;
        markChanged(g);
    }
    Q_EMIT treeLayoutChanged();

    sortVehicles(vehiclecolumns::ReportTime, true);
    sortVehicles(vehiclecolumns::Company, true);

    Q_EMIT groupChoicesChanged();
    flushChanges();
    Q_EMIT vehicleListComplete();
}

void FleetModel::applyPlaceText(QStringView argument)
{
    QStringView f[2];
    const int n = fleetparse::splitFields(argument, f, 2);
    if (n < 2)
        return;
    if (VehicleRecord *v = m_byDevice.find(f[0])) {
        assignText(v->place, f[1]);
        markChanged(v);
    }
}

void FleetModel::applyDriverReport(QStringView argument)
{
    QStringView f[2];
    const int n = fleetparse::splitFields(argument, f, 2);
    if (n < 2) {
        Q_EMIT notice(QStringLiteral("提示"), argument.toString());
        return;
    }
    VehicleRecord *v = m_byDevice.find(f[0]);
    if (!v)
        return;
    const QString now = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    v->currentDriver = now + u':' + argument.toString();
    markChanged(v);
    Q_EMIT driverMemoLine(now + u' ' + v->plate + u';' + argument.toString());
}

void FleetModel::applyOffline(QStringView argument)
{
    QStringView f[1];
    fleetparse::splitFields(argument, f, 1);
    if (VehicleRecord *v = m_byDevice.find(f[0])) {
        v->status = textOffline();
        markChanged(v);
    }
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

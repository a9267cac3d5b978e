#include "fleet/fleetlineapplier.h"

#include "fleet/fleetmodel.h"
#include "fleet/fleetparse.h"
#include "fleet/fleetstore.h"
#include "fleet/fleetwords.h"
#include "fleet/vehiclecolumns.h"

#include <cmath>

using fleetparse::assignText;
using namespace fleetwords;

FleetLineApplier::FleetLineApplier(FleetModel &model, FleetStore &store)
    : m_model(model)
    , m_store(store)
{ }

void FleetLineApplier::applyVehicleInfo(QStringView argument)
{
    if (!m_model.isLoggedIn())
        return;
    QStringView f[25];
    const int n = fleetparse::splitFields(argument, f, 25);
    if (n < 3)
        return;
    auto has = [n](int i) { return i < n; };

    GroupNode *group = m_store.groupById(f[0]);
    if (!group) {
        auto node = std::make_unique<GroupNode>();
        node->isGroup = true;
        node->name = f[2].toString();
        node->id = f[0].toString();
        node->parentId = f[1].toString();
        if (n == 4)
            node->sortKey = f[3].toString();
        group = m_model.addTreeEntry(m_store.groupById(f[1]), std::move(node));
        m_store.addGroupKey(group);
    }
    if (n <= 6)
        return;

    // The record first, so that the tree entry can share its texts.
    VehicleRecord *v = m_store.vehicleByDevice(f[6]);
    if (!v)
        v = m_model.appendVehicle(f[6]);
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
    GroupNode *entry = m_store.treeVehicleById(f[3]);
    if (!entry) {
        entry = m_model.addTreeEntry(group, std::make_unique<GroupNode>());
        entry->id = v->vehicleId;
        m_store.addTreeVehicleKey(entry);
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
    FleetStore::copyToTree(*v, entry);
    v->treeEntry = entry;

    m_model.updateSearchItem(v);
    m_model.markChanged(v);
    m_model.markChanged(entry);
}

void FleetLineApplier::applyPosition(QStringView argument)
{
    QStringView f[13];
    const int n = fleetparse::splitFields(argument, f, 13);
    if (n < 4)
        return;
    VehicleRecord *v = m_store.vehicleByDevice(f[1]);
    const bool wasKnown = v != nullptr;
    double oldLon = 0, oldLat = 0;
    if (!v) {
        v = m_model.appendVehicle(f[1]);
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

        if (m_model.autoPosition() && !v->hidden) {
            const double dx = (v->lon - oldLon) * 100000.0;
            const double dy = (v->lat - oldLat) * 100000.0;
            const double dist = std::floor(std::sqrt(dx * dx + dy * dy));
            if (v->place.isEmpty() || dist > 100)
                m_model.requestAddress(v);
        }
        if (v->lon < 3 || v->lat < 3)
            v->status = textInvalid();
        if (GroupNode *entry = v->treeEntry) {
            FleetStore::copyToTree(*v, entry);
            m_model.markChanged(entry);
        }
        m_model.markChanged(v);
    }

    // A new record of a short line carries no alarm of its own yet.
    const bool normal = v->alarm.constData() == textNormal().constData() || is(v->alarm, u"正常");
    if (!v->alarm.isEmpty() && !normal && (wasKnown || n >= 8))
        Q_EMIT m_model.alarmRaised(v->deviceNo);
    Q_EMIT m_model.positionReported(v->deviceNo, oldLon, oldLat, v->lon, v->lat, wasKnown);
}

void FleetLineApplier::endOfList()
{
    m_model.setAddressLookupEnabled(true);

    Q_EMIT m_model.treeLayoutAboutToChange();
    m_model.reparentGroups();
    m_store.sortTree();
    const bool admin = m_model.userLevel() == 1 || m_model.userLevel() == 2;
    m_store.countVehicles();
    for (GroupNode *g : m_store.groups()) {
        if (!admin && g->vehicleCount < 1)
            g->hidden = true;
        m_model.markChanged(g);
    }
    Q_EMIT m_model.treeLayoutChanged();

    m_model.sortVehicles(vehiclecolumns::ReportTime, true);
    m_model.sortVehicles(vehiclecolumns::Company, true);

    Q_EMIT m_model.groupChoicesChanged();
    m_model.flushChanges();
    Q_EMIT m_model.vehicleListComplete();
}

void FleetLineApplier::applyPlaceText(QStringView argument)
{
    QStringView f[2];
    const int n = fleetparse::splitFields(argument, f, 2);
    if (n < 2)
        return;
    if (VehicleRecord *v = m_store.vehicleByDevice(f[0])) {
        assignText(v->place, f[1]);
        m_model.markChanged(v);
    }
}

void FleetLineApplier::applyDriverReport(QStringView argument)
{
    QStringView f[2];
    const int n = fleetparse::splitFields(argument, f, 2);
    if (n < 2) {
        Q_EMIT m_model.notice(QStringLiteral("提示"), argument.toString());
        return;
    }
    VehicleRecord *v = m_store.vehicleByDevice(f[0]);
    if (!v)
        return;
    const QString now = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    v->currentDriver = now + u':' + argument.toString();
    m_model.markChanged(v);
    Q_EMIT m_model.driverMemoLine(now + u' ' + v->plate + u';' + argument.toString());
}

void FleetLineApplier::applyOffline(QStringView argument)
{
    QStringView f[1];
    fleetparse::splitFields(argument, f, 1);
    if (VehicleRecord *v = m_store.vehicleByDevice(f[0])) {
        v->status = textOffline();
        m_model.markChanged(v);
    }
}

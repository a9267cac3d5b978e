/*
 * Turns comma-separated server lines into edits of the fleet records. The methods split their
 * argument, find the record by device number, edit it in place and report through FleetChanges,
 * which also creates new records and tree entries. applyVehicleInfo builds the group, the record
 * and its tree entry and links the last two; applyPosition later follows that link to keep the
 * tree in step. Fields missing from a line mostly leave the old value standing.
 */
#include "fleet/fleetlineapplier.h"

#include "fleet/fleetchanges.h"
#include "fleet/fleetparse.h"
#include "fleet/fleetstore.h"
#include "fleet/fleetwords.h"

#include <cmath>

using fleetparse::assignText;
using namespace fleetwords;

FleetLineApplier::FleetLineApplier(
    FleetStore &store, FleetChanges &changes, const FleetLineOptions &options)
    : m_store(store)
    , m_changes(changes)
    , m_options(options)
{ }

void FleetLineApplier::applyVehicleInfo(QStringView argument)
{
    if (!m_options.loggedIn)
        return;
    QStringView f[25];
    const int n = fleetparse::splitFields(argument, f, 25);
    if (n < 3)
        return;
    auto has = [n](int i) { return i < n; };

    // Fields 0 to 2 are the group's id, its parent's id and its name. With an unknown parent the
    // group goes to the top level for now but keeps parentId; FleetModel::endOfList calls
    // reparentGroups once the list is in.
    GroupNode *group = m_store.groupById(f[0]);
    if (!group) {
        auto node = std::make_unique<GroupNode>();
        node->isGroup = true;
        node->name = f[2].toString();
        node->id = f[0].toString();
        node->parentId = f[1].toString();
        // A line of exactly four fields describes a group alone, and field 3 is its sort key; in a
        // vehicle line that field is the vehicle id.
        if (n == 4)
            node->sortKey = f[3].toString();
        group = m_changes.addTreeEntry(m_store.groupById(f[1]), std::move(node));
        m_store.addGroupKey(group);
    }
    // Six fields or fewer carry no device number, so the line ends with the group.
    if (n <= 6)
        return;

    // The record first, so that the tree entry can share its texts.
    VehicleRecord *v = m_store.vehicleByDevice(f[6]);
    if (!v)
        v = m_changes.addVehicle(f[6]);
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
    TextPool &pool = m_store.texts();
    if (has(9))
        pool.assign(v->direction, f[9]);
    if (has(10))
        assignText(v->mileage, f[10]);
    if (has(12))
        assignText(v->driverInfo, f[12]);
    // A longitude that cannot be read also holds back the latitude, so the new latitude is not
    // paired with an old longitude.
    bool lonOk = true;
    if (has(13) && !f[13].isEmpty())
        lonOk = fleetparse::parseDouble(f[13], v->lon);
    if (lonOk && has(14) && !f[14].isEmpty())
        fleetparse::parseDouble(f[14], v->lat);
    if (has(11) && !trimmed(f[11]).isEmpty())
        fleetparse::parseInt(f[11], v->cameraCount);
    v->voiceFlag = 0;
    if (has(16) && !trimmed(f[16]).isEmpty())
        fleetparse::parseInt(f[16], v->voiceFlag);
    if (has(15)) {
        assignText(v->listedDriver, trimmed(f[15]));
        v->currentDriver = v->listedDriver;
    }
    if (has(17))
        assignText(v->ownerName, trimmed(f[17]));
    if (has(18))
        assignText(v->ownerPhone, trimmed(f[18]));
    if (has(19))
        pool.assign(v->speedLimit, trimmed(f[19]));
    if (has(20))
        pool.assign(v->route, trimmed(f[20]));
    if (has(21))
        pool.assign(v->transportKind, trimmed(f[21]));
    if (has(23))
        assignText(v->videoNo, trimmed(f[23]));
    if (has(24))
        pool.assign(v->installDate, trimmed(f[24]));
    assignText(v->simNo, f[5]);

    // Normal was set above; a missing time or one more than 10 rounded minutes old turns it into
    // offline, while exactly 10 still counts as normal.
    if (!v->reportTime.isValid()
        || roundedMinutesSince(v->reportTime, QDateTime::currentMSecsSinceEpoch()) > 10)
        v->status = textOffline();

    // The group-tree entry of the vehicle.
    GroupNode *entry = m_store.treeVehicleById(f[3]);
    if (!entry) {
        entry = m_changes.addTreeEntry(group, std::make_unique<GroupNode>());
        entry->id = v->vehicleId;
        m_store.addTreeVehicleKey(entry);
    }
    entry->isGroup = false;
    entry->name = v->plate;
    entry->id = v->vehicleId;
    if (f[1] == QStringView(group->id))
        entry->parentId = group->id;
    else
        pool.assign(entry->parentId, f[1]);
    entry->deviceNo = v->deviceNo;
    entry->cameraCount = 0;
    entry->voiceFlag = 0;
    if (has(21))
        entry->transportKind = v->transportKind;
    // Here the count is taken for entries with a transport kind; the record above takes it
    // regardless.
    if (!entry->transportKind.isEmpty() && has(11) && !trimmed(f[11]).isEmpty())
        fleetparse::parseInt(f[11], entry->cameraCount);
    if (has(16) && !trimmed(f[16]).isEmpty())
        fleetparse::parseInt(f[16], entry->voiceFlag);
    if (has(23))
        entry->videoNo = v->videoNo;
    FleetStore::copyToTree(*v, entry);
    v->treeEntry = entry;

    m_changes.searchItemChanged(v);
    m_changes.vehicleChanged(v);
    m_changes.treeEntryChanged(entry);
}

void FleetLineApplier::applyPosition(QStringView argument)
{
    QStringView f[13];
    const int n = fleetparse::splitFields(argument, f, 13);
    if (n < 4)
        return;
    VehicleRecord *v = m_store.vehicleByDevice(f[1]);
    const bool wasKnown = v != nullptr;
    // For a new record the old position stays 0, 0 and wasKnown is false, so receivers can tell it
    // from a real move.
    double oldLon = 0, oldLat = 0;
    if (!v) {
        v = m_changes.addVehicle(f[1]);
        v->plate = f[0].toString();
    } else {
        oldLon = v->lon;
        oldLat = v->lat;
    }

    // Lines of 4 to 7 fields skip this whole block: they register an unknown device and report its
    // position, but refresh no other field of a known one.
    if (n >= 8) {
        // Comparing buffer addresses is enough to see that the shared text is already set, and
        // spares a reassignment.
        if (v->status.constData() != textNormal().constData())
            v->status = textNormal();
        assignText(v->deviceNo, f[1]);
        fleetparse::Stamp stamp;
        if (!f[2].isEmpty() && fleetparse::parseReportStamp(f[2], stamp))
            fleetparse::assignStamp(v->reportTime, stamp);
        // Each number is read after the one before it succeeded, and speed starts at 0, so one bad
        // field among the three leaves the speed 0.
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
        TextPool &pool = m_store.texts();
        pool.assign(v->direction, f[6]);
        assignText(v->mileage, f[7]);
        // Back to normal first, so an old alarm does not outlive a report without one; field 9 may
        // set a new one below.
        if (v->alarm.constData() != textNormal().constData())
            v->alarm = textNormal();
        if (n > 8) {
            static const QString accOff = QStringLiteral("ACC关");
            static const QString accOn = QStringLiteral("ACC开");
            const QString *acc = is(f[8], u"0") ? &accOff : (is(f[8], u"1") ? &accOn : nullptr);
            if (n > 10) {
                // Most reports repeat the previous state text: compared in place, built only
                // when it changed.
                const QStringView accText = acc ? QStringView(*acc) : QStringView();
                const QStringView now(v->state);
                const qsizetype split = accText.size();
                // The state is the ACC text, a semicolon and field 10: "1" and "locked" give
                // "ACC开;locked", 4 + 1 + 6 = 11 characters. The size is compared first, which
                // keeps now[split] in range.
                if (now.size() != split + 1 + f[10].size() || now.left(split) != accText
                    || now[split] != u';' || now.mid(split + 1) != f[10]) {
                    thread_local QString buf;
                    buf.resize(0);
                    buf.append(accText).append(u';').append(f[10]);
                    pool.assign(v->state, buf);
                }
            } else if (acc) {
                v->state = *acc;
            } else {
                v->state.clear();
            }
        }
        if (n > 9 && !is(f[9], u"0"))
            pool.assign(v->alarm, f[9]);
        if (n > 11 && !is(f[11], u"null"))
            assignText(v->roadInfo, f[11]);
        if (n > 12 && !is(f[12], u"null"))
            assignText(v->place, f[12]);

        if (m_options.autoPosition && !v->hidden) {
            // Degrees are scaled by 100000: a move of 0.003 by 0.004 degrees gives 300 and 400, a
            // distance of about 500, so the address is asked for. A shift of 0.0005 gives about 50
            // and is not, unless the place is still empty.
            const double dx = (v->lon - oldLon) * 100000.0;
            const double dy = (v->lat - oldLat) * 100000.0;
            const double dist = std::floor(std::sqrt(dx * dx + dy * dy));
            if (v->place.isEmpty() || dist > 100)
                m_changes.addressWanted(v);
        }
        // Placed after the status reset above and before the copy to the tree, so the invalid mark
        // is neither overwritten nor missed there.
        if (v->lon < 3 || v->lat < 3)
            v->status = textInvalid();
        if (GroupNode *entry = v->treeEntry) {
            FleetStore::copyToTree(*v, entry);
            m_changes.treeEntryChanged(entry);
        }
        m_changes.vehicleChanged(v);
    }

    // A new record of a short line carries no alarm of its own yet.
    const bool normal = v->alarm.constData() == textNormal().constData() || is(v->alarm, u"正常");
    if (!v->alarm.isEmpty() && !normal && (wasKnown || n >= 8))
        m_changes.alarmRaised(*v);
    // Sent last, because FleetModel reads the new position from the record at this moment.
    m_changes.positionReported(v, oldLon, oldLat, wasKnown);
}

void FleetLineApplier::applyPlaceText(QStringView argument)
{
    QStringView f[2];
    const int n = fleetparse::splitFields(argument, f, 2);
    if (n < 2)
        return;
    if (VehicleRecord *v = m_store.vehicleByDevice(f[0])) {
        assignText(v->place, f[1]);
        m_changes.vehicleChanged(v);
    }
}

void FleetLineApplier::applyDriverReport(QStringView argument)
{
    QStringView f[2];
    const int n = fleetparse::splitFields(argument, f, 2);
    if (n < 2) {
        m_changes.lineNotice(QStringLiteral("提示"), argument.toString());
        return;
    }
    VehicleRecord *v = m_store.vehicleByDevice(f[0]);
    if (!v)
        return;
    const QString now = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    // The whole argument is kept, device number included: "77,in" at 08:15:00 gives
    // "08:15:00:77,in".
    v->currentDriver = now + u':' + argument.toString();
    m_changes.vehicleChanged(v);
    m_changes.driverReported(now + u' ' + v->plate + u';' + argument.toString());
}

void FleetLineApplier::applyOffline(QStringView argument)
{
    QStringView f[1];
    fleetparse::splitFields(argument, f, 1);
    if (VehicleRecord *v = m_store.vehicleByDevice(f[0])) {
        // Holds until the next full position report or vehicle list line sets the status again.
        v->status = textOffline();
        m_changes.vehicleChanged(v);
    }
}

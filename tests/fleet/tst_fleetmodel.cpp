/*
 * Drives the fleet model with the text lines it takes from a server and checks the records, the
 * list and tree models, the signals and the address lookups that follow. Vehicle info lines create
 * groups and vehicles, position lines update them or add rows that appear only in the list, and
 * endOfList then settles group parents, counts, hiding and order. Records are found by device
 * number, tree entries by vehicle or group id. Changes are gathered and handed out once per event
 * loop turn, so tests either wait for the loop or call flushChanges. Address lookups run on a
 * worker thread and bring their answer back by device number.
 */
#include "core/gbk.h"
#include "fleet/addresslookupworker.h"
#include "fleet/vehiclecolumns.h"
#include "fleetfixture.h"

#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using namespace fixture;

class TestFleetModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sortKeysMatchTheEncoder();
    void vehicleInfo_data();
    void vehicleInfo();
    void vehicleInfoIgnored_data();
    void vehicleInfoIgnored();
    void vehicleInfoUpdatesInPlace();
    void groupLines();
    void position_data();
    void position();
    void positionUnknownDevice();
    void positionSignals();
    void offlineRuleAndNextReport();
    void reparentAtEnd();
    void reparentCycleKeepsGroups();
    void countsAndEntryTexts();
    void emptyGroupsByLevel_data();
    void emptyGroupsByLevel();
    void endOfListSortsListAndTree();
    void placeTextOfflineAndDriver();
    void lookupsCaseInsensitive();
    void lookupListsForOtherWindows();
    void clearEmptiesEverything();
    void changesCoalescedPerTick();
    void checkStates();
    void addedEntriesUpdateGroupChecks();
    void deepGroupChain_data();
    void deepGroupChain();
    void reparentCyclesInLongChains();
    void reparentMatchesAWalkPerGroup();
    void addressWorkerAppliesByDevice();
    void addressWorkerSkipsRemovedVehicle();
    void addressQueueCappedAt500();
    void addressLookupsPauseBetweenEntries();
    void autoPositionQueuesLookup_data();
    void autoPositionQueuesLookup();
};

// Lines are given as "I:" (CS_INFO argument) or "P:" (position argument).
static void feed(FleetModel &fleet, const QStringList &lines)
{
    // The two-character tag picks the parser and is cut off before the call. A line with neither
    // tag is skipped silently, so a mistyped tag in a table shows up only as an unexpected value.
    for (const QString &l : lines) {
        if (l.startsWith(u"I:"))
            fleet.lines().applyVehicleInfo(QStringView(l).mid(2));
        else if (l.startsWith(u"P:"))
            fleet.lines().applyPosition(QStringView(l).mid(2));
    }
}

void TestFleetModel::vehicleInfo_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Builds a tagged info line. The map replaces fields by their zero-based index, such as 7 for
    // the time or 13 for the longitude, and the count sets how many fields are sent.
    auto I = [](QMap<int, QString> o = {}, int count = 25) {
        return QStringLiteral("I:") + vline("G1", "一公司", "V1", "粤B1", "D1", o, count);
    };
    QTest::newRow("plate") << QStringList {I()} << "plate"
                           << "粤B1";
    QTest::newRow("vehicle id") << QStringList {I()} << "vehicleId"
                                << "V1";
    QTest::newRow("group name") << QStringList {I()} << "groupName"
                                << "一公司";
    QTest::newRow("sim") << QStringList {I()} << "simNo"
                         << "13900000000";
    QTest::newRow("status") << QStringList {I()} << "status"
                            << "正常";
    QTest::newRow("speed") << QStringList {I()} << "speed"
                           << "12.5";
    QTest::newRow("direction") << QStringList {I()} << "direction"
                               << "90";
    QTest::newRow("mileage") << QStringList {I()} << "mileage"
                             << "1000";
    QTest::newRow("camera") << QStringList {I()} << "cameraCount"
                            << "2";
    QTest::newRow("driver info as sent") << QStringList {I({{12, " x "}})} << "driverInfo"
                                         << " x ";
    QTest::newRow("lon") << QStringList {I()} << "lon"
                         << "113.5";
    QTest::newRow("lat") << QStringList {I()} << "lat"
                         << "22.5";
    QTest::newRow("listed driver trimmed") << QStringList {I()} << "listedDriver"
                                           << "李四";
    QTest::newRow("current driver trimmed") << QStringList {I()} << "currentDriver"
                                            << "李四";
    QTest::newRow("value 16") << QStringList {I()} << "voiceFlag"
                              << "7";
    QTest::newRow("owner") << QStringList {I({{17, " 王五 "}})} << "ownerName"
                           << "王五";
    QTest::newRow("phone") << QStringList {I()} << "ownerPhone"
                           << "13800138000";
    QTest::newRow("speed limit") << QStringList {I()} << "speedLimit"
                                 << "80";
    QTest::newRow("route") << QStringList {I()} << "route"
                           << "R1";
    QTest::newRow("transport trimmed") << QStringList {I({{21, " 1 "}})} << "transportKind"
                                       << "1";
    QTest::newRow("4G flag") << QStringList {I()} << "videoNo"
                             << "v01";
    QTest::newRow("install date") << QStringList {I()} << "installDate"
                                  << "2020-01-01";
    QTest::newRow("alarm untouched") << QStringList {I()} << "alarm"
                                     << "";
    QTest::newRow("report time") << QStringList {I({{7, "2030-01-02_03:04:05"}})} << "reportTime"
                                 << "2030-01-02 03:04:05";
    // Malformed and missing fields change only what they reach.
    QTest::newRow("camera not integer keeps")
        << QStringList {I(), I({{11, "two"}})} << "cameraCount"
        << "2";
    QTest::newRow("camera blank keeps") << QStringList {I(), I({{11, " "}})} << "cameraCount"
                                        << "2";
    // Speed does not follow the keep rule of the camera count: the first line set 12.5, and text
    // that is no number puts it to 0.
    QTest::newRow("speed malformed is 0") << QStringList {I(), I({{8, "fast"}})} << "speed"
                                          << "0";
    QTest::newRow("lon malformed keeps lon")
        << QStringList {I(), I({{13, "x"}, {14, "30"}})} << "lon"
        << "113.5";
    QTest::newRow("lon malformed keeps lat")
        << QStringList {I(), I({{13, "x"}, {14, "30"}})} << "lat"
        << "22.5";
    QTest::newRow("lat malformed sets lon")
        << QStringList {I(), I({{13, "100"}, {14, "y"}})} << "lon"
        << "100";
    QTest::newRow("lat malformed keeps lat")
        << QStringList {I(), I({{13, "100"}, {14, "y"}})} << "lat"
        << "22.5";
    QTest::newRow("empty lon still sets lat")
        << QStringList {I(), I({{13, ""}, {14, "30"}})} << "lat"
        << "30";
    QTest::newRow("value 16 not integer is 0") << QStringList {I(), I({{16, "x"}})} << "voiceFlag"
                                               << "0";
    QTest::newRow("time garbage keeps time")
        << QStringList {I({{7, "2030-01-02_03:04:05"}}), I({{7, "soon"}})} << "reportTime"
        << "2030-01-02 03:04:05";
    QTest::newRow("empty time keeps time")
        << QStringList {I({{7, "2030-01-02_03:04:05"}}), I({{7, ""}})} << "reportTime"
        << "2030-01-02 03:04:05";
    // Seven fields end with the device number at index 6. The plate at index 4 is taken from the
    // line, and the direction, which was not sent, keeps its old value.
    QTest::newRow("7 fields keep direction")
        << QStringList {I(), I({{4, "粤B9"}}, 7)} << "direction"
        << "90";
    QTest::newRow("7 fields set plate") << QStringList {I(), I({{4, "粤B9"}}, 7)} << "plate"
                                        << "粤B9";
    // The speed sits at index 8, beyond the end of this line, yet it is put to 0 while other
    // unsent values are kept.
    QTest::newRow("7 fields zero speed") << QStringList {I(), I({}, 7)} << "speed"
                                         << "0";
    QTest::newRow("7 fields keep owner") << QStringList {I(), I({}, 7)} << "ownerName"
                                         << "王五";
    QTest::newRow("extra fields ignored") << QStringList {I() + ",extra,more"} << "installDate"
                                          << "2020-01-01";
    // The offline rule: minutes rounded to the nearest whole minute, more than 10.
    const QDateTime now = QDateTime::currentDateTime();
    QTest::newRow("5 minutes old") << QStringList {I({{7, stamp(now.addSecs(-300))}})} << "status"
                                   << "正常";
    // 620 seconds are 10.33 minutes, which round to 10, and 10 is not more than 10. The rounding
    // turns at 630 seconds, so this row has about ten seconds to run after the table was built.
    QTest::newRow("10m20s rounds to 10")
        << QStringList {I({{7, stamp(now.addSecs(-620))}})} << "status"
        << "正常";
    // 640 seconds are 10.67 minutes and round to 11, which is over the limit. Time passing before
    // the row runs only makes the report older, so this result cannot flip.
    QTest::newRow("10m40s rounds to 11")
        << QStringList {I({{7, stamp(now.addSecs(-640))}})} << "status"
        << "离线";
    QTest::newRow("11 minutes old") << QStringList {I({{7, stamp(now.addSecs(-660))}})} << "status"
                                    << "离线";
    // Without any report time the vehicle counts as offline from the start.
    QTest::newRow("no time at all") << QStringList {I({{7, ""}})} << "status"
                                    << "离线";
}

void TestFleetModel::vehicleInfo()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    Fleet f;
    feed(f.fleet, lines);
    // Rows with two lines name the same device twice, so the second line must land in the first
    // record and not add another.
    QCOMPARE(f.fleet.vehicleCount(), 1);
    const VehicleRecord *v = f.fleet.vehicleByDevice(u"D1");
    QVERIFY(v);
    QCOMPARE(fixture::field(*v, field), expected);
}

void TestFleetModel::vehicleInfoIgnored_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("vehicles");
    QTest::newRow("not logged in") << false << vline("G1", "g", "V1", "P", "D1") << 0 << 0;
    QTest::newRow("two fields") << true << "G1,0" << 0 << 0;
    QTest::newRow("empty") << true << "" << 0 << 0;
    // The field count decides how far a line gets. Below three fields nothing happens, three to
    // six fields give a group alone, and a vehicle needs the device number in the seventh.
    QTest::newRow("three fields: group") << true << "G1,0,g" << 1 << 0;
    QTest::newRow("six fields: group only") << true << "G1,0,g,V1,P,S" << 1 << 0;
    QTest::newRow("seven fields: vehicle") << true << "G1,0,g,V1,P,S,D1" << 1 << 1;
}

void TestFleetModel::vehicleInfoIgnored()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, line);
    QFETCH(int, groups);
    QFETCH(int, vehicles);
    Fleet f;
    // Set explicitly because this is the one place where the login state varies. While logged out,
    // even a complete line must leave the groups and the list empty.
    f.fleet.setLoggedIn(loggedIn);
    f.fleet.lines().applyVehicleInfo(line);
    QCOMPARE(int(f.fleet.groupNames().size()), groups);
    QCOMPARE(f.fleet.vehicleCount(), vehicles);
    QCOMPARE(f.list.rowCount(), vehicles);
}

void TestFleetModel::vehicleInfoUpdatesInPlace()
{
    Fleet f;
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1"));
    // The device number differs from the first line only in case, so this is the same vehicle. The
    // record is overwritten, including the device number as now written, which is why the search
    // item ends up with "d1".
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1-new", "d1", {{5, "555"}}));
    QCOMPARE(f.fleet.vehicleCount(), 1);
    QCOMPARE(f.list.rowCount(), 1);
    const GroupNode *g = f.fleet.groupById(u"G1");
    // The tree must not gain a second entry either: the one child is renamed in place.
    QCOMPARE(g->children.size(), size_t(1));
    QCOMPARE(g->children[0]->name, QStringLiteral("P1-new"));
    QCOMPARE(f.fleet.vehicleByDevice(u"D1")->simNo, QStringLiteral("555"));
    // One search item per vehicle, kept current.
    QCOMPARE(f.fleet.searchItems(), QStringList {QStringLiteral("P1-new,555,d1,v01")});
}

void TestFleetModel::groupLines()
{
    Fleet f;
    // On a line that describes only a group, the fourth field is its sort key. It is optional, and
    // without it the key stays empty, as G2 shows.
    f.fleet.lines().applyVehicleInfo(u"G1,0,总公司,K9");
    // G1 is known by now, so G2 goes under it at once without waiting for endOfList.
    f.fleet.lines().applyVehicleInfo(u"G2,G1,分公司");
    f.fleet.lines().applyVehicleInfo(u"G1,0,renamed,K1"); // known group: unchanged
    const GroupNode *g1 = f.fleet.groupById(u"g1");
    QVERIFY(g1 && g1->isGroup);
    QCOMPARE(g1->name, QStringLiteral("总公司"));
    QCOMPARE(g1->sortKey, QStringLiteral("K9"));
    const GroupNode *g2 = f.fleet.groupById(u"G2");
    QCOMPARE(g2->parent, g1);
    QCOMPARE(g2->sortKey, QString());
    QCOMPARE(f.tree.rowCount(), 1);
    QCOMPARE(f.tree.rowCount(f.tree.indexOf(g1)), 1);
}

void TestFleetModel::position_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // The info line comes first and sets 113.5, 22.5 and 12.5. The position line sends 114.1, 22.6
    // and 40.5, so the expected number tells whether a value was replaced or kept.
    const QString I = QStringLiteral("I:") + vline("G1", "g", "V1", "粤B1", "D1");
    auto P = [](QMap<int, QString> o = {}, int count = 13) {
        return QStringLiteral("P:") + pline("x", "D1", o, count);
    };
    QTest::newRow("lon") << QStringList {I, P()} << "lon"
                         << "114.1";
    QTest::newRow("lat") << QStringList {I, P()} << "lat"
                         << "22.6";
    QTest::newRow("speed") << QStringList {I, P()} << "speed"
                           << "40.5";
    QTest::newRow("direction") << QStringList {I, P()} << "direction"
                               << "180";
    QTest::newRow("mileage") << QStringList {I, P()} << "mileage"
                             << "2000";
    // The position lines here carry the plate "x". A known vehicle keeps the plate from its info
    // line.
    QTest::newRow("plate kept") << QStringList {I, P()} << "plate"
                                << "粤B1";
    QTest::newRow("state acc on") << QStringList {I, P()} << "state"
                                  << "ACC开;定位";
    QTest::newRow("state acc off") << QStringList {I, P({{8, "0"}})} << "state"
                                   << "ACC关;定位";
    // The state text has two parts joined by a semicolon. An ignition value other than 0 or 1
    // leaves the first part empty but keeps the separator, giving ";定位".
    QTest::newRow("state acc other") << QStringList {I, P({{8, "7"}})} << "state"
                                     << ";定位";
    // Nine fields stop at index 8, so there is no second part and no semicolon is added.
    QTest::newRow("state without field 10") << QStringList {I, P({}, 9)} << "state"
                                            << "ACC开";
    // The first position line sets the state. The second ends at index 7, before the ignition
    // field, and must leave the whole text alone instead of blanking it.
    QTest::newRow("state untouched by 8 fields") << QStringList {I, P(), P({}, 8)} << "state"
                                                 << "ACC开;定位";
    QTest::newRow("alarm none") << QStringList {I, P()} << "alarm"
                                << "正常";
    QTest::newRow("alarm text") << QStringList {I, P({{9, "超速报警"}})} << "alarm"
                                << "超速报警";
    // The alarm is not sticky: a full report with "0" in field 9 puts the text back to normal.
    QTest::newRow("alarm cleared by next") << QStringList {I, P({{9, "超速报警"}}), P()} << "alarm"
                                           << "正常";
    QTest::newRow("road") << QStringList {I, P()} << "roadInfo"
                          << "深南大道";
    // The word "null" stands for no value, so the road from the previous report remains. The place
    // below follows the same rule.
    QTest::newRow("road null keeps") << QStringList {I, P(), P({{11, "null"}})} << "roadInfo"
                                     << "深南大道";
    QTest::newRow("place") << QStringList {I, P()} << "place"
                           << "福田区";
    QTest::newRow("place null keeps") << QStringList {I, P(), P({{12, "null"}})} << "place"
                                      << "福田区";
    QTest::newRow("status") << QStringList {I, P()} << "status"
                            << "正常";
    // Either coordinate alone can make the position invalid: here the longitude, in the next row
    // the latitude. The rest of the line is still read, as the mileage row shows.
    QTest::newRow("lon 2.5 invalid") << QStringList {I, P({{3, "2.5"}})} << "status"
                                     << "无效";
    QTest::newRow("lat 1 invalid") << QStringList {I, P({{4, "1"}})} << "status"
                                   << "无效";
    QTest::newRow("invalid keeps mileage") << QStringList {I, P({{3, "2.5"}})} << "mileage"
                                           << "2000";
    // Coordinates and speed are read in order, and reading stops at the first that is no number. A
    // bad longitude therefore also keeps the old latitude and leaves the speed at 0, while a bad
    // latitude comes after the longitude was stored.
    QTest::newRow("lon malformed keeps lon") << QStringList {I, P({{3, "x"}, {4, "30"}})} << "lon"
                                             << "113.5";
    QTest::newRow("lon malformed keeps lat") << QStringList {I, P({{3, "x"}, {4, "30"}})} << "lat"
                                             << "22.5";
    QTest::newRow("lon malformed speed 0") << QStringList {I, P({{3, "x"}})} << "speed"
                                           << "0";
    QTest::newRow("lat malformed sets lon") << QStringList {I, P({{3, "115"}, {4, "y"}})} << "lon"
                                            << "115";
    QTest::newRow("lat malformed keeps lat") << QStringList {I, P({{3, "115"}, {4, "y"}})} << "lat"
                                             << "22.5";
    QTest::newRow("speed malformed") << QStringList {I, P({{5, "?"}})} << "speed"
                                     << "0";
    // The speed comes after both coordinates, so a bad one cannot undo them: 22.6 is already
    // stored.
    QTest::newRow("speed malformed sets lat") << QStringList {I, P({{5, "?"}})} << "lat"
                                              << "22.6";
    QTest::newRow("time slash form")
        << QStringList {I, P({{2, "2024/05/01/10:20:30"}})} << "reportTime"
        << "2024-05-01 10:20:30";
    QTest::newRow("time garbage keeps")
        << QStringList {I, P({{2, "2024-05-01_10:20:30"}}), P({{2, "later"}})} << "reportTime"
        << "2024-05-01 10:20:30";
    // For a known vehicle, seven fields are too few to change the coordinates or the speed. Unlike
    // a seven-field info line, this one does not put the speed to 0.
    QTest::newRow("7 fields change nothing") << QStringList {I, P({{3, "100"}}, 7)} << "lon"
                                             << "113.5";
    QTest::newRow("7 fields keep speed") << QStringList {I, P({}, 7)} << "speed"
                                         << "12.5";
    QTest::newRow("extra fields ignored") << QStringList {I, P() + ",more"} << "place"
                                          << "福田区";
}

void TestFleetModel::position()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    Fleet f;
    feed(f.fleet, lines);
    QCOMPARE(f.fleet.vehicleCount(), 1);
    QCOMPARE(fixture::field(*f.fleet.vehicleByDevice(u"D1"), field), expected);
    // The tree entry follows the record.
    const GroupNode *e = f.fleet.treeVehicleById(u"V1");
    QCOMPARE(e->status, f.fleet.vehicleByDevice(u"D1")->status);
}

void TestFleetModel::positionUnknownDevice()
{
    Fleet f;
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "粤B1", "D1"));
    // A position for an unknown device creates a record from the plate and device number on the
    // line. It names no group or vehicle id, so there is no place for it in the tree.
    f.fleet.lines().applyPosition(pline("粤Z9", "NEW1"));
    f.fleet.lines().applyPosition(u"粤Z8,NEW2,x,y"); // four fields: a row, nothing else
    f.fleet.lines().applyPosition(u"粤Z7,NEW3,x"); // three fields: ignored
    QCOMPARE(f.fleet.vehicleCount(), 3);
    QCOMPARE(f.list.rowCount(), 3);
    const VehicleRecord *v = f.fleet.vehicleByDevice(u"NEW1");
    QCOMPARE(v->plate, QStringLiteral("粤Z9"));
    QCOMPARE(v->deviceNo, QStringLiteral("NEW1"));
    QCOMPARE(v->lon, 114.1);
    QCOMPARE(f.fleet.vehicleByDevice(u"NEW2")->plate, QStringLiteral("粤Z8"));
    QCOMPARE(f.fleet.vehicleByDevice(u"NEW2")->deviceNo, QStringLiteral("NEW2"));
    // List only: the tree still has the one vehicle.
    QCOMPARE(f.fleet.groupById(u"G1")->children.size(), size_t(1));
    // Plates come in order of arrival, so the rows made from position lines follow the listed
    // vehicle.
    QCOMPARE(f.fleet.plates(), (QStringList {"粤B1", "粤Z9", "粤Z8"}));
}

void TestFleetModel::positionSignals()
{
    Fleet f;
    // One batch of each per event loop turn; every report of the turn is in it, in order.
    RaisedAlarms alarms;
    PositionReports moves;
    int alarmBatches = 0, moveBatches = 0;
    // Both handlers count batches and append the contents, so the test can tell how often a signal
    // came apart from how much it carried.
    connect(&f.fleet, &FleetModel::alarmsRaised, this, [&](const RaisedAlarms &batch) {
        ++alarmBatches;
        alarms.insert(alarms.end(), batch.begin(), batch.end());
    });
    connect(&f.fleet, &FleetModel::positionsReported, this, [&](const PositionReports &batch) {
        ++moveBatches;
        moves.insert(moves.end(), batch.begin(), batch.end());
    });
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1"));
    f.fleet.lines().applyPosition(pline("P1", "D1"));
    QCOMPARE(moveBatches, 0); // nothing until the turn ends
    // Waits while the event loop runs, which is what lets the gathered batch out.
    QTRY_COMPARE(moveBatches, 1);
    QCOMPARE(alarms.size(), size_t(0)); // field 9 "0"
    QCOMPARE(moves.size(), size_t(1));
    QCOMPARE(moves[0].vehicle->deviceNo, QStringLiteral("D1"));
    QCOMPARE(moves[0].vehicle, f.fleet.vehicleByDevice(u"D1"));
    // The old coordinates are those of the info line. The report has to note them before it
    // overwrites the record, or a listener could not tell where the vehicle came from.
    QCOMPARE(moves[0].oldLon, 113.5);
    QCOMPARE(moves[0].oldLat, 22.5);
    QCOMPARE(moves[0].newLon, 114.1);
    QCOMPARE(moves[0].newLat, 22.6);
    QCOMPARE(moves[0].wasKnown, true);
    f.fleet.lines().applyPosition(pline("P1", "D1", {{9, "超速报警"}}));
    // Hands out the pending changes at once, so the results can be checked without waiting for the
    // loop.
    f.fleet.flushChanges();
    QCOMPARE(alarms.size(), size_t(1));
    QCOMPARE(alarms[0].deviceNo, QStringLiteral("D1"));
    QCOMPARE(alarms[0].alarm, QStringLiteral("超速报警"));
    // A short line of a vehicle that carries an alarm hands it over again.
    f.fleet.lines().applyPosition(u"P1,D1,x,y,z");
    // The five-field line is too short to touch the alarm, so the text from the previous report is
    // still in the record and is sent again.
    f.fleet.flushChanges();
    QCOMPARE(alarms.size(), size_t(2));
    // Unknown devices: "was known" is false; a short line of a new row raises nothing.
    f.fleet.lines().applyPosition(u"N,NEW,x,y");
    f.fleet.flushChanges();
    QCOMPARE(alarms.size(), size_t(2));
    QCOMPARE(moves.back().wasKnown, false);
    // A record that the line has just created has no earlier position, so its old longitude is 0.
    // The wasKnown flag tells this apart from a real move.
    QCOMPARE(moves.back().oldLon, 0.0);

    // Two reports of one vehicle in one turn: both steps, in order, each with its own alarm.
    moves.clear();
    // Both collections are emptied so that indexes 0 and 1 below mean the two reports of this
    // turn.
    alarms.clear();
    const int batchesBefore = moveBatches;
    f.fleet.lines().applyPosition(pline("P1", "D1", {{3, "115"}, {9, "超速报警"}}));
    f.fleet.lines().applyPosition(pline("P1", "D1", {{3, "116"}, {9, "疲劳驾驶"}}));
    f.fleet.flushChanges();
    QCOMPARE(moveBatches, batchesBefore + 1);
    QCOMPARE(moves.size(), size_t(2));
    QCOMPARE(moves[0].newLon, 115.0);
    // The second step starts where the first ended: 113.5 or whatever came before is not repeated,
    // and no step is merged away although both fall in one batch.
    QCOMPARE(moves[1].oldLon, 115.0);
    QCOMPARE(moves[1].newLon, 116.0);
    QCOMPARE(alarms.size(), size_t(2));
    QCOMPARE(alarms[0].alarm, QStringLiteral("超速报警"));
    // The alarm carries the longitude of its own report. By the time the batch goes out the record
    // already stands at 116, so reading the position from the record would give the wrong place.
    QCOMPARE(alarms[0].lon, 115.0);
    QCOMPARE(alarms[1].alarm, QStringLiteral("疲劳驾驶"));
}

void TestFleetModel::offlineRuleAndNextReport()
{
    Fleet f;
    // 660 seconds round to 11 minutes, one more than the rule allows.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-11 * 60);
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1", {{7, stamp(old)}}));
    QCOMPARE(f.fleet.vehicleByDevice(u"D1")->status, QStringLiteral("离线"));
    // The list record and the tree entry each hold a status, and both must change together, here
    // and after the next report.
    QCOMPARE(f.fleet.treeVehicleById(u"V1")->status, QStringLiteral("离线"));
    f.fleet.lines().applyPosition(pline("P1", "D1"));
    QCOMPARE(f.fleet.vehicleByDevice(u"D1")->status, QStringLiteral("正常"));
    QCOMPARE(f.fleet.treeVehicleById(u"V1")->status, QStringLiteral("正常"));
}

void TestFleetModel::reparentAtEnd()
{
    Fleet f;
    // The child group and its vehicle arrive before the parent group.
    f.fleet.lines().applyVehicleInfo(vline("G2", "分公司", "V1", "P1", "D1", {{1, "G1"}}));
    // The arrival of a parent does not move groups that are already there. G2 stays at the top
    // level beside G1 until endOfList, hence two rows.
    f.fleet.lines().applyVehicleInfo(u"G1,0,总公司");
    QCOMPARE(f.tree.rowCount(), 2);
    // Taken before the move on purpose. An ordinary index would not be updated when the group
    // above the vehicle changes its place.
    QPersistentModelIndex vehicle = f.tree.indexOf(f.fleet.treeVehicleById(u"V1"));
    f.fleet.endOfList();
    QCOMPARE(f.tree.rowCount(), 1);
    const GroupNode *g1 = f.fleet.groupById(u"G1");
    const GroupNode *g2 = f.fleet.groupById(u"G2");
    QCOMPARE(g2->parent, g1);
    QCOMPARE(g1->children.back(), g2);
    // Persistent indexes follow the move.
    QVERIFY(vehicle.isValid());
    QCOMPARE(f.tree.nodeAt(vehicle), f.fleet.treeVehicleById(u"V1"));
    // Two steps up from the vehicle lead through G2 to G1, so the index has followed the whole
    // branch to its new parent.
    QCOMPARE(vehicle.parent().parent(), f.tree.indexOf(g1));
}

void TestFleetModel::reparentCycleKeepsGroups()
{
    Fleet f;
    f.fleet.lines().applyVehicleInfo(u"A,B,甲");
    // A is already known, so B goes under it on arrival. When endOfList comes to A, its parent B
    // is below it, and the move would cut the pair off from the top.
    f.fleet.lines().applyVehicleInfo(u"B,A,乙");
    f.fleet.lines().applyVehicleInfo(u"C,C,丙"); // its own parent
    f.fleet.endOfList();
    // One of the pair stays at the top, so neither is cut off.
    QCOMPARE(f.tree.rowCount(), 2);
    // A group that names itself is treated as having no parent. It is the second of the two
    // top-level rows, next to A.
    QCOMPARE(f.fleet.groupById(u"C")->parent, nullptr);
}

void TestFleetModel::countsAndEntryTexts()
{
    Fleet f;
    // At this level groups without vehicles stay visible.
    f.fleet.setUserLevel(1);
    f.fleet.lines().applyVehicleInfo(u"G1,0,总公司");
    f.fleet.lines().applyVehicleInfo(u"G2,G1,分公司");
    f.fleet.lines().applyVehicleInfo(vline("G1", "总公司", "V1", "P1", "D1"));
    // Field 23 is emptied, and with it the "(4G)" at the end of the entry text goes away.
    f.fleet.lines().applyVehicleInfo(vline("G1", "总公司", "V2", "P2", "D2", {{23, ""}}));
    f.fleet.lines().applyVehicleInfo(vline("G2", "分公司", "V3", "P3", "D3", {{1, "G1"}}));
    f.fleet.endOfList();
    const GroupNode *g1 = f.fleet.groupById(u"G1");
    // A group counts the vehicles of its subgroups too: V1 and V2 directly plus V3 through G2 make
    // 3, while G2 shows 1.
    QCOMPARE(g1->vehicleCount, 3);
    QCOMPARE(f.tree.indexOf(g1).data().toString(), QStringLiteral("总公司[3辆]"));
    QCOMPARE(
        f.tree.indexOf(f.fleet.groupById(u"G2")).data().toString(), QStringLiteral("分公司[1辆]"));
    QCOMPARE(f.tree.indexOf(f.fleet.treeVehicleById(u"V1")).data().toString(),
        QStringLiteral("P1[正常](4G)"));
    QCOMPARE(f.tree.indexOf(f.fleet.treeVehicleById(u"V2")).data().toString(),
        QStringLiteral("P2[正常]"));
    QCOMPARE(
        GroupTreeModel::imageOf(*f.fleet.treeVehicleById(u"V1")), GroupTreeModel::PassengerImage);
    GroupNode empty;
    empty.isGroup = true;
    empty.name = QStringLiteral("空");
    // A group without vehicles shows its bare name, with no "[0辆]" behind it.
    QCOMPARE(GroupTreeModel::entryText(empty), QStringLiteral("空"));
    // The tree uses its own wording: an online status is shown with the same word as a normal one.
    QCOMPARE(FleetModel::treeStatus(u"在线"), QStringLiteral("正常"));
}

void TestFleetModel::emptyGroupsByLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("hidden");
    // Hiding does not grow or shrink with the level: the two outer levels hide empty groups, the
    // two middle ones show them.
    QTest::newRow("level 0") << 0 << true;
    QTest::newRow("level 1") << 1 << false;
    QTest::newRow("level 2") << 2 << false;
    QTest::newRow("level 3") << 3 << true;
}

void TestFleetModel::emptyGroupsByLevel()
{
    QFETCH(int, level);
    QFETCH(bool, hidden);
    Fleet f;
    f.fleet.setUserLevel(level);
    f.fleet.lines().applyVehicleInfo(u"E,0,空单位");
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1"));
    f.fleet.endOfList();
    QCOMPARE(f.fleet.groupById(u"E")->hidden, hidden);
    // The tree model must report the same answer through its role as the node holds, since a view
    // sees only the role.
    QCOMPARE(
        f.tree.indexOf(f.fleet.groupById(u"E")).data(GroupTreeModel::HiddenRole).toBool(), hidden);
    // A group with a vehicle stays visible at whatever level the row sets.
    QCOMPARE(f.fleet.groupById(u"G1")->hidden, false);
}

void TestFleetModel::endOfListSortsListAndTree()
{
    Fleet f;
    // The spies are set up before the first line, so signals sent while the list fills are counted
    // as well.
    QSignalSpy done(&f.fleet, &FleetModel::vehicleListComplete);
    QSignalSpy choices(&f.fleet, &FleetModel::groupChoicesChanged);
    const QDateTime now = QDateTime::currentDateTime();
    // Group names in GBK order: 安 (B0B2) < 北 (B1B1) < 长 (B3A4).
    f.fleet.lines().applyVehicleInfo(
        vline("G2", "北方", "V1", "P1", "D1", {{7, stamp(now.addSecs(-100))}}));
    f.fleet.lines().applyVehicleInfo(
        vline("G1", "安达", "V2", "P2", "D2", {{7, stamp(now.addSecs(-50))}}));
    f.fleet.lines().applyVehicleInfo(
        vline("G2", "北方", "V3", "P3", "D3", {{7, stamp(now.addSecs(-10))}}));
    f.fleet.lines().applyVehicleInfo(
        vline("G3", "长城", "V4", "P4", "D4", {{7, stamp(now.addSecs(-20))}}));
    f.fleet.endOfList();
    QStringList order;
    for (int r = 0; r < f.list.rowCount(); ++r)
        order << f.list.vehicleAt(r)->deviceNo;
    // Group name descending, newest report first within a group.
    QCOMPARE(order, (QStringList {"D4", "D3", "D1", "D2"}));
    // Tree: groups by sort key (all empty: order kept), vehicles by name.
    const GroupNode *g2 = f.fleet.groupById(u"G2");
    QCOMPARE(g2->children[0]->name, QStringLiteral("P1"));
    QCOMPARE(done.count(), 1);
    // How often the choices are announced is left open, but the end of the list has to be
    // announced exactly once.
    QVERIFY(choices.count() >= 1);
    // The choices keep the order in which the groups arrived, with the entry for all groups in
    // front. They do not follow the descending order of the list.
    QCOMPARE(f.fleet.groupChoices(), (QStringList {"全部", "北方", "安达", "长城"}));
}

void TestFleetModel::placeTextOfflineAndDriver()
{
    Fleet f;
    QSignalSpy notices(&f.fleet, &FleetModel::notice);
    QSignalSpy memo(&f.fleet, &FleetModel::driverMemoLine);
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "粤B1", "D1"));
    // The device is found in any letter case, and only the item after it becomes the place. The
    // third item is dropped.
    f.fleet.lines().applyPlaceText(u"d1,宝安区,西乡");
    QCOMPARE(f.fleet.vehicleByDevice(u"D1")->place, QStringLiteral("宝安区"));
    f.fleet.lines().applyPlaceText(u"D1"); // no place item: nothing
    // Unlike a position line, a place text for an unknown device adds no record, which the count
    // below confirms. The same holds for the offline line further down.
    f.fleet.lines().applyPlaceText(u"NOPE,x");
    QCOMPARE(f.fleet.vehicleByDevice(u"D1")->place, QStringLiteral("宝安区"));
    QCOMPARE(f.fleet.vehicleCount(), 1);

    f.fleet.lines().applyOffline(u"D1");
    QCOMPARE(f.fleet.vehicleByDevice(u"D1")->status, QStringLiteral("离线"));
    f.fleet.lines().applyOffline(u"NOPE");
    QCOMPARE(f.fleet.vehicleCount(), 1);

    // Without a comma there is no device to look up, so the whole text goes out as a notice under
    // a fixed title.
    f.fleet.lines().applyDriverReport(u"lonely");
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices[0][0].toString(), QStringLiteral("提示"));
    QCOMPARE(notices[0][1].toString(), QStringLiteral("lonely"));
    // With a comma the first item must name a known device. Otherwise no memo line is sent.
    f.fleet.lines().applyDriverReport(u"NOPE,王");
    QCOMPARE(memo.count(), 0);
    f.fleet.lines().applyDriverReport(u"D1,王师傅,123");
    QCOMPARE(memo.count(), 1);
    const QString line = memo[0][0].toString();
    // The memo line is the time of day, a blank, the plate, a semicolon and then the report as it
    // came. The current driver of the record gets the time and the report joined by a colon,
    // without the plate.
    QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d 粤B1;D1,王师傅,123$").match(line).hasMatch(),
        qPrintable(line));
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:D1,王师傅,123$")
                .match(f.fleet.vehicleByDevice(u"D1")->currentDriver)
                .hasMatch());
}

void TestFleetModel::lookupsCaseInsensitive()
{
    Fleet f;
    f.fleet.lines().applyVehicleInfo(vline("Gx", "g", "Vab", "P1", "DevA"));
    QVERIFY(f.fleet.vehicleByDevice(u"DEVA"));
    QVERIFY(f.fleet.vehicleByDevice(u"deva"));
    // Only letter case is ignored. A trailing blank makes a different key, since the lookup does
    // not trim.
    QVERIFY(!f.fleet.vehicleByDevice(u"deva "));
    QVERIFY(f.fleet.groupById(u"gX"));
    QVERIFY(f.fleet.treeVehicleById(u"VAB"));
    // If the lookup failed to match "DEVA" with "DevA", this line would add a second record and
    // the count would be 2.
    f.fleet.lines().applyPosition(pline("P1", "DEVA"));
    QCOMPARE(f.fleet.vehicleCount(), 1);
}

void TestFleetModel::lookupListsForOtherWindows()
{
    Fleet f;
    // The second group and vehicle are sent first, so arrival order differs from the order of the
    // ids and the lists below show which one is used.
    f.fleet.lines().applyVehicleInfo(vline("G2", "二", "V2", "P2", "D2", {{5, "S2"}, {23, ""}}));
    f.fleet.lines().applyVehicleInfo(vline("G1", "一", "V1", "P1", "D1", {{5, "S1"}}));
    f.fleet.endOfList(); // reorders the list, not the device order
    QCOMPARE(f.fleet.plates(), (QStringList {"P2", "P1"}));
    QCOMPARE(f.fleet.groupNames(), (QStringList {"二", "一"}));
    // A search item is plate, SIM number, device number and field 23. When that field is empty the
    // comma stays, so an item has four parts either way.
    QCOMPARE(f.fleet.searchItems(), (QStringList {"P2,S2,D2,", "P1,S1,D1,v01"}));
}

void TestFleetModel::clearEmptiesEverything()
{
    Fleet f;
    QSignalSpy items(&f.fleet, &FleetModel::searchItemsChanged);
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1"));
    // D9 exists only in the list. Clearing must therefore empty the list itself and not just what
    // hangs in the tree.
    f.fleet.lines().applyPosition(pline("X", "D9"));
    f.fleet.endOfList();
    // The lookup has to be on at this point, or the later check that clear switches it off would
    // prove nothing.
    QVERIFY(f.fleet.addressWorker()->isLookupEnabled());
    f.fleet.clear();
    QCOMPARE(f.list.rowCount(), 0);
    QCOMPARE(f.tree.rowCount(), 0);
    QVERIFY(!f.fleet.vehicleByDevice(u"D1"));
    QVERIFY(!f.fleet.groupById(u"G1"));
    QVERIFY(!f.fleet.treeVehicleById(u"V1"));
    QVERIFY(f.fleet.searchItems().isEmpty());
    // The entry for all groups is not a real group and remains when the model is empty.
    QCOMPARE(f.fleet.groupChoices(), QStringList {"全部"});
    QVERIFY(!f.fleet.addressWorker()->isLookupEnabled());
    QVERIFY(items.count() >= 1);
    // The refresh variant leaves the lookup enabled; the model fills again afterwards.
    f.fleet.setAddressLookupEnabled(true);
    f.fleet.clearForRefresh();
    QVERIFY(f.fleet.addressWorker()->isLookupEnabled());
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1"));
    // The same ids are used again. A lookup entry left over from before the clear would make the
    // line an update of a vanished record, so one new row shows that the maps were emptied too.
    QCOMPARE(f.list.rowCount(), 1);
    QCOMPARE(f.tree.rowCount(), 1);
}

void TestFleetModel::changesCoalescedPerTick()
{
    Fleet f;
    for (int i = 0; i < 5; ++i)
        f.fleet.lines().applyVehicleInfo(
            vline("G1", "g", QString("V%1").arg(i), "P", QString("D%1").arg(i)));
    // Gets the changes from filling the model out of the way before the spies exist, so they count
    // only what follows.
    f.fleet.flushChanges();
    QSignalSpy listChanged(&f.list, &QAbstractItemModel::dataChanged);
    QSignalSpy batches(&f.fleet, &FleetModel::vehiclesChanged);
    for (int n = 0; n < 10; ++n) {
        f.fleet.lines().applyPosition(pline("P", "D1"));
        f.fleet.lines().applyPosition(pline("P", "D3"));
    }
    QCOMPARE(listChanged.count(), 0); // nothing until the event loop turns
    QTRY_COMPARE(batches.count(), 1);
    // Twenty reports touch two vehicles, and a vehicle appears once in the batch however often it
    // changed.
    QCOMPARE(batches[0][0].value<std::vector<VehicleRecord *>>().size(), size_t(2));
    QCOMPARE(listChanged.count(), 1);
    const QModelIndex tl = listChanged[0][0].toModelIndex();
    const QModelIndex br = listChanged[0][1].toModelIndex();
    // D0 to D4 sit in rows 0 to 4 here. The changes to D1 and D3 are sent as one span from row 1
    // to row 3, which takes in the untouched row 2 as well.
    QCOMPARE(tl.row(), 1);
    QCOMPARE(br.row(), 3);
    QCOMPARE(br.column(), vehiclecolumns::ColumnCount - 1);
}

void TestFleetModel::checkStates()
{
    Fleet f;
    f.fleet.lines().applyVehicleInfo(u"G1,0,总");
    f.fleet.lines().applyVehicleInfo(u"G2,G1,分");
    f.fleet.lines().applyVehicleInfo(vline("G1", "总", "V1", "P1", "D1"));
    f.fleet.lines().applyVehicleInfo(vline("G2", "分", "V2", "P2", "D2", {{1, "G1"}}));
    f.fleet.lines().applyVehicleInfo(vline("G2", "分", "V3", "P3", "D3", {{1, "G1"}}));
    f.fleet.endOfList();
    const QModelIndex g1 = f.tree.indexOf(f.fleet.groupById(u"G1"));
    QVERIFY(f.tree.setData(g1, Qt::Checked, Qt::CheckStateRole));
    // Checking the top group reaches the vehicle in it and the two in its subgroup.
    QCOMPARE(f.fleet.checkedDevices().size(), 3);
    const QModelIndex v2 = f.tree.indexOf(f.fleet.treeVehicleById(u"V2"));
    QVERIFY(f.tree.setData(v2, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(f.tree.indexOf(f.fleet.groupById(u"G2")).data(Qt::CheckStateRole).toInt(),
        int(Qt::PartiallyChecked));
    // D3 is still checked in G2 and D1 directly in G1, so unchecking D2 makes both groups partly
    // checked, not unchecked.
    QCOMPARE(g1.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    QCOMPARE(f.fleet.checkedDevices(), (QStringList {"D1", "D3"}));
    // Clicking a partly checked group checks all below it.
    QVERIFY(f.tree.setData(g1, Qt::PartiallyChecked, Qt::CheckStateRole));
    QCOMPARE(f.fleet.checkedDevices().size(), 3);
    // From the fully checked state, one call on the top group has to clear the whole branch again.
    QVERIFY(f.tree.setData(g1, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(f.fleet.checkedDevices().isEmpty());
}

void TestFleetModel::addedEntriesUpdateGroupChecks()
{
    Fleet f;
    f.fleet.lines().applyVehicleInfo(u"G1,0,总");
    f.fleet.lines().applyVehicleInfo(u"G2,G1,分");
    f.fleet.lines().applyVehicleInfo(vline("G2", "分", "V1", "P1", "D1", {{1, "G1"}}));
    GroupNode *g1 = f.fleet.groupById(u"G1");
    GroupNode *g2 = f.fleet.groupById(u"G2");
    // A state set from code spreads downwards just like one set through the tree model.
    f.fleet.setCheckState(g1, Qt::Checked);
    QCOMPARE(g2->check, Qt::Checked);
    // A new unchecked entry below a checked group makes it and its ancestors partly checked.
    f.fleet.lines().applyVehicleInfo(vline("G2", "分", "V2", "P2", "D2", {{1, "G1"}}));
    QCOMPARE(g2->check, Qt::PartiallyChecked);
    QCOMPARE(g1->check, Qt::PartiallyChecked);
    f.fleet.lines().applyVehicleInfo(vline("G2", "分", "V3", "P3", "D3", {{1, "G1"}}));
    // V1 is checked, V2 and V3 are not, so another unchecked entry changes nothing.
    QCOMPARE(g2->check, Qt::PartiallyChecked);
    // The first entry of a checked empty group decides its state.
    f.fleet.lines().applyVehicleInfo(u"G3,G1,空");
    GroupNode *g3 = f.fleet.groupById(u"G3");
    // G3 has no entries yet, so its state is its own and not worked out from what lies below.
    f.fleet.setCheckState(g3, Qt::Checked);
    f.fleet.lines().applyVehicleInfo(vline("G3", "空", "V4", "P4", "D4", {{1, "G1"}}));
    // V4 arrives unchecked and is the only entry, so the group becomes unchecked instead of partly
    // checked. G1 stays partly checked because V1 still is checked.
    QCOMPARE(g3->check, Qt::Unchecked);
    QCOMPARE(g1->check, Qt::PartiallyChecked);
    // V1 was the last checked entry. Unchecking it has to travel up through G2 to G1, which end up
    // unchecked and no longer partial.
    f.fleet.setCheckState(f.fleet.treeVehicleById(u"V1"), Qt::Unchecked);
    QCOMPARE(g1->check, Qt::Unchecked);
    QCOMPARE(g2->check, Qt::Unchecked);
}

void TestFleetModel::deepGroupChain_data()
{
    QTest::addColumn<bool>("parentFirst");
    // With parents first, a group goes under its parent on arrival. With children first, the
    // groups wait at the top level and endOfList has to join the whole chain.
    QTest::newRow("parents first") << true;
    QTest::newRow("children first") << false;
}

void TestFleetModel::deepGroupChain()
{
    // A hostile server nests 100,000 groups, each the parent of the next, with a vehicle at the
    // bottom: every walk of the tree must get through without exhausting the stack.
    QFETCH(bool, parentFirst);
    constexpr int depth = 100000;
    FleetModel fleet;
    // Attached although few checks use it, so the tree model takes part in each of the changes
    // below.
    GroupTreeModel tree(&fleet);
    fleet.setLoggedIn(true);
    // The first arg fills both places marked %1. For 5 the line is "G5,G4,组5". For 0 the parent is
    // "G-1", which never arrives, so G0 stays at the top.
    const auto group = [](int i) { return QStringLiteral("G%1,G%2,组%1").arg(i).arg(i - 1); };
    for (int k = 0; k < depth; ++k)
        fleet.lines().applyVehicleInfo(group(parentFirst ? k : depth - 1 - k));
    fleet.lines().applyVehicleInfo(
        vline(QStringLiteral("G%1").arg(depth - 1), QStringLiteral("组%1").arg(depth - 1), "V1",
            "P1", "D1", {{1, QStringLiteral("G%1").arg(depth - 2)}}));
    fleet.endOfList();

    QCOMPARE(fleet.topLevel().size(), size_t(1));
    GroupNode *root = fleet.topLevel().front();
    QCOMPARE(root->id, u"G0"_qs);
    // The one vehicle has to be counted all the way up from the last group to the first.
    QCOMPARE(root->vehicleCount, 1);
    GroupNode *bottom = fleet.groupById(QStringLiteral("G%1").arg(depth - 1));
    QCOMPARE(bottom->vehicleCount, 1);
    QVERIFY(!bottom->hidden);
    int levels = 0;
    // Counts the steps from the vehicle to the root: one to G99999 and 99,999 more to G0, together
    // 100,000. A lower number would mean that the chain is broken or was joined at the wrong
    // place.
    for (const GroupNode *n = fleet.treeVehicleById(u"V1"); n->parent; n = n->parent)
        ++levels;
    QCOMPARE(levels, depth);

    // Spreads down the full depth. Unchecking the vehicle afterwards has to work its way up the
    // same distance.
    fleet.setCheckState(root, Qt::Checked);
    QCOMPARE(fleet.checkedDevices(), QStringList {u"D1"_qs});
    fleet.setCheckState(fleet.treeVehicleById(u"V1"), Qt::Unchecked);
    QCOMPARE(root->check, Qt::Unchecked);
    // Sorting and clearing also visit the whole chain, so they are run here even though only the
    // final row count is checked.
    fleet.sortTree();
    fleet.flushChanges();
    fleet.clear();
    QCOMPARE(tree.rowCount(), 0);
}

void TestFleetModel::reparentCyclesInLongChains()
{
    // Groups that name each other in a ring of 50,000, plus a chain of 50,000 hanging off it,
    // arriving before their parents (but the last of the ring, whose parent is there already):
    // one group of the ring stays at the top, nothing is lost.
    constexpr int ring = 50000;
    FleetModel fleet;
    fleet.setLoggedIn(true);
    // R49999 comes first and names R49998, which is not there yet, and so on down to R1. Only R0
    // finds its parent R49999 on arrival and goes under it.
    for (int i = ring - 1; i >= 0; --i)
        fleet.lines().applyVehicleInfo(
            QStringLiteral("R%1,R%2,环").arg(i).arg((i + ring - 1) % ring));
    // The chain is sent from its far end, so these groups wait at the top level too. C0 comes last
    // and hangs on R7, which is known.
    for (int i = ring - 1; i >= 0; --i)
        fleet.lines().applyVehicleInfo(QStringLiteral("C%1,%2,链")
                                           .arg(i)
                                           .arg(i ? QStringLiteral("C%1").arg(i - 1) : u"R7"_qs));
    fleet.endOfList();
    // Taken in tree order, the link that would close the ring is the one left out: R1's.
    QCOMPARE(fleet.topLevel().size(), size_t(1));
    // endOfList puts R49999 under R49998 and continues down to R2 under R1. R1 names R0, but R0
    // already hangs below R1 through the rest of the ring, so that link is skipped.
    QCOMPARE(fleet.topLevel().front()->id, u"R1"_qs);
    QCOMPARE(fleet.groupById(u"R0")->parent, fleet.groupById(QStringLiteral("R%1").arg(ring - 1)));
    QCOMPARE(fleet.groupById(u"R2")->parent, fleet.groupById(u"R1"));
    QCOMPARE(fleet.groupById(u"C0")->parent, fleet.groupById(u"R7"));
    // C0 found R7 on arrival; R8 came under it at the end of the list.
    const std::vector<GroupNode *> expected {fleet.groupById(u"C0"), fleet.groupById(u"R8")};
    QCOMPARE(fleet.groupById(u"R7")->children, expected);
}

void TestFleetModel::reparentMatchesAWalkPerGroup()
{
    // Small random group sets against the plain rule: arrival under a known parent, then each
    // top-level group in tree order under its parent unless that closes a loop.
    QRandomGenerator rng(20260101);
    for (int round = 0; round < 300; ++round) {
        // Between 2 and 10 groups. Such small sets often produce loops, self-parents and shared
        // parents within the 300 rounds.
        const int n = 2 + int(rng.bounded(9));
        QStringList ids, parents;
        for (int i = 0; i < n; ++i)
            ids << QString(QChar(u'A' + i));
        for (int i = 0; i < n; ++i)
            parents << (rng.bounded(5) == 0 ? u"0"_qs : ids[int(rng.bounded(n))]);
        QList<int> order;
        for (int i = 0; i < n; ++i)
            order << i;
        // Arrival order is separate from the ids, because it decides which links are made at once
        // and which are left for the end.
        std::shuffle(order.begin(), order.end(), rng);

        QHash<QString, QString> parentOf; // "" for the top level
        QHash<QString, QStringList> children;
        QStringList top;
        QSet<QString> known;
        FleetModel fleet;
        fleet.setLoggedIn(true);
        for (const int i : order) {
            fleet.lines().applyVehicleInfo(ids[i] + u',' + parents[i] + QStringLiteral(",g"));
            if (known.contains(parents[i])) {
                parentOf[ids[i]] = parents[i];
                children[parents[i]] << ids[i];
            } else {
                top << ids[i];
            }
            // Added only after the parent was looked up, so a group that names itself is not yet
            // known and starts at the top level.
            known << ids[i];
        }
        fleet.endOfList();
        // Loops over a copy, because groups that find a parent are taken out of the list inside
        // the loop.
        for (const QString &g : QStringList(top)) {
            const QString &target = parents[ids.indexOf(g)];
            if (!known.contains(target) || target == g)
                continue;
            bool loop = false;
            // Climbs from the new parent to the top and looks for the group itself. The climb ends
            // because a top-level group has no entry or an empty one, and because links that would
            // close a loop were never added.
            for (QString p = target; !p.isEmpty(); p = parentOf.value(p))
                loop = loop || p == g;
            if (loop)
                continue;
            parentOf[g] = target;
            children[target] << g;
            top.removeOne(g);
        }
        for (const QString &id : ids) {
            const GroupNode *g = fleet.groupById(id);
            QCOMPARE(g->parent ? g->parent->id : QString(), parentOf.value(id));
            QStringList got;
            for (const GroupNode *c : g->children)
                got << c->id;
            // The order of the children matters too: those placed on arrival come first, those
            // moved at the end follow.
            QCOMPARE(got, children.value(id));
        }
    }
}

void TestFleetModel::addressWorkerAppliesByDevice()
{
    Fleet f;
    QList<QPair<double, double>> asked;
    QMutex m;
    f.fleet.setAddressResolver([&](double lon, double lat) {
        // The resolver runs on the worker's thread while this test reads the same list, so both
        // sides take the lock.
        QMutexLocker lock(&m);
        asked.append({lon, lat});
        return QStringLiteral("地址%1").arg(lon);
    });
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1", {{13, "113.25"}}));
    f.fleet.requestAddress(f.fleet.vehicleByDevice(u"D1"));
    // The answer is applied through the event loop of this thread, so the place cannot be checked
    // straight after the request.
    QTRY_COMPARE(f.fleet.vehicleByDevice(u"D1")->place, QStringLiteral("地址113.25"));
    QMutexLocker lock(&m);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].second, 22.5);
}

void TestFleetModel::addressWorkerSkipsRemovedVehicle()
{
    Fleet f;
    QSemaphore go;
    QSemaphore started;
    f.fleet.setAddressResolver([&](double, double) {
        // Tells the test that the lookup is under way and then holds it until the test lets go,
        // which fixes the moment at which the vehicle disappears.
        started.release();
        go.acquire();
        return QStringLiteral("late");
    });
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1"));
    f.fleet.requestAddress(f.fleet.vehicleByDevice(u"D1"));
    // Clearing earlier could remove the request before it started, and the late answer would never
    // occur.
    QVERIFY(started.tryAcquire(1, 5000));
    // The answer for D1 comes back after the vehicle has gone: nothing may touch a record.
    f.fleet.clearForRefresh();
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V2", "P2", "D2"));
    go.release();
    // There is no signal to wait for when an answer is dropped, so the test gives the worker a
    // moment and keeps handling events meanwhile.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QVERIFY(!f.fleet.vehicleByDevice(u"D1"));
    // D2 took the place of the removed vehicle. A place here would mean that the answer was tied
    // to the old row or record and not to the device number.
    QCOMPARE(f.fleet.vehicleByDevice(u"D2")->place, QString());
    // A result for a device that is gone is skipped.
    f.fleet.applyResolvedPlace(QStringLiteral("D1"), QStringLiteral("x"));
    QCOMPARE(f.fleet.vehicleCount(), 1);
}

void TestFleetModel::addressQueueCappedAt500()
{
    AddressLookupWorker worker;
    QSemaphore go;
    QSemaphore started;
    worker.setResolver([&](double, double) {
        started.release();
        go.acquire();
        return QString();
    });
    QVERIFY(worker.enqueue(QStringLiteral("first"), 1, 1));
    // The first entry is now held inside the resolver, so nothing leaves the queue while it is
    // being filled.
    QVERIFY(started.tryAcquire(1, 5000));
    for (int i = 1; i < AddressLookupWorker::MaxQueue; ++i)
        QVERIFY(worker.enqueue(QString::number(i), 1, 1));
    // The loop starts at 1 and adds 499 entries. The total is 500 only because the entry being
    // looked up still counts.
    QCOMPARE(worker.queued(), 500);
    QVERIFY(!worker.enqueue(QStringLiteral("dropped"), 1, 1));
    worker.setLookupEnabled(false);
    worker.dropQueue();
    QCOMPARE(worker.queued(), 0);
    // Far more permits than could be needed, so neither the held lookup nor a later one can block
    // the worker while it stops.
    go.release(1000);
    // Stopped by hand, because the semaphores the resolver uses were declared after the worker and
    // are destroyed before it.
    worker.stop();
}

void TestFleetModel::addressLookupsPauseBetweenEntries()
{
    AddressLookupWorker worker;
    QMutex m;
    QList<qint64> starts;
    QElapsedTimer clock;
    clock.start();
    worker.setResolver([&](double, double) {
        QMutexLocker lock(&m);
        starts.append(clock.nsecsElapsed());
        return QString();
    });
    // Switching the lookup off does not block direct use of the queue: the six entries below are
    // accepted and still looked up.
    worker.setLookupEnabled(false);
    for (int i = 0; i < 6; ++i)
        QVERIFY(worker.enqueue(QString::number(i), 1, 1));
    QTRY_COMPARE(worker.queued(), 0);
    // No lookup may add to the list once the start times are compared.
    worker.stop();
    QMutexLocker lock(&m);
    QCOMPARE(starts.size(), 6);
    // Six lookups give five gaps. The times are in nanoseconds, so each gap between two starts
    // must be at least 10 milliseconds.
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts[i] - starts[i - 1] >= 10'000'000,
            qPrintable(QString::number(starts[i] - starts[i - 1])));
}

void TestFleetModel::autoPositionQueuesLookup_data()
{
    QTest::addColumn<bool>("autopos");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<bool>("queued");
    // Known at 113.5/22.5; 0.0005 degrees is 50 units, 0.002 is 200.
    QTest::newRow("off") << false << ""
                         << "113.5" << false;
    // "null" leaves the place empty, and an empty place is reason enough for a lookup even though
    // the vehicle has not moved.
    QTest::newRow("empty place") << true << "null"
                                 << "113.5" << true;
    // The vehicle has a place and moved 50 units, which is too little. The next row moves 200 and
    // asks again, so the limit lies between the two.
    QTest::newRow("place, small step") << true << "福田"
                                       << "113.5005" << false;
    QTest::newRow("place, long step") << true << "福田"
                                      << "113.502" << true;
}

void TestFleetModel::autoPositionQueuesLookup()
{
    QFETCH(bool, autopos);
    QFETCH(QString, place);
    QFETCH(QString, lon);
    QFETCH(bool, queued);
    Fleet f;
    QSemaphore calls;
    f.fleet.setAddressResolver([&](double, double) {
        calls.release();
        return QStringLiteral("addr");
    });
    f.fleet.setAutoPosition(autopos);
    f.fleet.lines().applyVehicleInfo(vline("G1", "g", "V1", "P1", "D1"));
    // The latitude repeats the known 22.5, so the distance comes from the longitude alone.
    f.fleet.lines().applyPosition(pline("P1", "D1", {{3, lon}, {4, "22.5"}, {12, place}}));
    // Waits up to 5 seconds for a lookup that should come but only 100 milliseconds when none
    // should. The result says whether the resolver was called.
    QCOMPARE(calls.tryAcquire(1, queued ? 5000 : 100), queued);
}

// Sort keys: the text in GBK with ASCII letters folded, as the encoder gives it for the whole
// text; characters are looked up one by one and remembered per thread.
void TestFleetModel::sortKeysMatchTheEncoder()
{
    const auto expected = [](const QString &text) {
        QByteArray key = gbk::encode(text);
        // Works on the encoded bytes, not on the text, because the keys are compared as bytes.
        for (qsizetype i = 0; i < key.size(); ++i) {
            // A byte from 0x80 up starts a two-byte character, so the next byte is stepped over.
            // That second byte can have the value of a capital letter, and folding it would turn
            // the character into another one.
            if (uchar(key[i]) >= 0x80)
                ++i;
            else if (key[i] >= 'A' && key[i] <= 'Z')
                key[i] = char(key[i] + 32);
        }
        return key;
    };
    QStringList texts {u""_qs, u"ABC abc"_qs, u"京A12345"_qs, u"北斗运输公司"_qs, u"车辆：甲"_qs,
        QStringLiteral("\u20AC1"), QStringLiteral("a\U0001F600b"), u"x"_qs + QChar(0xD800) + u'y',
        QStringLiteral("\u00E9\u0101\uFFFD\uE000")};
    // A fixed seed gives the same texts in each run, so a mismatch can be repeated.
    QRandomGenerator random(3);
    for (int i = 0; i < 3000; ++i) {
        QString t;
        // Texts have 0 to 5 characters. About two in three come from 0x4E00 to 0x9FFF, the common
        // Chinese range; the others are any 16-bit unit, including single surrogates, which the
        // key must treat as the encoder does.
        for (int n = int(random.bounded(6)); n > 0; --n)
            t += random.bounded(3) ? QChar(char16_t(0x4E00 + random.bounded(0x5200)))
                                   : QChar(char16_t(random.bounded(0x10000)));
        texts << t;
    }
    // Twice: the second pass reads the remembered characters.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &t : std::as_const(texts))
            QCOMPARE(vehiclecolumns::textKey(t), expected(t));
    }
}

// An application object is needed here, since batched changes and address answers arrive through
// the event loop.
QTEST_MAIN(TestFleetModel)
#include "tst_fleetmodel.moc"

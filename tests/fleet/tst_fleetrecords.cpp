// The record windows' notices on a real fleet: vehicles and units saved, moved, renamed and
// deleted, with both item models checked by the model tester throughout.
#include "fleetfixture.h"

#include <QTest>

using namespace fixture;

// Each row and each test builds its own Fleet, so no case sees what another changed. After a
// notice the checks read the fleet's lookups and the item models, which have to agree.
class TestFleetRecords : public QObject
{
    Q_OBJECT

    // Two top units, the second with a sub-unit; two vehicles.
    void build(Fleet &f)
    {
        // A unit line holds the unit's id, its parent's id and its name; unit 3 names unit 2 as
        // its parent, and 0 leaves a unit at the top.
        f.fleet.lines().applyVehicleInfo(u"1,0,总公司,1");
        f.fleet.lines().applyVehicleInfo(u"2,0,分公司,2");
        f.fleet.lines().applyVehicleInfo(u"3,2,车队,3");
        f.fleet.lines().applyVehicleInfo(vline(QStringLiteral("1"), QStringLiteral("总公司"),
            QStringLiteral("11"), QStringLiteral("京A11111"), QStringLiteral("D11")));
        // Vehicle 12 goes into unit 3; value 1 is set to 2 so that the vehicle line names the same
        // parent as the unit's own line.
        f.fleet.lines().applyVehicleInfo(
            vline(QStringLiteral("3"), QStringLiteral("车队"), QStringLiteral("12"),
                QStringLiteral("京A22222"), QStringLiteral("D12"), {{1, QStringLiteral("2")}}));
        f.fleet.endOfList();
    }

    // Fills in the fixed values that vehicleSaved looks for afterwards. The SIM number is not set
    // here, which is why that test reads it from the record.
    static FleetModel::VehicleSaved saved(const QString &id, const QString &unit,
        const QString &dev, const QString &previous, const QString &plate)
    {
        FleetModel::VehicleSaved s;
        s.vehicleId = id;
        s.unitId = unit;
        s.deviceNo = dev;
        s.previousDeviceNo = previous;
        s.plate = plate;
        // The same name whatever the unit id: in the row that stays in unit 1 the parent is still
        // 总公司, so the entry is placed by id. The leading blanks must reach the record unchanged.
        s.unitName = QStringLiteral("  车队");
        s.cameraCount = 2;
        s.videoNo = QStringLiteral("v9");
        s.driverPhone = QStringLiteral("13911112222");
        s.voice = 1;
        return s;
    }

private Q_SLOTS:
    void vehicleSaved_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<bool>("appended");
        QTest::addColumn<int>("vehicles");
        QTest::addColumn<QString>("parentName");
        QTest::newRow("rename in place") << "11"
                                         << "1"
                                         << "D11"
                                         << "D11" << false << 2 << "总公司";
        QTest::newRow("move to a sub-unit") << "11"
                                            << "3"
                                            << "D11"
                                            << "D11" << false << 2 << "车队";
        // The record known as D11 must be found as D99 afterwards and no longer as D11, without a
        // second one appearing.
        QTest::newRow("new terminal number") << "11"
                                             << "1"
                                             << "D99"
                                             << "D11" << false << 2 << "总公司";
        QTest::newRow("new vehicle") << "13"
                                     << "2"
                                     << "D13"
                                     << "" << true << 3 << "分公司";
        QTest::newRow("new vehicle, unknown unit: top level") << "14"
                                                              << "77"
                                                              << "D14"
                                                              << "" << true << 3 << "";
    }
    void vehicleSaved()
    {
        QFETCH(QString, id);
        QFETCH(QString, unit);
        QFETCH(QString, device);
        QFETCH(QString, previous);
        QFETCH(bool, appended);
        QFETCH(int, vehicles);
        QFETCH(QString, parentName);
        Fleet f;
        build(f);
        // The return value tells whether a vehicle was added: true for the unknown ids 13 and 14,
        // false for 11.
        QCOMPARE(f.fleet.applyVehicleSaved(
                     saved(id, unit, device, previous, QStringLiteral("新A00001"))),
            appended);
        QCOMPARE(f.fleet.vehicleCount(), vehicles);
        QCOMPARE(f.list.rowCount(), vehicles);
        GroupNode *entry = f.fleet.treeVehicleById(id);
        QVERIFY(entry);
        QCOMPARE(entry->name, QStringLiteral("新A00001"));
        QCOMPARE(entry->parent ? entry->parent->name : QString(), parentName);
        // The tree model finds the entry where the fleet put it.
        const QModelIndex i = f.tree.indexOf(entry);
        QCOMPARE(f.tree.nodeAt(i), entry);
        // For an entry at the top level the parent index is invalid and nodeAt has to give null,
        // just as entry->parent is.
        QCOMPARE(f.tree.nodeAt(i.parent()), entry->parent);
        VehicleRecord *v = f.fleet.vehicleByDevice(device);
        QVERIFY(v);
        QCOMPARE(v->plate, QStringLiteral("新A00001"));
        QCOMPARE(v->groupName, QStringLiteral("  车队"));
        QCOMPARE(v->cameraCount, 2);
        // The voice flag lives in list value 16; a new tree entry gets only name, ids and video.
        QCOMPARE(v->voiceFlag, 1);
        QCOMPARE(entry->voiceFlag, id == u"11" ? 1 : 0);
        // Skipped for new vehicles, which have no earlier number to forget.
        if (device != previous && !previous.isEmpty())
            QVERIFY(!f.fleet.vehicleByDevice(previous));
        QVERIFY(f.fleet.searchItems().contains(
            QStringLiteral("新A00001,") + v->simNo + u',' + device + QStringLiteral(",v9")));
    }

    void vehicleDeleted()
    {
        Fleet f;
        build(f);
        f.fleet.applyVehicleDeleted(QStringLiteral("11"), QStringLiteral("D11"));
        QVERIFY(!f.fleet.treeVehicleById(QStringLiteral("11")));
        QVERIFY(!f.fleet.vehicleByDevice(QStringLiteral("D11")));
        QCOMPARE(f.list.rowCount(), 1);
        QCOMPARE(f.fleet.searchItems().size(), 1);
        // D12 was added second; with the item before it gone, its place in the search list has to
        // move down to 0 or it would point past the end.
        QCOMPARE(f.fleet.vehicleByDevice(QStringLiteral("D12"))->searchIndex, 0);
        QCOMPARE(f.fleet.groupById(QStringLiteral("1"))->vehicleCount, 0);
    }

    void unitSaved_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("parentName");
        QTest::newRow("rename") << "3"
                                << "2"
                                << "分公司";
        QTest::newRow("move under another unit") << "3"
                                                 << "1"
                                                 << "总公司";
        // Unit 3 lies below unit 2, so this move would close a loop with no way to the top; unit 2
        // stays at the top level but still takes the new name.
        QTest::newRow("not under its own sub-unit") << "2"
                                                    << "3"
                                                    << "";
        QTest::newRow("new unit") << "9"
                                  << "2"
                                  << "分公司";
        // A parent that is not there puts the unit at the top level instead of dropping it.
        QTest::newRow("new unit, unknown parent") << "9"
                                                  << "55"
                                                  << "";
    }
    void unitSaved()
    {
        QFETCH(QString, id);
        QFETCH(QString, parent);
        QFETCH(QString, parentName);
        Fleet f;
        build(f);
        f.fleet.applyUnitSaved(id, parent, QStringLiteral("新单位"));
        GroupNode *g = f.fleet.groupById(id);
        QVERIFY(g);
        QVERIFY(g->isGroup);
        QCOMPARE(g->name, QStringLiteral("新单位"));
        QCOMPARE(g->parent ? g->parent->name : QString(), parentName);
        QVERIFY(f.fleet.groupNames().contains(QStringLiteral("新单位")));
        QCOMPARE(f.tree.nodeAt(f.tree.indexOf(g)), g);
    }

    // Deleting unit 2 takes everything below it along: unit 3 and the tree entry of vehicle 12.
    // Only unit 1 is left at the top.
    void unitDeleted()
    {
        Fleet f;
        build(f);
        f.fleet.applyUnitDeleted(QStringLiteral("2"));
        QVERIFY(!f.fleet.groupById(QStringLiteral("2")));
        QVERIFY(!f.fleet.groupById(QStringLiteral("3")));
        QVERIFY(!f.fleet.treeVehicleById(QStringLiteral("12")));
        QCOMPARE(f.tree.rowCount(), 1);
        // The record stays in the list, without its tree entry.
        QCOMPARE(f.fleet.vehicleByDevice(QStringLiteral("D12"))->treeEntry, nullptr);
        QCOMPARE(f.list.rowCount(), 2);
    }
};

QTEST_MAIN(TestFleetRecords)
#include "tst_fleetrecords.moc"

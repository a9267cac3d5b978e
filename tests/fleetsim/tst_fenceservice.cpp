// The simulator's fences, map markers and track history over a real SQLite file.
#include "core/gbk.h"
#include "server/fenceservice.h"
#include "store/simstore.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

// Calls FenceService in-process on a SQLite file in a temporary directory and judges it by the GBK
// documents it returns. The store is opened and seeded once, then the service is built on the
// store's connection name, so both work on the same database. The slots run in declared order and
// share that database, which is why fence numbers and marker counts can be stated exactly.
// Requests go through doc(), replies are decoded and searched for their result code. For the
// history the rows go in through the store and come back out through the service.
class TestFenceService : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Members are destroyed in reverse order: the service goes before the store whose connection
    // it names, and the store before the directory holding its file.
    std::unique_ptr<SimStore> db;
    std::unique_ptr<FenceService> fences;

    // The bytes are GBK to agree with the encoding named in the XML declaration. The body is
    // inserted as it stands, so a caller has to escape markup in its own values.
    static QByteArray doc(const QString &type, const QString &body)
    {
        return gbk::encode(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>") + type
            + QStringLiteral("</type></head><body>") + body + QStringLiteral("</body></Root>"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<SimStore>(QStringLiteral("fence-test"));
        QString error;
        QVERIFY2(db->open(dir.filePath(QStringLiteral("sim.sqlite")), &error), qPrintable(error));
        // The later tests take vehicles().first(), which needs a fleet that is not empty.
        QVERIFY(db->seed(3, 7));
        // The service receives a connection name, not the store, so the open above has to come
        // first, and the schema before the first save.
        fences = std::make_unique<FenceService>(db->connectionName());
        QVERIFY(fences->ensureSchema());
    }

    void saveListConfigureDelete()
    {
        const QString row = QStringLiteral(
            "<row><areaid>0</areaid><areaname>仓库</areaname><areatype>0</areatype>"
            "<points>113.1,34.1;113.2,34.2</points><speed>60</speed><speedtime>30</speedtime>"
            "<starttime>000000000000</starttime><endtime>000000000000</endtime><remark></remark>"
            "<alarmtype>8</alarmtype><gdspeed></gdspeed></row>");
        QByteArray reply
            = fences->saveFence(doc(QStringLiteral("U021"), row), QStringLiteral("demo"));
        QVERIFY2(gbk::decode(reply).contains(QStringLiteral("<resultCode>1</resultCode>")),
            reply.constData());
        // An areaid of 0 asks for a new fence, and the first one in the fresh file gets number 1.
        // The steps below rely on that number.
        QVERIFY(gbk::decode(reply).contains(QStringLiteral("<fid>1</fid>")));
        // A second save with the number updates the same fence.
        QString updated = row;
        // replace() changes the string in place, so the chained calls both act on the copy and
        // leave row as it was.
        updated.replace(QStringLiteral("<areaid>0</areaid>"), QStringLiteral("<areaid>1</areaid>"))
            .replace(QStringLiteral("仓库"), QStringLiteral("新仓库"));
        reply = fences->saveFence(doc(QStringLiteral("U021"), updated), QStringLiteral("demo"));
        // Getting number 1 back shows that the fence was updated rather than added a second time.
        QVERIFY(gbk::decode(reply).contains(QStringLiteral("<fid>1</fid>")));
        // Bad documents are refused, never stored.
        QVERIFY(gbk::decode(
            fences->saveFence(
                doc(QStringLiteral("U021"),
                    QStringLiteral("<row><areaname>x</areaname><areatype>9</areatype></row>")),
                QStringLiteral("demo")))
                    .contains(QStringLiteral("<resultCode>0</resultCode>")));
        // Bytes that are no XML still get a well-formed reply with code 0, not an empty one.
        QVERIFY(gbk::decode(fences->saveFence("not xml", QStringLiteral("demo")))
                    .contains(QStringLiteral("<resultCode>0</resultCode>")));

        const QString device = db->fleet().vehicles().first().device;
        const QString plate = db->fleet().vehicles().first().plate;
        // The list of fence numbers ends each entry with a semicolon: "1;" links fence 1 to the
        // device. "x;" holds no number and is refused, and the link made before it survives, as
        // the comparison below shows.
        QVERIFY(fences->recordSetAreas(device, QStringLiteral("0"), QStringLiteral("1;")));
        QVERIFY(!fences->recordSetAreas(device, QStringLiteral("0"), QStringLiteral("x;")));
        QCOMPARE(fences->fencesOf(device), QStringList {QStringLiteral("1")});
        const QString list = gbk::decode(fences->fenceList());
        QVERIFY2(list.contains(QStringLiteral("<areaname>新仓库</areaname>")), qPrintable(list));
        // The link was recorded by device number, but the list names the vehicle by its plate.
        QVERIFY(list.contains(QStringLiteral("<car>") + plate + QStringLiteral("</car>")));
        // Mode 3 with an empty list removes the device's links, so the fence can then be deleted
        // without one left over.
        QVERIFY(fences->recordSetAreas(device, QStringLiteral("3"), QString()));
        QVERIFY(fences->fencesOf(device).isEmpty());

        QVERIFY(gbk::decode(
            fences->deleteFence(doc(QStringLiteral("U022"), QStringLiteral("<areaid>1</areaid>"))))
                    .contains(QStringLiteral("<resultCode>1</resultCode>")));
        // The same number a second time gives code 0: the first call really removed the fence, and
        // deleting an absent one counts as a failure.
        QVERIFY(gbk::decode(
            fences->deleteFence(doc(QStringLiteral("U022"), QStringLiteral("<areaid>1</areaid>"))))
                    .contains(QStringLiteral("<resultCode>0</resultCode>")));
    }

    void markers()
    {
        QVERIFY(gbk::decode(
            fences->saveMarker(doc(QStringLiteral("UT003"),
                                   QStringLiteral("<fname>站</fname><fpoint>113.5,34.7</fpoint>")),
                QStringLiteral("demo")))
                    .contains(QStringLiteral("<resultCode>1</resultCode>")));
        QVERIFY(gbk::decode(
            fences->saveMarker(doc(QStringLiteral("UT003"),
                                   QStringLiteral("<fname>站</fname><fpoint>abc</fpoint>")),
                QStringLiteral("demo")))
                    .contains(QStringLiteral("<resultCode>0</resultCode>")));
        // The refused marker had the same name as the good one, so a count of 1 shows that it was
        // not stored.
        QCOMPARE(fences->markerCount(), 1);
    }

    void history()
    {
        const SimVehicle v = db->fleet().vehicles().first();
        // Built in local time, as the query texts below are read; otherwise the range would miss
        // the rows.
        const qint64 t0 = QDateTime(QDate(2024, 5, 1), QTime(8, 0)).toSecsSinceEpoch();
        QList<HistoryRow> rows;
        for (int i = 0; i < 3; ++i) {
            HistoryRow r;
            r.vehicleId = v.id;
            r.time = t0 + i * 60;
            r.lon = 113.6 + i * 0.01;
            r.lat = 34.7;
            r.speed = 30;
            r.heading = 45;
            rows << r;
        }
        QVERIFY(db->history().write(rows));
        // The rows lie at 08:00:00, 08:01:00 and 08:02:00. The range ends at 08:01:30, so the
        // first two are returned and the one exactly on the start counts.
        const QString xml = gbk::decode(fences->history(
            v.plate, QStringLiteral("2024-05-01 08:00:00"), QStringLiteral("2024-05-01 08:01:30")));
        QCOMPARE(xml.count(QStringLiteral("<item>")), 2);
        // Heading 45 is shown as the compass word for north-east with the degrees in brackets.
        QVERIFY(xml.contains(QStringLiteral("<方向>东北(45)</方向>")));
        QVERIFY(xml.contains(QStringLiteral("<警情>0</警情>")));
        // Unreadable times lead to a reply without items, not to the whole track.
        QVERIFY(!gbk::decode(fences->history(v.plate, QStringLiteral("bad"), QStringLiteral("x")))
                     .contains(QStringLiteral("<item>")));
    }
};

QTEST_GUILESS_MAIN(TestFenceService)
#include "tst_fenceservice.moc"

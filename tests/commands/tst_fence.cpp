/*
 * Checks the fence logic without any window: validating the editor's input, building the XML
 * documents that save or delete a fence, parsing the replies, and forming the device command
 * lines. Input flows from an EditorInput through validate() into a record, and the record together
 * with the duration text goes into u021Document(). The remaining tests cover the stored time
 * format, the per-segment speed text of routes and the search for vehicles inside a rectangle. The
 * tests share only baseInput(), a valid input that each one alters as needed.
 */
#include "core/gbk.h"
#include "fleet/vehiclerecord.h"
#include "maps/areasearch.h"
#include "maps/fence.h"

#include <QTest>

// Keeps no state between slots. Documents are compared as whole strings, so a change in the order
// of elements or in white space makes them fail.
class TestFence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void validation_data();
    void validation();
    void u021Document();
    void timeBoxes_data();
    void timeBoxes();
    void fenceList();
    void fenceListBadReplies_data();
    void fenceListBadReplies();
    void postReply();
    void segments();
    void lines();
    void areaCorners_data();
    void areaCorners();
    void rectangleText_data();
    void rectangleText();
};

namespace {
// Must stay valid as a whole, since the validation rows change one thing at a time and expect only
// the error that belongs to it.
fence::EditorInput baseInput()
{
    fence::EditorInput in;
    // The blanks are deliberate: the record must hold the trimmed name.
    in.name = QStringLiteral(" 仓库 ");
    in.speed = QStringLiteral("80");
    in.speedTime = QStringLiteral("60");
    in.points = QStringLiteral("113.1,34.1;113.2,34.2");
    // At least one alarm switch has to be on. This one needs neither the speed nor the duration,
    // which lets variant 4 keep a duration of "abc".
    in.switches[3] = true;
    // Midnight at both ends and no dates mean no time limit, which is stored as twelve zeros.
    in.startTime = QTime(0, 0);
    in.endTime = QTime(0, 0);
    return in;
}
} // namespace

// The variant number selects a case in validation(). On rows with an error the start and end
// columns are unused, because the record is not looked at then.
void TestFence::validation_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("ok") << 0 << QString() << "000000000000"
                        << "000000000000";
    QTest::newRow("empty name") << 1 << "请输入区域名称！"
                                << ""
                                << "";
    QTest::newRow("speed not int") << 2 << "请输入整形限速值！"
                                   << ""
                                   << "";
    QTest::newRow("duration abc") << 3 << "请输入整形超速持续时间值！"
                                  << ""
                                  << "";
    // The same "abc" as in the row above, but without switch 1 the duration is not checked and the
    // input passes.
    QTest::newRow("duration abc, no limit") << 4 << QString() << "000000000000"
                                            << "000000000000";
    QTest::newRow("no switch") << 5 << "请至少选中一种报警开关选项！"
                               << ""
                               << "";
    // A start date without an end date is refused: dates are given as a pair or not at all.
    QTest::newRow("start date only") << 6 << "请日期！"
                                     << ""
                                     << "";
    QTest::newRow("end before start") << 7 << "结束日期必须大于或等于开始日期！"
                                      << ""
                                      << "";
    // Without dates the first six digits are zeros and the time fills the rest: 08:00 becomes
    // 000000 followed by 080000.
    QTest::newRow("times only") << 8 << QString() << "000000080000"
                                << "000000180000";
    // The stored form is yyMMddhhmmss with a two-digit year: 6 March 2020 at 12:00 gives 200306
    // and 120000.
    QTest::newRow("dated") << 9 << QString() << "200305000000"
                           << "200306120000";
    // Zero is a whole number but no usable limit, and it gets the same message as 8.5.
    QTest::newRow("speed zero") << 10 << "请输入整形限速值！"
                                << ""
                                << "";
}

void TestFence::validation()
{
    QFETCH(int, variant);
    QFETCH(QString, error);
    fence::EditorInput in = baseInput();
    switch (variant) {
    case 1:
        in.name = QStringLiteral("  ");
        break;
    case 2:
        in.switches[1] = true;
        in.speed = QStringLiteral("8.5");
        break;
    case 3:
        in.switches[1] = true;
        in.speedTime = QStringLiteral("abc");
        break;
    case 4:
        in.speedTime = QStringLiteral("abc");
        break;
    case 5:
        in.switches[3] = false;
        break;
    case 6:
        in.startDate = QDate(2020, 3, 5);
        break;
    case 7:
        in.startDate = QDate(2020, 3, 5);
        in.endDate = QDate(2020, 3, 4);
        break;
    case 8:
        in.startTime = QTime(8, 0);
        in.endTime = QTime(18, 0);
        break;
    case 9:
        in.startDate = QDate(2020, 3, 5);
        in.endDate = QDate(2020, 3, 6);
        in.endTime = QTime(12, 0);
        break;
    case 10:
        in.switches[1] = true;
        in.speed = QStringLiteral("0");
        break;
    // Variant 0 lands here and tests the base input unchanged.
    default:
        break;
    }
    const fence::Validation v = fence::validate(in);
    QCOMPARE(v.error, error);
    // Ends the row here, since the record is checked only for input that passed.
    if (!error.isEmpty())
        return;
    QFETCH(QString, start);
    QFETCH(QString, end);
    QCOMPARE(v.record.starttime, start);
    QCOMPARE(v.record.endtime, end);
    QCOMPARE(v.record.areaname, QStringLiteral("仓库"));
    // The duration travels beside the record as trimmed text, so "abc" in variant 4 comes back
    // unchanged and is not turned into a number.
    QCOMPARE(v.speedTimeText, in.speedTime.trimmed());
}

void TestFence::u021Document()
{
    fence::EditorInput in = baseInput();
    in.areaid = 7;
    in.areatype = 3;
    // Only the outer blanks go; the closing semicolon belongs to the value and must reach the
    // document.
    in.gdspeed = QStringLiteral(" 1,10,5,60,30; ");
    // Trimmed first and then escaped, so the document holds A&amp;B.
    in.remark = QStringLiteral(" A&B ");
    // With switch 3 from baseInput() three switches are on. Switch n adds 2 to the power n: 1 + 2
    // + 8 = 11, the alarmtype expected below.
    in.switches[1] = true;
    in.switches[0] = true;
    in.startTime = QTime(8, 0);
    in.endTime = QTime(18, 30);
    const fence::Validation v = fence::validate(in);
    QVERIFY(v.error.isEmpty());
    const QString doc = fence::u021Document(v.record, v.speedTimeText);
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U021</type></head><body><row>"
        "<areaid>7</areaid><areaname>仓库</areaname><areatype>3</areatype>"
        "<points>113.1,34.1;113.2,34.2</points><speed>80</speed><speedtime>60</speedtime>"
        "<starttime>000000080000</starttime><endtime>000000183000</endtime><remark>A&amp;B</remark>"
        "<alarmtype>11</alarmtype><gdspeed>1,10,5,60,30;</gdspeed></row></body></Root>");
    QCOMPARE(doc, expected);
    // Byte for byte on the wire: GBK.
    QCOMPARE(gbk::encode(doc), gbk::encode(expected));
    QCOMPARE(fence::u022Document(7),
        QStringLiteral("<?xml version=\"1.0\" "
                       "encoding=\"GBK\"?><Root><head><type>U022</type></head><body><areaid>7</"
                       "areaid></body></Root>"));
    // With 0 as its first argument the document carries no id element, only the name and the
    // point.
    QCOMPARE(fence::ut003Document(0, QStringLiteral("站"), QStringLiteral("113.5,34.7")),
        QStringLiteral("<?xml version=\"1.0\" "
                       "encoding=\"GBK\"?><Root><head><type>UT003</type></head><body><fname>站</"
                       "fname><fpoint>113.5,34.7</fpoint></body></Root>"));
}

// The stored text is split into a date and a time, each of which may be absent. An empty expected
// column stands for an absent part.
void TestFence::timeBoxes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    // Twelve zeros leave both boxes empty; the time is not shown as 00:00:00.
    QTest::newRow("no limit") << "000000000000"
                              << ""
                              << "";
    QTest::newRow("every day") << "000000080000"
                               << ""
                               << "08:00:00";
    QTest::newRow("dated") << "200305123000"
                           << "2020-03-05"
                           << "12:30:00";
    // 201399 would be month 13, day 99. The unreadable date also drops the time, although 080000
    // alone is valid.
    QTest::newRow("bad date keeps time empty") << "201399080000"
                                               << ""
                                               << "";
    QTest::newRow("short") << "0800"
                           << ""
                           << "";
    // It does not work the other way round: hour 99 is refused, but the date before it stays.
    QTest::newRow("bad time") << "200305996000"
                              << "2020-03-05"
                              << "";
}

void TestFence::timeBoxes()
{
    QFETCH(QString, stored);
    QFETCH(QString, date);
    QFETCH(QString, time);
    const fence::TimeBoxes b = fence::timeBoxes(stored);
    QCOMPARE(b.date ? b.date->toString(QStringLiteral("yyyy-MM-dd")) : QString(), date);
    QCOMPARE(b.time ? b.time->toString(QStringLiteral("hh:mm:ss")) : QString(), time);
}

void TestFence::fenceList()
{
    // Encoded to GBK as the XML header declares, so the parser has to decode the Chinese names and
    // plates from bytes.
    const QByteArray reply = gbk::encode(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><ROOT><resultCode>1</resultCode><body>"
        "<row><areaid>3</areaid><areatype>1</areatype><areaname>圆</areaname><alarmtype>9</"
        "alarmtype>"
        "<points>500;113.5,34.7</points><speed>60</speed><speedtime>x</"
        "speedtime><starttime>000000000000</starttime>"
        "<endtime>000000000000</endtime><car>豫A1,豫A2</car></row>"
        "<other/><row><areaid>abc</areaid><areatype>3</areatype></row></body></ROOT>"));
    const auto rows = fence::parseFenceList(reply);
    // The element called other between the rows is skipped and does not end the list.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].areaid, 3);
    QCOMPARE(rows[0].areaname, QStringLiteral("圆"));
    // A speedtime of "x" becomes 0 and the row is kept.
    QCOMPARE(rows[0].speedtime, 0);
    QCOMPARE(rows[0].car, QStringLiteral("豫A1,豫A2"));
    QCOMPARE(fence::areaTypeText(rows[0].areatype), QStringLiteral("圆形区域"));
    // An unreadable id does not drop the row either; it becomes 0.
    QCOMPARE(rows[1].areaid, 0);
    // An element that is absent leaves a null string, which isNull() tells apart from one that is
    // present but empty.
    QVERIFY(rows[1].gdspeed.isNull());
    QCOMPARE(fence::areaTypeText(7), QString());
}

void TestFence::fenceListBadReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("<html>502 Bad Gateway");
    // Well-formed and with the same rows inside, so only the name of the root element rules it
    // out.
    QTest::newRow("other root") << QByteArray(
        "<list><body><row><areaid>1</areaid></row></body></list>");
}

void TestFence::fenceListBadReplies()
{
    QFETCH(QByteArray, reply);
    QVERIFY(fence::parseFenceList(reply).isEmpty());
}

void TestFence::postReply()
{
    // The blanks around the 1 must not turn a success into a failure.
    auto r = fence::parsePostReply(
        "<root><resultCode> 1 </resultCode><msg>ok</msg><fid>12</fid></root>");
    QVERIFY(r.ok);
    // The fallback of -1 lets a reply without an fid fail the comparison, where dereferencing an
    // empty optional would be undefined.
    QCOMPARE(r.fid.value_or(-1), 12);
    // An empty result code counts as failure, but the message must still be read so that it can be
    // shown.
    r = fence::parsePostReply("<root><resultCode></resultCode><msg>bad</msg></root>");
    QVERIFY(!r.ok);
    QCOMPARE(r.msg, QStringLiteral("bad"));
    QVERIFY(!fence::parsePostReply("garbage").ok);
}

void TestFence::segments()
{
    // The first number holds two flags: 1 for 行驶 and 2 for 限速, so 3 switches both on and the 2
    // below only the limit. The other four numbers follow in the order of the text.
    QCOMPARE(fence::segmentDescription(QStringLiteral("3,100,10,80,20")),
        QStringLiteral("行驶:开;限速:开;过长:100秒;不足:10秒;限速:80;持续时间:20秒"));
    QCOMPARE(fence::segmentDescription(QStringLiteral("2,0,0,60,5")),
        QStringLiteral("行驶:关;限速:开;过长:0秒;不足:0秒;限速:60;持续时间:5秒"));
    // Fewer than five numbers give no description at all.
    QCOMPARE(fence::segmentDescription(QStringLiteral("1,2")), QString());
    // A route without gdspeed: one empty value per item; "确定" stores one ";" per row.
    const QStringList values
        = fence::segmentValues(QStringLiteral("113.1,34.1;113.2,34.2;"), QString());
    // Splitting the points at the semicolons leaves an empty last item, so two points with a
    // closing semicolon give three values and then three semicolons.
    QCOMPARE(values, QStringList({QString(), QString(), QString()}));
    QCOMPARE(fence::gdspeedFrom(values), QStringLiteral(";;;"));
    // Only the limit is set, so the flags are 2; the fields left empty are written as 0 and the
    // speed is trimmed.
    fence::SegmentFields f;
    f.speedLimit = true;
    f.maxSpeed = QStringLiteral(" 60 ");
    QCOMPARE(fence::segmentValue(f), QStringLiteral("2,0,0,60,0"));
}

void TestFence::lines()
{
    // Each id is followed by a semicolon, the last one included.
    QCOMPARE(fence::idList({3, 5}), QStringLiteral("3;5;"));
    QCOMPARE(
        fence::fenceLine(fence::LineKind::Configure, QStringLiteral("D1"), QStringLiteral("3;5;")),
        QStringLiteral("CS_SETAREAS D1,0,3;5;"));
    QCOMPARE(
        fence::fenceLine(fence::LineKind::RemoveListed, QStringLiteral("D1"), QStringLiteral("3")),
        QStringLiteral("CS_SETAREAS D1,3,3"));
    // Removing all fences and removing listed ones share the code 3. Only the ids after it tell
    // them apart, so no comma may follow the 3 here.
    QCOMPARE(fence::fenceLine(fence::LineKind::RemoveAll, QStringLiteral("D1"), QString()),
        QStringLiteral("CS_SETAREAS D1,3"));
    QCOMPARE(fence::lineNotice(fence::LineKind::RemoveAll, QStringLiteral("豫A1")),
        QStringLiteral("车辆:豫A1,删除围栏命令发送成功"));
    QCOMPARE(fence::lineNotice(fence::LineKind::Configure, QStringLiteral("豫A1")),
        QStringLiteral("车辆:豫A1,设置围栏命令发送成功"));
}

// All three rows describe the same rectangle, 114.2 to 114.5 by 34.6 to 34.8, so the search has to
// sort the corners itself.
void TestFence::areaCorners_data()
{
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("y1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<double>("y2");
    QTest::newRow("high corner first") << 114.5 << 34.8 << 114.2 << 34.6;
    QTest::newRow("low corner first") << 114.2 << 34.6 << 114.5 << 34.8;
    QTest::newRow("mixed corners") << 114.2 << 34.8 << 114.5 << 34.6;
}

void TestFence::areaCorners()
{
    QFETCH(double, x1);
    QFETCH(double, y1);
    QFETCH(double, x2);
    QFETCH(double, y2);
    // Sized once and never grown, so the pointers collected below stay valid.
    std::vector<VehicleRecord> fleet(5);
    fleet[0].plate = QStringLiteral("in");
    fleet[0].lon = 114.3, fleet[0].lat = 34.7;
    fleet[1].plate = QStringLiteral("edge");
    // Exactly on the western border, and the vehicle after it on the northern one: borders do not
    // count as inside.
    fleet[1].lon = 114.2, fleet[1].lat = 34.7;
    fleet[2].plate = QStringLiteral("top edge");
    fleet[2].lon = 114.3, fleet[2].lat = 34.8;
    fleet[3].plate = QStringLiteral("out");
    fleet[3].lon = 113.0, fleet[3].lat = 34.7;
    // Gets no position, so it keeps the one a new record starts with and must not be found.
    fleet[4].plate = QStringLiteral("zero");
    std::vector<VehicleRecord *> ptrs;
    for (auto &v : fleet)
        ptrs.push_back(&v);
    const auto rows = areasearch::search({x1, y1, x2, y2}, ptrs);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].plate, QStringLiteral("in"));
    // Text with two decimals, even for a vehicle whose speed was never set.
    QCOMPARE(rows[0].speed, QStringLiteral("0.00"));
    QVERIFY(rows[0].checked);
    // (0, 0) is inside only a rectangle that spans it.
    QVERIFY(areasearch::inside({-1, -1, 1, 1}, 0, 0));
}

void TestFence::rectangleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("four") << "114.2,34.6,114.5,34.8" << true;
    // Split at commas this gives three parts, the middle one being "34.6;114.5", which is no
    // number.
    QTest::newRow("corners with semicolon") << "114.2,34.6;114.5,34.8" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not numbers") << "a,b,c,d" << false;
    QTest::newRow("five") << "1,2,3,4,5" << false;
}

void TestFence::rectangleText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(areasearch::parseRectangle(text).has_value(), ok);
}

// Starts only a core application, so the test runs without a display; adding widgets here would
// need another main.
QTEST_GUILESS_MAIN(TestFence)
#include "tst_fence.moc"

// Callback URLs of the map pages -> MapCallBack codes and texts; marker rules; script literals.
#include "fleet/vehiclerecord.h"
#include "maps/mapcallbackparser.h"
#include "maps/ntuwgsconverter.h"
#include "maps/pagescript.h"
#include "maps/vehiclemarker.h"

#include <QtEndian>
#include <QtTest>

// Test columns and QFETCH carry values through Qt's metatype system, so both types are declared to
// it here, at global scope and ahead of their first use.
Q_DECLARE_METATYPE(WebMapKind)
Q_DECLARE_METATYPE(MapCallbackResult::Action)

namespace {
// One offset cell (lon 116.4, lat 39.9) shifting by +600 / +100 units of 1e-5 degree: every
// position uses it, so conversions are plain shifts that the expected texts show.
QByteArray oneCellTable()
{
    // Six little-endian 32-bit fields fill the 24 bytes exactly; adding a field means enlarging
    // the array too.
    QByteArray table(24, '\0');
    // The last two fields are the shift: 600 units are 0.006° of longitude and 100 units are
    // 0.001° of latitude. Converting back therefore turns 116.5,39.5 into 116.494,39.499.
    const qint32 fields[6] = {1164, 399, 11640000, 3990000, 600, 100};
    for (int i = 0; i < 6; ++i)
        qToLittleEndian<qint32>(fields[i], table.data() + i * 4);
    return table;
}
} // namespace

// Table-driven checks of the parser, the marker texts and icons, and the script literals. The
// converter member is built from the one-cell table and shared by the parse rows, so changing the
// table's shift changes every expected coordinate that is converted back.
class TestMapCallbackParser : public QObject
{
    Q_OBJECT
    NtuWgsConverter wgs {oneCellTable()};

private Q_SLOTS:
    void parse_data();
    void parse();
    void callbackMarker_data();
    void callbackMarker();
    void icon_data();
    void icon();
    void infoTexts();
    void literal_data();
    void literal();
};

// Rows are grouped by URL form: shapes sent with maptoclient, then totellvane, then requests for
// pop-up text. Rows expecting None carry 0 and an empty text only to fill the columns, since
// parse() compares nothing but the action for them.
void TestMapCallbackParser::parse_data()
{
    QTest::addColumn<WebMapKind>("kind");
    QTest::addColumn<quint8>("drawMode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<MapCallbackResult::Action>("action");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    using A = MapCallbackResult::Action;
    // Short names keep the rows readable. Rows whose name starts with "51" use W.
    const auto W = WebMapKind::Wyditu, G = WebMapKind::Google, M = WebMapKind::Amap,
               I = WebMapKind::Generic, B = WebMapKind::Baidu;

    // Type 0 is a rectangle given by two corners. Both are shifted back, 117.25,40.25 becoming
    // 117.244,40.249, and this map reports code 6 where the next two rows get 2.
    QTest::newRow("51 rectangle back") << W << quint8(0) << "maptoclient:0;116.5,39.5;117.25,40.25"
                                       << A::Callback << 6 << "116.494,39.499;117.244,40.249";
    // The same URL on this map keeps its coordinates: no shift is applied.
    QTest::newRow("amap rectangle as is")
        << M << quint8(0) << "maptoclient:0;116.5,39.5;117.25,40.25" << A::Callback << 2
        << "116.5,39.5;117.25,40.25";
    QTest::newRow("baidu rectangle back")
        << B << quint8(0) << "maptoclient:0;116.5,39.5;117.25,40.25" << A::Callback << 2
        << "116.494,39.499;117.244,40.249";
    // The radius comes before the centre and is passed on unshifted; only the centre is converted.
    QTest::newRow("baidu circle") << B << quint8(0) << "maptoclient:1;500;113.5,34.75"
                                  << A::Callback << 9 << "500;113.494,34.749";
    QTest::newRow("amap polygon") << M << quint8(0) << "maptoclient:2;116.5,39.5;117.5,39.5;117,40;"
                                  << A::Callback << 7 << "116.5,39.5;117.5,39.5;117,40;";
    // Each point of a line or polygon is written with a closing ";", even when the URL does not
    // end in one.
    QTest::newRow("51 line back") << W << quint8(0) << "maptoclient:3;116.5,39.5;117.5,39.75"
                                  << A::Callback << 8 << "116.494,39.499;117.494,39.749;";
    // The text is rebuilt from the points found, so doubled separators disappear from the result.
    QTest::newRow("empty parts skipped") << M << quint8(0) << "maptoclient:2;;116.5,39.5;;117,40"
                                         << A::Callback << 7 << "116.5,39.5;117,40;";
    QTest::newRow("amap point unchanged") << M << quint8(0) << "maptoclient:4;116.123456,39.654321"
                                          << A::Callback << 0 << "116.123456,39.654321";
    // A single point is handed on as sent: the trailing zeros of 116.5000 survive, and no shift is
    // applied although this map's rectangles and circles are converted.
    QTest::newRow("baidu point unchanged")
        << B << quint8(0) << "maptoclient:4;116.5000,39.5" << A::Callback << 0 << "116.5000,39.5";
    QTest::newRow("51 takes no point")
        << W << quint8(0) << "maptoclient:4;116.5,39.5" << A::None << 0 << "";
    QTest::newRow("one part") << M << quint8(0) << "maptoclient:0" << A::None << 0 << "";
    QTest::newRow("nothing after colon") << B << quint8(0) << "maptoclient:" << A::None << 0 << "";
    QTest::newRow("no colon") << B << quint8(0) << "maptoclient" << A::None << 0 << "";
    // From here on malformed shapes must give no callback at all, rather than one with fewer or
    // zero coordinates.
    QTest::newRow("rectangle lacks corner")
        << M << quint8(0) << "maptoclient:0;116.5,39.5" << A::None << 0 << "";
    QTest::newRow("rectangle empty corner")
        << M << quint8(0) << "maptoclient:0;116.5,39.5;" << A::None << 0 << "";
    QTest::newRow("circle lacks centre")
        << B << quint8(0) << "maptoclient:1;500" << A::None << 0 << "";
    QTest::newRow("not a number") << W << quint8(0) << "maptoclient:0;abc,39.5;117,40" << A::None
                                  << 0 << "";
    // One incomplete point rejects the whole polygon; the valid point after it is not reported
    // alone. Only fully empty parts are skipped.
    QTest::newRow("half a point") << M << quint8(0) << "maptoclient:2;116.5;117,40" << A::None << 0
                                  << "";
    QTest::newRow("radius garbage")
        << B << quint8(0) << "maptoclient:1;wide;113.5,34.75" << A::None << 0 << "";
    // 1e400 is beyond the range of a double, so it must be refused although it is written like a
    // number.
    QTest::newRow("infinite radius")
        << B << quint8(0) << "maptoclient:1;1e400;113.5,34.75" << A::None << 0 << "";
    QTest::newRow("type garbage") << M << quint8(0) << "maptoclient:x;1,2;3,4" << A::None << 0
                                  << "";
    QTest::newRow("unknown type") << M << quint8(0) << "maptoclient:9;1,2;3,4" << A::None << 0
                                  << "";
    // Point text is passed on unchanged, but it still has to be a pair of numbers first.
    QTest::newRow("point garbage")
        << M << quint8(0) << "maptoclient:4;east,north" << A::None << 0 << "";
    // The kind is checked as well as the syntax: this rectangle is well formed, yet neither this
    // map nor the generic one accepts it.
    QTest::newRow("google takes none")
        << G << quint8(0) << "maptoclient:0;116.5,39.5;117,40" << A::None << 0 << "";
    QTest::newRow("generic takes no maptoclient")
        << I << quint8(0) << "maptoclient:0;116.5,39.5;117,40" << A::None << 0 << "";

    // Here the coordinates come in units of 1e-5 degree, so 11650000 is 116.5 and shifts back to
    // 116.494. The fraction in 11725000.7 is dropped; rounding it up would give 117.24401 instead
    // of 117.244.
    QTest::newRow("51 search rectangle")
        << W << quint8(2) << "totellvane:x1=11650000,y1=3950000,x2=11725000.7,y2=4025000"
        << A::RectangleSearch << 0 << "116.494,39.499,117.244,40.249";
    // Names match in any case and blanks after a comma are accepted. The search is also recognised
    // with draw mode 0. 11650600 is 116.506, which becomes 116.5 after the shift.
    QTest::newRow("51 search names any case")
        << W << quint8(0) << "totellvane:X1=11650000, Y1=3950000,x2=11650600,y2=3950100"
        << A::RectangleSearch << 0 << "116.494,39.499,116.5,39.5";
    QTest::newRow("51 search garbage")
        << W << quint8(2) << "totellvane:x1=abc,y1=3950000,x2=1,y2=2" << A::None << 0 << "";
    QTest::newRow("51 search missing y2")
        << W << quint8(2) << "totellvane:x1=1,y1=2,x2=3" << A::None << 0 << "";
    // 9e99 is a valid double but far outside the range of an integer, so the value must be refused
    // before any conversion to whole units.
    QTest::newRow("51 search too large")
        << W << quint8(2) << "totellvane:x1=9e99,y1=2,x2=3,y2=4" << A::None << 0 << "";
    // For the generic map the draw mode, not the URL, tells which shape was sent: 2 is a
    // rectangle, 3 a circle, 4 a polygon. Values are plain degrees and are written back with six
    // decimals.
    QTest::newRow("generic rectangle")
        << I << quint8(2) << "totellvane:116.5,39.5,117.25,40.25" << A::Callback << 2
        << "116.494000,39.499000,117.244000,40.249000";
    // The centre comes first here, unlike in the maptoclient circle. The radius is not shifted and
    // keeps six significant digits, so 1234.567 becomes 1234.57.
    QTest::newRow("generic circle") << I << quint8(3) << "totellvane:116.5,39.5,1234.567"
                                    << A::Callback << 3 << "116.494000,39.499000,1234.57";
    // With draw mode 0 the point uses named values, in degrees and not in the 1e-5 units of the
    // search rectangle.
    QTest::newRow("generic point") << I << quint8(0) << "totellvane:x1=116.5,y1=39.5" << A::Callback
                                   << 0 << "116.494000,39.499000";
    // The polygon text is passed through whole: no shift, no reformatting, and the closing ";"
    // stays.
    QTest::newRow("generic polygon raw")
        << I << quint8(4) << "totellvane:1,2;3,4;" << A::Callback << 4 << "1,2;3,4;";
    QTest::newRow("generic rectangle garbage")
        << I << quint8(2) << "totellvane:1,2,x,4" << A::None << 0 << "";
    QTest::newRow("generic rectangle short")
        << I << quint8(2) << "totellvane:1,2,3" << A::None << 0 << "";
    QTest::newRow("generic circle garbage")
        << I << quint8(3) << "totellvane:1,2,r" << A::None << 0 << "";
    QTest::newRow("generic point missing y")
        << I << quint8(0) << "totellvane:x1=116.5" << A::None << 0 << "";
    QTest::newRow("amap ignores totellvane")
        << M << quint8(2) << "totellvane:1,2,3,4" << A::None << 0 << "";
    QTest::newRow("no marker") << B << quint8(0) << "file:///res/map/baidu.htm" << A::None << 0
                               << "";

    QTest::newRow("pop-up text asked")
        << W << quint8(0) << "maptoclient:info;1000000001" << A::VehicleInfo << 0 << "1000000001";
    // Everything after the first ";" is the key, so separators inside it must not cut it short.
    // The generic map answers this request although it takes no maptoclient shapes, and draw mode
    // 2 does not matter.
    QTest::newRow("pop-up text asked, key with separators")
        << I << quint8(2) << "maptoclient:info;豫A;1,2" << A::VehicleInfo << 0 << "豫A;1,2";
    // An empty key names no vehicle, so no request is raised.
    QTest::newRow("pop-up text of no vehicle")
        << M << quint8(0) << "maptoclient:info;" << A::None << 0 << "";
}

// Which result fields are compared depends on the action: code and text for a callback, text alone
// for vehicle info, four numbers for a search. For None the other fields are left unchecked.
void TestMapCallbackParser::parse()
{
    QFETCH(WebMapKind, kind);
    QFETCH(quint8, drawMode);
    QFETCH(QString, url);
    QFETCH(MapCallbackResult::Action, action);
    QFETCH(int, code);
    QFETCH(QString, text);
    const MapCallbackResult r
        = mapcallbackparser::parse(kind, url, drawMode, QStringLiteral("totellvane:"), wgs);
    QCOMPARE(r.action, action);
    if (action == MapCallbackResult::Action::Callback) {
        QCOMPARE(int(r.code), code);
        QCOMPARE(r.text, text);
    } else if (action == MapCallbackResult::Action::VehicleInfo) {
        QCOMPARE(r.text, text);
    } else if (action == MapCallbackResult::Action::RectangleSearch) {
        // Search rows write their expected numbers as x1,y1,x2,y2 in the text column, so such a
        // row needs four parts. Comparing as doubles lets QCOMPARE allow for tiny rounding
        // differences from the shift.
        const QStringList v = text.split(QLatin1Char(','));
        QCOMPARE(r.x1, v[0].toDouble());
        QCOMPARE(r.y1, v[1].toDouble());
        QCOMPARE(r.x2, v[2].toDouble());
        QCOMPARE(r.y2, v[3].toDouble());
    }
}

void TestMapCallbackParser::callbackMarker_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("callback");
    QTest::newRow("maptoclient") << "maptoclient:0;1,2;3,4" << true;
    // The marker is found regardless of case, and as the row after next shows, anywhere in the URL
    // and not only at its start.
    QTest::newRow("upper case") << "MapToClient:0;1,2;3,4" << true;
    QTest::newRow("totellvane") << "totellvane:x1=1" << true;
    QTest::newRow("inside a url") << "file:///x/totellvane:1,2" << true;
    // Ordinary page and tile addresses must not be taken for callbacks.
    QTest::newRow("page") << "file:///res/map/51map.htm" << false;
    QTest::newRow("tile server") << "https://tile.openstreetmap.org/4/12/6.png" << false;
}

void TestMapCallbackParser::callbackMarker()
{
    QFETCH(QString, url);
    QFETCH(bool, callback);
    QCOMPARE(mapcallbackparser::isCallbackUrl(url, QStringLiteral("totellvane:")), callback);
}

// The number in the icon name is built from the heading: eight directions clockwise from north
// give 0, 2, 4 up to 14. A speed below 5 adds 32, so north-east is 2 when moving and 34 when slow.
// An alarm replaces both. The kind decides the file extension.
void TestMapCallbackParser::icon_data()
{
    QTest::addColumn<WebMapKind>("kind");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QString>("icon");
    const auto W = WebMapKind::Wyditu, G = WebMapKind::Google, M = WebMapKind::Amap,
               I = WebMapKind::Generic, B = WebMapKind::Baidu;
    QTest::newRow("slow north-east") << M << 4.9 << "东北(45)"
                                     << "正常"
                                     << "car34.png";
    QTest::newRow("moving north-east") << M << 5.0 << "东北(45)"
                                       << "正常"
                                       << "car2.png";
    // North spans the wrap-around: 350 gives the same icon as 0.
    QTest::newRow("heading 350") << B << 30.0 << "北(350)"
                                 << ""
                                 << "car0.png";
    // A direction without a usable number in parentheses falls back to the north icon instead of
    // failing; the next two rows reach the same result with text inside and with the parentheses
    // reversed.
    QTest::newRow("no parentheses") << W << 30.0 << "正东"
                                    << ""
                                    << "car0.bmp";
    QTest::newRow("not a number") << I << 30.0 << "(east)"
                                  << ""
                                  << "car0.bmp";
    QTest::newRow("reversed parentheses") << I << 30.0 << ")90("
                                          << ""
                                          << "car0.bmp";
    QTest::newRow("east") << G << 30.0 << "东(90)"
                          << ""
                          << "car4.png";
    QTest::newRow("south stopped") << W << 0.0 << "南(180)"
                                   << ""
                                   << "car40.bmp";
    QTest::newRow("west") << B << 60.0 << "(270)"
                          << ""
                          << "car12.png";
    QTest::newRow("north-west") << B << 60.0 << "(300)"
                                << ""
                                << "car14.png";
    QTest::newRow("south-east") << B << 60.0 << "(135)"
                                << ""
                                << "car6.png";
    QTest::newRow("south-west") << B << 60.0 << "(225)"
                                << ""
                                << "car10.png";
    // Together with the next row this pins down how halves are rounded: to the even neighbour,
    // 15.5 to 16 and 14.5 to 14. The sector is chosen from the rounded heading.
    QTest::newRow("15.5 rounds to 16") << B << 60.0 << "(15.5)"
                                       << ""
                                       << "car2.png";
    QTest::newRow("14.5 rounds to 14") << B << 60.0 << "(14.5)"
                                       << ""
                                       << "car0.png";
    // 75 is the last whole degree of north-east; 76 already belongs to east.
    QTest::newRow("75 stays north-east") << B << 60.0 << "(75)"
                                         << ""
                                         << "car2.png";
    QTest::newRow("76 is east") << B << 60.0 << "(76)"
                                << ""
                                << "car4.png";
    QTest::newRow("alarm 51") << W << 60.0 << "(90)"
                              << "超速报警"
                              << "alarm.gif";
    QTest::newRow("alarm google") << G << 60.0 << "(90)"
                                  << "超速报警"
                                  << "alarm.gif";
    QTest::newRow("alarm amap") << M << 60.0 << "(90)"
                                << "超速报警"
                                << "car48.png";
    // The alarm icon ignores speed: even at 0 the number stays 48, without the 32 for slow
    // vehicles.
    QTest::newRow("alarm generic") << I << 0.0 << "(90)"
                                   << "紧急报警"
                                   << "car48.bmp";
    QTest::newRow("alarm baidu") << B << 60.0 << "(90)"
                                 << "超速报警"
                                 << "car48.png";
    // This alarm text means normal, so like an empty one it leaves the heading icon in place.
    QTest::newRow("normal is no alarm") << W << 60.0 << "(90)"
                                        << "正常"
                                        << "car4.bmp";
}

void TestMapCallbackParser::icon()
{
    QFETCH(WebMapKind, kind);
    QFETCH(double, speed);
    QFETCH(QString, direction);
    QFETCH(QString, alarm);
    QFETCH(QString, icon);
    VehicleRecord v;
    v.speed = speed;
    v.direction = direction;
    v.alarm = alarm;
    QCOMPARE(vehiclemarker::iconName(kind, v), icon);
}

// Compares the pop-up and label texts whole, so a change to wording, punctuation or line breaks in
// vehiclemarker has to be repeated here.
void TestMapCallbackParser::infoTexts()
{
    VehicleRecord v;
    v.plate = QStringLiteral("豫A12345");
    v.reportTime = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
    // Three decimals show the rounding to two: 42.456 appears as 42.46 in the texts below.
    v.speed = 42.456;
    v.direction = QStringLiteral("东(90)");
    v.alarm = QStringLiteral("正常");
    v.place = QStringLiteral("郑州市");
    v.driverInfo = QStringLiteral("张三 13800000000");
    v.groupName = QStringLiteral("一车队");
    QCOMPARE(vehiclemarker::vehicleInfo(WebMapKind::Baidu, v),
        QStringLiteral("<div align=left>车牌：豫A12345;时间：2024-03-05 "
                       "08:09:10<br>详细位置：郑州市</span><br>"
                       "速度：42.46;方向：东(90)<br>警情：正常<br>联系电话：张三 "
                       "13800000000<br>所属单位：一车队</div>"));
    // This kind gets plain text without tags, and the place is left out.
    QCOMPARE(vehiclemarker::vehicleInfo(WebMapKind::Amap, v),
        QStringLiteral(
            "车牌：豫A12345;时间：2024-03-05 08:09:10;速度：42.46;方向：东(90)警情：正常;"
            "联系电话：张三 13800000000;所属单位：一车队"));
    QCOMPARE(vehiclemarker::trackPointInfo(WebMapKind::Wyditu, v),
        QStringLiteral("<div align=left>车牌：豫A12345<br>时间：2024-03-05 "
                       "08:09:10<br>速度：42.46;方向：东(90)<br></div>"));
    QCOMPARE(vehiclemarker::trackPointLabel(WebMapKind::Google, v),
        QStringLiteral("2024-03-05 08:09:10；42.46 Km/h"));
    // The label differs by kind: time and speed above, the plate here, and nothing in the next
    // check.
    QCOMPARE(vehiclemarker::trackPointLabel(WebMapKind::Amap, v), v.plate);
    QVERIFY(vehiclemarker::trackPointLabel(WebMapKind::Baidu, v).isEmpty());

    // outside texts cannot put markup into the page
    v.place = QStringLiteral("<img src=x onerror=alert(1)>");
    // The record is reused, so these changes must stay after the exact comparisons above. The
    // ampersand has to be escaped exactly once, giving A&amp;B.
    v.plate = QStringLiteral("A&B");
    const QString html = vehiclemarker::vehicleInfo(WebMapKind::Wyditu, v);
    QVERIFY(html.contains(QStringLiteral("详细位置：&lt;img src=x onerror=alert(1)&gt;</span>")));
    QVERIFY(html.contains(QStringLiteral("车牌：A&amp;B;")));
    QVERIFY(vehiclemarker::trackPointInfo(WebMapKind::Baidu, v)
                .contains(QStringLiteral("车牌：A&amp;B<br>")));
}

// Expected values are the script source text itself, including the double quotes around strings.
void TestMapCallbackParser::literal_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("js");
    QTest::newRow("double") << QVariant(116.5) << "116.5";
    QTest::newRow("nan") << QVariant(std::nan("")) << "NaN";
    QTest::newRow("bool") << QVariant(true) << "true";
    QTest::newRow("int64") << QVariant::fromValue(qint64(12)) << "12";
    // Strings are wrapped in double quotes, so the double quote and backslash are escaped while
    // the single quote stays.
    QTest::newRow("quotes") << QVariant(QStringLiteral("a\"b'c\\")) << "\"a\\\"b'c\\\\\"";
    // U+2028 counts as a line terminator in JavaScript, and older engines end a string literal
    // there, so it is escaped like the newline.
    QTest::newRow("newline and separator")
        << QVariant(QStringLiteral("x\ny") + QChar(0x2028)) << "\"x\\ny\\u2028\"";
    QTest::newRow("control characters")
        << QVariant(QStringLiteral("a\tb") + QChar(0x01) + QChar(0x1f) + QStringLiteral("\r\b\f"))
        << "\"a\\tb\\u0001\\u001f\\r\\b\\f\"";
    QTest::newRow("chinese") << QVariant(QStringLiteral("京A·1")) << "\"京A·1\"";
    // Only what would break the string literal is escaped; markup passes through unchanged.
    QTest::newRow("script end") << QVariant(QStringLiteral("</script>")) << "\"</script>\"";
}

void TestMapCallbackParser::literal()
{
    QFETCH(QVariant, value);
    QFETCH(QString, js);
    QCOMPARE(pagescript::literal(value), js);
}

// The Q_OBJECT class is defined in a source file, not a header, so its moc output has to be
// included below the class for its slots to be found and linked.
QTEST_GUILESS_MAIN(TestMapCallbackParser)
#include "tst_mapcallbackparser.moc"

/*
 * Checks the path of a track query without a window or a network: the time span is tested, the
 * times become URL texts, the URL is filled in, and the GBK reply is parsed into vehicle records.
 * The same kind of records then feeds the replay, which is stepped by hand, and the coordinate
 * texts for drawing a line. Parsing is checked for two kinds of failure: a bad value costs only
 * that value, while a bad document costs the whole reply.
 */
#include "core/gbk.h"
#include "maps/trackhistory.h"
#include "service/serviceclient.h"

#include <QTest>

using namespace trackhistory;

class TestTrackHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void span_data();
    void span();
    void timeTexts();
    void url();
    void parse();
    void itemFields_data();
    void itemFields();
    void badReplies_data();
    void badReplies();
    void replay_data();
    void replay();
    void polyline();
};

void TestTrackHistory::span_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("check");
    // The limit is inclusive: 14400 minutes pass and 14401 do not.
    QTest::newRow("ten days") << 10 * 24 * 60 << int(SpanCheck::Ok);
    QTest::newRow("ten days and a minute") << 10 * 24 * 60 + 1 << int(SpanCheck::TooLong);
    QTest::newRow("end before start") << -1 << int(SpanCheck::EndBeforeStart);
    QTest::newRow("same") << 0 << int(SpanCheck::Ok);
}

void TestTrackHistory::span()
{
    QFETCH(int, minutes);
    QFETCH(int, check);
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0));
    QCOMPARE(int(checkSpan(start, start.addSecs(minutes * 60LL))), check);
}

void TestTrackHistory::timeTexts()
{
    const QDateTime a(QDate(2024, 5, 1), QTime(8, 30));
    // Equal start and end stand for the whole day, so 08:30 is widened to 00:00 until 23:59.
    // Different times are used as they are. The blank is already written as %20 here.
    auto t = trackhistory::timeTexts(a, a);
    QCOMPARE(t.start, QStringLiteral("2024-05-01%2000:00:00"));
    QCOMPARE(t.end, QStringLiteral("2024-05-01%2023:59:00"));
    t = trackhistory::timeTexts(a, a.addSecs(3600));
    QCOMPARE(t.start, QStringLiteral("2024-05-01%2008:30:00"));
    QCOMPARE(t.end, QStringLiteral("2024-05-01%2009:30:00"));
}

void TestTrackHistory::url()
{
    const TimeTexts t {QStringLiteral("S"), QStringLiteral("E")};
    const auto requestUrl = [](const QString &tmpl, const QString &plate, const TimeTexts &times) {
        QueryAccess access;
        access.settings.append(QStringLiteral("historyurl=") + tmpl);
        return ServiceClient(access, TextCipher()).trackHistory(plate, times.start, times.end);
    };
    // The plate is trimmed and its "&" becomes %26, as it would otherwise begin a new URL
    // parameter. The times go in unchanged, since timeTexts() has already escaped them.
    QCOMPARE(requestUrl(QStringLiteral("http://h/history?plate=%s&st=%s&et=%s"),
                 QStringLiteral(" 豫A&1 "), t)
                 .url,
        QStringLiteral("http://h/history?plate=豫A%261&st=S&et=E"));
    // The template must have places for the plate and both times; one %s and a %d do not make a
    // request.
    QVERIFY(!requestUrl(QStringLiteral("http://h/?p=%s&%d"), QStringLiteral("A"), t).valid());
}

void TestTrackHistory::parse()
{
    // The element names are spelled root and CARPOSITION here but Root and carPosition in the
    // tests below, so both spellings have to be accepted.
    const QByteArray reply = gbk::encode(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root><CARPOSITION>"
                       "<item><车牌号>豫A1</车牌号><GPS时间>2024-05-01 "
                       "08:00:05</GPS时间><速度>42.5</速度><方向>东北(45)</方向>"
                       "<里程>12.5</里程><ACC状态>ACC开</ACC状态><东经>113.61</东经><北纬>34.75</"
                       "北纬><警情>0</警情></item>"
                       "<note>skipped</note>"
                       "<item><车牌号>豫A1</车牌号><GPS时间>bad</GPS时间><速度>x</速度><东经>200</"
                       "东经><北纬>34</北纬><警情>超速报警</警情></item>"
                       "<item/>"
                       "</CARPOSITION></root>"));
    const ParsedTrack t = parseReply(reply);
    QVERIFY(t.document);
    // The note is no item and is skipped, while the empty item still counts as a point.
    QCOMPARE(t.points.size(), size_t(3));
    QCOMPARE(t.points[0].plate, QStringLiteral("豫A1"));
    QCOMPARE(t.points[0].reportTime, QDateTime(QDate(2024, 5, 1), QTime(8, 0, 5)));
    QCOMPARE(t.points[0].speed, 42.5);
    QCOMPARE(t.points[0].lon, 113.61);
    // The service's "0" means no alarm and becomes an empty text.
    QCOMPARE(t.points[0].alarm, QString());
    // An unreadable speed becomes 0 and an unreadable time an invalid one. The row stays, with its
    // alarm intact.
    QCOMPARE(t.points[1].speed, 0.0);
    QVERIFY(!t.points[1].reportTime.isValid());
    QCOMPARE(t.points[1].lon, 0.0); // out of range: kept, never drawn
    QCOMPARE(t.points[1].alarm, QStringLiteral("超速报警"));
}

// One item's values as the DOM reading took them: the first element of a name directly below
// the item counts, numbers in any form QString reads, the service's time forms.
void TestTrackHistory::itemFields_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QDateTime>("time");
    const QDateTime t(QDate(2024, 5, 1), QTime(8, 0, 5));
    const QString at = QStringLiteral("<GPS时间>2024-05-01 08:00:05</GPS时间>");
    QTest::newRow("plain") << at + QStringLiteral("<速度>42.5</速度>") << 42.5 << t;
    QTest::newRow("blanks") << at + QStringLiteral("<速度> 7 </速度>") << 7.0 << t;
    QTest::newRow("negative") << at + QStringLiteral("<速度>-3.25</速度>") << -3.25 << t;
    QTest::newRow("exponent") << at + QStringLiteral("<速度>1e2</速度>") << 100.0 << t;
    QTest::newRow("plus") << at + QStringLiteral("<速度>+5</速度>") << 5.0 << t;
    // A number that is only partly readable counts as none: the result is 0, not 1.2.
    QTest::newRow("two dots") << at + QStringLiteral("<速度>1.2.3</速度>") << 0.0 << t;
    QTest::newRow("minus inside") << at + QStringLiteral("<速度>1-2</速度>") << 0.0 << t;
    // QString would read this as infinity, so it has to be turned away separately.
    QTest::newRow("infinite") << at + QStringLiteral("<速度>inf</速度>") << 0.0 << t;
    QTest::newRow("empty") << at + QStringLiteral("<速度></速度>") << 0.0 << t;
    QTest::newRow("first counts") << at + QStringLiteral("<速度>5</速度><速度>9</速度>") << 5.0
                                  << t;
    QTest::newRow("nested not") << at + QStringLiteral("<x><速度>9</速度></x>") << 0.0 << t;
    // Text inside child elements is joined with the element's own: "1" and "2" read as 12.
    QTest::newRow("text below") << at + QStringLiteral("<速度><b>1</b>2</速度>") << 12.0 << t;
    QTest::newRow("entity") << at + QStringLiteral("<速度>&#x36;</速度>") << 6.0 << t;
    QTest::newRow("hour of one digit")
        << QStringLiteral("<GPS时间>2024-05-01 8:00:05</GPS时间>") << 0.0 << t;
    QTest::newRow("slashes") << QStringLiteral("<GPS时间>2024/5/1 8:00:05</GPS时间>") << 0.0 << t;
    QTest::newRow("time in blanks")
        << QStringLiteral("<GPS时间> 2024-05-01 08:00:05 </GPS时间>") << 0.0 << t;
    // An impossible date gives an invalid time and is not carried over into March.
    QTest::newRow("no such day") << QStringLiteral("<GPS时间>2024-02-30 08:00:05</GPS时间>") << 0.0
                                 << QDateTime();
    QTest::newRow("no such hour") << QStringLiteral("<GPS时间>2024-05-01 25:00:05</GPS时间>") << 0.0
                                  << QDateTime();
}

void TestTrackHistory::itemFields()
{
    QFETCH(QString, fields);
    QFETCH(double, speed);
    QFETCH(QDateTime, time);
    // Wraps the fields in the smallest document that counts as a reply, so a wrong result can only
    // come from the fields.
    const ParsedTrack t = parseReply(gbk::encode(QStringLiteral("<Root><carPosition><item>")
        + fields + QStringLiteral("</item></carPosition></Root>")));
    QVERIFY(t.document);
    QCOMPARE(t.points.size(), size_t(1));
    QCOMPARE(t.points[0].speed, speed);
    QCOMPARE(t.points[0].reportTime, time);
}

void TestTrackHistory::badReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("Internal Server Error");
    // A position set under a foreign root does not make the page a reply.
    QTest::newRow("other root") << QByteArray("<html><carPosition/></html>");
    QTest::newRow("no position set") << QByteArray("<Root><msg>x</msg></Root>");
    // Points before the fault count for nothing: the reply is no document.
    QTest::newRow("broken off") << QByteArray(
        "<Root><carPosition><item><speed>1</speed></item><item><speed>2</spe");
    // The fault comes after the last item, so the points can only be handed out once the whole
    // document has been read.
    QTest::newRow("bad end") << QByteArray("<Root><carPosition><item/></carPosition></Rot>");
    // Well-formed XML, yet refused because of its document type.
    QTest::newRow("document type") << QByteArray(
        "<!DOCTYPE Root [<!ENTITY a \"b\">]><Root><carPosition><item/></carPosition></Root>");
}

void TestTrackHistory::badReplies()
{
    QFETCH(QByteArray, reply);
    const ParsedTrack t = parseReply(reply);
    QVERIFY(!t.document);
    QVERIFY(t.points.empty());
}

namespace {
// Row i lies at 113 + i * 0.01, 34 + i * 0.01, so each point has a place of its own and only the
// speeds decide how the replay goes.
std::vector<VehicleRecord> track(const QList<double> &speeds)
{
    std::vector<VehicleRecord> pts;
    for (int i = 0; i < speeds.size(); ++i) {
        VehicleRecord p;
        p.speed = speeds[i];
        p.lon = 113 + i * 0.01;
        p.lat = 34 + i * 0.01;
        pts.push_back(p);
    }
    return pts;
}

// The replay as a text: "s<from>-<to>" a segment, "p<row>" a track point, "end" / "box".
QString run(const std::vector<VehicleRecord> &pts, bool baidu)
{
    // The replay gets a pointer to the points, so they have to outlive it.
    TrackReplay r;
    r.setPoints(&pts);
    r.start();
    QStringList out;
    // The bound ends a replay that never reports its finish; its text then lacks "end" and the
    // comparison fails.
    for (int guard = 0; guard < 100; ++guard) {
        const auto s = r.step(baidu);
        if (s.finished) {
            out << (s.finishedBox ? QStringLiteral("box") : QStringLiteral("end"));
            break;
        }
        if (s.segment)
            out << QStringLiteral("s%1-%2").arg(s.from).arg(s.point);
        if (s.point >= 0)
            out << QStringLiteral("p%1").arg(s.point);
        else
            out << QStringLiteral("-");
    }
    return out.join(u' ');
}
} // namespace

void TestTrackHistory::replay_data()
{
    QTest::addColumn<QList<double>>("speeds");
    QTest::addColumn<bool>("baidu");
    QTest::addColumn<QString>("steps");
    // The replay starts on row 0 without showing it, so three points take two steps.
    QTest::newRow("moving") << QList<double> {30, 40, 50} << false << "s0-1 p1 s1-2 p2 end";
    // The first standing row is still shown. The step after it passes rows 2 and 3 and draws one
    // line from row 1 to row 4.
    QTest::newRow("stop in the middle is one segment")
        << QList<double> {30, 0, 0, 0, 40} << false << "s0-1 p1 s1-4 p4 end";
    // Only standing rows are left after row 1, so the replay ends there with the box.
    QTest::newRow("ends in a stop") << QList<double> {30, 0, 0} << false << "s0-1 p1 box";
    // The first step draws nothing but still moves on: the next segment starts at row 1, not at
    // row 0.
    QTest::newRow("2.0 then 0 draws nothing")
        << QList<double> {2.0, 0, 30} << false << "- s1-2 p2 end";
    QTest::newRow("baidu draws points only") << QList<double> {30, 40} << true << "p1 end";
    QTest::newRow("single point") << QList<double> {30} << false << "end";
    QTest::newRow("empty") << QList<double> {} << false << "end";
}

void TestTrackHistory::replay()
{
    QFETCH(QList<double>, speeds);
    QFETCH(bool, baidu);
    QFETCH(QString, steps);
    QCOMPARE(run(track(speeds), baidu), steps);
}

void TestTrackHistory::polyline()
{
    auto pts = track({1, 2, 3});
    // A point without a position is neither dropped nor spared the conversion: its longitude of 0
    // comes out as 1. This keeps one entry for each row in both texts.
    pts[1].lon = 0;
    pts[1].lat = 0;
    const auto t = polylineTexts(pts, [](double &lon, double &) { lon += 1; });
    QCOMPARE(t.lons, QStringLiteral("114,1,114.02"));
    QCOMPARE(t.lats, QStringLiteral("34,0,34.02"));
}

QTEST_GUILESS_MAIN(TestTrackHistory)
#include "tst_trackhistory.moc"

// The weather lookup: symbol table, reply parsing, day and night, the texts, and lookups
// against fleetsim's weather stand-in and a peer whose reply lacks the markers.
#include "../link/testpeers.h"
#include "core/gbk.h"
#include "fleetsimprocess.h"
#include "service/serviceclient.h"
#include "weather/ui/weatherpanel.h"
#include "weather/ui/weathersymbols.h"
#include "weather/weather.h"
#include "weather/weatherlookup.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using weather::WeatherValues;

namespace {
// The eight quoted fields sit between "[{" and "}]", while the update time stands before them,
// outside the object. Tests derive their broken or altered replies from this one text by replacing
// a piece of it, so those pieces must stay spelled as they are here.
const QString Reply = QStringLiteral(
    "var weather = {update:'2026-12-15 07:30更新',data:[{s1:'晴转多云',s2:'小雨',t1:'15',"
    "t2:'6',d1:'东南风',d2:'东风',p1:'微风',p2:'3-4级'}]};");
}

// Qt Test runs the private slots as tests, and a slot with a matching _data slot runs once for
// each row that slot adds.
class tst_Weather : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void symbolIndex_data();
    void symbolIndex();
    void dayOrNight_data();
    void dayOrNight();
    void parse_data();
    void parse();
    void texts();
    void url();
    void pictures();
    void lookupAgainstFleetsim();
    void lookupWithoutMarkersKeepsOldValues();
    void panelHint_data();
    void panelHint();
};

void tst_Weather::symbolIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::newRow("sunny") << QStringLiteral("晴") << 0;
    // The text contains both 晴, index 0 on its own, and 多云. Expecting 1 rules out a search that
    // stops at its first hit.
    QTest::newRow("sunny then cloudy: later entry wins") << QStringLiteral("晴转多云") << 1;
    QTest::newRow("thunder shower matches three entries") << QStringLiteral("雷阵雨") << 11;
    QTest::newRow("haze contains fog") << QStringLiteral("雾霾") << 18;
    QTest::newRow("overcast") << QStringLiteral("阴") << 2;
    QTest::newRow("heavy storm") << QStringLiteral("特大暴雨") << 10;
    QTest::newRow("light snow") << QStringLiteral("小雪") << 12;
    QTest::newRow("snow shower") << QStringLiteral("阵雪") << 12;
    QTest::newRow("strong sandstorm") << QStringLiteral("强沙尘暴") << 20;
    QTest::newRow("hail") << QStringLiteral("冰雹") << 17;
    // Text without a match and empty text both give 0, the same index as 晴, so the index alone
    // does not tell "sunny" from "unknown".
    QTest::newRow("unknown") << QStringLiteral("龙卷风") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void tst_Weather::symbolIndex()
{
    QFETCH(QString, text);
    QTEST(weather::symbolIndex(text), "index");
}

void tst_Weather::dayOrNight_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    // The rows sit on both sides of each limit: day includes 06:00 and excludes 17:00, so 16:59 is
    // still day and 17:00 is night.
    QTest::newRow("05:59") << QTime(5, 59) << QStringLiteral("night");
    QTest::newRow("06:00") << QTime(6, 0) << QStringLiteral("day");
    QTest::newRow("16:59") << QTime(16, 59) << QStringLiteral("day");
    QTest::newRow("17:00") << QTime(17, 0) << QStringLiteral("night");
    QTest::newRow("midnight") << QTime(0, 0) << QStringLiteral("night");
}

void tst_Weather::dayOrNight()
{
    QFETCH(QTime, time);
    // Each field's value names the half of the day it belongs to, so the returned text shows which
    // field was picked: 16:59 must yield s1, 17:00 must yield s2.
    const WeatherValues values({QStringLiteral("s1=day"), QStringLiteral("s2=night")});
    QTEST(weather::weatherTextAt(values, time), "text");
}

void tst_Weather::parse_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("parsed");
    QTest::newRow("whole") << Reply << true;
    // QString::replace changes the string in place, so each row works on its own copy of the
    // constant.
    QTest::newRow("no update marker")
        << QString(Reply).replace(QStringLiteral("update:'"), QString()) << false;
    QTest::newRow("no 更新") << QString(Reply).replace(QStringLiteral("更新"), QString()) << false;
    QTest::newRow("no object start")
        << QString(Reply).replace(QStringLiteral("[{"), QString()) << false;
    QTest::newRow("no object end")
        << QString(Reply).replace(QStringLiteral("}]"), QString()) << false;
    // A complete script statement that carries none of the markers must be refused just like a
    // damaged reply.
    QTest::newRow("error text") << QStringLiteral("var weather = null;") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_Weather::parse()
{
    QFETCH(QString, reply);
    QFETCH(bool, parsed);
    const auto values = weather::parseWeatherReply(reply, QStringLiteral("杭州"));
    QCOMPARE(values.has_value(), parsed);
    // Rows that expect a refusal end here, as the checks below dereference the optional.
    if (!values)
        return;
    QCOMPARE(values->value(QStringLiteral("s1")), QStringLiteral("晴转多云"));
    QCOMPARE(values->value(QStringLiteral("p2")), QStringLiteral("3-4级"));
    // The time is cut at 更新: '2026-12-15 07:30更新' becomes "2026-12-15 07:30".
    QCOMPARE(values->value(QStringLiteral("time")), QStringLiteral("2026-12-15 07:30"));
    // The reply holds no city, so this value comes from the second argument of the parser.
    QCOMPARE(values->value(QStringLiteral("city")), QStringLiteral("杭州"));
    // Eight fields from the object plus time and city make ten.
    QCOMPARE(values->pairs().size(), 10);
}

void tst_Weather::texts()
{
    const auto values = weather::parseWeatherReply(Reply, QStringLiteral("杭州"));
    // QVERIFY leaves the test on failure, which keeps the dereferences below from touching an
    // empty optional.
    QVERIFY(values);
    // In the hint every line ends in \r\n, the last one too.
    QCOMPARE(weather::weatherHint(*values),
        QStringLiteral("城市：杭州\r\n更新时间：2026-12-15 07:30\r\n晴转多云~小雨\r\n15℃~6℃\r\n"
                       "东南风:微风~东风:3-4级\r\n"));
    // The dispatch text has the same parts as the hint, but a semicolon stands only between them
    // and none follows the last.
    QCOMPARE(weather::dispatchMessageText(*values),
        QStringLiteral("城市：杭州;更新时间：2026-12-15 07:30;晴转多云~小雨;15℃~6℃;"
                       "东南风:微风~东风:3-4级"));
    // Without values the text is empty altogether, not a row of labels with nothing behind them.
    QVERIFY(weather::dispatchMessageText(WeatherValues()).isEmpty());
}

void tst_Weather::url()
{
    // A configured host wins over address and port once its surrounding blanks are trimmed; when
    // it is empty, the other two are joined with a colon.
    QCOMPARE(weather::serviceHost(QStringLiteral(" w.example:8080 "), QStringLiteral("10.0.0.1"),
                 QStringLiteral("30001")),
        QStringLiteral("w.example:8080"));
    QCOMPARE(weather::serviceHost(QString(), QStringLiteral("10.0.0.1"), QStringLiteral("30001")),
        QStringLiteral("10.0.0.1:30001"));
    // A city name cannot add parameters or cut the query.
    QCOMPARE(ServiceClient::weather(QStringLiteral("h:1"), QStringLiteral("北京&x=1#")).url,
        QStringLiteral("http://h:1/iframe/index/w_cl.php?code=js&city=%B1%B1%BE%A9%26x%3D1%23"));
}

void tst_Weather::pictures()
{
    QImage first;
    for (int i = 0; i < weather::SymbolCount; ++i) {
        const QImage image = weather::symbolPixmap(i, 2.0).toImage();
        // QImage::size counts device pixels, so the scale of 2.0 is already contained in the 128.
        QCOMPARE(image.size(), QSize(128, 128));
        if (i == 0)
            first = image;
        else
            QVERIFY2(image != first, qPrintable(QString::number(i)));
    }
    // An index past the table falls back to picture 0. Both calls leave the scale at its default
    // so that the images can be equal.
    QCOMPARE(weather::symbolPixmap(99).toImage(), weather::symbolPixmap(0).toImage());
}

void tst_Weather::lookupAgainstFleetsim()
{
    // Declared before the simulator, so the directory is removed only after the simulator object,
    // whose database lies in it, is destroyed.
    QTemporaryDir db;
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite"))));
    WeatherLookup lookup;
    // The spy must be connected before the fetch starts, or an early signal would be missed.
    QSignalSpy changed(&lookup, &WeatherLookup::weatherChanged);
    lookup.fetchWeather(QStringLiteral("127.0.0.1:%1").arg(sim.queryPort), QStringLiteral("上海"));
    QVERIFY(changed.wait(30000));
    QCOMPARE(lookup.values().value(QStringLiteral("city")), QStringLiteral("上海"));
    // Only the presence of the simulator's weather is checked, not its wording.
    QVERIFY(!lookup.values().value(QStringLiteral("s1")).isEmpty());
    QVERIFY(lookup.hint().startsWith(QStringLiteral("城市：上海\r\n")));
    QVERIFY(lookup.dispatchMessageText().startsWith(QStringLiteral("城市：上海;")));
    // The expected symbol is rebuilt from the lookup's own values and the clock, because the hour
    // decides whether s1 or s2 is shown.
    QCOMPARE(lookup.symbol(),
        weather::symbolIndex(weather::weatherTextAt(lookup.values(), QTime::currentTime())));
}

void tst_Weather::lookupWithoutMarkersKeepsOldValues()
{
    HttpPeer peer;
    // The peer sends GBK bytes, so the lookup has to decode them before it can find the Chinese
    // marker 更新.
    peer.setReply(gbk::encode(Reply));
    WeatherLookup lookup;
    QSignalSpy changed(&lookup, &WeatherLookup::weatherChanged);
    QSignalSpy failed(&lookup, &WeatherLookup::lookupFailed);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(peer.port());
    lookup.fetchWeather(host, QStringLiteral("杭州"));
    QVERIFY(changed.wait(30000));
    // 杭州 must leave as its GBK bytes, BA BC D6 DD, at the very end of the request target.
    QVERIFY(peer.requests().first().target().endsWith("city=%BA%BC%D6%DD"));
    // The second answer arrives over a working connection but has no markers, so it is the parsing
    // that has to report the failure.
    peer.setReply(gbk::encode(QStringLiteral("<html>502 Bad Gateway</html>")));
    lookup.fetchWeather(host, QStringLiteral("杭州"));
    QVERIFY(failed.wait(30000));
    QCOMPARE(lookup.values().value(QStringLiteral("s1")), QStringLiteral("晴转多云"));
    // The count still stands at the one signal of the first fetch: a failed lookup must not
    // announce a change.
    QCOMPARE(changed.size(), 1);
}

void tst_Weather::panelHint_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("hint");
    const QString head
        = QStringLiteral("城市：杭州\r\n更新时间：2026-12-15 07:30\r\n晴转多云~小雨\r\n15℃~6℃\r\n");
    QTest::newRow("five lines") << Reply << head + QStringLiteral("东南风:微风~东风:3-4级\r\n");
    // The closing quote is part of the replaced text, which puts the blank inside the value. It
    // must survive from parsing to the tooltip, so trimming anywhere on the way fails this row.
    QTest::newRow("last value ends in a blank") << QString(Reply).replace(QStringLiteral("3-4级'"),
        QStringLiteral("3-4级 '")) << head + QStringLiteral("东南风:微风~东风:3-4级 \r\n");
}

// The picture's hint is shown as the lookup built it, the last line's end included.
void tst_Weather::panelHint()
{
    QFETCH(QString, reply);
    HttpPeer peer;
    peer.setReply(gbk::encode(reply));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(peer.port());
    WeatherLookup lookup;
    // Host and city are passed as functions, not as strings. The panel is declared after the
    // lookup it points to, and so is destroyed first.
    WeatherPanel panel(
        &lookup, [host] { return host; }, [] { return QStringLiteral("杭州"); });
    QSignalSpy changed(&lookup, &WeatherLookup::weatherChanged);
    // The click stands in for the user and has to start the fetch by itself, as the test never
    // calls the lookup directly.
    panel.weatimgClick();
    QVERIFY(changed.wait(30000));
    QTEST(panel.weatimg()->toolTip(), "hint");
}

// Pixmaps and the panel need a GUI application object, which this macro creates before running the
// tests.
QTEST_MAIN(tst_Weather)
#include "tst_weather.moc"

/*
 * Runs tables of inputs through the functions of the parameterlist namespace and compares the
 * text, error or rows they return. Each method ending in _data fills a table, and Qt Test then
 * calls the method of the same name without the suffix once for each row. That method fetches the
 * columns by name, so a column's name and type must agree in both places. The class holds no
 * state, so rows and tests may run in whatever order.
 */
#include "commands/parameterlist.h"

#include <QTest>

using namespace parameterlist;

// Table columns carry their values through QMetaType, which is why these structs are declared to
// it. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(Fatigue)
Q_DECLARE_METATYPE(NightSpeed)
Q_DECLARE_METATYPE(ForbiddenHours)
Q_DECLARE_METATYPE(PhotoGroup)

class TestParameterList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hexDigits_data();
    void hexDigits();
    void alarmParameterText_data();
    void alarmParameterText();
    void fatigueText_data();
    void fatigueText();
    void nightSpeedText_data();
    void nightSpeedText();
    void forbiddenText_data();
    void forbiddenText();
    void autoPhotoText_data();
    void autoPhotoText();
    void names_data();
    void names();
    void answer_data();
    void answer();
};

void TestParameterList::hexDigits_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << qint64(1200) << 4 << "04B0";
    QTest::newRow("upper case") << qint64(57600) << 4 << "E100";
    // The width is a minimum, so a longer number keeps all its digits instead of losing the high
    // ones.
    QTest::newRow("longer than the width") << qint64(0x12345) << 4 << "12345";
    QTest::newRow("two digits") << qint64(80) << 2 << "50";
    QTest::newRow("eight digits") << qint64(20) << 8 << "00000014";
    // A negative value comes out as 32-bit two's complement: eight digits although four were asked
    // for, and not the sixteen of a qint64.
    QTest::newRow("minus one minute") << qint64(-60) << 4 << "FFFFFFC4";
    QTest::newRow("zero") << qint64(0) << 4 << "0000";
}

void TestParameterList::hexDigits()
{
    QFETCH(qint64, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(hex(value, digits), text);
}

void TestParameterList::alarmParameterText_data()
{
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("text");
    QTest::newRow("presets") << "30"
                             << "30"
                             << "0056=30;0028=30";
    // Blanks and tabs around an edit's text are dropped before it is placed after the equals sign.
    QTest::newRow("trimmed") << " 45 "
                             << "\t10"
                             << "0056=45;0028=10";
    // An empty edit still sends its id with nothing after the equals sign; the item is not left
    // out.
    QTest::newRow("empty edits") << ""
                                 << ""
                                 << "0056=;0028=";
    // The text is passed on as typed, with no test that it is a number or positive.
    QTest::newRow("not checked") << "abc"
                                 << "-1"
                                 << "0056=abc;0028=-1";
}

void TestParameterList::alarmParameterText()
{
    QFETCH(QString, duration);
    QFETCH(QString, interval);
    QFETCH(QString, text);
    QCOMPARE(alarmParameters(duration, interval), text);
}

void TestParameterList::fatigueText_data()
{
    QTest::addColumn<Fatigue>("input");
    QTest::addColumn<QString>("text");
    // Minutes are sent as seconds in hex: 3840 is 14400 s or 240 minutes, E100 is 960 minutes and
    // 04B0 is 20. Every item starts with its own semicolon, so the result can be appended to other
    // text.
    QTest::newRow("presets") << Fatigue {} << ";0057|4=3840;0058|4=E100;0059|4=04B0";
    Fatigue none;
    none.continuousOn = none.dailyOn = none.restOn = false;
    // With no item on, the result is wholly empty, without a stray semicolon.
    QTest::newRow("nothing checked") << none << "";
    Fatigue night = none;
    night.nightOn = true;
    night.nightSwitch = false;
    night.nightStart = QTime(23, 30);
    night.nightEnd = QTime(5, 15);
    night.nightContinuous = 0;
    night.nightRest = 20;
    // The value is one run of fields: switch 00, start 233000, end 051500, then two eight-digit
    // hex numbers. Unlike the other items these stay in minutes, so a rest of 20 gives 00000014,
    // and a zero is still written out.
    QTest::newRow("night only") << night << ";F0DB|0=002330000515000000000000000014";
    Fatigue negative = none;
    negative.continuousOn = true;
    negative.continuous = -1;
    // Minus one minute becomes -60 seconds, the same value as in the hexDigits table, and widens
    // the field to eight digits.
    QTest::newRow("negative minutes") << negative << ";0057|4=FFFFFFC4";
    // Three items are on by default, so switching on the warning and the night item completes the
    // set. The order of the items in the text is fixed.
    Fatigue all;
    all.warningOn = true;
    all.nightOn = true;
    QTest::newRow("every item")
        << all
        << ";0057|4=3840;0058|4=E100;0059|4=04B0;005C|4=0708;F0DB|0=01220000060000"
           "0000007800000014";
}

void TestParameterList::fatigueText()
{
    QFETCH(Fatigue, input);
    QFETCH(QString, text);
    QCOMPARE(fatigue(input), text);
}

void TestParameterList::nightSpeedText_data()
{
    QTest::addColumn<NightSpeed>("input");
    QTest::addColumn<QString>("text");
    // After the switch 01 comes the percentage as two hex digits, 80 giving 50, then both times.
    // The day speed follows as a separate item, 100 giving 0064.
    QTest::newRow("defaults") << NightSpeed {} << "F0D6|0=0150220000060000;55|4=0064";
    NightSpeed big;
    big.daySpeed = 1000;
    big.percent = 255;
    // 255 is the largest percentage that fits two hex digits; a larger one would lengthen the
    // field and shift the times behind it.
    QTest::newRow("large values") << big << "F0D6|0=01FF220000060000;55|4=03E8";
    NightSpeed off;
    off.nightSwitch = false;
    off.start = QTime(21, 5);
    off.end = QTime(7, 45);
    // Switching off changes only the leading 01 to 00; times, percentage and day speed are still
    // sent.
    QTest::newRow("switch off") << off << "F0D6|0=0050210500074500;55|4=0064";
}

void TestParameterList::nightSpeedText()
{
    QFETCH(NightSpeed, input);
    QFETCH(QString, text);
    QCOMPARE(nightSpeed(input), text);
}

void TestParameterList::forbiddenText_data()
{
    QTest::addColumn<ForbiddenHours>("input");
    QTest::addColumn<QString>("text");
    QTest::newRow("defaults") << ForbiddenHours {} << "F0D7|0=01020000050000";
    ForbiddenHours off {false, QTime(23, 59), QTime(0, 1)};
    // A span that runs over midnight keeps its start before its end; the times are not swapped or
    // checked.
    QTest::newRow("switch off") << off << "F0D7|0=00235900000100";
}

void TestParameterList::forbiddenText()
{
    QFETCH(ForbiddenHours, input);
    QFETCH(QString, text);
    QCOMPARE(forbiddenHours(input), text);
}

void TestParameterList::autoPhotoText_data()
{
    QTest::addColumn<PhotoGroup>("timed");
    QTest::addColumn<PhotoGroup>("distance");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const PhotoGroup timed {true, {true, true, false, false}, 5, true};
    const PhotoGroup distance {true, {true, false, false, false}, 2, false};
    const PhotoGroup off {};
    // The number is decimal here, not hex: 5 * 131072 + 65536 + 0xF00 + 3 = 724739, where 3 is the
    // bits of the first two channels. The timed part brings its own closing semicolon.
    QTest::newRow("timed only") << timed << off << "64|4=724739;"
                                << "";
    // 2 * 131072 + 65536 + 1 = 327681. With the last field false there is no 0xF00, and the
    // distance part ends without a semicolon, so both parts join by plain appending.
    QTest::newRow("distance only") << off << distance << "65|4=327681"
                                   << "";
    QTest::newRow("both") << timed << distance << "64|4=724739;65|4=327681"
                          << "";
    QTest::newRow("neither") << off << off << ""
                             << "请选择需要自动拍照策略";
    // The distance group is valid in this row, yet the text must stay empty: one incomplete group
    // stops the whole command.
    PhotoGroup noChannel = timed;
    noChannel.channels = {false, false, false, false};
    QTest::newRow("timed without channel") << noChannel << distance << ""
                                           << "请选择需要定时拍照的通道";
    PhotoGroup distanceNoChannel = distance;
    distanceNoChannel.channels = {false, false, false, false};
    QTest::newRow("distance without channel") << off << distanceNoChannel << ""
                                              << "请选择需要定距拍照的通道";
    const PhotoGroup all {true, {true, true, true, true}, 60, true};
    QTest::newRow("every channel, 60")
        << all << off << QStringLiteral("64|4=%1;").arg(15 + 65536 + 60 * 131072 + 0xF00) << "";
}

void TestParameterList::autoPhotoText()
{
    QFETCH(PhotoGroup, timed);
    QFETCH(PhotoGroup, distance);
    QFETCH(QString, text);
    QFETCH(QString, error);
    // Text and error come from a single call, and in each row exactly one of them is empty.
    const AutoPhoto r = autoPhoto(timed, distance);
    QCOMPARE(r.text, text);
    QCOMPARE(r.error, error);
}

void TestParameterList::names_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("heartbeat") << "0001"
                               << "终端心跳";
    // Ids are matched without regard to case.
    QTest::newRow("lower case id") << "005c"
                                   << "疲劳驾驶预警差值s";
    QTest::newRow("speed") << "0055"
                           << "超速速度km/h";
    // An unknown id gives an empty name, which answerRows relies on being distinguishable from a
    // known one.
    QTest::newRow("unknown") << "0099"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestParameterList::names()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QCOMPARE(parameterName(id), name);
}

void TestParameterList::answer_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("unknown left out")
        << "0001=30;0099=5;0056=10" << QStringList {"终端心跳=30", "超速持续时间s=10"};
    QTest::newRow("empty") << "" << QStringList {};
    // 0001 is a known id, but a part without an equals sign yields no row.
    QTest::newRow("no equals sign") << "0001;0029=15" << QStringList {"位置汇报策略s=15"};
    // The split is at the first equals sign, so the value here is a=b.
    QTest::newRow("value with equals") << "0028=a=b" << QStringList {"紧急报警时汇报时间间隔s=a=b"};
}

void TestParameterList::answer()
{
    QFETCH(QString, field);
    QFETCH(QStringList, rows);
    QStringList got;
    // Name and value are joined again so that a whole row, and the order of rows, can be compared
    // as one string list.
    for (const auto &[name, value] : answerRows(field))
        got << name + u'=' + value;
    QCOMPARE(got, rows);
}

// No application object is created, since these tests need neither an event loop nor windows.
QTEST_APPLESS_MAIN(TestParameterList)
#include "tst_parameterlist.moc"

/*
 * Checks the text lines that commands send to devices, the parsing of typed numbers behind them,
 * the followed-device set and the settings kept in an ini file. Most checks come in pairs: a slot
 * ending in _data fills a table, and Qt Test runs the slot of the same name once per row, which
 * reads its columns by name with QFETCH. The sending tests replace the connection and the notice
 * area with lambdas that record what they are given. No slot depends on another, because each
 * builds its own objects and temporary folders.
 */
#include "../fleet/fleetfixture.h"
#include "commands/commandlines.h"
#include "commands/commandtargets.h"
#include "commands/confini.h"
#include "commands/trackingset.h"
#include "core/gbk.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace commandlines;

// Has no fields, so the slots share no state. A column added in a _data slot must match the name
// and type used by QFETCH in its partner, or that row fails at run time and not at compile time.
class TestCommandLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lines_data();
    void lines();
    void interval_data();
    void interval();
    void speedDialog_data();
    void speedDialog();
    void dispatchText_data();
    void dispatchText();
    void dispatchHexLength();
    void tracking_data();
    void tracking();
    void trackingSignals();
    void confNightSpeed_data();
    void confNightSpeed();
    void confForbidden_data();
    void confForbidden();
    void confWriteBack();
    void checkedTargetsInTreeOrder();
    void senderSkipsFailures();
    void cancelAlarmPair_data();
    void cancelAlarmPair();
};

// The builders run while the table is being filled, so the first column already holds the finished
// line and lines() only compares two texts.
void TestCommandLines::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("position") << getDistance("D1") << "CS_GETDISTANCE D1";
    // The minus sign must survive: a negative interval goes into the line as it is and is not
    // clamped to zero.
    QTest::newRow("interval") << gpsInterval("D1", -10) << "SS_GPSINTERVAL D1,-10";
    QTest::newRow("speed") << limitSpeed("D1", 100, 0) << "CS_LIMITSPEED D1,100,0";
    QTest::newRow("message") << gprsMsg("D1", "ab01") << "CS_GPRSMSG D1,ab01";
    QTest::newRow("cancel") << cancelAlarm("D1") << "CS_CANCELALARM D1";
    QTest::newRow("confirm") << confirmAlarm("D1") << "CS_CONFIRMALARM D1";
    QTest::newRow("query") << queryPar("D1") << "CS_QUERYPAR D1";
    QTest::newRow("set") << setPar("D1", "0056=30;0028=30") << "CS_SETPAR D1,0056=30;0028=30";
    // The parameter text passes through untouched, including its leading semicolon and the
    // vertical bar.
    QTest::newRow("set pub") << setParPub("D1", ";0057|4=3840") << "CS_SETPAR_PUB D1,;0057|4=3840";
    // The suffix brings its own comma, so successText adds only the prefix in front of the plate
    // and no separator after it.
    QTest::newRow("notice") << successText("粤B1", ",参数设置发送成功")
                            << "车辆:粤B1,参数设置发送成功";
}

void TestCommandLines::lines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(line, expected);
}

// The seconds column counts only where ok is true; the rejected rows carry a 0 that interval()
// never compares.
void TestCommandLines::interval_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("preset") << "30" << true << qint64(30);
    // Halves go to the even neighbour. Rounding halves up would give 31 here and 45 for the row
    // 44.5, so those two rows tell the two rules apart.
    QTest::newRow("half to even down") << "30.5" << true << qint64(30);
    QTest::newRow("half to even up") << "31.5" << true << qint64(32);
    QTest::newRow("45.5") << "45.5" << true << qint64(46);
    QTest::newRow("44.5") << "44.5" << true << qint64(44);
    QTest::newRow("negative") << "-10" << true << qint64(-10);
    QTest::newRow("zero") << "0" << true << qint64(0);
    // Blanks around the number are accepted, while letters after it, as in 12s, reject the whole
    // text.
    QTest::newRow("blanks") << "  12 " << true << qint64(12);
    QTest::newRow("letters") << "abc" << false << qint64(0);
    QTest::newRow("trailing letters") << "12s" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("point only") << "." << false << qint64(0);
    // Qt's text-to-double conversion accepts "inf" as a number, so a successful conversion is not
    // enough; the result must be finite before it becomes an integer.
    QTest::newRow("infinity") << "inf" << false << qint64(0);
}

void TestCommandLines::interval()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, seconds);
    const auto n = roundedNumber(text);
    QCOMPARE(n.has_value(), ok);
    // Dereferencing an empty optional is undefined behaviour, so the value is read only where the
    // row promises one.
    if (ok)
        QCOMPARE(*n, seconds);
}

void TestCommandLines::speedDialog_data()
{
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("line");
    QTest::newRow("presets") << "100"
                             << "0"
                             << "CS_LIMITSPEED D9,100,0";
    // An unreadable speed does not stop the command: it turns into 0 and the line is still built.
    QTest::newRow("letters as speed") << "abc"
                                      << "20"
                                      << "CS_LIMITSPEED D9,0,20";
    QTest::newRow("rounded speed") << "80.5"
                                   << "7"
                                   << "CS_LIMITSPEED D9,80,7";
    // Seconds follow another rule than speed: 80.5 as a speed is rounded to 80, but 1.5 as seconds
    // is not a whole number and becomes 0.
    QTest::newRow("fraction as seconds") << "90"
                                         << "1.5"
                                         << "CS_LIMITSPEED D9,90,0";
}

void TestCommandLines::speedDialog()
{
    QFETCH(QString, speed);
    QFETCH(QString, seconds);
    QFETCH(QString, line);
    QCOMPARE(limitSpeed("D9", alarmSpeed(speed), alarmSeconds(seconds)), line);
}

// The bytes column counts GBK bytes, where an ASCII letter takes one and a Chinese character two.
// The limit is 255 bytes.
void TestCommandLines::dispatchText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("short") << "你好" << 4;
    QTest::newRow("255 ascii") << QString(255, u'a') << 255;
    QTest::newRow("300 ascii") << QString(300, u'a') << 255;
    // 128 characters need 256 bytes, one too many, so 127 of them remain and give 254.
    QTest::newRow("128 characters") << QString(128, u'中') << 254; // never half a character
    // One ASCII byte shifts the pairs: 1 + 127 * 2 = 255 uses the limit exactly, where the row
    // above has to stop at 254.
    QTest::newRow("odd start") << u'a' + QString(200, u'中') << 255;
}

void TestCommandLines::dispatchText()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    const QString fitted = fitDispatchText(text);
    // Measured after encoding, since the size of a QString counts UTF-16 units and would give 127
    // for the row that takes 254 bytes.
    QCOMPARE(int(gbk::encode(fitted).size()), bytes);
    // The text may lose characters only at its end; nothing is replaced or dropped in between.
    QVERIFY(text.startsWith(fitted));
}

void TestCommandLines::dispatchHexLength()
{
    // 255 bytes padded by the cipher to 256: 512 hex digits.
    const TextCipher cipher;
    const QString line = dispatchLine("D1", fitDispatchText(QString(300, u'x')), cipher);
    QCOMPARE(line.size(), QStringLiteral("CS_GPRSMSG D1,").size() + 512);
    // The prefix "CS_GPRSMSG D1," is 14 characters long, so mid(14) leaves just the hex digits.
    // Decrypting must also remove the padding, giving back 255 characters and not 256.
    QCOMPARE(cipher.decryptFromHex(line.mid(14)), QString(255, u'x'));
}

void TestCommandLines::tracking_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("text");
    // An empty selection gives a lone comma and not an empty text, unlike a set that was never
    // filled, which trackingSignals() checks.
    QTest::newRow("none") << QStringList {} << ",";
    QTest::newRow("one") << QStringList {"D1"} << ",D1,";
    QTest::newRow("two") << QStringList {"D1", "D2"} << ",D1,D2,";
}

void TestCommandLines::tracking()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, text);
    TrackingSet set;
    set.setSelection(devices);
    QCOMPARE(set.text(), text);
    QCOMPARE(set.devices(), devices);
    // Looking up the lower-case form shows that contains() ignores case, although text() and
    // devices() keep the spelling they were given.
    for (const QString &d : devices)
        QVERIFY(set.contains(d.toLower()));
    // Whole numbers only: a prefix of a followed number is not followed.
    QVERIFY(!set.contains(QStringLiteral("D")));
}

void TestCommandLines::trackingSignals()
{
    TrackingSet set;
    QSignalSpy spy(&set, &TrackingSet::changed);
    QVERIFY(set.text().isEmpty());
    // A single number is stored without the surrounding commas that setSelection() writes, yet it
    // must still be matched as a whole.
    set.setSingle("13800001111");
    QCOMPARE(set.text(), QStringLiteral("13800001111"));
    QVERIFY(set.contains("13800001111"));
    // This is the followed number without its last digit, so a plain substring search would
    // wrongly find it.
    QVERIFY(!set.contains("1380000111"));
    set.clear();
    QVERIFY(set.isEmpty());
    QCOMPARE(set.text(), QString());
    // One signal from setSingle() and one from clear(); reading the set emits none. The signal
    // carries the new text.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("13800001111"));
}

// Returns the path for the caller to open. The local QFile closes on return, which flushes the
// content before anything reads it.
static QString writeIni(const QString &dir, const QByteArray &content)
{
    const QString path = confini::path(dir);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    return path;
}

// Empty content means that no file is written at all, so that row shows the defaults: 22:00,
// 06:00, 100 and 80.
void TestCommandLines::confNightSpeed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("values"); // start end day percent
    QTest::addColumn<bool>("error");
    QTest::newRow("no file") << QByteArray() << "22:00 06:00 100 80" << false;
    QTest::newRow("stored") << QByteArray("[YJCS]\ntime1=21:30\ntime2=5:00\nnum1=90\nnum2=70\n")
                            << "21:30 05:00 90 70" << false;
    // The section is found in lower case too. Unreadable numbers fall back to the defaults without
    // an error, whereas an unreadable time reports one.
    QTest::newRow("numbers not numbers")
        << QByteArray("[yjcs]\nnum1=fast\nnum2=\n") << "22:00 06:00 100 80" << false;
    // A bad time ends the reading early: num1=90 is not taken and the day speed is 0, while the
    // percentage keeps its default 80.
    QTest::newRow("first time bad")
        << QByteArray("[YJCS]\ntime1=25:99\nnum1=90\n") << "22:00 06:00 0 80" << true;
    // What was read before the bad value stays: the start is 20:00 from the file, the end is the
    // default 06:00.
    QTest::newRow("second time bad")
        << QByteArray("[YJCS]\ntime1=20:00\ntime2=late\nnum1=90\n") << "20:00 06:00 0 80" << true;
}

void TestCommandLines::confNightSpeed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, values);
    QFETCH(bool, error);
    QTemporaryDir dir;
    const QString path
        = content.isEmpty() ? confini::path(dir.path()) : writeIni(dir.path(), content);
    const auto r = confini::readNightSpeed(IniFile(path));
    const auto &v = r.values;
    QCOMPARE(v.start.toString("hh:mm") + u' ' + v.end.toString("hh:mm") + u' '
            + QString::number(v.daySpeed) + u' ' + QString::number(v.percent),
        values);
    QCOMPARE(!r.error.isEmpty(), error);
}

void TestCommandLines::confForbidden_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("values");
    QTest::addColumn<bool>("error");
    QTest::newRow("no file") << QByteArray() << "02:00 05:00" << false;
    // The end time is stored with seconds, which must be accepted as well as the short form.
    QTest::newRow("stored") << QByteArray("[JXSD]\ntime1=01:15\ntime2=04:45:00\n") << "01:15 04:45"
                            << false;
    QTest::newRow("bad end") << QByteArray("[JXSD]\ntime1=01:15\ntime2=x\n") << "01:15 05:00"
                             << true;
}

void TestCommandLines::confForbidden()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, values);
    QFETCH(bool, error);
    QTemporaryDir dir;
    const QString path
        = content.isEmpty() ? confini::path(dir.path()) : writeIni(dir.path(), content);
    const auto r = confini::readForbidden(IniFile(path));
    QCOMPARE(r.values.start.toString("hh:mm") + u' ' + r.values.end.toString("hh:mm"), values);
    QCOMPARE(!r.error.isEmpty(), error);
}

void TestCommandLines::confWriteBack()
{
    QTemporaryDir dir;
    IniFile ini(confini::path(dir.path()));
    QVERIFY(!ini.exists());
    // The values are given in the order start, end, day speed, percent. The file does not exist
    // yet, so this first write has to create it.
    QVERIFY(confini::writeNightSpeed(ini, {QTime(23, 5), QTime(6, 0), 120, 60}));
    QVERIFY(confini::writeForbidden(ini, {QTime(1, 0), QTime(4, 30)}));
    // Read after the second section was written, so this also shows that writing JXSD leaves the
    // entries of YJCS alone.
    QCOMPARE(ini.read("YJCS", "time1"), QStringLiteral("23:05"));
    QCOMPARE(ini.read("YJCS", "num1"), QStringLiteral("120"));
    QCOMPARE(ini.read("YJCS", "num2"), QStringLiteral("60"));
    QCOMPARE(ini.read("JXSD", "time2"), QStringLiteral("04:30"));
    const auto back = confini::readNightSpeed(ini);
    QCOMPARE(back.values.daySpeed, 120);
    QCOMPARE(back.values.start, QTime(23, 5));
}

// Company > (fleet A > (fleet A1), fleet B); vehicles in several levels.
static void nestedFleet(FleetModel &fleet)
{
    using fixture::vline;
    // Group lines hold the id, the parent id and the name, and the top group has parent 0. Parents
    // come before their children. The last argument of each vehicle line below repeats the parent
    // of its group.
    fleet.lines().applyVehicleInfo(u"G1,0,总公司");
    fleet.lines().applyVehicleInfo(u"G2,G1,一队");
    fleet.lines().applyVehicleInfo(u"G3,G2,一队一组");
    fleet.lines().applyVehicleInfo(u"G4,G1,二队");
    fleet.lines().applyVehicleInfo(vline("G1", "总公司", "V0", "粤A0", "D0", {{1, "0"}}));
    fleet.lines().applyVehicleInfo(vline("G2", "一队", "V1", "粤A1", "D1", {{1, "G1"}}));
    fleet.lines().applyVehicleInfo(vline("G3", "一队一组", "V2", "粤A2", "D2", {{1, "G2"}}));
    fleet.lines().applyVehicleInfo(vline("G4", "二队", "V3", "粤A3", "D3", {{1, "G1"}}));
    fleet.lines().applyVehicleInfo(vline("G4", "二队", "V4", "粤A4", "D4", {{1, "G1"}}));
    fleet.endOfList();
}

void TestCommandLines::checkedTargetsInTreeOrder()
{
    fixture::Fleet f;
    nestedFleet(f.fleet);
    QVERIFY(checkedTargets(f.fleet).isEmpty());
    // A checked group with nothing below checked would be impossible; a group checked
    // alone checks its vehicles.
    f.fleet.setCheckState(f.fleet.treeVehicleById(u"V4"), Qt::Checked);
    f.fleet.setCheckState(f.fleet.groupById(u"G3"), Qt::Checked);
    f.fleet.setCheckState(f.fleet.treeVehicleById(u"V1"), Qt::Checked);
    // The boxes were checked in the order V4, G3, V1, but the result must come as D2, D1, D4. V0
    // and V3 stay unchecked and must not appear, even though V3 shares its group with V4.
    QStringList got;
    for (const CommandTarget &t : checkedTargets(f.fleet))
        got << t.deviceNo + u'/' + t.plate;
    // Tree order: groups before vehicles at each level, depth first.
    QCOMPARE(got, (QStringList {"D2/粤A2", "D1/粤A1", "D4/粤A4"}));
}

void TestCommandLines::senderSkipsFailures()
{
    QStringList sent, notices;
    int calls = 0;
    CommandSender sender(
        [&](const QString &line) {
            ++calls;
            // Refuses one device in the middle, so the test can see whether the loop goes on to
            // the third.
            if (line.contains(u"D2"))
                return false;
            sent << line;
            return true;
        },
        [&](const QString &text) { notices << text; });
    const QList<CommandTarget> targets {{"D1", "P1", 0}, {"D2", "P2", 0}, {"D3", "P3", 0}};
    // The return value counts the lines that went out, 2 of 3, while calls shows that all three
    // were tried.
    QCOMPARE(sender.sendToEach(
                 targets, [](const CommandTarget &t) { return getDistance(t.deviceNo); },
                 ",定位、查询里程命令发送成功"),
        2);
    QCOMPARE(calls, 3);
    QCOMPARE(sent, (QStringList {"CS_GETDISTANCE D1", "CS_GETDISTANCE D3"}));
    QCOMPARE(notices,
        (QStringList {"车辆:P1,定位、查询里程命令发送成功", "车辆:P3,定位、查询里程命令发送成功"}));
}

void TestCommandLines::cancelAlarmPair_data()
{
    QTest::addColumn<bool>("up");
    QTest::newRow("connected") << true;
    QTest::newRow("down") << false;
}

void TestCommandLines::cancelAlarmPair()
{
    QFETCH(bool, up);
    QStringList tried, notices;
    CommandSender sender(
        [&](const QString &line) {
            // Recorded before the result is returned, so refused lines are seen too.
            tried << line;
            return up;
        },
        [&](const QString &text) { notices << text; });
    // The blanks around D7 must be trimmed in both lines. The result is that of the connection,
    // and the notice appears once, only on success.
    QCOMPARE(sender.cancelAlarm({" D7 ", "P7", 0}, "done"), up);
    // The acknowledgement follows whatever became of the first line.
    QCOMPARE(tried, (QStringList {"CS_CANCELALARM D7", "CS_CONFIRMALARM D7"}));
    QCOMPARE(notices, up ? QStringList {"done"} : QStringList {});
}

QTEST_MAIN(TestCommandLines)
#include "tst_commandlines.moc"

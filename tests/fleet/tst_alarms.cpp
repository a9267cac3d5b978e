/*
 * Feeds hand-made vehicle records to AlarmMonitor and checks what comes out: alarm rows, sound
 * starts, overspeed plates, notices and command lines. Rig stands in for the surroundings: its
 * hooks hand the monitor one AlarmListModel, a fake player records the files, and a CommandSender
 * collects the lines in a list. New rows and sounds wait for the event loop, so tests call flush()
 * or processEvents() before they look at either. Table-driven tests cover the matching of alarm
 * texts, the ticker, sorting and the window's first showing.
 */
#include "alarms/alarmlistmodel.h"
#include "alarms/alarmmonitor.h"
#include "commands/commandtargets.h"
#include "core/gbk.h"
#include "core/textcipher.h"
#include "fleetfixture.h"
#include "platform/alarmsound.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Reports success for each start and keeps the paths, so the sound tests need no audio device.
class FakePlayer : public platform::SoundPlayer
{
public:
    bool play(const QString &path) override
    {
        played << path;
        return true;
    }
    void stop() override { ++stops; }
    QStringList played;
    int stops = 0;
};

// The fixed time and speed give cells a known text; 88.456 is picked so that rounding to two
// decimals shows as 88.46.
VehicleRecord vehicle(const QString &dev, const QString &plate, const QString &alarm)
{
    VehicleRecord v;
    v.deviceNo = dev;
    v.plate = plate;
    v.alarm = alarm;
    v.reportTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    v.speed = 88.456;
    v.groupName = QStringLiteral("一队");
    v.driverInfo = QStringLiteral("张三");
    return v;
}

// The monitor with its window side replaced by one model that always exists.
struct Rig
{
    // Declared before the tester, which takes its address and checks the model's signals and
    // indexes through the whole test.
    AlarmListModel rows;
    QAbstractItemModelTester tester {&rows, QAbstractItemModelTester::FailureReportingMode::QtTest};
    AlarmMonitor monitor;
    FakePlayer player;
    int ensured = 0;
    int shown = 0;
    QStringList lines;
    QStringList notices;
    bool up = true;
    // A line is recorded even when up is false, so lines holds attempts and not deliveries. The
    // returned flag is what tells the sender whether the line went out.
    CommandSender sender {[this](const QString &l) {
                              lines << l;
                              return up;
                          },
        [this](const QString &t) { notices << t; }};
    QTemporaryDir dir;

    Rig()
    {
        // The first hook supplies the model and the second stands for showing the window. Separate
        // counters let a test tell a window that was only made from one that was also shown.
        monitor.setWindowHooks(
            [this] {
                ++ensured;
                return &rows;
            },
            [this] { ++shown; });
        monitor.setSoundPlayer(&player);
        // The file has to exist for a sound to start, as the missing.wav case shows; its content
        // does not matter to the fake player.
        const QString wav = dir.filePath(QStringLiteral("alarm.wav"));
        QFile f(wav);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF");
        monitor.setSoundFile(wav);
    }
    void raise(const QString &dev, const QString &plate, const QString &alarm)
    {
        monitor.raise(vehicle(dev, plate, alarm));
    }
    QString cell(int row, int column) { return rows.index(row, column).data().toString(); }
};
} // namespace

// QTest runs each _data slot before the test it is named after. Tests that need a monitor make
// their own Rig, so no rows, plates or settings carry over between them.
class TestAlarms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kindRules_data();
    void kindRules();
    void overspeedList();
    void tickerSteps_data();
    void tickerSteps();
    void reusedRow();
    void rowPerReport();
    void notInKinds();
    void substringWithoutKind();
    void emptyKinds();
    void cells();
    void soundOncePerTurn();
    void soundOffAndBadFile();
    void fiftyFirstOverspeed();
    void cancelOne();
    void cancelAllOncePerVehicle();
    void cancelWhileDisconnected();
    void dispatchToCheckedRows();
    void sorting_data();
    void sorting();
    void csvExport();
    void clearAndPlace();
    void windowAtListEnd_data();
    void windowAtListEnd();
};

// Two separate rules are checked. An alarm raises when its text is found within the kinds text,
// while its kind is the first entry that is found within the alarm. The two look in opposite
// directions, so one can hold without the other.
void TestAlarms::kindRules_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<QString>("kind");
    const QString defaults = AlarmKinds().text();
    QTest::newRow("overspeed") << defaults << "超速报警" << true << "超速报警";
    QTest::newRow("antenna") << defaults << "GPS天线开路报警" << true << "GPS天线开路报警";
    // 超速 is found within 超速报警, so it raises; no entry is found within the shorter 超速, so the kind
    // is empty.
    QTest::newRow("part of a kind") << defaults << "超速" << true << "";
    QTest::newRow("theft inside another") << defaults << "盗警" << true << "盗警";
    QTest::newRow("not chosen") << defaults << "疲劳驾驶报警" << false << "";
    QTest::newRow("combined text") << "手动报警,超速报警"
                                   << "超速报警" << true << "超速报警";
    // An empty string counts as contained in any text, so a plain substring check would let this
    // one raise.
    QTest::newRow("empty alarm") << defaults << "" << false << "";
    QTest::newRow("trailing comma list") << "超速报警,"
                                         << "超速报警" << true << "超速报警";
    QTest::newRow("empty list") << ""
                                << "超速报警" << false << "";
    // Both entries are within 超速报警, and the order of the list decides, not the longer match.
    QTest::newRow("first kind wins") << "报警,超速报警"
                                     << "超速报警" << true << "报警";
}

void TestAlarms::kindRules()
{
    QFETCH(QString, kinds);
    QFETCH(QString, alarm);
    QFETCH(bool, raises);
    QFETCH(QString, kind);
    AlarmKinds k(kinds);
    QCOMPARE(k.raises(alarm), raises);
    QCOMPARE(k.kindOf(alarm), kind);
}

// add() returns false for a plate already listed and leaves the order of first arrival alone, so
// the text stays "A,B".
void TestAlarms::overspeedList()
{
    OverspeedList list;
    QVERIFY(list.add("A"));
    QVERIFY(list.add("B"));
    QVERIFY(!list.add("A"));
    QCOMPARE(list.text(), QStringLiteral("A,B"));
    list.clear();
    QCOMPARE(list.text(), QString());
}

// The text moves two to the left per step. With its right edge at 0 + 98 = 98 it goes on to -2; at
// -3 + 98 = 95 it has passed and starts again at 500. An empty text is put at 96, although it
// stood at 250.
void TestAlarms::tickerSteps_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("next");
    QTest::newRow("moves two") << 300 << 100 << 298;
    QTest::newRow("still touching") << 0 << 98 << -2;
    QTest::newRow("passed the label") << -3 << 98 << 500;
    QTest::newRow("empty stays") << 250 << 0 << 96;
}

void TestAlarms::tickerSteps()
{
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(int, next);
    QCOMPARE(ticker::nextLeft(left, width, 500), next);
}

// A second report with the same vehicle and alarm text raises the count of the existing row, and a
// different text gets a row of its own. The window hook runs for both reports, but the plate list
// changes only once, so its signal comes once.
void TestAlarms::reusedRow()
{
    Rig r;
    QSignalSpy overspeed(&r.monitor, &AlarmMonitor::overspeedChanged);
    r.raise("D1", "粤B1", "超速报警");
    r.raise("D1", "粤B1", "超速报警");
    QCOMPARE(r.rows.rowCount(), 0); // shown at the next turn
    r.rows.flush();
    QCOMPARE(r.rows.rowCount(), 1);
    QCOMPARE(r.cell(0, AlarmListModel::Count), QStringLiteral("2"));
    QCOMPARE(r.monitor.overspeed().text(), QStringLiteral("粤B1"));
    QCOMPARE(overspeed.count(), 1);
    QCOMPARE(r.shown, 2);
    r.raise("D1", "粤B1", "手动报警");
    r.rows.flush();
    QCOMPARE(r.rows.rowCount(), 2);
}

// With reuse off, equal reports are not merged: each has its own row with a count of 1.
void TestAlarms::rowPerReport()
{
    Rig r;
    r.monitor.setReuseRows(false);
    r.raise("D1", "粤B1", "超速报警");
    r.raise("D1", "粤B1", "超速报警");
    r.rows.flush();
    QCOMPARE(r.rows.rowCount(), 2);
    QCOMPARE(r.cell(0, AlarmListModel::Count), QStringLiteral("1"));
    QCOMPARE(r.cell(1, AlarmListModel::Count), QStringLiteral("1"));
}

// An alarm outside the kinds stops before the window hook, so not even the model is asked for. The
// event loop gets a turn first, so that a sound or row put off until then would be seen.
void TestAlarms::notInKinds()
{
    Rig r;
    r.raise("D1", "粤B1", "疲劳驾驶");
    QCoreApplication::processEvents();
    QCOMPARE(r.rows.count(), 0);
    QCOMPARE(r.ensured, 0);
    QCOMPARE(r.monitor.soundsStarted(), 0);
    QCOMPARE(r.monitor.overspeed().text(), QString());
}

void TestAlarms::substringWithoutKind()
{
    // "超速" is within the list, so the window is made and shown, but no kind is within
    // "超速": no row, no sound.
    Rig r;
    r.raise("D1", "粤B1", "超速");
    QCoreApplication::processEvents();
    QCOMPARE(r.ensured, 1);
    QCOMPARE(r.shown, 1);
    QCOMPARE(r.rows.count(), 0);
    QCOMPARE(r.monitor.soundsStarted(), 0);
}

void TestAlarms::emptyKinds()
{
    Rig r;
    r.monitor.setKindsText(QString());
    r.raise("D1", "粤B1", "超速报警");
    QCOMPARE(r.rows.count(), 0);
    QCOMPARE(r.ensured, 0);
}

// Expected texts stand in column order, not in the order on screen: column 8 is displayed at
// position 2. The second-last empty text is column 7, the last is the place, which stays empty
// until setPlace() fills it.
void TestAlarms::cells()
{
    Rig r;
    r.raise("D1", "粤B1", "手动报警");
    r.rows.flush();
    const QStringList expected {
        "1", "粤B1", "2024-05-06 07:08:09", "手动报警", "1", "张三", "88.46", "", "一队", ""};
    for (int c = 0; c < AlarmListModel::ColumnCount; ++c)
        QCOMPARE(r.cell(0, c), expected[c]);
    // The check box belongs to column 0, the serial number; dispatchToChecked() works from this
    // state.
    QCOMPARE(r.rows.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(r.rows.flags(r.rows.index(0, 0)) & Qt::ItemIsUserCheckable);
    QCOMPARE(AlarmListModel::caption(8), QStringLiteral("单位"));
    QCOMPARE(AlarmListModel::displayPosition(8), 2);
    QCOMPARE(AlarmListModel::width(9), 300);
}

// A hundred alarms within one turn of the event loop start the sound once. The later report for D1
// only reuses a row, yet it sounds again because it falls in a new turn.
void TestAlarms::soundOncePerTurn()
{
    Rig r;
    for (int i = 0; i < 100; ++i)
        r.raise(QStringLiteral("D%1").arg(i), QStringLiteral("P%1").arg(i), "断电报警");
    QCoreApplication::processEvents();
    QCOMPARE(r.monitor.soundsStarted(), 1);
    QCOMPARE(r.player.played, QStringList {r.monitor.soundFile()});
    r.raise("D1", "P1", "断电报警");
    QCoreApplication::processEvents();
    QCOMPARE(r.monitor.soundsStarted(), 2);
}

void TestAlarms::soundOffAndBadFile()
{
    Rig r;
    r.monitor.setSoundOn(false);
    r.raise("D1", "P1", "断电报警");
    QCoreApplication::processEvents();
    QCOMPARE(r.monitor.soundsStarted(), 0);
    r.monitor.setSoundOn(true);
    // No such file is made in the rig's folder, so the sound is on but nothing can be started.
    r.monitor.setSoundFile(r.dir.filePath("missing.wav"));
    r.raise("D1", "P1", "断电报警");
    QCoreApplication::processEvents();
    QCOMPARE(r.monitor.soundsStarted(), 0);
    const QString mp3 = r.dir.filePath("alarm.mp3");
    QFile(r.monitor.soundFile()).copy(mp3);
    r.monitor.setSoundFile(mp3);
    r.raise("D1", "P1", "断电报警");
    QCoreApplication::processEvents();
    QCOMPARE(r.monitor.soundsStarted(), 0);
    // The reports share vehicle and alarm text, so they end in one row; the sound settings have no
    // part in that.
    QCOMPARE(r.rows.count(), 1);
}

// The list holds 50 plates. P51 pushes out the oldest, P1, so it then runs from P2 to P51.
void TestAlarms::fiftyFirstOverspeed()
{
    Rig r;
    for (int i = 1; i <= 51; ++i)
        r.raise(QStringLiteral("D%1").arg(i), QStringLiteral("P%1").arg(i), "超速报警");
    const QStringList plates = r.monitor.overspeed().plates();
    QCOMPARE(plates.size(), 50);
    QCOMPARE(plates.first(), QStringLiteral("P2"));
    QCOMPARE(plates.last(), QStringLiteral("P51"));
    // Only the exact text counts.
    r.raise("D99", "P99", "超速报警2");
    QVERIFY(!r.monitor.overspeed().plates().contains("P99"));
}

// Cancelling works on the vehicle, not on the single row: row 0 belongs to D1, so row 2 is marked
// as well, while the D2 row between them keeps its text. The cells are read without a flush, so
// cancelRow() itself has to bring in the waiting rows.
void TestAlarms::cancelOne()
{
    Rig r;
    r.raise("D1", "P1", "超速报警");
    r.raise("D2", "P2", "盗警");
    r.raise("D1", "P1", "手动报警");
    r.monitor.cancelRow(r.rows, 0, r.sender);
    QCOMPARE(r.lines, (QStringList {"CS_CANCELALARM D1", "CS_CONFIRMALARM D1"}));
    QCOMPARE(r.notices, QStringList {"车辆 P1 发送解除报警成功"});
    QCOMPARE(r.cell(0, AlarmListModel::Alarm), QStringLiteral("超速报警_已解除"));
    QCOMPARE(r.cell(2, AlarmListModel::Alarm), QStringLiteral("手动报警_已解除"));
    QCOMPARE(r.cell(1, AlarmListModel::Alarm), QStringLiteral("盗警"));
    // A cancelled row sends nothing again; a reused cancelled row stays cancelled.
    r.monitor.cancelRow(r.rows, 2, r.sender);
    // The row now shows the text with its suffix, yet a new report with the plain text must still
    // find it: the count goes to 2 and the row stays cancelled.
    r.raise("D1", "P1", "超速报警");
    r.rows.flush();
    QCOMPARE(r.lines.size(), 2);
    QCOMPARE(r.cell(0, AlarmListModel::Alarm), QStringLiteral("超速报警_已解除"));
    QCOMPARE(r.cell(0, AlarmListModel::Count), QStringLiteral("2"));
    r.monitor.cancelRow(r.rows, 7, r.sender); // no such row
    QCOMPARE(r.lines.size(), 2);
}

// Three rows of D1 and one of D2 give two pairs of lines and two notices, one for each vehicle and
// not for each row.
void TestAlarms::cancelAllOncePerVehicle()
{
    Rig r;
    r.monitor.setReuseRows(false);
    for (int i = 0; i < 3; ++i)
        r.raise("D1", "P1", "超速报警");
    r.raise("D2", "P2", "盗警");
    // Made after the alarms are raised, so the signal from adding P1 is not counted and the single
    // one comes from emptying the list.
    QSignalSpy overspeed(&r.monitor, &AlarmMonitor::overspeedChanged);
    r.monitor.cancelAll(r.rows, r.sender);
    QCOMPARE(r.lines,
        (QStringList {
            "CS_CANCELALARM D1", "CS_CONFIRMALARM D1", "CS_CANCELALARM D2", "CS_CONFIRMALARM D2"}));
    QCOMPARE(r.notices.size(), 2);
    for (int i = 0; i < 4; ++i)
        QVERIFY(r.cell(i, AlarmListModel::Alarm).endsWith(u"_已解除"));
    QCOMPARE(r.monitor.overspeed().text(), QString());
    QCOMPARE(overspeed.count(), 1);
    // Every row is marked by now, so a second run finds nothing to send and the four lines stay
    // four.
    r.monitor.cancelAll(r.rows, r.sender);
    QCOMPARE(r.lines.size(), 4);
}

// A failed send must leave the row unmarked and give no notice. Otherwise the row would count as
// cancelled and the second try, with the link up, would send nothing.
void TestAlarms::cancelWhileDisconnected()
{
    Rig r;
    r.up = false;
    r.raise("D1", "P1", "超速报警");
    r.monitor.cancelAll(r.rows, r.sender);
    QCOMPARE(r.notices, QStringList {});
    QCOMPARE(r.cell(0, AlarmListModel::Alarm), QStringLiteral("超速报警"));
    r.up = true;
    r.monitor.cancelRow(r.rows, 0, r.sender);
    QCOMPARE(r.cell(0, AlarmListModel::Alarm), QStringLiteral("超速报警_已解除"));
}

// Rows 0 and 2 are both D1 and row 3 is D3, so three checked rows make two messages; D2 in row 1
// is left out.
void TestAlarms::dispatchToCheckedRows()
{
    Rig r;
    r.monitor.setReuseRows(false);
    r.raise("D1", "P1", "超速报警");
    r.raise("D2", "P2", "盗警");
    r.raise("D1", "P1", "超速报警");
    r.raise("D3", "P3", "盗警");
    r.rows.flush();
    QVERIFY(r.rows.setData(r.rows.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(r.rows.setData(r.rows.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(r.rows.setData(r.rows.index(3, 0), Qt::Checked, Qt::CheckStateRole));
    const TextCipher cipher;
    const QString text(300, u'x');
    QCOMPARE(r.monitor.dispatchToChecked(r.rows, text, cipher, r.sender), 2);
    QCOMPARE(r.lines.size(), 2);
    QVERIFY(r.lines[0].startsWith(u"CS_GPRSMSG D1,"));
    QVERIFY(r.lines[1].startsWith(u"CS_GPRSMSG D3,"));
    // "CS_GPRSMSG D1," is 14 characters long, so the hex text begins at index 14. It decrypts to
    // 255 characters, as the text of 300 is cut before it is encrypted.
    QCOMPARE(cipher.decryptFromHex(r.lines[0].mid(14)), QString(255, u'x'));
    QCOMPARE(r.notices, (QStringList {"车辆:P1,调度短信发送成功", "车辆:P3,调度短信发送成功"}));
    r.rows.setAllChecked(false);
    QCOMPARE(r.monitor.dispatchToChecked(r.rows, "hi", cipher, r.sender), 0);
    r.rows.setAllChecked(true);
    // An empty text sends nothing, even with all rows checked.
    QCOMPARE(r.monitor.dispatchToChecked(r.rows, "", cipher, r.sender), 0);
}

// The rows start as c, a, B with counts 1, 2 and 3. One click sorts upwards and a second on the
// same column turns the order round.
void TestAlarms::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("plates");
    // Plates compare without regard to case; by character code, B would come before a.
    QTest::newRow("plate") << int(AlarmListModel::Plate) << 1 << "a,B,c";
    QTest::newRow("plate flipped") << int(AlarmListModel::Plate) << 2 << "c,B,a";
    QTest::newRow("count") << int(AlarmListModel::Count) << 1 << "c,a,B";
    QTest::newRow("time") << int(AlarmListModel::ReportTime) << 1 << "B,c,a";
    // All three records have the same speed, so the sort must leave equal rows in their order.
    QTest::newRow("speed keeps order") << int(AlarmListModel::Speed) << 1 << "c,a,B";
    QTest::newRow("serial does nothing") << int(AlarmListModel::Serial) << 2 << "c,a,B";
    QTest::newRow("count flipped") << int(AlarmListModel::Count) << 2 << "B,a,c";
    QTest::newRow("time flipped") << int(AlarmListModel::ReportTime) << 2 << "a,c,B";
    QTest::newRow("driver") << int(AlarmListModel::DriverInfo) << 1 << "a,B,c";
    QTest::newRow("driver flipped") << int(AlarmListModel::DriverInfo) << 2 << "c,B,a";
    QTest::newRow("group") << int(AlarmListModel::Group) << 1 << "B,c,a";
    QTest::newRow("group flipped") << int(AlarmListModel::Group) << 2 << "a,c,B";
    // Turning the order round must not reverse equal rows either, so c, a, B also survives a
    // second click.
    QTest::newRow("alarm, all alike") << int(AlarmListModel::Alarm) << 2 << "c,a,B";
}

void TestAlarms::sorting()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QString, plates);
    Rig r;
    // Time, driver and group give three different orders: by time B, c, a, by driver a, B, c. A
    // sort on the wrong column therefore shows up in most of the table's rows.
    VehicleRecord c = vehicle("D3", "c", "盗警");
    c.reportTime = c.reportTime.addSecs(10);
    c.driverInfo = QStringLiteral("z");
    c.groupName = QStringLiteral("2");
    VehicleRecord a = vehicle("D1", "a", "盗警");
    a.reportTime = a.reportTime.addSecs(20);
    a.driverInfo = QStringLiteral("x");
    a.groupName = QStringLiteral("3");
    VehicleRecord b = vehicle("D2", "B", "盗警");
    b.driverInfo = QStringLiteral("y");
    b.groupName = QStringLiteral("1");
    // Repeated reports reuse their row, which is how a gets a count of 2 and B a count of 3 while
    // only three rows exist.
    r.monitor.raise(c);
    r.monitor.raise(a);
    r.monitor.raise(a);
    r.monitor.raise(b);
    r.monitor.raise(b);
    r.monitor.raise(b);
    r.rows.flush();
    // The operator's selection: the second row, vehicle "a".
    QItemSelectionModel selection(&r.rows);
    // The selection model holds persistent indexes, so it follows vehicle a only if the model
    // remaps them with each sort.
    selection.setCurrentIndex(r.rows.index(1, AlarmListModel::Plate),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    for (int i = 0; i < clicks; ++i) {
        r.rows.sortBy(column);
        // The selection stays on its alarm through every sort.
        const QModelIndexList selected = selection.selectedRows(AlarmListModel::Plate);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data().toString(), QStringLiteral("a"));
        QCOMPARE(selection.currentIndex().column(), int(AlarmListModel::Plate));
        QCOMPARE(selection.currentIndex().data().toString(), QStringLiteral("a"));
        // Compares the stored row with the index, so that the cells and the data behind them are
        // known to have moved together.
        QCOMPARE(r.rows.row(selection.currentIndex().row())->deviceNo, QStringLiteral("D1"));
    }
    QStringList got;
    for (int i = 0; i < r.rows.rowCount(); ++i)
        got << r.cell(i, AlarmListModel::Plate);
    QCOMPARE(got.join(u','), plates);
    // The serial number is the position in the list and does not travel with the alarm: whichever
    // row comes first shows 1.
    QCOMPARE(r.cell(0, AlarmListModel::Serial), QStringLiteral("1"));
}

// The export is GBK text with every cell in quotes, a comma after the last cell too, and CRLF at
// each line end. Cancelling first brings in the waiting row and shows that the marked alarm text
// is what gets written.
void TestAlarms::csvExport()
{
    Rig r;
    r.raise("D1", "粤B1", "超速报警");
    r.monitor.cancelRow(r.rows, 0, r.sender);
    const QString path = r.dir.filePath("out.csv");
    QVERIFY(r.rows.exportCsv(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = gbk::decode(f.readAll());
    QCOMPARE(text,
        QStringLiteral("\"序号\",\"车牌\",\"更新时间\",\"警情\",\"次数\",\"随车电话\",\"速度\","
                       "\"位置\",\"单位\",\"位置\",\r\n"
                       "\"1\",\"粤B1\",\"2024-05-06 07:08:09\",\"超速报警_已解除\",\"1\","
                       "\"张三\",\"88.46\",\"\",\"一队\",\"\",\r\n"));
}

void TestAlarms::windowAtListEnd_data()
{
    QTest::addColumn<bool>("docked");
    QTest::addColumn<int>("shownAtEnd");
    QTest::newRow("docked: shown with the list") << true << 1;
    QTest::newRow("free: waits for the first alarm") << false << 0;
}

// The end of the vehicle list asks for the window in both modes but shows it only when docked. The
// first alarm then adds one showing either way: 2 in all when docked, 1 when free.
void TestAlarms::windowAtListEnd()
{
    QFETCH(bool, docked);
    QFETCH(int, shownAtEnd);
    Rig r;
    r.monitor.setDocked(docked);
    r.monitor.listComplete();
    // Checked before the alarm is raised, because raising calls the same hook again.
    QCOMPARE(r.ensured, 1);
    QCOMPARE(r.shown, shownAtEnd);
    r.raise("D1", "粤B1", "超速报警");
    QCOMPARE(r.shown, shownAtEnd + 1);
}

// A place is set by the row's id, not its position, so one that arrives after the rows were
// cleared cannot land on another alarm.
void TestAlarms::clearAndPlace()
{
    Rig r;
    r.raise("D1", "P1", "超速报警");
    r.rows.flush();
    const quint64 id = r.rows.row(0)->id;
    r.rows.setPlace(id, QStringLiteral("福田区"));
    QCOMPARE(r.cell(0, AlarmListModel::Place), QStringLiteral("福田区"));
    r.rows.clearRows();
    QCOMPARE(r.rows.rowCount(), 0);
    r.rows.setPlace(id, QStringLiteral("gone")); // the row has gone: nothing happens
    // The same alarm starts again at a count of 1, so clearing also has to forget which row it
    // would have reused.
    r.raise("D1", "P1", "超速报警");
    r.rows.flush();
    QCOMPARE(r.cell(0, AlarmListModel::Count), QStringLiteral("1"));
}

// Creates the application object that event processing needs. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAlarms)
#include "tst_alarms.moc"

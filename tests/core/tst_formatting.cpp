/*
 * Checks how times, numbers and CSV lines are turned into text, mostly from tables of input and
 * expected result. Two rounding rules stand side by side: fixed2 rounds the exact binary value as
 * printf does, while roundHalfEven with decimals goes by the decimal digits one would write, so
 * 2.675 gives 2.67 in one and 2.68 in the other. The tests share no data. The process locale is
 * the one global state changed, and that test puts it back at its end.
 */
#include "core/csvwriter.h"
#include "core/formatting.h"
#include "core/gbk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>

class TestFormatting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dateTimes();
    void fixed2_data();
    void fixed2();
    void fixed2IgnoresProcessLocale();
    void roundToInteger_data();
    void roundToInteger();
    void roundToDecimals_data();
    void roundToDecimals();
    void shortest_data();
    void shortest();
    void csvWritesGbkLines();
    void csvReportsFailure();
};

void TestFormatting::dateTimes()
{
    const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 2));
    QCOMPARE(fmt::dateTimeText(t), QStringLiteral("2024-03-07 09:05:02"));
    QCOMPARE(fmt::timeText(t), QStringLiteral("09:05:02"));
    QCOMPARE(fmt::timeText(QTime(23, 59, 0)), QStringLiteral("23:59:00"));
    QCOMPARE(fmt::hourMinuteText(t), QStringLiteral("09:05"));
}

// A double is seldom exactly the number written. 2.675 is stored a little lower and goes down,
// while 0.125 and 0.375 are exact, so they are true ties and go to the even digit: 0.12 and 0.38.
// The last row keeps the minus sign of a value that rounds to zero.
void TestFormatting::fixed2_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("integer") << 120.0 << "120.00";
    QTest::newRow("negative") << -3.14159 << "-3.14";
    QTest::newRow("round up") << 1.006 << "1.01";
    QTest::newRow("binary below half") << 2.675 << "2.67"; // 2.67499999...
    QTest::newRow("binary below half 2") << 1.005 << "1.00";
    QTest::newRow("exact tie to even") << 0.125 << "0.12";
    QTest::newRow("exact tie to even 2") << 0.375 << "0.38";
    QTest::newRow("large") << 123456789.987 << "123456789.99";
    QTest::newRow("tiny negative") << -0.001 << "-0.00";
}

void TestFormatting::fixed2()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(fmt::fixed2(value), text);
    // Same as the C library's printf in the C locale.
    char buf[64];
    // snprintf follows LC_NUMERIC, so this comparison holds while the process is in the C locale,
    // where a program starts.
    std::snprintf(buf, sizeof buf, "%.2f", value);
    QCOMPARE(fmt::fixed2(value), QString::fromLatin1(buf));
}

void TestFormatting::fixed2IgnoresProcessLocale()
{
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text that old points to.
    const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
    // A setlocale call that fails changes nothing, so skipping here needs no restoring. Both
    // locales write a decimal comma, which would show up as 1,50 if the process locale were used.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        QSKIP("no comma-decimal locale installed");
    QCOMPARE(fmt::fixed2(1.5), QStringLiteral("1.50"));
    QCOMPARE(fmt::shortestDouble(1.5), QStringLiteral("1.5"));
    std::setlocale(LC_NUMERIC, saved.constData());
}

void TestFormatting::roundToInteger_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("3.5") << 3.5 << qint64(4);
    QTest::newRow("-0.5") << -0.5 << qint64(0);
    QTest::newRow("-1.5") << -1.5 << qint64(-2);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("2.4999") << 2.4999 << qint64(2);
    QTest::newRow("2.5001") << 2.5001 << qint64(3);
    QTest::newRow("-2.6") << -2.6 << qint64(-3);
    // The largest double below one half. Adding 0.5 and cutting off would give 1 here, because the
    // sum itself rounds up to 1.
    QTest::newRow("just below half") << 0.49999999999999994 << qint64(0);
    // One above 2 to the 52nd, where doubles have no fraction left. Adding 0.5 would round to the
    // neighbour ending in 8.
    QTest::newRow("big") << 4503599627370497.0 << qint64(4503599627370497);
    // Values beyond the range of qint64 stop at its limits, and the next rows do the same for the
    // low end and turn NaN into 0. A plain cast would be undefined for these.
    QTest::newRow("overflow") << 1e300 << std::numeric_limits<qint64>::max();
    QTest::newRow("underflow") << -1e300 << std::numeric_limits<qint64>::min();
    QTest::newRow("nan") << std::nan("") << qint64(0);
}

void TestFormatting::roundToInteger()
{
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QCOMPARE(fmt::roundHalfEven(value), rounded);
}

// A tie looks at the last digit kept: 2.665 has an even 6 and stays at 2.66, 2.675 has an odd 7
// and goes to 2.68. Any further digit ends the tie, so 2.6651 goes up. A carry may run through, as
// in 9.995 to 10.
void TestFormatting::roundToDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("rounded");
    QTest::newRow("0.125 -> 0.12") << 0.125 << 2 << 0.12;
    QTest::newRow("0.135 -> 0.14") << 0.135 << 2 << 0.14;
    QTest::newRow("2.675 -> 2.68") << 2.675 << 2 << 2.68;
    QTest::newRow("2.665 -> 2.66") << 2.665 << 2 << 2.66;
    QTest::newRow("2.6651 -> 2.67") << 2.6651 << 2 << 2.67;
    QTest::newRow("-2.675 -> -2.68") << -2.675 << 2 << -2.68;
    QTest::newRow("9.995 -> 10") << 9.995 << 2 << 10.0;
    QTest::newRow("99.5 -> 100") << 99.5 << 0 << 100.0;
    QTest::newRow("98.5 -> 98") << 98.5 << 0 << 98.0;
    QTest::newRow("short stays") << 1.5 << 3 << 1.5;
    QTest::newRow("coordinate 5 places") << 116.397455 << 5 << 116.39746;
    QTest::newRow("coordinate 5 places even") << 116.397445 << 5 << 116.39744;
    QTest::newRow("zero") << 0.0 << 2 << 0.0;
}

void TestFormatting::roundToDecimals()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, rounded);
    // QCOMPARE allows doubles a tiny relative difference, far smaller than one step of the
    // rounding tested here.
    QCOMPARE(fmt::roundHalfEven(value, decimals), rounded);
}

// The fewest digits that still read back as the same double: 0.1 stays short, but 0.1 + 0.2 needs
// 17 digits to differ from 0.3. Negative zero loses its sign, and very small or large values take
// an exponent of at least two digits.
void TestFormatting::shortest_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("coordinate") << 116.3975 << "116.3975";
    QTest::newRow("latitude") << 39.908722 << "39.908722";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("integer") << 120.0 << "120";
    QTest::newRow("negative") << -73.5 << "-73.5";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("sum") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("small ordinary") << 0.0001 << "0.0001";
    QTest::newRow("very small") << 1e-7 << "1e-07";
    QTest::newRow("very large") << 1e20 << "1e+20";
}

void TestFormatting::shortest()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(fmt::shortestDouble(value), text);
    QCOMPARE(text.toDouble(), value);
}

void TestFormatting::csvWritesGbkLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    CsvWriter csv;
    QVERIFY(csv.open(path));
    QVERIFY(csv.writeLine(QStringLiteral("车牌,时间")));
    QVERIFY(csv.writeLine(QStringLiteral("京A12345,2024-01-01 10:00:00")));
    // Closed before the file is read back, so nothing is left in a write buffer. The expected
    // bytes show that writeLine adds \r\n after each line, the last included.
    QVERIFY(csv.close());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(
        f.readAll(), gbk::encode(QStringLiteral("车牌,时间\r\n京A12345,2024-01-01 10:00:00\r\n")));
}

void TestFormatting::csvReportsFailure()
{
    QTemporaryDir dir;
    CsvWriter csv;
    // The folders do not exist, so opening fails. The later calls on the unopened writer must
    // return false as well, so a caller that checks close() alone still learns of the failure.
    QVERIFY(!csv.open(dir.filePath(QStringLiteral("no/such/folder/out.csv"))));
    QVERIFY(!csv.errorString().isEmpty());
    QVERIFY(!csv.writeLine(QStringLiteral("x")));
    QVERIFY(!csv.close());
}

QTEST_APPLESS_MAIN(TestFormatting)
#include "tst_formatting.moc"

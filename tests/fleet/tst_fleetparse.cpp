/*
 * Checks the text parsers for field lists, numbers and report times, and the helpers that store a
 * parsed time or text into an existing value. Each table slot feeds the slot of the same name, and
 * failing input must leave the output variable as it was. The time checks take QDateTime in the
 * process's local zone as the yardstick, so they depend on TZ: it is set before the first test,
 * and the test across clock changes switches it per row and puts it back.
 */
#include "fleet/fleetparse.h"

#include <QTest>
#include <ctime>

class TestFleetParse : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void split_data();
    void split();
    void numbers_data();
    void numbers();
    void reportTime_data();
    void reportTime();
    void reportTimeAcrossChanges_data();
    void reportTimeAcrossChanges();
    void assignReusesBuffer();
};

void TestFleetParse::initTestCase()
{
    // A zone with summer time, so that the cached offsets are checked across a change.
    qputenv("TZ", "Europe/Berlin");
    // Setting the variable alone does not change the zone the C library works with; tzset makes it
    // read TZ again.
    tzset();
}

// Here count is the number of fields in the text, while stored lists only those that fit the three
// slots the test passes in: five fields give a count of 5 and three stored texts.
void TestFleetParse::split_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("stored");
    // An empty text is one empty field, not none.
    QTest::newRow("empty") << "" << 1 << QStringList {""};
    QTest::newRow("three") << "a,b,c" << 3 << QStringList {"a", "b", "c"};
    QTest::newRow("empty fields") << ",x," << 3 << QStringList {"", "x", ""};
    QTest::newRow("beyond max counted") << "1,2,3,4,5" << 5 << QStringList {"1", "2", "3"};
}

void TestFleetParse::split()
{
    QFETCH(QString, arg);
    QFETCH(int, count);
    QFETCH(QStringList, stored);
    QStringView f[3];
    QCOMPARE(fleetparse::splitFields(arg, f, 3), count);
    // Runs over stored, not count: with five fields a loop to count would read past the end of f.
    for (qsizetype i = 0; i < stored.size(); ++i)
        QCOMPARE(f[i].toString(), stored[i]);
}

void TestFleetParse::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "113.25" << true << 113.25;
    QTest::newRow("negative") << "-3" << true << -3.0;
    QTest::newRow("plus and blanks") << " +7.5 " << true << 7.5;
    QTest::newRow("exponent") << "1e2" << true << 100.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "12a" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("comma decimal") << "1,5" << false << 0.0;
    QTest::newRow("wide digits") << "１２" << false << 0.0;
}

void TestFleetParse::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // A start value found in no row, so a parser that writes before it refuses the text is caught.
    double v = -99;
    QCOMPARE(fleetparse::parseDouble(text, v), ok);
    QCOMPARE(v, ok ? value : -99.0);
    int i = -5;
    const bool isInt = fleetparse::parseInt(text, i);
    // Nothing is asked of parseInt for valid numbers, since 113.25 or 1e2 need not be an int; what
    // is no double must be no int either.
    if (!ok)
        QVERIFY(!isInt && i == -5);
}

void TestFleetParse::reportTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: does not convert
    QTest::newRow("underscore") << "2024-05-01_10:20:30"
                                << "2024-05-01 10:20:30";
    QTest::newRow("blank") << "2024-05-01 10:20:30"
                           << "2024-05-01 10:20:30";
    QTest::newRow("slash date with underscore") << "2024/05/01_08:09:10"
                                                << "2024-05-01 08:09:10";
    QTest::newRow("slash stands for blank") << "2024-05-01/10:20:30"
                                            << "2024-05-01 10:20:30";
    // The first two slashes part the date and the third stands for the blank before the time;
    // single digits are accepted.
    QTest::newRow("all slashes") << "2024/5/1/7:08:09"
                                 << "2024-05-01 07:08:09";
    QTest::newRow("short month and day") << "2024-5-1_7:08"
                                         << "2024-05-01 07:08:00";
    QTest::newRow("date only") << "2024-05-01"
                               << "2024-05-01 00:00:00";
    QTest::newRow("dots") << "2024.05.01_10:20:30"
                          << "2024-05-01 10:20:30";
    // Later checks read whole seconds, so this row proves that a fraction is accepted, not that it
    // is kept.
    QTest::newRow("milliseconds") << "2024-05-01_10:20:30.5"
                                  << "2024-05-01 10:20:30";
    QTest::newRow("before summer time") << "2024-03-31_01:30:00"
                                        << "2024-03-31 01:30:00";
    // Berlin skips from 02:00 to 03:00 that night: 01:30 is at UTC+1 and 03:30 at UTC+2, so the
    // two readings are one real hour apart, not two.
    QTest::newRow("after summer time") << "2024-03-31_03:30:00"
                                       << "2024-03-31 03:30:00";
    QTest::newRow("winter again") << "2024-10-27_04:10:00"
                                  << "2024-10-27 04:10:00";
    QTest::newRow("garbage") << "yesterday"
                             << "";
    QTest::newRow("bad month") << "2024-13-01_10:00:00"
                               << "";
    QTest::newRow("bad hour") << "2024-05-01_25:00:00"
                              << "";
    QTest::newRow("trailing text") << "2024-05-01_10:00:00x"
                                   << "";
    QTest::newRow("day first") << "01-05-2024_10:00:00"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFleetParse::reportTime()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QDateTime before(QDate(2000, 1, 2), QTime(3, 4, 5));
    QDateTime t = before;
    const bool ok = fleetparse::parseReportTime(text, t);
    QCOMPARE(ok, !expected.isEmpty());
    fleetparse::Stamp stamp;
    QCOMPARE(fleetparse::parseReportStamp(text, stamp), ok);
    if (ok) {
        QCOMPARE(stamp.msecs, t.toMSecsSinceEpoch());
        // Stored in place into an existing value, or fresh: the same moment and wall clock.
        QDateTime reused = t;
        // Moves the value to another moment first, so that an assignment that did nothing would
        // show.
        reused.setMSecsSinceEpoch(0);
        fleetparse::assignStamp(reused, stamp);
        QCOMPARE(reused.toString("yyyy-MM-dd hh:mm:ss"), expected);
        QDateTime fresh;
        fleetparse::assignStamp(fresh, stamp);
        QCOMPARE(fresh.toString("yyyy-MM-dd hh:mm:ss"), expected);
        QCOMPARE(fresh, reused);
        QCOMPARE(t.toString("yyyy-MM-dd hh:mm:ss"), expected);
        // The same moment as a local time of that wall-clock reading.
        const QDateTime local = QDateTime::fromString(expected, "yyyy-MM-dd hh:mm:ss");
        QCOMPARE(t.toSecsSinceEpoch(), local.toSecsSinceEpoch());
    } else {
        QCOMPARE(t, before);
    }
}

void TestFleetParse::reportTimeAcrossChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::newRow("Berlin, spring") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29);
    QTest::newRow("Berlin, autumn") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25);
    // Half-hour changes that do not fall on the hour.
    QTest::newRow("Lord Howe, spring") << QByteArray("Australia/Lord_Howe") << QDate(2026, 10, 4);
    QTest::newRow("Lord Howe, autumn") << QByteArray("Australia/Lord_Howe") << QDate(2026, 4, 5);
}

void TestFleetParse::reportTimeAcrossChanges()
{
    // Every minute around a change reads as the local time QDateTime gives for that reading:
    // the same moment, the same offset, the same wall clock.
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    qputenv("TZ", zone);
    tzset();
    int checked = 0;
    // Six hours of 60 minutes at two seconds each make 720 readings. If QDateTime refuses the hour
    // skipped in Berlin, 120 drop out and 600 stay, which is the bound checked after the loop.
    for (int minute = 0; minute < 6 * 60; ++minute) {
        for (const int second : {0, 59}) {
            const QTime time(minute / 60, minute % 60, second);
            const QDateTime local(day, time, Qt::LocalTime);
            const QString text = day.toString(u"yyyy-MM-dd_"_qs) + time.toString(u"hh:mm:ss"_qs);
            fleetparse::Stamp stamp;
            const bool ok = fleetparse::parseReportStamp(text, stamp);
            QDateTime t;
            QCOMPARE(fleetparse::parseReportTime(text, t), ok);
            if (!local.isValid()) {
                QVERIFY2(!ok, qPrintable(text));
                continue;
            }
            QVERIFY2(ok, qPrintable(text));
            QCOMPARE(stamp.msecs, local.toMSecsSinceEpoch());
            // In the hour that autumn repeats, one reading fits two moments; this pins the parser
            // to the one QDateTime picks.
            QCOMPARE(stamp.offset, local.offsetFromUtc());
            QCOMPARE(t.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
            QCOMPARE(t.offsetFromUtc(), local.offsetFromUtc());
            QDateTime assigned;
            fleetparse::assignStamp(assigned, stamp);
            QCOMPARE(assigned.toString(u"yyyy-MM-dd hh:mm:ss"_qs),
                local.toString(u"yyyy-MM-dd hh:mm:ss"_qs));
            ++checked;
        }
    }
    QVERIFY(checked >= 600);
    // Puts back the zone of initTestCase for the tests that follow.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestFleetParse::assignReusesBuffer()
{
    QString s = QStringLiteral("abcdef").toUpper(); // own buffer
    const QChar *buffer = s.constData();
    fleetparse::assignText(s, u"xyz");
    QCOMPARE(s, QStringLiteral("xyz"));
    // Three characters fit into the room of six, so the text is written in place and the address
    // stays.
    QCOMPARE(s.constData(), buffer);
    // From here two strings share one buffer; writing in place would change both, so assignText
    // has to give s a buffer of its own.
    QString shared = s;
    fleetparse::assignText(s, u"other text!");
    QCOMPARE(s, QStringLiteral("other text!"));
    QCOMPARE(shared, QStringLiteral("xyz"));
}

QTEST_APPLESS_MAIN(TestFleetParse)
#include "tst_fleetparse.moc"

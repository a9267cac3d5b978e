// The charts beside "里程查询" and "报警信息查询" draw what the tables list, in the tables' order.
#include "queries/historyqueries.h"
#include "queries/ui/alarmquerywindow.h"
#include "queries/ui/mileagequerywindow.h"
#include "queries/ui/statchartpanel.h"
#include "service/listreply.h"

#include <QChartView>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {
// Each window in these tests is built on this context, so the rows it charts are just those the
// test appends itself.
QueryContext refusedContext()
{
    QueryContext c;
    // Nothing listens here: the window's own type request fails at once.
    c.access.serviceUrl = QStringLiteral("http://127.0.0.1:1/dbserver/QueryServer");
    return c;
}

// Flattens the bars to "label=value" in chart order, so one list comparison checks labels, values
// and order together.
QStringList barTexts(const StatChartPanel *chart)
{
    QStringList out;
    for (const statcharts::Bar &b : chart->bars())
        out << b.label + u'=' + QString::number(b.value);
    return out;
}
} // namespace

class TestStatCharts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function; the wait keeps pool work left by one test from
    // overlapping the next.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
    void mileageFollowsTable();
    void mileageBarsAtMost();
    void alarmCounts();
    void savesPng();
};

// The rows the "行驶里程>" threshold lets through, then the header-click sort.
void TestStatCharts::mileageFollowsTable()
{
    MileageQueryWindow w(refusedContext());
    listreply::List l;
    // company, cno, time1, time2, mileage1, mileage2
    l.items = {{QStringLiteral("甲"), QStringLiteral("豫A1"), QStringLiteral("2024-05"),
                   QStringLiteral("2024-05"), QStringLiteral("100"), QStringLiteral("112.5")},
        {QStringLiteral("甲"), QStringLiteral("豫A2"), QStringLiteral("2024-05"),
            QStringLiteral("2024-05"), QStringLiteral("50"), QStringLiteral("55")},
        {QStringLiteral("乙"), QStringLiteral("豫A3"), QStringLiteral("2024-05"),
            QStringLiteral("2024-05"), QStringLiteral("10"), QStringLiteral("340.25")}};
    // With the threshold at 10, the distances 12.5, 5 and 330.25 leave two rows: 豫A2 (55 - 50 = 5)
    // is dropped.
    w.model()->appendRows(historyqueries::mileageRows(l, 10));
    QTRY_COMPARE(barTexts(w.chart()),
        (QStringList {QStringLiteral("豫A1 2024-05=12.5"), QStringLiteral("豫A3 2024-05=330.25")}));
    // An ascending sort would leave 豫A1, 豫A3 as loaded, so the test clicks twice to reach the
    // reverse order, which shows a real change.
    w.model()->headerClicked(0);
    w.model()->headerClicked(0);
    QStringList table;
    for (int r = 0; r < w.model()->rowCount(); ++r)
        table << w.model()->row(r).value(0);
    QCOMPARE(table, (QStringList {QStringLiteral("豫A3"), QStringLiteral("豫A1")}));
    QTRY_COMPARE(barTexts(w.chart()),
        (QStringList {QStringLiteral("豫A3 2024-05=330.25"), QStringLiteral("豫A1 2024-05=12.5")}));
    w.model()->clear();
    QTRY_VERIFY(w.chart()->bars().empty());
}

void TestStatCharts::mileageBarsAtMost()
{
    MileageQueryWindow w(refusedContext());
    std::vector<QStringList> rows;
    // Column 0 holds the plate and column 6 the distance as text with its unit: row 3 is 豫B3 with
    // "3.00公里".
    for (int i = 0; i < MileageQueryWindow::MaxBars + 5; ++i)
        rows.push_back({QStringLiteral("豫B%1").arg(i), QString(), QString(), QString(), QString(),
            QString(), QStringLiteral("%1.00公里").arg(i)});
    w.model()->appendRows(rows);
    QTRY_COMPARE(int(w.chart()->bars().size()), MileageQueryWindow::MaxBars);
    // The distance grows with i, so ending at row MaxBars - 1 shows that the limit keeps the first
    // rows of the table, not the longest distances.
    QCOMPARE(w.chart()->bars().back().label,
        QStringLiteral("豫B%1").arg(MileageQueryWindow::MaxBars - 1));
}

void TestStatCharts::alarmCounts()
{
    AlarmQueryWindow w(refusedContext());
    auto row = [](const char *time, const char *alarm) {
        return QStringList {QString(), QStringLiteral("豫A1"), QString::fromUtf8(time),
            QString::fromUtf8(alarm), QStringLiteral("0"), QString(), QString(), QString(),
            QString(), QString()};
    };
    // 23:59:59 and 00:00:00 test the edges of a day: the first counts for May 1, the second for
    // May 3.
    w.model()->appendRows({row("2024-05-02 08:00:00", "超速报警"),
        row("2024-05-01 09:00:00", "紧急报警"), row("2024-05-02 10:00:00", "超速报警"),
        row("2024-05-01 23:59:59", "疲劳驾驶"), row("2024-05-03 00:00:00", "超速报警")});
    // Kinds run from the highest count down. The tie does not follow the rows: 紧急报警 is appended
    // first, yet 疲劳驾驶 precedes it, as in code point order.
    QTRY_COMPARE(barTexts(w.kindChart()),
        (QStringList {QStringLiteral("超速报警=3"), QStringLiteral("疲劳驾驶=1"),
            QStringLiteral("紧急报警=1")}));
    // Days run by date, though the first row is from May 2. There is no waiting here, so this
    // relies on the day chart being filled by the time the kind chart is.
    QCOMPARE(barTexts(w.dayChart()),
        (QStringList {QStringLiteral("2024-05-01=2"), QStringLiteral("2024-05-02=2"),
            QStringLiteral("2024-05-03=1")}));
    QCOMPARE(w.kindChart()->view()->accessibleName(), QStringLiteral("报警类型统计"));
    QCOMPARE(w.dayChart()->view()->accessibleName(), QStringLiteral("每日报警统计"));
}

void TestStatCharts::savesPng()
{
    AlarmQueryWindow w(refusedContext());
    w.resize(900, 600);
    w.model()->appendRows({{QString(), QStringLiteral("豫A1"),
        QStringLiteral("2024-05-02 08:00:00"), QStringLiteral("超速报警"), QString(), QString(),
        QString(), QString(), QString(), QString()}});
    QTRY_COMPARE(int(w.kindChart()->bars().size()), 1);
    // The directory is deleted with its contents at the end of the scope, so the picture has to be
    // read back before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kinds.png"));
    QVERIFY(w.kindChart()->savePng(path));
    const QImage picture(path);
    QVERIFY(!picture.isNull());
    // The picture is measured in device pixels: a 400x300 view at a ratio of 2 has to give
    // 800x600.
    QCOMPARE(picture.size(), w.kindChart()->view()->size() * w.kindChart()->devicePixelRatio());
}

QTEST_MAIN(TestStatCharts)
#include "tst_statcharts.moc"

/*
 * Checks the text form of the column layout: splitting a delimited string, turning three such
 * strings into per-column settings, and writing lists back as text. The split and parse tests take
 * their rows from the matching _data method, while format calls the writers directly and feeds one
 * result to parse again. A setting that the text does not give stays unset, which the tables write
 * as -1.
 */
#include "core/columnlayout.h"

#include <QTest>

class TestColumnLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void parse_data();
    void parse();
    void format();
};

void TestColumnLayout::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty") << "" << QStringList {};
    // A comma at the very end opens one more item, which is empty. Written values end in a comma,
    // so their split has one item more than there are columns.
    QTest::newRow("trailing comma") << "1,0," << QStringList {"1", "0", ""};
    QTest::newRow("two commas") << "120,,80" << QStringList {"120", "", "80"};
    QTest::newRow("blanks separate") << "1 0  1" << QStringList {"1", "0", "1"};
    QTest::newRow("blank around comma") << "1 , 0" << QStringList {"1", "0"};
    QTest::newRow("quotes group") << "\"1 2\",3" << QStringList {"1 2", "3"};
    QTest::newRow("doubled quote") << "\"a\"\"b\",c" << QStringList {"a\"b", "c"};
    QTest::newRow("leading blanks") << "   7,8" << QStringList {"7", "8"};
    // A blank after the last comma removes the empty item that "1,0," gets.
    QTest::newRow("comma then blank at end") << "7, " << QStringList {"7"};
    QTest::newRow("leading comma") << ",5" << QStringList {"", "5"};
    // A stored value with a zero character once made the split loop for ever.
    QTest::newRow("zero character ends the text")
        << QStringLiteral("1,1\0\0u1,,") << QStringList {"1", "1"};
    // QStringLiteral keeps the embedded zero. A plain C string would be cut there before the
    // splitter saw it.
    QTest::newRow("zero character in quotes") << QStringLiteral("\"a\0b\",c") << QStringList {"a"};
}

void TestColumnLayout::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(columnlayout::splitDelimited(text), items);
}

void TestColumnLayout::parse_data()
{
    QTest::addColumn<QString>("vis");
    QTest::addColumn<QString>("widths");
    QTest::addColumn<QString>("pos");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("visible"); // -1 unset, 0, 1
    QTest::addColumn<int>("width"); // -1 unset
    QTest::addColumn<int>("position"); // -1 unset
    QTest::newRow("fifth entry hides column 4") << "1,1,1,1,0"
                                                << ""
                                                << "" << 4 << 0 << -1 << -1;
    // The first four entries are skipped in the three lists alike, so column 0 stays unset
    // although each list names it. Column 4 is the first that can change.
    QTest::newRow("columns 0-3 ignored") << "0,0,0,0,1"
                                         << "9,9,9,9"
                                         << "5,5,5,5" << 0 << -1 << -1 << -1;
    QTest::newRow("other text changes nothing") << "1,1,1,1,x"
                                                << ""
                                                << "" << 4 << -1 << -1 << -1;
    QTest::newRow("short value leaves rest") << "1,1,1,1,0"
                                             << ""
                                             << "" << 5 << -1 << -1 << -1;
    QTest::newRow("width set") << ""
                               << "1,2,3,4,77,"
                               << "" << 4 << -1 << 77 << -1;
    // An empty entry still takes up its place: 88 belongs to column 5, as the next row checks, and
    // column 4 stays unset.
    QTest::newRow("empty width entry") << ""
                                       << "1,2,3,4,,88"
                                       << "" << 4 << -1 << -1 << -1;
    QTest::newRow("width after empty") << ""
                                       << "1,2,3,4,,88"
                                       << "" << 5 << -1 << 88 << -1;
    QTest::newRow("non-number skipped") << ""
                                        << "1,2,3,4,wide"
                                        << "4,4,4,4,abc" << 4 << -1 << -1 << -1;
    QTest::newRow("position set") << ""
                                  << ""
                                  << "0,1,2,3,9" << 4 << -1 << -1 << 9;
    QTest::newRow("beyond columns") << "1,1,1,1,1,1"
                                    << ""
                                    << "" << 5 << -1 << -1 << -1;
}

void TestColumnLayout::parse()
{
    QFETCH(QString, vis);
    QFETCH(QString, widths);
    QFETCH(QString, pos);
    QFETCH(int, column);
    QFETCH(int, visible);
    QFETCH(int, width);
    QFETCH(int, position);
    // The last row gives six entries for five columns, so the extra one has nowhere to go. Other
    // rows use 26 columns.
    const int count = QTest::currentDataTag() == QByteArray("beyond columns") ? 5 : 26;
    const auto s = columnlayout::parse(vis, widths, pos, count);
    QCOMPARE(s.size(), count);
    // Column 5 does not exist when the count is 5. Only the size can be checked, and indexing
    // would run past the end.
    if (column >= count) {
        return;
    }
    // The optional bool is widened to int so that unset, false and true become -1, 0 and 1.
    QCOMPARE(s[column].visible.has_value() ? int(*s[column].visible) : -1, visible);
    QCOMPARE(s[column].width.value_or(-1), width);
    QCOMPARE(s[column].position.value_or(-1), position);
}

void TestColumnLayout::format()
{
    QCOMPARE(columnlayout::formatVisibility({true, false, true}), QStringLiteral("1,0,1,"));
    QCOMPARE(columnlayout::formatNumbers({120, 130, 50}), QStringLiteral("120,130,50,"));
    // What is written reads back the same way.
    const QString w = columnlayout::formatNumbers({1, 2, 3, 4, 55, 66});
    // The widths 1 to 4 fall in the skipped columns, so only 55 and 66 can come back. The trailing
    // comma adds a seventh, empty item, which six columns leave unused.
    const auto s = columnlayout::parse(QString(), w, QString(), 6);
    QCOMPARE(s[4].width.value_or(-1), 55);
    QCOMPARE(s[5].width.value_or(-1), 66);
}

QTEST_APPLESS_MAIN(TestColumnLayout)
#include "tst_columnlayout.moc"

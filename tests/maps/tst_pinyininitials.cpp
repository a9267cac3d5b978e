/*
 * Checks the letters that pinyinInitials() gives for GBK text. The first table covers whole names
 * and input that is not plain Chinese, the second the edges of the level-1 letter ranges, and the
 * last test walks the level-2 rows. gb() builds characters from their GB2312 position, so the
 * tests can reach codes that are awkward to write as text.
 */
#include "core/gbk.h"
#include "maps/pinyininitials.h"

#include <QTest>

namespace {
// The GB2312 character at row, cell.
QByteArray gb(int row, int cell)
{
    // Both bytes are offset by 0xA0: row 16, cell 1 becomes B0 A1.
    QByteArray pair;
    pair.append(char(0xA0 + row));
    pair.append(char(0xA0 + cell));
    return pair;
}
} // namespace

class TestPinyinInitials : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initials_data();
    void initials();
    void level1RangeEdges_data();
    void level1RangeEdges();
    void level2Table();
};

void TestPinyinInitials::initials_data()
{
    QTest::addColumn<QByteArray>("gbkText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("city") << gbk::encode(QStringLiteral("北京市")) << "BJS";
    QTest::newRow("province") << gbk::encode(QStringLiteral("河南省")) << "HNS";
    QTest::newRow("blanks trimmed") << gbk::encode(QStringLiteral("  郑州市 ")) << "ZZS";
    // The character after the A is not read, so its Q is missing from the result.
    QTest::newRow("stops at ASCII") << gbk::encode(QStringLiteral("上海A区")) << "SH";
    QTest::newRow("ASCII first") << QByteArray("abc") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("level 2: 亳州") << gbk::encode(QStringLiteral("亳州")) << "BZ";
    QTest::newRow("level 2: 漯河") << gbk::encode(QStringLiteral("漯河")) << "LH";
    QTest::newRow("level 2: 濮阳") << gbk::encode(QStringLiteral("濮阳")) << "PY";
    // A pair without a letter gives "?" and reading goes on with the next pair, here the first
    // level-1 character, an A.
    QTest::newRow("symbol row") << gb(1, 1) + gb(16, 1) << "?A";
    QTest::newRow("GBK-only pair") << QByteArray("\x81\x40") + gb(16, 1) << "?A";
    // The lead byte alone would fit a level-1 row, so the trail byte has to be checked too.
    QTest::newRow("GBK-only trail byte below A1") << QByteArray("\xB1\x50") << "?";
    QTest::newRow("row 55 beyond level 1") << gb(55, 90) << "?";
    // An odd byte at the end still gives a "?" and must not be read as half of a pair.
    QTest::newRow("lone lead byte at the end") << gb(16, 1) + QByteArray("\xB1") << "A?";
}

void TestPinyinInitials::initials()
{
    QFETCH(QByteArray, gbkText);
    QFETCH(QString, expected);
    QCOMPARE(pinyinInitials(gbkText), expected);
}

void TestPinyinInitials::level1RangeEdges_data()
{
    QTest::addColumn<int>("qw");
    QTest::addColumn<QString>("letter");
    // Each number is row * 100 + cell of the first character with that letter. I, U and V are
    // absent because no pinyin syllable begins with them.
    const QList<std::pair<int, char>> firsts {{1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'},
        {2274, 'E'}, {2302, 'F'}, {2433, 'G'}, {2594, 'H'}, {2787, 'J'}, {3106, 'K'}, {3212, 'L'},
        {3472, 'M'}, {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'}, {4027, 'R'}, {4086, 'S'},
        {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'}};
    for (qsizetype i = 0; i < firsts.size(); ++i) {
        const auto [first, letter] = firsts[i];
        QTest::addRow("%c first %d", letter, first) << first << QString(QLatin1Char(letter));
        // A range ends just before the next one starts: B starts at 1637, so 1636 is the last A.
        // No start after the first has cell 1, so the subtraction never leaves the row.
        if (i > 0)
            QTest::addRow("%c last %d", firsts[i - 1].second, first - 1)
                << first - 1 << QString(QLatin1Char(firsts[i - 1].second));
    }
    QTest::newRow("Z last 5589") << 5589 << "Z";
}

void TestPinyinInitials::level1RangeEdges()
{
    QFETCH(int, qw);
    QFETCH(QString, letter);
    // 5589 splits into row 55, cell 89, the bytes D7 F9.
    const QByteArray character = gb(qw / 100, qw % 100);
    QCOMPARE(pinyinInitials(character), letter);
    // The ranges follow the pinyin order of the level-1 characters.
    const QString text = gbk::decode(character);
    // 0x4E00 is the start of the CJK ideographs, so a position that decodes to a symbol or to
    // nothing fails here.
    QVERIFY2(text.size() == 1 && text[0].unicode() >= 0x4E00, qPrintable(text));
}

void TestPinyinInitials::level2Table()
{
    // Level-2 characters are ordered by radical: the letters come from the generated table.
    const QList<std::pair<QString, QString>> samples {{QStringLiteral("亍"), "C"},
        {QStringLiteral("丌"), "J"}, {QStringLiteral("兀"), "W"}, {QStringLiteral("塥"), "G"},
        {QStringLiteral("嬉"), "X"}, {QStringLiteral("齄"), "Z"}, {QStringLiteral("鄞"), "Y"},
        {QStringLiteral("衢"), "Q"}, {QStringLiteral("谯"), "Q"}};
    for (const auto &[text, letters] : samples) {
        // 0xD8 is 0xA0 + 56, the lead byte of the first level-2 row.
        QVERIFY2(quint8(gbk::encode(text).at(0)) >= 0xD8, qPrintable(text)); // a level-2 character
        QCOMPARE(pinyinInitials(text), letters);
    }
    // Counts the positions that have a real letter; "[" stands for one without.
    int letters = 0;
    for (int row = 56; row <= 87; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            const QString initial = pinyinInitials(gb(row, cell));
            QCOMPARE(initial.size(), 1);
            QVERIFY2(initial[0] == QLatin1Char('[')
                    || (initial[0] >= QLatin1Char('A') && initial[0] <= QLatin1Char('Z')),
                qPrintable(initial));
            letters += initial[0] != QLatin1Char('[');
        }
    }
    // The 32 rows of 94 cells make 3008 positions, so at most 107 may lack a letter.
    QVERIFY(letters > 2900);
}

QTEST_GUILESS_MAIN(TestPinyinInitials)
#include "tst_pinyininitials.moc"

/*
 * Checks the line that answers a duty check and the state that keeps the latest request.
 * answerLine runs once for each row of answerLine_data and encrypts the expected plain text itself
 * to compare. requests applies three messages to one state in order, so its later checks depend on
 * what the earlier messages left.
 */
#include "app/dispatcher.h"
#include "queries/dutycheck.h"

#include <QTest>

class TestDutyCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answerLine_data();
    void answerLine();
    void requests();
};

void TestDutyCheck::answerLine_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("plain");
    QTest::newRow("trimmed") << 17 << "  在岗 "
                             << "在岗";
    QTest::newRow("blanks only") << 3 << "   "
                                 << "";
    QTest::newRow("negative id") << -2 << "ok"
                                 << "ok";
}

void TestDutyCheck::answerLine()
{
    QFETCH(int, id);
    QFETCH(QString, answer);
    QFETCH(QString, plain);
    const TextCipher cipher;
    const QString line = dutyCheckAnswerLine(id, answer, cipher);
    const QString prefix = QStringLiteral("CS_CHECKSTATIONRES ") + QString::number(id) + u',';
    QVERIFY(line.startsWith(prefix));
    const QString hex = line.mid(prefix.size());
    QCOMPARE(hex, cipher.encryptToHex(plain));
    // Blanks trim to empty text, which must give no hex at all: id 3 ends right after its comma,
    // as in "CS_CHECKSTATIONRES 3,".
    QCOMPARE(hex.isEmpty(), plain.isEmpty());
}

void TestDutyCheck::requests()
{
    DutyCheckState s;
    StationCheck first;
    first.idText = QStringLiteral("5");
    first.id = 5;
    first.from = QStringLiteral("总部");
    first.content = QStringLiteral("请回复");
    s.apply(first);
    StationCheck second;
    second.idText = QStringLiteral("x");
    second.from = QStringLiteral("分部");
    s.apply(second);
    // A number that is no integer keeps the last one; the missing content keeps its text.
    QCOMPARE(s.id, 5);
    QCOMPARE(s.from, QStringLiteral("分部"));
    QCOMPARE(s.content, QStringLiteral("请回复"));
    StationCheck third;
    // The id counts even though idText is unset: 9 replaces 5.
    third.id = 9;
    s.apply(third);
    QCOMPARE(s.id, 9);
}

QTEST_APPLESS_MAIN(TestDutyCheck)
#include "tst_dutycheck.moc"

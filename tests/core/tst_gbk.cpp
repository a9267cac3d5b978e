#include "core/gbk.h"

#include <QTest>

class TestGbk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void invalidBytes_data();
    void invalidBytes();
    void unencodable();
};

void TestGbk::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "CS_GPSPOS 1,2" << QByteArray("CS_GPSPOS 1,2");
    QTest::newRow("chinese") << "北斗" << QByteArray("\xB1\xB1\xB6\xB7");
    QTest::newRow("full-width colon") << "车辆：" << QByteArray("\xB3\xB5\xC1\xBE\xA3\xBA");
    QTest::newRow("euro sign") << QStringLiteral("\u20AC") << QByteArray("\x80");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestGbk::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(gbk::encode(text), bytes);
    QCOMPARE(gbk::decode(bytes), text);
}

void TestGbk::invalidBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("lone lead byte at end") << QByteArray("ab\x81") << "ab"
                                           << "";
    QTest::newRow("lead byte before blank") << QByteArray("a\x81 b") << "a"
                                            << "b";
    QTest::newRow("bad trail byte") << QByteArray("x\x81\x7Fy") << "x"
                                    << "y";
    QTest::newRow("valid after invalid") << QByteArray("\x81\x0A\xB1\xB1") << ""
                                         << "北";
}

void TestGbk::invalidBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    const QString text = gbk::decode(bytes);
    QVERIFY(text.startsWith(prefix));
    QVERIFY(text.endsWith(suffix));
    QVERIFY(text.contains(QChar::ReplacementCharacter));
}

void TestGbk::unencodable()
{
    const QByteArray bytes = gbk::encode(QStringLiteral("a\U0001F600b"));
    QVERIFY(bytes.startsWith('a'));
    QVERIFY(bytes.endsWith('b'));
    QVERIFY(bytes.contains('?'));
}

QTEST_APPLESS_MAIN(TestGbk)
#include "tst_gbk.moc"

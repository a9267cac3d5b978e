#include "core/des.h"
#include "core/textcipher.h"

#include <QTest>

class TestTextCipher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void desKnownAnswers_data();
    void desKnownAnswers();
    void roundTrip_data();
    void roundTrip();
};

static std::array<uint8_t, 8> keyFromHex(const char *hex)
{
    const QByteArray b = QByteArray::fromHex(hex);
    std::array<uint8_t, 8> k{};
    for (int i = 0; i < 8; ++i)
        k[i] = uint8_t(b[i]);
    return k;
}

void TestTextCipher::desKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<quint64>("plain");
    QTest::addColumn<quint64>("cipher");
    // Classic worked example and NIST SP 800-17 vectors.
    QTest::newRow("stallings") << QByteArray("133457799BBCDFF1") << quint64(0x0123456789ABCDEF)
                               << quint64(0x85E813540F0AB405);
    QTest::newRow("sp800-17 key 0101..") << QByteArray("0101010101010101")
                                         << quint64(0x8000000000000000)
                                         << quint64(0x95F8A5E5DD31D900);
    QTest::newRow("now is the") << QByteArray("0123456789ABCDEF") << quint64(0x4E6F772069732074)
                                << quint64(0x3FA40E8A984D4815);
}

void TestTextCipher::desKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(quint64, plain);
    QFETCH(quint64, cipher);
    const Des des(keyFromHex(key.constData()));
    QCOMPARE(des.encryptBlock(plain), cipher);
    QCOMPARE(des.decryptBlock(cipher), plain);
}

void TestTextCipher::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hexLength");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("8 bytes") << QStringLiteral("abcdefgh") << 16;
    QTest::newRow("9 bytes") << QStringLiteral("abcdefghi") << 32;
    QTest::newRow("chinese") << QStringLiteral("北斗车辆") << 16;
}

void TestTextCipher::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, hexLength);
    const TextCipher cipher;
    const QString hex = cipher.encryptToHex(text);
    QCOMPARE(hex.size(), hexLength);
    QCOMPARE(cipher.decryptFromHex(hex), text);
    QCOMPARE(cipher.decryptFromHex(hex.toUpper()), text);
}

QTEST_APPLESS_MAIN(TestTextCipher)
#include "tst_textcipher.moc"

/*
 * Tests the DES block cipher and TextCipher, which turns text into GBK bytes, pads them with zeros
 * to whole 8-byte blocks, encrypts these and writes them as lower-case hex. Fixed vectors check
 * the single block, and OpenSSL's own DES serves as a second opinion on random keys and texts. The
 * remaining tests pin down the edges: bad hex digits, short and long keys, texts ending in a zero
 * byte, incomplete blocks and use from several threads at once.
 */
#include "core/des.h"
#include "core/gbk.h"
#include "core/textcipher.h"

#include <QRandomGenerator>
#include <QTest>

// The legacy DES API is the independent reference here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <thread>

class TestTextCipher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void desKnownAnswers_data();
    void desKnownAnswers();
    void roundTrip_data();
    void roundTrip();
    void matchesOpenSsl();
    void hexDecoding_data();
    void hexDecoding();
    void lastByteZeroRefused_data();
    void lastByteZeroRefused();
    void keyPreparation_data();
    void keyPreparation();
    void decryptIgnoresPartialBlock();
    void concurrentUse();
};

// Zero-padded DES-ECB of the bytes with the (zero-padded, cut) key, by OpenSSL.
static QByteArray opensslEncrypt(const QByteArray &key, const QByteArray &plain)
{
    // Zeroed first, so a key shorter than 8 bytes is filled up with zeros; bytes past the eighth
    // are not copied.
    DES_cblock keyBlock {};
    for (int i = 0; i < 8 && i < key.size(); ++i)
        keyBlock[i] = static_cast<unsigned char>(key[i]);
    DES_key_schedule schedule;
    // The unchecked call accepts keys without odd parity, which the random text keys of
    // matchesOpenSsl() generally don't have.
    DES_set_key_unchecked(&keyBlock, &schedule);
    QByteArray padded = plain;
    // 9 bytes get 7 zeros and become 16. A length that is already a multiple of 8, zero included,
    // gets none.
    if (padded.size() % 8)
        padded.append(QByteArray(8 - padded.size() % 8, '\0'));
    QByteArray out(padded.size(), '\0');
    // ECB: blocks are encrypted independently, with no chaining between them.
    for (qsizetype i = 0; i < padded.size(); i += 8) {
        DES_cblock in, result;
        memcpy(in, padded.constData() + i, 8);
        DES_ecb_encrypt(&in, &result, &schedule, DES_ENCRYPT);
        memcpy(out.data() + i, result, 8);
    }
    return out;
}

// Needs at least 16 hex digits, because eight bytes are read without a length check.
static std::array<uint8_t, 8> keyFromHex(const char *hex)
{
    const QByteArray b = QByteArray::fromHex(hex);
    std::array<uint8_t, 8> k {};
    for (int i = 0; i < 8; ++i)
        k[i] = uint8_t(b[i]);
    return k;
}

void TestTextCipher::desKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    // Blocks are 64-bit numbers with the first text byte in the highest place: 0x4E6F772069732074
    // is "Now is t".
    QTest::addColumn<quint64>("plain");
    QTest::addColumn<quint64>("cipher");
    // Classic worked example and NIST SP 800-17 vectors.
    QTest::newRow("stallings") << QByteArray("133457799BBCDFF1") << quint64(0x0123456789ABCDEF)
                               << quint64(0x85E813540F0AB405);
    QTest::newRow("sp800-17 key 0101..")
        << QByteArray("0101010101010101") << quint64(0x8000000000000000)
        << quint64(0x95F8A5E5DD31D900);
    QTest::newRow("now is the") << QByteArray("0123456789ABCDEF") << quint64(0x4E6F772069732074)
                                << quint64(0x3FA40E8A984D4815);
    QTest::newRow("sp800-17 plain 40..")
        << QByteArray("0101010101010101") << quint64(0x4000000000000000)
        << quint64(0xDD7F121CA5015619);
    QTest::newRow("sp800-17 plain 20..")
        << QByteArray("0101010101010101") << quint64(0x2000000000000000)
        << quint64(0x2E8653104F3834EA);
    QTest::newRow("sp800-17 key 80..")
        << QByteArray("8001010101010101") << quint64(0) << quint64(0x95A8D72813DAA94D);
    QTest::newRow("sp800-17 key 40..")
        << QByteArray("4001010101010101") << quint64(0) << quint64(0x0EEC1487DD8C26D5);
    QTest::newRow("sp800-17 sbox 1") << QByteArray("7CA110454A1A6E57")
                                     << quint64(0x01A1D6D039776742) << quint64(0x690F5B0D9A26939B);
    QTest::newRow("sp800-17 sbox 2") << QByteArray("0131D9619DC1376E")
                                     << quint64(0x5CD54CA83DEF57DA) << quint64(0x7A389D10354BD271);
}

void TestTextCipher::desKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(quint64, plain);
    QFETCH(quint64, cipher);
    const Des des(keyFromHex(key.constData()));
    // Both directions are checked against the fixed values, so an error that cancels out over a
    // round trip is still found.
    QCOMPARE(des.encryptBlock(plain), cipher);
    QCOMPARE(des.decryptBlock(cipher), plain);
}

void TestTextCipher::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    // Two digits per byte after padding: 9 bytes fill two blocks, 16 bytes, 32 digits.
    QTest::addColumn<int>("hexLength");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("8 bytes") << QStringLiteral("abcdefgh") << 16;
    QTest::newRow("9 bytes") << QStringLiteral("abcdefghi") << 32;
    // Four characters take 8 bytes in GBK and so one block. In UTF-8 they would take 12 bytes and
    // give 32 digits.
    QTest::newRow("chinese") << QStringLiteral("北斗车辆") << 16;
    QTest::newRow("chinese 9 bytes") << QStringLiteral("北斗车辆1") << 32;
    QTest::newRow("1 byte") << QStringLiteral("a") << 16;
    QTest::newRow("16 bytes") << QStringLiteral("0123456789abcdef") << 32;
    QTest::newRow("17 bytes") << QStringLiteral("0123456789abcdef!") << 48;
    // Decryption strips zeros from the end alone, so a zero inside the text survives.
    QTest::newRow("inner zero byte") << QStringLiteral("a\u0000b") << 16;
    // 46 characters are padded to 48 bytes, hence 96 digits.
    QTest::newRow("settings entry")
        << QStringLiteral("getposurl=http://%addr:%port/pos?lng=%s&lat=%s") << 96;
}

void TestTextCipher::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, hexLength);
    const TextCipher cipher;
    const QString hex = cipher.encryptToHex(text);
    QCOMPARE(hex.size(), hexLength);
    QCOMPARE(cipher.decryptFromHex(hex), text);
    // encryptToHex() writes lower case, but upper case must be read as well.
    QCOMPARE(cipher.decryptFromHex(hex.toUpper()), text);
}

void TestTextCipher::matchesOpenSsl()
{
    // The fixed seed makes a failing round repeatable.
    QRandomGenerator rng(20240607);
    for (int round = 0; round < 300; ++round) {
        // The upper bound is exclusive: keys have 1 to 12 bytes, which covers both padding and
        // cutting at 8.
        QByteArray key(rng.bounded(1, 13), Qt::Uninitialized);
        for (char &c : key)
            c = char(rng.bounded(1, 127)); // key texts are printable-ish ASCII, never NUL
        // 0 to 40 bytes, so empty input, whole blocks and partly filled ones all can occur.
        QByteArray plain(rng.bounded(0, 41), Qt::Uninitialized);
        for (char &c : plain)
            c = char(rng.bounded(0, 256));
        // encryptBytes() refuses input that ends in a zero byte, so such a last byte is replaced.
        // Zeros further inside stay.
        if (!plain.isEmpty() && plain.back() == '\0')
            plain.back() = 'x';

        const TextCipher cipher(QString::fromLatin1(key));
        const auto mine = cipher.encryptBytes(plain);
        QVERIFY(mine.has_value());
        QCOMPARE(*mine, opensslEncrypt(key.left(8), plain));
        QByteArray unpadded = plain;
        while (!unpadded.isEmpty() && unpadded.back() == '\0')
            unpadded.chop(1);
        QCOMPARE(cipher.decryptBytes(*mine), unpadded);
    }
}

void TestTextCipher::hexDecoding_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lower") << "0a1b" << QByteArray("\x0a\x1b");
    QTest::newRow("upper") << "0A1B" << QByteArray("\x0a\x1b");
    // Digits are taken in pairs, and a last one without a partner is dropped.
    QTest::newRow("odd tail dropped") << "ffe" << QByteArray("\xff");
    QTest::newRow("single char") << "f" << QByteArray();
    // A character that isn't a hex digit adds nothing to its pair: "g1" and also "1g" give 0x01,
    // not 0x10 for the second.
    QTest::newRow("non-digit first") << "g1" << QByteArray("\x01");
    QTest::newRow("non-digit second") << "1g" << QByteArray("\x01");
    // The length is needed to get an array with one zero byte instead of an empty one.
    QTest::newRow("two non-digits") << "zz" << QByteArray("\x00", 1);
    // A blank isn't skipped but takes a place in its pair: "a " gives 0x0A and "b1" gives 0xB1.
    QTest::newRow("blank inside") << "a b1" << QByteArray("\x0a\xb1");
}

void TestTextCipher::hexDecoding()
{
    QFETCH(QString, hex);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TextCipher::bytesFromHex(hex), bytes);
}

void TestTextCipher::lastByteZeroRefused_data()
{
    // A zero at the end would look like padding: "abc" plus zero would come back as "abc". Such
    // input is refused rather than silently shortened.
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("only zero") << QByteArray("\0", 1);
    QTest::newRow("text then zero") << QByteArray("abc\0", 4);
    QTest::newRow("8 bytes then zero") << QByteArray("abcdefgh\0", 9);
}

void TestTextCipher::lastByteZeroRefused()
{
    QFETCH(QByteArray, plain);
    const TextCipher cipher;
    QString error;
    QVERIFY(!cipher.encryptBytes(plain, &error).has_value());
    QCOMPARE(error, QStringLiteral("Error: the last char is NULL char."));
    // Cleared so that the next check shows encryptToHex() setting the message itself. Its empty
    // result alone says little, since an empty text gives one too.
    error.clear();
    QVERIFY(cipher.encryptToHex(QString::fromLatin1(plain), &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Error: the last char is NULL char."));
}

void TestTextCipher::keyPreparation_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("default") << "mplorva" << QByteArray("mplorva\0", 8);
    QTest::newRow("empty") << "" << QByteArray(8, '\0');
    QTest::newRow("exactly 8") << "abcdefgh" << QByteArray("abcdefgh");
    QTest::newRow("longer is cut") << "abcdefghXYZ" << QByteArray("abcdefgh");
    // Keys are GBK bytes as well: three characters make 6 bytes, followed by two zeros.
    QTest::newRow("chinese key") << "北斗星" << QByteArray("\xB1\xB1\xB6\xB7\xD0\xC7\0\0", 8);
}

void TestTextCipher::keyPreparation()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    const TextCipher cipher(key);
    QCOMPARE(cipher.keyBytes(), bytes);
    QCOMPARE(*cipher.encryptBytes("plain"), opensslEncrypt(bytes, "plain"));
    // Keys that agree in their first 8 bytes are the same key.
    const QString text = QStringLiteral("调度信息 test");
    // Applies to the rows with 8 or more key bytes. In a shorter key the tail would take the place
    // of padding zeros and make a different key.
    if (gbk::encode(key).size() >= 8)
        QCOMPARE(
            TextCipher(key + QStringLiteral("tail")).encryptToHex(text), cipher.encryptToHex(text));
}

void TestTextCipher::decryptIgnoresPartialBlock()
{
    const TextCipher cipher;
    const QString hex = cipher.encryptToHex(QStringLiteral("abcdefgh"));
    // Four more digits are two bytes, too few for a block, and are ignored.
    QCOMPARE(cipher.decryptFromHex(hex + QStringLiteral("0102")), QStringLiteral("abcdefgh"));
    // 14 digits are 7 bytes: no whole block, so nothing is decrypted.
    QCOMPARE(cipher.decryptFromHex(hex.left(14)), QString());
    QCOMPARE(cipher.decryptFromHex(QString()), QString());
    QVERIFY(cipher.encryptToHex(QString()).isEmpty());
    QCOMPARE(hex, hex.toLower());
}

void TestTextCipher::concurrentUse()
{
    const TextCipher cipher;
    const QString text = QStringLiteral("user名称");
    const QString expected = cipher.encryptToHex(text);
    // The threads count mismatches here and the main thread checks the total, because a failing
    // QCOMPARE would merely return from the lambda.
    std::atomic<int> mismatches {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The four threads share one cipher object and reference the locals of this function, so
        // const calls on it must not change common state.
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (cipher.encryptToHex(text) != expected
                    || cipher.decryptFromHex(expected) != text)
                    ++mismatches;
            }
        });
    }
    // Joined before the count is read and before the referenced locals go away. Destroying a
    // thread that is still joinable would end the program.
    for (auto &thread : threads)
        thread.join();
    QCOMPARE(mismatches.load(), 0);
}

QTEST_APPLESS_MAIN(TestTextCipher)
#include "tst_textcipher.moc"

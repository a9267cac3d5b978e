/*
 * Checks GBK conversion in both directions on known pairs and on broken input, then holds
 * gbk::decode() against freshDecode(), which builds a new decoder per call. The second part guards
 * against state carried from one call to the next, so the same bytes are decoded twice in a row,
 * long random series run on one thread, and a second thread repeats this with another seed.
 */
#include "core/gbk.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>
#include <QThread>

class TestGbk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void invalidBytes_data();
    void invalidBytes();
    void unencodable();
    void decodeMatchesFreshDecoder_data();
    void decodeMatchesFreshDecoder();
    void decodeMatchesFreshDecoderOnRandomBytes();
};

namespace {
// A decoder made for the one call, as decode() once did for every line.
QString freshDecode(const QByteArray &bytes)
{
    // Stateless means that a lead byte at the end is not kept for a following call. The added
    // blank gives such a byte something to follow it, so it is resolved as invalid within this
    // text; chop() takes the blank off again.
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes + ' ');
    text.chop(1);
    return text;
}

QByteArray randomBytes(QRandomGenerator &random)
{
    // Mostly lead and trail bytes, with ASCII, zero bytes and blanks in between.
    static const char pool[] = {'\x81', '\xB1', '\xFE', '\xFF', '\x80', '\x40', '\x7F', 'A', ' ',
        ',', '\0', '\xA3', '\xBA', '\xC1'};
    // Lengths run from 0 to 11, so empty input occurs too. The bytes start uninitialized and the
    // loop sets each one, two times in three from the pool and otherwise to any value.
    QByteArray bytes(int(random.bounded(12)), Qt::Uninitialized);
    for (char &c : bytes)
        c = random.bounded(3) ? pool[random.bounded(int(sizeof pool))] : char(random.bounded(256));
    return bytes;
}
} // namespace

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

// Just the text around the damage and the presence of a replacement character are checked, not how
// many there are. In the last row the pair after the bad byte must still decode, so one error may
// not shift the rest.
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
    // The character lies outside GBK and takes two UTF-16 units, so the test asks for at least one
    // question mark and not for a number of them.
    const QByteArray bytes = gbk::encode(QStringLiteral("a\U0001F600b"));
    QVERIFY(bytes.startsWith('a'));
    QVERIFY(bytes.endsWith('b'));
    QVERIFY(bytes.contains('?'));
}

void TestGbk::decodeMatchesFreshDecoder_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QByteArray("CS_INFO 1,0,a");
    QTest::newRow("every ASCII byte") << [] {
        QByteArray all;
        for (int c = 0; c < 0x80; ++c)
            all.append(char(c));
        return all;
    }();
    QTest::newRow("GBK text") << QByteArray("CS_INFO 1,0,\xB1\xB1\xB6\xB7,\xB3\xB5");
    QTest::newRow("lead byte at end") << QByteArray("ab\x81");
    QTest::newRow("lead byte alone") << QByteArray("\x81");
    QTest::newRow("bad trail byte") << QByteArray("x\x81\x7Fy");
    QTest::newRow("euro sign") << QByteArray("\x80");
    // The length is given because the constructor would otherwise stop at the zero byte and leave
    // just the lead byte.
    QTest::newRow("zero byte after lead") << QByteArray("\xB1\0\xB1\xB1", 4);
    QTest::newRow("empty") << QByteArray();
}

void TestGbk::decodeMatchesFreshDecoder()
{
    QFETCH(QByteArray, bytes);
    // Twice: what the first call leaves in the thread's decoder must not change the second.
    QCOMPARE(gbk::decode(bytes), freshDecode(bytes));
    QCOMPARE(gbk::decode(bytes), freshDecode(bytes));
}

void TestGbk::decodeMatchesFreshDecoderOnRandomBytes()
{
    // Fixed seeds make a failing run repeatable, and the failing bytes are kept as hex so they can
    // be read from the report.
    const auto check = [](quint32 seed, QStringList *failures) {
        QRandomGenerator random(seed);
        for (int i = 0; i < 20000; ++i) {
            const QByteArray bytes = randomBytes(random);
            if (gbk::decode(bytes) != freshDecode(bytes))
                failures->append(QString::fromLatin1(bytes.toHex()));
        }
    };
    QStringList here, there;
    check(1, &here);
    // Another thread has a decoder of its own.
    QThread *thread = QThread::create(check, 2, &there);
    thread->start();
    // The second list is read after wait() has returned, so the two threads need no lock for it.
    thread->wait();
    delete thread;
    QCOMPARE(here, QStringList());
    QCOMPARE(there, QStringList());
}

QTEST_APPLESS_MAIN(TestGbk)
#include "tst_gbk.moc"

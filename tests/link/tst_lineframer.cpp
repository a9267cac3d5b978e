/*
 * Checks how a stream of bytes is cut into lines at CR LF, whatever way the stream is split into
 * packets. The table in framing_data fixes the rules case by case, and two further tests feed the
 * same stream in different pieces and demand equal lines and an equal rest. The framer works on
 * raw bytes; a last test covers what GBK decoding makes of a broken sequence.
 */
#include "core/gbk.h"
#include "link/lineframer.h"

#include <QRandomGenerator>
#include <QTest>

using Chunks = QList<QByteArray>;
using Lines = QList<QByteArray>;

class tst_LineFramer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framing_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<int>("cap");

        // The column is declared as int and QFETCH must name the same type, hence the cast.
        const int big = int(LineFramer::DefaultCap);
        QTest::newRow("one line") << Chunks {"CS_CONTEST\r\n"} << Lines {"CS_CONTEST"}
                                  << QByteArray() << big;
        QTest::newRow("two lines in one segment")
            << Chunks {"SC_OK\r\nCS_CONTEST\r\n"} << Lines {"SC_OK", "CS_CONTEST"} << QByteArray()
            << big;
        QTest::newRow("partial frame only")
            << Chunks {"CS_GPSPOS a,b"} << Lines {} << QByteArray("CS_GPSPOS a,b") << big;
        QTest::newRow("partial then completing rest")
            << Chunks {"CS_GPSPOS a,", "b,c\r\n"} << Lines {"CS_GPSPOS a,b,c"} << QByteArray()
            << big;
        // The CR has to be held back at the end of the first packet, since only the next byte
        // tells whether it ends the line.
        QTest::newRow("CR and LF in separate segments")
            << Chunks {"SC_OK\r", "\nX\r\n"} << Lines {"SC_OK", "X"} << QByteArray() << big;
        QTest::newRow("data after the frame")
            << Chunks {"SC_OK\r\nCS_GPS"} << Lines {"SC_OK"} << QByteArray("CS_GPS") << big;
        QTest::newRow("lone LF and CR are data")
            << Chunks {"A\nB\rC\r\n"} << Lines {"A\nB\rC"} << QByteArray() << big;
        QTest::newRow("CR at the end stays pending")
            << Chunks {"A\r"} << Lines {} << QByteArray("A\r") << big;
        // The length 10 keeps the zero byte and the tail in the array. The tail is dropped up to
        // the CR LF, and the next line is whole again.
        QTest::newRow("zero byte cuts the line")
            << Chunks {QByteArray("SC_OK\0tail", 10) + "\r\nNEXT\r\n"} << Lines {"SC_OK", "NEXT"}
            << QByteArray() << big;
        QTest::newRow("CR LF alone is an empty line")
            << Chunks {"\r\nSC_OK\r\n"} << Lines {"", "SC_OK"} << QByteArray() << big;
        QTest::newRow("overlong line is capped") << Chunks {"ABCDEFGHIJ", "KLMN\r\nOK\r\n"}
                                                 << Lines {"ABCDEFGH", "OK"} << QByteArray() << 8;
        QTest::newRow("overlong partial is capped")
            << Chunks {"ABCDEFGHIJKLMN"} << Lines {} << QByteArray("ABCD") << 4;
        QTest::newRow("garbage bytes pass as data")
            << Chunks {QByteArray("\xff\xfe\x81\x01 ,,", 7) + "\r\n"}
            << Lines {QByteArray("\xff\xfe\x81\x01 ,,", 7)} << QByteArray() << big;
    }
    void framing()
    {
        QFETCH(Chunks, chunks);
        QFETCH(Lines, lines);
        QFETCH(QByteArray, partial);
        QFETCH(int, cap);
        LineFramer framer(cap);
        Lines got;
        for (const QByteArray &c : chunks)
            framer.feed(c, &got);
        QCOMPARE(got, lines);
        // Taking the rest also empties the framer, which the next check relies on.
        QCOMPARE(framer.takePartial(), partial);
        QVERIFY(!framer.hasPartial());
    }

    void byteByByteEqualsWhole()
    {
        // The stream holds a multi-byte character, an empty line and an unfinished X, so the
        // single bytes cut through each kind of boundary.
        const QByteArray stream = "CS_INFO 1,0,组\r\nSC_OK\r\n\r\nX";
        LineFramer whole, split;
        Lines a, b;
        whole.feed(stream, &a);
        // The view points at the loop variable, which changes on the next pass, so feed has to
        // copy what it keeps.
        for (char c : stream)
            split.feed(QByteArrayView(&c, 1), &b);
        QCOMPARE(a, b);
        QCOMPARE(whole.takePartial(), split.takePartial());
    }

    // Fed one byte at a time the framer takes every byte on its own; whole chunks go the quick
    // way through complete lines. Both must cut the same lines from any stream.
    void chunksEqualBytes()
    {
        static const char pool[] = {'\r', '\n', '\0', 'A', ',', ' ', '\xB1', '\x81'};
        // A fixed seed gives the same streams on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int round = 0; round < 3000; ++round) {
            QByteArray stream;
            const int size = int(random.bounded(60));
            for (int i = 0; i < size; ++i) {
                // Picks 0 to 2 of 16 give a full CR LF, so complete lines are common. The others
                // index the pool modulo 8: 8, 9 and 10 give a lone CR, LF or zero byte, and the
                // last five entries come up twice as often.
                const int pick = int(random.bounded(16));
                stream += pick < 3 ? QByteArray("\r\n") : QByteArray(1, pool[pick % sizeof pool]);
            }
            // About one round in three uses a tiny cap of 1 to 7, so that capping meets line ends
            // and packet borders.
            const qsizetype cap = random.bounded(3) ? LineFramer::DefaultCap : random.bounded(1, 8);
            LineFramer whole(cap), split(cap);
            Lines a, b;
            for (qsizetype at = 0; at < stream.size();) {
                // Chunks are 1 to 19 bytes long. The minimum keeps sliced() within the stream.
                const qsizetype n = std::min<qsizetype>(random.bounded(1, 20), stream.size() - at);
                whole.feed(QByteArrayView(stream).sliced(at, n), &a);
                at += n;
            }
            for (char c : std::as_const(stream))
                split.feed(QByteArrayView(&c, 1), &b);
            QCOMPARE(a, b);
            QCOMPARE(whole.takePartial(), split.takePartial());
        }
    }

    void invalidGbkDecodesWithoutLoss()
    {
        // An invalid GBK sequence becomes a replacement character; the rest of the line survives.
        const QString text = gbk::decode(QByteArray("SS_INVALID_CMD \x81\x20ok"));
        // 0x20 is no valid GBK trail byte. Only the start and the end are checked, which leaves
        // open what the decoder puts between them.
        QVERIFY(text.startsWith(QLatin1String("SS_INVALID_CMD ")));
        QVERIFY(text.endsWith(QLatin1String("ok")));
    }
};

QTEST_GUILESS_MAIN(tst_LineFramer)
#include "tst_lineframer.moc"

/*
 * Checks that lines decoded a block at a time and passed through the queue come out the same as
 * lines framed and decoded one by one, and that the queue keeps its order, its counts and its
 * limit. The comparison sends the same chunks down two paths, lineByLine as the reference and
 * throughQueue as the code under test, and compares the two lists. The remaining tests build
 * blocks by hand and drive append, takeFront and clear directly.
 */
#include "core/gbk.h"
#include "link/inboundqueue.h"
#include "link/lineframer.h"
#include "link/socketreader.h"

#include <QStringDecoder>
#include <QTest>

using Chunks = QList<QByteArray>;

class tst_InboundQueue : public QObject
{
    Q_OBJECT

    // Lines as the reader once queued them: each framed line decoded on its own by a decoder
    // made for it, blank lines left out.
    static QStringList lineByLine(const Chunks &chunks, bool closed)
    {
        // One framer lives across the chunks, so a line cut between two of them is joined before
        // it is decoded.
        LineFramer framer;
        QList<QByteArray> lines;
        for (const QByteArray &c : chunks)
            framer.feed(c, &lines);
        if (closed && framer.hasPartial())
            lines.append(framer.takePartial());
        QStringList out;
        for (const QByteArray &line : std::as_const(lines)) {
            if (line.isEmpty())
                continue;
            // The added space gives a lead byte at the end of the line a following byte within the
            // same call; chop(1) takes one character off again.
            QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
            QString text = decoder.decode(line + ' ');
            text.chop(1);
            out << text;
        }
        return out;
    }

    static InboundQueue::Block block(const QStringList &lines)
    {
        InboundQueue::Block b;
        for (const QString &line : lines)
            b.addLine(line);
        return b;
    }

    static QStringList takeAll(InboundQueue &queue)
    {
        // An empty line is still an engaged optional, so the loop goes on past it and ends at the
        // empty optional of a drained queue.
        QStringList out;
        while (const auto line = queue.takeFront())
            out << *line;
        return out;
    }

    // The same chunks through decodeBlock and the queue, one block per chunk as the reader reads.
    static QStringList throughQueue(const Chunks &chunks, bool closed)
    {
        LineFramer framer;
        InboundQueue queue;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            QList<QByteArray> lines;
            framer.feed(chunks[i], &lines);
            // The unfinished rest joins the block of the last chunk, so it passes through
            // decodeBlock together with the lines before it.
            if (closed && i == chunks.size() - 1 && framer.hasPartial())
                lines.append(framer.takePartial());
            // The limit of 1 << 30 bytes is far above these inputs. A refusal would show up as a
            // marker line in the comparison.
            if (!queue.append(SocketReader::decodeBlock(lines), 1 << 30))
                return {u"(queue full)"_qs};
        }
        QStringList out = takeAll(queue);
        if (queue.size() != 0 || queue.bytes() != 0)
            out << u"(left in the queue)"_qs;
        return out;
    }

private Q_SLOTS:
    void sameLinesAsOneByOne_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<bool>("closed");
        const QByteArray info = gbk::encode(u"CS_INFO 12,0,北斗运输,V1,京A12345,1390000,D1,"
                                            "2026-12-15_10:00:00,35.5,90,1200,2,张三"_qs);
        QTest::newRow("GBK lines") << Chunks {info + "\r\n" + info + "\r\n"} << false;
        // The ASCII start takes 13 bytes and the name 8, so byte 20 falls between the two bytes of
        // its fourth character.
        QTest::newRow("line split in a GBK character")
            << Chunks {info.left(20), info.mid(20) + "\r\nSC_OK\r\n"} << false;
        QTest::newRow("CR and LF in two packets") << Chunks {info + "\r", "\nSC_OK\r\n"} << false;
        // The lone lead byte must not swallow the CR behind it or change the next line, which ends
        // in a whole pair.
        QTest::newRow("lead byte at the line end")
            << Chunks {QByteArray("SC_REPLAY D1,\xB1\r\nSC_OK\xB1\xB1\r\n")} << false;
        QTest::newRow("bad trail bytes")
            << Chunks {QByteArray("A\x81\x7F,\x81 ,\xFF\xFE\r\n")} << false;
        // The length 20 is given because the text holds zero bytes. The line that starts with one
        // is cut to nothing and counts as blank, which leaves AB and X.
        QTest::newRow("blank lines and zero bytes")
            << Chunks {QByteArray("\r\n\0CUT\r\nAB\0CD\r\n\r\nX\r\n", 20)} << false;
        QTest::newRow("lone CR and LF are data") << Chunks {"A\rB\nC\r\n"} << false;
        QTest::newRow("packet without a line end") << Chunks {"SC_OK\r\nCS_GPS", "POS a"} << false;
        QTest::newRow("rest kept at close") << Chunks {"SC_OK\r\nSS_INVALID_CMD tail\xB1"} << true;
        QTest::newRow("empty packets") << Chunks {"", "SC_OK\r\n", ""} << false;
    }
    void sameLinesAsOneByOne()
    {
        QFETCH(Chunks, chunks);
        QFETCH(bool, closed);
        const QStringList expected = lineByLine(chunks, closed);
        // Two empty lists would compare equal and prove nothing.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(throughQueue(chunks, closed), expected);
    }

    void linesLeaveInOrderAcrossBlocks()
    {
        InboundQueue queue;
        QVERIFY(queue.append(block({u"A1"_qs, u""_qs, u"A3 北斗"_qs}), 1000));
        QVERIFY(queue.append(block({u"B1"_qs}), 1000));
        QCOMPARE(queue.size(), 4);
        // Bytes are counted as two per UTF-16 unit: 2 * 9 = 18. The empty line adds to the size
        // but not to the bytes.
        QCOMPARE(queue.bytes(), 2 * (2 + 0 + 5 + 2));
        QCOMPARE(takeAll(queue), (QStringList {u"A1"_qs, u""_qs, u"A3 北斗"_qs, u"B1"_qs}));
        QCOMPARE(queue.size(), 0);
        QCOMPARE(queue.bytes(), 0);
    }

    void fullQueueTakesNothingOfTheBlock()
    {
        InboundQueue queue;
        QVERIFY(queue.append(block({u"12345"_qs}), 12));
        // The queue holds 10 bytes and the block brings 4 more, 14 against a limit of 12. It is
        // refused whole, so its first line must not slip in either.
        QVERIFY(!queue.append(block({u"1"_qs, u"2"_qs}), 12));
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.bytes(), 10);
        QCOMPARE(takeAll(queue), QStringList {u"12345"_qs});
    }

    void clearDropsTheRestOfABlock()
    {
        InboundQueue queue;
        QVERIFY(queue.append(block({u"OLD1"_qs, u"OLD2"_qs}), 1000));
        QCOMPARE(queue.takeFront(), std::optional<QString>(u"OLD1"_qs));
        // The front block is half read here. Clearing must also forget the read position, so that
        // the next block starts at its first line.
        queue.clear();
        QCOMPARE(queue.size(), 0);
        QVERIFY(queue.append(block({u"NEW"_qs}), 1000));
        QCOMPARE(takeAll(queue), QStringList {u"NEW"_qs});
    }
};

QTEST_GUILESS_MAIN(tst_InboundQueue)
#include "tst_inboundqueue.moc"

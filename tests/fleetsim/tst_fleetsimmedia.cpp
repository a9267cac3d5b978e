// The simulator's photographs and video service, over its real ports.
#include "fleetsimharness.h"
#include "fleetsimprocess.h"

#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>
#include <QWebSocket>
#include <QtEndian>

// Fetches pictures, recordings, live video and voice from one running simulator, as a client would
// over its monitor, query and video ports. The process is started once, and the login list
// supplies the first vehicle with a video number; the tests then use that number and its device
// number. The monitor connection stays open because pictures are requested over it, while the
// files themselves come by HTTP. Media is checked by decoding or by its container markers, not by
// status codes alone.
class TestFleetSimMedia : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void photographs();
    void recordingList_data();
    void recordingList();
    void recordingDownload();
    void liveStream();
    void talk();

private:
    QByteArray firstVideoVehicle(QByteArray *device);
    // Declared before the process so that it is destroyed after it: the directory must outlast the
    // program whose database lies in it.
    QTemporaryDir m_dir;
    FleetSimProcess m_sim;
    LineClient m_client;
    QByteArray m_videoNo;
    QByteArray m_device;
};

void TestFleetSimMedia::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The failure of every third picture is what photographs() counts on, so no other test may
    // request pictures before it. The short delay keeps the three requests quick, and without
    // outages the chosen vehicle stays online.
    QVERIFY(m_sim.start(m_dir.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--no-outages"), QStringLiteral("--picture-error-every"),
            QStringLiteral("3"), QStringLiteral("--picture-delay-ms"), QStringLiteral("50")}));
    QVERIFY(m_sim.videoPort != 0);
    QVERIFY(m_client.connectTo(m_sim.monitorPort));
    m_client.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    // Vehicle lines: field 6 the device number, field 23 the video number.
    for (;;) {
        const auto line = m_client.readLine(15000);
        QVERIFY(line);
        if (*line == "CS_LOGINEND")
            break;
        if (!line->startsWith("CS_INFO "))
            continue;
        const QList<QByteArray> f = line->mid(8).split(',');
        // The size check comes first because a shorter line has no item 23. The last condition
        // keeps the first match, so number and device belong to the same vehicle.
        if (f.size() > 23 && !f[23].isEmpty() && m_videoNo.isEmpty()) {
            m_videoNo = f[23];
            m_device = f[6];
        }
    }
    QVERIFY(!m_videoNo.isEmpty());
}

void TestFleetSimMedia::cleanupTestCase()
{
    // Runs after the last test and demands that the program ends in order, with exit code 0.
    QCOMPARE(m_sim.stop(), 0);
}

void TestFleetSimMedia::photographs()
{
    // Pictures 1 and 2 arrive, picture 3 fails; relative and "%ADDR" addresses alternate.
    QStringList addresses;
    for (int i = 0; i < 3; ++i) {
        m_client.sendLine("CS_GETPIC " + m_device + ",1,2");
        // The prefix has no trailing blank on purpose: it matches SC_GETPIC_ERROR too, so the
        // failure is read as the answer and not skipped until the timeout. Waiting here before the
        // next request also keeps the count of pictures in step.
        const auto line = m_client.readUntil(
            [](const QByteArray &l) { return l.startsWith("SC_GETPIC"); }, 10000);
        QVERIFY(line);
        if (i == 2) {
            // The error names the device and the 1 of the request, joined by an underscore, where
            // a success lists them as separate items.
            QCOMPARE(*line, "SC_GETPIC_ERROR " + m_device + "_1");
            continue;
        }
        const QList<QByteArray> f = line->mid(10).split(',');
        QCOMPARE(f.size(), 4);
        QCOMPARE(f[0], m_device);
        QCOMPARE(f[2], QByteArray("1"));
        addresses << QString::fromLatin1(f[3]);
    }
    QVERIFY(addresses[0].startsWith(QStringLiteral("pic/")));
    QVERIFY(addresses[1].startsWith(
        QStringLiteral("http://%ADDR:%1/dbserver/pic/").arg(m_sim.queryPort)));
    for (const QString &a : addresses) {
        const QString path = a.startsWith(QStringLiteral("pic/"))
            ? QStringLiteral("/dbserver/") + a
            : QUrl(QString(a).replace(QStringLiteral("%ADDR"), QStringLiteral("127.0.0.1"))).path();
        const auto reply = httpGet(m_sim.queryPort, path.toLatin1());
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        const QImage image = QImage::fromData(reply->body, "JPEG");
        QCOMPARE(image.size(), QSize(800, 600)); // size 2
    }
    const auto missing = httpGet(m_sim.queryPort, "/dbserver/pic/none.jpg");
    QVERIFY(missing);
    QCOMPARE(missing->status, 404);
}

void TestFleetSimMedia::recordingList_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("items");
    // A past day is complete, so the counts do not depend on the hour at which the test runs.
    const QByteArray yesterday
        = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    // The counts fit four channels with eight recordings a day: 4 x 8 = 32 for the whole day, and
    // 4 x 1 = 4 between 03:00 and 05:00.
    QTest::newRow("whole day") << "date=" + yesterday + "&start=00:00:00&end=23:59:59" << 32;
    QTest::newRow("one slot") << "date=" + yesterday + "&start=03:00:00&end=05:00:00" << 4;
    // Two days ahead stays in the future even if midnight passes during the test.
    QTest::newRow("future day") << "date="
            + QDate::currentDate().addDays(2).toString(QStringLiteral("yyyy-MM-dd")).toLatin1()
            + "&start=00:00:00&end=23:59:59"
                                << 0;
    // A date that cannot be read still gets status 200, with an empty list.
    QTest::newRow("bad date") << QByteArray("date=x&start=00:00:00&end=23:59:59") << 0;
}

void TestFleetSimMedia::recordingList()
{
    QFETCH(QByteArray, query);
    QFETCH(int, items);
    const auto reply = httpGet(m_sim.videoPort, "/search?dev=" + m_videoNo + '&' + query);
    QVERIFY(reply);
    QCOMPARE(reply->status, 200);
    const QList<QByteArray> list = reply->body.split(';');
    // Every item ends with a semicolon, so the split leaves one empty piece at the end: 4 items
    // give 5 pieces, and an empty body gives 1 piece and 0 items.
    QCOMPARE(int(list.size()) - 1, items);
    // An item is the file name, made of video number, channel, date and time, then the channel
    // again, a number, and the begin and end times.
    static const QRegularExpression item(QStringLiteral(
        "^\\w+_[1-4]_\\d{8}_\\d{6}\\.avi,[1-4],\\d+,\\d\\d:\\d\\d:\\d\\d-\\d\\d:\\d\\d:\\d\\d$"));
    for (int i = 0; i < items; ++i)
        QVERIFY2(item.match(QString::fromLatin1(list[i])).hasMatch(), list[i].constData());
}

void TestFleetSimMedia::recordingDownload()
{
    // The name is put together by the listed pattern: channel 2, yesterday, 03:35:00, which lies
    // in the range of the "one slot" row.
    const QByteArray name = m_videoNo + "_2_"
        + QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd")).toLatin1()
        + "_033500.avi";
    const auto whole
        = httpRaw(m_sim.videoPort, "GET /record?name=" + name + " HTTP/1.0\r\n\r\n", 60000);
    QVERIFY(whole);
    QCOMPARE(whole->status, 200);
    QVERIFY(whole->body.startsWith("RIFF"));
    // An AVI file holds "RIFF", four bytes of size and then "AVI ", hence offset 8. The idx1 chunk
    // below is its index, which comes after the frames and so shows that the file is complete.
    QCOMPARE(whole->body.mid(8, 4), QByteArray("AVI "));
    QVERIFY(whole->body.contains("idx1"));
    // Both ends of a byte range are included: 4-11 is 8 bytes, the same as mid(4, 8) of the whole
    // file.
    const auto part = httpRaw(
        m_sim.videoPort, "GET /record?name=" + name + " HTTP/1.0\r\nRange: bytes=4-11\r\n\r\n");
    QVERIFY(part);
    QCOMPARE(part->status, 206);
    QCOMPARE(part->body, whole->body.mid(4, 8));
    // %2F decodes to a slash, so the name becomes ../sim.sqlite, a file that exists but is no
    // recording.
    const auto bad = httpGet(m_sim.videoPort, "/record?name=..%2Fsim.sqlite");
    QVERIFY(bad);
    QCOMPARE(bad->status, 404);
}

void TestFleetSimMedia::liveStream()
{
    // A live stream has no end to wait for, so the test reads a plain socket and stops once enough
    // has arrived.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), m_sim.videoPort);
    QVERIFY(s.waitForConnected(5000));
    s.write("GET /live?dev=" + m_videoNo + "&ch=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray data;
    QVERIFY(QTest::qWaitFor(
        [&] {
            data += s.readAll();
            // "00dc" is the AVI chunk id of a video frame. Waiting for the third one makes sure
            // that the first frame has arrived whole.
            return data.count("00dc") >= 3;
        },
        10000));
    QVERIFY(data.startsWith("HTTP/1.1 200 OK"));
    QVERIFY(data.contains("Content-Type: video/x-msvideo"));
    // The blank line after the headers is four bytes long, and the AVI starts right behind it.
    const qsizetype body = data.indexOf("\r\n\r\n") + 4;
    QCOMPARE(data.mid(body, 4), QByteArray("RIFF"));
    const qsizetype chunk = data.indexOf("00dc", body);
    // A chunk is its id, a little-endian size of four bytes and then the data, so the size lies at
    // +4 and the JPEG at +8.
    const quint32 size = qFromLittleEndian<quint32>(data.constData() + chunk + 4);
    QCOMPARE(QImage::fromData(data.mid(chunk + 8, size), "JPEG").size(), QSize(320, 240));

    const auto unknown = httpGet(m_sim.videoPort, "/live?dev=nosuch&ch=0");
    QVERIFY(unknown);
    QCOMPARE(unknown->status, 404);
}

void TestFleetSimMedia::talk()
{
    // The operator's voice goes in, as many samples of the vehicle's tone come back, and the
    // service keeps what it heard.
    QWebSocket ws;
    // The spies are set up before open() so that no signal can be missed.
    QSignalSpy open(&ws, &QWebSocket::connected);
    QSignalSpy answers(&ws, &QWebSocket::binaryMessageReceived);
    ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/talk?dev=%2")
                     .arg(m_sim.videoPort)
                     .arg(QString::fromLatin1(m_videoNo))));
    QVERIFY(open.wait(10000));
    QByteArray voice;
    // 160 pairs of bytes, i followed by 0x10, make 320 bytes. The changing first byte would reveal
    // reordered or lost data in the record.
    for (int i = 0; i < 160; ++i)
        voice += char(i) + QByteArray(1, char(0x10));
    ws.sendBinaryMessage(voice);
    ws.sendBinaryMessage(voice.left(100));
    // One answer per message is expected, each as long as what was sent: 320 bytes, then 100.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 10000);
    const QByteArray tone = answers.at(0).at(0).toByteArray();
    QCOMPARE(tone.size(), voice.size());
    QCOMPARE(answers.at(1).at(0).toByteArray().size(), 100);
    // Fewer than 160 of the 320 bytes may be zero, so a reply of plain silence fails.
    QVERIFY(tone.count('\0') < tone.size() / 2);
    const auto heard = httpGet(m_sim.videoPort, "/talkrecord?dev=" + m_videoNo);
    QVERIFY(heard);
    QCOMPARE(heard->status, 200);
    // The record joins both messages in the order they were sent, 420 bytes in all.
    QCOMPARE(heard->body, voice + voice.left(100));
    ws.close();

    QWebSocket stranger;
    // QWebSocket has a getter and a signal named error, so the overload has to be picked by its
    // argument.
    QSignalSpy refused(&stranger, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    QSignalSpy strangerOpen(&stranger, &QWebSocket::connected);
    stranger.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/talk?dev=nosuch").arg(m_sim.videoPort)));
    QVERIFY(refused.wait(10000));
    // An unknown device is turned away during the handshake; the connected signal must not appear
    // even briefly.
    QCOMPARE(strangerOpen.size(), 0);

    const auto plain = httpGet(m_sim.videoPort, "/talk?dev=" + m_videoNo);
    QVERIFY(plain);
    // 426 is "Upgrade Required": the address exists but speaks WebSocket, not plain HTTP.
    QCOMPARE(plain->status, 426);
}

QTEST_GUILESS_MAIN(TestFleetSimMedia)
#include "tst_fleetsimmedia.moc"

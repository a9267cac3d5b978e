// The hardening drills of the fleetsim program, seen from a raw client.
#include "fleetsimharness.h"

// Each drill starts its own simulator with one set of fault options and checks what a client sees.
// Qt Test runs the slots on one object, so m_dir and m_count are shared between them.
class TestFaultDrills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resetAfter();
    void byteSlicesAndBlankLines();
    void halfLineThenClose();
    void stopReading();
    void queryFault_data();
    void queryFault();
    void queryDelay();
    void badOptions_data();
    void badOptions();

private:
    bool startSim(FleetSimProcess &sim, const QStringList &drill)
    {
        // The counter goes up before use, giving drill1.sqlite, drill2.sqlite and so on, so no run
        // meets the database of an earlier one. The drill options follow the common ones.
        return sim.start(m_dir.filePath(QStringLiteral("drill%1.sqlite").arg(++m_count)),
            QStringList {QStringLiteral("--period"), QStringLiteral("0.2"),
                QStringLiteral("--vehicles"), QStringLiteral("10")}
                + drill);
    }
    static QByteArray q001()
    {
        // The key must equal the default one in credentialItems(), as both encrypt the same kind
        // of credentials for the same program.
        const TextCipher c(QStringLiteral("mplorva"));
        return "/dbserver/QueryServer?QueryNum=Q001&UserName="
            + c.encryptToHex(QStringLiteral("admin")).toLatin1()
            + "&PassWord=" + c.encryptToHex(QStringLiteral("admin123")).toLatin1();
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

void TestFaultDrills::resetAfter()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--reset-after"), QStringLiteral("0.5:1")}));
    LineClient c;
    QVERIFY(c.connectTo(sim.monitorPort));
    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    QVERIFY(c.waitForClose(5000));
    // Qt reports this error for an orderly close as well as for a reset, so the log line checked
    // next is what ties the close to the drill.
    QCOMPARE(c.socket().error(), QAbstractSocket::RemoteHostClosedError);
    QTRY_VERIFY(sim.log().contains("drill: connection reset"));
}

void TestFaultDrills::byteSlicesAndBlankLines()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim,
        {QStringLiteral("--byte-slices"), QStringLiteral("--blank-every"), QStringLiteral("2")}));
    LineClient c;
    QVERIFY(c.connectTo(sim.monitorPort));
    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    // value_or() turns a time-out into a readable mismatch instead of an access to an empty
    // optional.
    QCOMPARE(c.readLine().value_or("(none)"), QByteArray("CS_LOGINREPLAY 2,1,0"));
    int empty = 0, cut = 0, positions = 0;
    for (int i = 0; i < 120; ++i) {
        const auto line = c.readLine();
        // A blank line is a present but empty value; only a time-out or a close fails here.
        QVERIFY(line.has_value());
        empty += line->isEmpty();
        cut += line->startsWith('\0');
        // mid(10) skips the prefix with its space, and 13 fields mean 12 commas. A line can raise
        // only one of the three counters, so their sum below counts lines of a known form: more
        // than half of the 120.
        positions += line->startsWith("CS_GPSPOS ") && line->mid(10).split(',').size() == 13;
    }
    QVERIFY(empty >= 15);
    QVERIFY(cut >= 15);
    QVERIFY(positions + empty + cut > 60);
}

void TestFaultDrills::halfLineThenClose()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--half-line-after"), QStringLiteral("5")}));
    LineClient c;
    QVERIFY(c.connectTo(sim.monitorPort));
    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    int lines = 0;
    // A blank line would count too, since the loop tests for a value and not for content. It ends
    // at the close or after 2 seconds without a complete line.
    while (c.readLine(2000))
        ++lines;
    QCOMPARE(lines, 5);
    QVERIFY(c.waitForClose(3000));
    // readLine() leaves an unfinished line in the buffer, so the half line must still be there,
    // without its CR LF.
    QVERIFY(!c.pending().isEmpty());
    QVERIFY(!c.pending().contains("\r\n"));
}

void TestFaultDrills::stopReading()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--stop-reading-after"), QStringLiteral("0.3")}));
    LineClient c;
    QVERIFY(c.connectTo(sim.monitorPort));
    // Writing starts only after the simulator reports that it has stopped; otherwise it could
    // still take in part of the data.
    QTRY_VERIFY(sim.log().contains("drill: reading stops"));
    const QByteArray block(1 << 20, 'x');
    // write() only queues the data, so 32 blocks of 1 MiB are accepted at once whether or not the
    // other side reads. qWait() then runs the event loop, which sends what the kernel will take.
    for (int i = 0; i < 32; ++i)
        c.socket().write(block);
    QTest::qWait(1500);
    c.socket().waitForBytesWritten(200);
    // The kernel buffers take a few megabytes at most; the rest stays with the sender.
    QVERIFY(c.socket().bytesToWrite() > 8 << 20);
    // A dropped connection is ruled out here: the drill is about a peer that stays connected but
    // does not read.
    QCOMPARE(c.socket().state(), QAbstractSocket::ConnectedState);
}

void TestFaultDrills::queryFault_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status"); // 0: no answer
    QTest::addColumn<QByteArray>("bodyStart");
    QTest::newRow("html") << QStringLiteral("html") << 500 << QByteArray("<!DOCTYPE html>");
    QTest::newRow("empty") << QStringLiteral("empty") << 200 << QByteArray();
    QTest::newRow("close") << QStringLiteral("close") << 0 << QByteArray();
}

void TestFaultDrills::queryFault()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyStart);
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--query-fault"), kind}));
    const auto reply = httpGet(sim.queryPort, q001());
    // Status 0 in the table stands for httpRaw() returning nothing, as when the connection closes
    // before the headers end.
    QCOMPARE(reply.has_value(), status != 0);
    if (reply) {
        QCOMPARE(reply->status, status);
        QVERIFY(reply->body.startsWith(bodyStart));
        // startsWith() is true for an empty prefix, so this line is what proves the body empty in
        // the "empty" row.
        QCOMPARE(reply->body.isEmpty(), bodyStart.isEmpty());
    }
}

void TestFaultDrills::queryDelay()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--query-delay"), QStringLiteral("1")}));
    const QByteArray request = "GET " + q001() + " HTTP/1.0\r\n\r\n";
    // 300 ms ends well inside the delay of 1 second, so no reply may arrive yet. The request is
    // built by hand because httpGet() offers no time-out of its own.
    QVERIFY(!httpRaw(sim.queryPort, request, 300).has_value());
    const auto reply = httpRaw(sim.queryPort, request, 5000);
    QVERIFY(reply.has_value());
    QCOMPARE(reply->status, 200);
    QVERIFY(reply->body.contains("<Setting>"));
}

void TestFaultDrills::badOptions_data()
{
    QTest::addColumn<QStringList>("options");
    // The range is written low:high, so 5:1 is refused where the 0.5:1 of resetAfter() is
    // accepted.
    QTest::newRow("reset range backwards")
        << QStringList {QStringLiteral("--reset-after"), QStringLiteral("5:1")};
    QTest::newRow("reset not a number")
        << QStringList {QStringLiteral("--reset-after"), QStringLiteral("soon")};
    QTest::newRow("blank every 0")
        << QStringList {QStringLiteral("--blank-every"), QStringLiteral("0")};
    QTest::newRow("unknown query fault")
        << QStringList {QStringLiteral("--query-fault"), QStringLiteral("teapot")};
}

void TestFaultDrills::badOptions()
{
    QFETCH(QStringList, options);
    FleetSimProcess sim;
    QVERIFY(!startSim(sim, options));
    // A failed start alone could leave a process behind, so the test also requires that it has
    // ended.
    QVERIFY(!sim.isRunning());
}

// The drills use only sockets and processes, so an application object without a GUI is enough and
// no display is needed.
QTEST_GUILESS_MAIN(TestFaultDrills)
#include "tst_faultdrills.moc"

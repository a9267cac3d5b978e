// The fault drills of the fleetsim program, each on a process of its own.
#include "fleetsimharness.h"

// Starts the simulator with one fault option at a time and checks what a monitoring client sees on
// the wire. A test starts its own process on a new database file, connects a LineClient to the
// monitor port, logs in as admin and then reads lines. Process and client are locals of the test,
// so a fault cannot leak into the next one. The drills cover refused logins, a connection closed
// after a set number of lines, silence, garbage between good lines and split writes.
class TestFleetSimDrills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginCode_data();
    void loginCode();
    void closeAfterLines();
    void silentAfter();
    void garbageLines();
    void splitWrites();

private:
    bool startSim(FleetSimProcess &sim, const QStringList &drill)
    {
        // The counter goes up before it is used, so the files are drill1.sqlite, drill2.sqlite and
        // so on, one per start, also for the rows of loginCode. The period of 0.2 s makes
        // positions come quickly enough for the short waits in the tests.
        return sim.start(m_dir.filePath(QStringLiteral("drill%1.sqlite").arg(++m_count)),
            QStringList {QStringLiteral("--period"), QStringLiteral("0.2")} + drill);
    }
    // Reads and drops lines until the end marker of the login list. False means that the marker
    // did not come within the 10 s; the login reply itself is not examined here.
    static bool loginAndList(LineClient &c)
    {
        c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
        return c.readUntil([](const QByteArray &l) { return l == "CS_LOGINEND"; }, 10000)
            .has_value();
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

void TestFleetSimDrills::loginCode_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArrayList>("replies"); // of three logins in a row

    QTest::newRow("code 1 always")
        << QStringList {QStringLiteral("--login-code"), QStringLiteral("1")}
        << QByteArrayList {"CS_LOGINREPLAY 1", "CS_LOGINREPLAY 1", "CS_LOGINREPLAY 1"};
    QTest::newRow("code 3 always")
        << QStringList {QStringLiteral("--login-code"), QStringLiteral("3")}
        << QByteArrayList {"CS_LOGINREPLAY 3", "CS_LOGINREPLAY 3", "CS_LOGINREPLAY 3"};
    // The three logins come over three connections, so "once" has to hold for the whole process:
    // after one refusal the next client gets in.
    QTest::newRow("code 3 once") << QStringList {QStringLiteral("--login-code"),
        QStringLiteral("3"), QStringLiteral("--login-code-once")}
                                 << QByteArrayList {"CS_LOGINREPLAY 3", "CS_LOGINREPLAY 2,1,0",
                                        "CS_LOGINREPLAY 2,1,0"};
    QTest::newRow("no drill") << QStringList {}
                              << QByteArrayList {"CS_LOGINREPLAY 2,1,0", "CS_LOGINREPLAY 2,1,0",
                                     "CS_LOGINREPLAY 2,1,0"};
}

void TestFleetSimDrills::loginCode()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArrayList, replies);
    FleetSimProcess sim;
    QVERIFY(startSim(sim, options));
    for (const QByteArray &expected : replies) {
        LineClient c;
        QVERIFY(c.connectTo(sim.monitorPort));
        c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
        // value_or turns a missing line into readable text, so a timeout shows up as a plain
        // mismatch.
        QCOMPARE(c.readLine().value_or("(none)"), expected);
        // The accepting reply is "2,1,0"; codes 1 and 3 are refusals, after which the server has
        // to stay quiet for the 800 ms.
        if (!expected.startsWith("CS_LOGINREPLAY 2")) {
            QVERIFY(!c.readLine(800).has_value()); // no list after a refusal
        }
    }
}

void TestFleetSimDrills::closeAfterLines()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--close-after-lines"), QStringLiteral("25")}));
    LineClient c;
    QVERIFY(c.connectTo(sim.monitorPort));
    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    int lines = 0;
    while (c.readLine(3000))
        ++lines;
    // The login reply is the first of the 25 lines, as nothing is read before the loop starts
    // counting.
    QCOMPARE(lines, 25);
    // The loop above also ends after 3 s of silence. This check tells a closed connection from a
    // quiet one.
    QVERIFY(c.waitForClose(3000));
}

void TestFleetSimDrills::silentAfter()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--silent-after"), QStringLiteral("1")}));
    LineClient c;
    QVERIFY(c.connectTo(sim.monitorPort));
    QVERIFY(loginAndList(c));
    QVERIFY(
        c.readUntil([](const QByteArray &l) { return l.startsWith("CS_GPSPOS "); }).has_value());
    // After the second is up the stream stops, the connection stays open, and even the
    // keep-alive goes unanswered.
    QTest::qWait(1200);
    // Drains what was sent before the silence began. The wait of 300 ms is longer than the 0.2 s
    // period, so a stream still running would keep the loop going. Without the drain a leftover
    // line would pass for an answer to the keep-alive.
    while (c.readLine(300)) { }
    c.sendLine("CS_CONTEST");
    QVERIFY(!c.readLine(1500).has_value());
    QCOMPARE(c.socket().state(), QAbstractSocket::ConnectedState);
}

void TestFleetSimDrills::garbageLines()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--garbage-every"), QStringLiteral("4")}));
    LineClient c;
    QVERIFY(c.connectTo(sim.monitorPort));
    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    int garbage = 0, positions = 0;
    for (int i = 0; i < 400; ++i) {
        const auto line = c.readLine();
        QVERIFY(line.has_value());
        QVERIFY(!line->isEmpty()); // an empty line would close the client's connection
        if (line->startsWith("CS_GPSPOS ")) {
            ++positions;
            // The prefix with its blank is 10 characters long. A position has 13 items even next
            // to garbage, so the drill must not damage the good lines.
            QCOMPARE(line->mid(10).split(',').size(), 13);
        } else if (!line->startsWith("CS_") && !line->startsWith("$WZX ")
            && !line->startsWith("SC_")) {
            // Garbage is found by elimination: it begins with none of the known prefixes.
            ++garbage;
        }
    }
    QVERIFY(positions > 100);
    // Four good lines and one bad make 400 / 5 = 80 expected, and the bound of 60 leaves room for
    // 20 that go uncounted.
    QVERIFY(garbage >= 60); // one in five lines, give or take the garbage that looks like a type
}

void TestFleetSimDrills::splitWrites()
{
    FleetSimProcess sim;
    QVERIFY(startSim(sim, {QStringLiteral("--split-writes")}));
    LineClient c;
    QVERIFY(c.connectTo(sim.monitorPort));
    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    // However the bytes are cut, the reply has to come out as one complete line.
    QCOMPARE(c.readLine().value_or("(none)"), QByteArray("CS_LOGINREPLAY 2,1,0"));
    QVERIFY(c.readUntil([](const QByteArray &l) { return l == "CS_LOGINEND"; }, 10000).has_value());
    for (int i = 0; i < 50; ++i) {
        const auto line
            = c.readUntil([](const QByteArray &l) { return l.startsWith("CS_GPSPOS "); });
        QVERIFY(line.has_value());
        // A line ended at the wrong place would lose its prefix or some of its 13 items, so fifty
        // whole positions show that the pieces join up again.
        QCOMPARE(line->mid(10).split(',').size(), 13);
    }
}

QTEST_GUILESS_MAIN(TestFleetSimDrills)
#include "tst_fleetsimdrills.moc"

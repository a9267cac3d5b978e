// The simulator's pieces without sockets: post decoding, number texts, options, the seeded
// fleet and the engine's lines.
#include "common/simtext.h"
#include "core/gbk.h"
#include "server/wireform.h"
#include "simoptions.h"
#include "simulation/cities.h"
#include "simulation/fleetengine.h"
#include "store/simstore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Tests the simulator's building blocks in-process, from single functions up to a full engine run.
// Text and option handling is checked with tables of input and expected output. The fleet tests
// seed a SimStore in a temporary directory, hand its units and vehicles to a FleetEngine and
// advance it with tick(), giving both the elapsed milliseconds and the wall clock. Simulated hours
// therefore pass without waiting, and equal seeds give equal output. Lines come back through
// batchReady and track rows through historyReady or the backfill callback, and both are then
// examined for plausible driving.
Q_DECLARE_METATYPE(FleetBatch)

class TestFleetSimParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodePostBody_data();
    void decodePostBody();
    void postRoundTrip();
    void parsePost_data();
    void parsePost();
    void fixedNumbers_data();
    void fixedNumbers();
    void fieldTexts();
    void options_data();
    void options();
    void sameSeedSameFleet();
    void engineLines();
    void largeFleet();
    void placeTexts();
    void historyHasStops();
    void backfilledHistory();

private:
    static QByteArray firstRound(const QString &dbFile, quint64 seed, int vehicles);
};

// The wire form treats the document as a form post: what stands before the first equals sign is
// the name and stays untouched, the rest is the value and is decoded. For an XML document the name
// is therefore "<?xml version".
void TestFleetSimParts::decodePostBody_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("declaration") << QByteArray(
        "<?xml version=%221%2E0%22+encoding%3D%22GBK%22%3F%3E")
                                 << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?>");
    // The expected text is split into two literals because the A after \xa9 would otherwise be
    // read as a further hex digit.
    QTest::newRow("GBK bytes") << QByteArray("a=%BE%A9A")
                               << QByteArray("a=\xbe\xa9"
                                             "A");
    // Only the percent layer is undone; the entity &amp; stays for the XML parser to resolve.
    QTest::newRow("ampersand escape") << QByteArray("x=%26amp%3B") << QByteArray("x=&amp;");
    // Without an equals sign there is no value part, so even the valid %41 is left alone.
    QTest::newRow("no equals sign") << QByteArray("plain+text%41") << QByteArray("plain+text%41");
    // The plus sign and %41 before the equals sign stay, while the plus after it becomes a blank.
    QTest::newRow("first part kept") << QByteArray("a+b%41=c+d") << QByteArray("a+b%41=c d");
    // %G1 is not hexadecimal and %4 is cut short. Both are passed on as they are, and nothing is
    // dropped.
    QTest::newRow("broken percent kept") << QByteArray("a=%G1%4") << QByteArray("a=%G1%4");
    QTest::newRow("lower-case hex") << QByteArray("a=%3c") << QByteArray("a=<");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestFleetSimParts::decodePostBody()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, document);
    QCOMPARE(wireform::decodePostBody(wire), document);
}

// The name in the document holds a Chinese character, an entity, a plus and a percent sign, which
// are the characters most easily lost between encoding, decoding and parsing.
void TestFleetSimParts::postRoundTrip()
{
    const QByteArray doc = gbk::encode(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>UT001</type></head><body>"
        "<cname>甲 &amp; 乙+丙%</cname><uname>x</uname><mac>AA</mac></body></Root>"));
    const QByteArray wire = wireform::encodePostBody(doc);
    QVERIFY(wire.startsWith("<?xml version=%221%2E0%22+encoding"));
    // The first 14 characters are "<?xml version=", which stay readable with their blank and angle
    // bracket. Everything after them must be escaped.
    QVERIFY(!wire.mid(14).contains(' ') && !wire.mid(14).contains('<'));
    QCOMPARE(wireform::decodePostBody(wire), doc);
    const auto post = wireform::parsePost(wireform::decodePostBody(wire));
    QVERIFY(post.has_value());
    QCOMPARE(post->type, QStringLiteral("UT001"));
    // The parser turns &amp; into &, while the plus and the percent sign come through both layers
    // unchanged.
    QCOMPARE(post->field(QStringLiteral("cname")), QStringLiteral("甲 & 乙+丙%"));
}

// A field count of -1 marks a document that must be refused; 0 is a valid document without fields.
void TestFleetSimParts::parsePost_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("fields");
    // The empty element <b/> counts as a field, hence 2.
    QTest::newRow("two fields") << QByteArray(
        "<Root><head><type>U002</type></head><body><a>1</a><b/></body></Root>")
                                << "U002" << 2;
    // The root is accepted in lower case, the blanks around the type are trimmed, and a missing
    // body means no fields.
    QTest::newRow("lower-case root")
        << QByteArray("<root><head><type> U001 </type></head></root>") << "U001" << 0;
    QTest::newRow("other root") << QByteArray("<Data><head><type>U002</type></head></Data>")
                                << QString() << -1;
    QTest::newRow("no type") << QByteArray("<Root><body><a>1</a></body></Root>") << QString() << -1;
    QTest::newRow("not closed") << QByteArray("<Root><head><type>U002</type></head>") << QString()
                                << -1;
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 2 bytes and the 7 letters of "garbage" make 9.
    QTest::newRow("not XML") << QByteArray("\xff\x00garbage", 9) << QString() << -1;
    QTest::newRow("empty") << QByteArray() << QString() << -1;
}

void TestFleetSimParts::parsePost()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, type);
    QFETCH(int, fields);
    QString error;
    const auto post = wireform::parsePost(document, &error);
    QCOMPARE(post.has_value(), fields >= 0);
    if (!post) {
        // A refusal has to say why. The return keeps the checks below from reading a post that is
        // not there.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(post->type, type);
    QCOMPARE(post->fields.size(), fields);
}

void TestFleetSimParts::fixedNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("longitude") << 116.4160123 << 6 << QByteArray("116.416012");
    // Rounding carries into the whole part: 0.96 with one decimal is 1.0, not 0.10.
    QTest::newRow("round up") << 0.96 << 1 << QByteArray("1.0");
    QTest::newRow("zero") << 0.0 << 1 << QByteArray("0.0");
    QTest::newRow("negative") << -12.345 << 2 << QByteArray("-12.35");
    // A value that rounds to zero loses its minus sign, so "-0.0" never reaches a line.
    QTest::newRow("tiny negative") << -0.0001 << 1 << QByteArray("0.0");
    QTest::newRow("integer") << 42.4 << 0 << QByteArray("42");
    // NaN is written as zero, which keeps the item a number for whoever reads the line.
    QTest::newRow("not a number") << qQNaN() << 1 << QByteArray("0.0");
}

void TestFleetSimParts::fixedNumbers()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QByteArray, text);
    // The leading x shows that appendFixed adds to the buffer and keeps what is already in it.
    QByteArray out = "x";
    simtext::appendFixed(out, value, decimals);
    QCOMPARE(out, "x" + text);
}

void TestFleetSimParts::fieldTexts()
{
    // Items of a line may hold neither the separator nor a blank.
    const QByteArray f = simtext::field(QStringLiteral("A,B C\r\n"));
    // Checked on the encoded bytes, since it is there that a reader splits the line.
    QVERIFY(!f.contains(',') && !f.contains(' ') && !f.contains('\r') && !f.contains('\n'));
    // The comma becomes its full-width form, the blank an underscore, and the line break at the
    // end disappears.
    QCOMPARE(gbk::decode(f), QStringLiteral("A，B_C"));
}

// A false result does not always mean an error: help stops the program with exit code 0, bad
// arguments with 2.
void TestFleetSimParts::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("defaults") << QStringList {} << true << 0;
    // Port 0 is valid and leaves the choice of a free port to the system.
    QTest::newRow("ports 0") << QStringList {"--monitor-port", "0", "--query-port", "0"} << true
                             << 0;
    QTest::newRow("everything") << QStringList {"--db", "x.sqlite", "--vehicles", "20000",
        "--period", "0.5", "--seed", "7", "--cipher-key", "k", "--silent-after", "3",
        "--close-after-lines", "9", "--split-writes", "--garbage-every", "5", "--login-code", "3",
        "--login-code-once"} << true
                                << 0;
    QTest::newRow("help") << QStringList {"--help"} << false << 0;
    // 70000 is above 65535, the highest port number, and must be refused rather than wrapped into
    // 16 bits.
    QTest::newRow("port too big") << QStringList {"--monitor-port", "70000"} << false << 2;
    QTest::newRow("port not a number") << QStringList {"--query-port", "http"} << false << 2;
    QTest::newRow("no vehicles") << QStringList {"--vehicles", "0"} << false << 2;
    QTest::newRow("period zero") << QStringList {"--period", "0"} << false << 2;
    QTest::newRow("history hours") << QStringList {"--history-hours", "24"} << true << 0;
    QTest::newRow("negative history") << QStringList {"--history-hours", "-1"} << false << 2;
    // "Once" limits a login code, so it makes no sense without one and is refused.
    QTest::newRow("once without code") << QStringList {"--login-code-once"} << false << 2;
    QTest::newRow("unknown option") << QStringList {"--fast"} << false << 2;
    QTest::newRow("stray argument") << QStringList {"extra"} << false << 2;
}

void TestFleetSimParts::options()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(int, exitCode);
    SimOptions o;
    QString message;
    // Starts at a value that no row expects, so a refusal that forgets to set the code is noticed.
    int code = -1;
    // The first argument is the program's own name, as on a real command line.
    QCOMPARE(o.parse(QStringList {QStringLiteral("fleetsim")} + args, &message, &code), ok);
    if (!ok) {
        QCOMPARE(code, exitCode);
        QVERIFY(!message.isEmpty());
        return;
    }
    if (args.isEmpty()) {
        QCOMPARE(o.monitorPort, quint16(7101));
        QCOMPARE(o.queryPort, quint16(30001));
        QCOMPARE(o.cipherKey, QStringLiteral("mplorva"));
    }
    QCOMPARE(o.historyHours, args.contains(QStringLiteral("--history-hours")) ? 24.0 : 0.0);
    // The only accepted row with this option is "everything"; the row that has it alone was
    // refused and has already returned.
    if (args.contains(QStringLiteral("--login-code-once"))) {
        QCOMPARE(o.vehicles, 20000);
        QCOMPARE(o.loginCode, 3);
        QVERIFY(o.loginCodeOnce && o.splitWrites);
        QCOMPARE(o.periodSeconds, 0.5);
    }
}

// Returns the text of one simulated second for the whole fleet, or an empty array if the store
// cannot be opened or seeded. The caller has to check for that, because two failures would compare
// equal.
QByteArray TestFleetSimParts::firstRound(const QString &dbFile, quint64 seed, int vehicles)
{
    // The file name is part of the connection name, so stores on different files do not share a
    // connection.
    SimStore db(QStringLiteral("parts-") + dbFile);
    QString error;
    if (!db.open(dbFile, &error) || !db.seed(vehicles, seed))
        return {};
    FleetEngine::Config config;
    config.periodSeconds = 1;
    config.seed = seed;
    FleetEngine engine(db.fleet().units(), db.fleet().vehicles(), config);
    QByteArray all;
    // Sender and receiver live in the same thread, so the function runs inside tick() and the text
    // is complete when tick() returns.
    QObject::connect(&engine, &FleetEngine::batchReady, &engine, [&all](const FleetBatch &b) {
        for (const QByteArray &c : b.chunks)
            all += c;
    });
    // A fixed date and time keeps the output independent of the real clock, without which two runs
    // could not be compared byte by byte.
    const QDateTime wall(QDate(2026, 3, 1), QTime(8, 0, 0));
    engine.tick(1000, wall); // every vehicle is due within the first period
    return all;
}

void TestFleetSimParts::sameSeedSameFleet()
{
    QTemporaryDir dir;
    const QByteArray a = firstRound(dir.filePath(QStringLiteral("a.sqlite")), 7, 60);
    const QByteArray b = firstRound(dir.filePath(QStringLiteral("b.sqlite")), 7, 60);
    // The different seed proves that the seed has an effect; a constant output would pass the
    // equality check too.
    const QByteArray c = firstRound(dir.filePath(QStringLiteral("c.sqlite")), 8, 60);
    QVERIFY(!a.isEmpty());
    QCOMPARE(a, b);
    QVERIFY(a != c);
}

void TestFleetSimParts::engineLines()
{
    QTemporaryDir dir;
    SimStore db(QStringLiteral("engine"));
    QString error;
    QVERIFY2(db.open(dir.filePath(QStringLiteral("e.sqlite")), &error), qPrintable(error));
    QVERIFY(db.seed(60, 3));
    const QList<SimVehicle> vehicles = db.fleet().vehicles();
    QCOMPARE(vehicles.size(), 60);
    FleetEngine::Config config;
    config.periodSeconds = 1;
    config.historySeconds = 0;
    FleetEngine engine(db.fleet().units(), vehicles, config);
    // The spies keep each batch as a variant, so the whole hour can run first and be examined
    // afterwards in the order it was sent.
    QSignalSpy batches(&engine, &FleetEngine::batchReady);
    QSignalSpy history(&engine, &FleetEngine::historyReady);
    const QDateTime wall(QDate(2026, 3, 1), QTime(8, 0, 0));
    // An hour of reports, one per second per vehicle.
    double firstMileage = -1, lastMileage = -1;
    int positions = 0;
    QHash<QByteArray, int> kinds; // line types and alarm texts seen
    QHash<QByteArray, QPair<double, double>> last; // device -> last position
    QSet<QByteArray> offline, cameBack;
    double fastest = 0;
    for (int s = 1; s <= 3600; ++s) {
        engine.tick(qint64(s) * 1000, wall.addSecs(s));
    }
    for (const auto &args : batches) {
        const FleetBatch b = args.at(0).value<FleetBatch>();
        int counted = 0;
        for (int u = 0; u < b.chunks.size(); ++u) {
            const QList<QByteArray> lines = b.chunks[u].split('\n');
            // Splitting at the line feed leaves one empty piece behind the last line, and for an
            // empty chunk just that piece. One less is therefore the number of lines.
            QCOMPARE(lines.size() - 1, b.lineCounts[u]);
            QVERIFY(b.chunks[u].isEmpty() || b.chunks[u].endsWith("\r\n"));
            counted += b.lineCounts[u];
            for (QByteArray line : lines) {
                // Removes the carriage return that the split left; on the empty last piece it does
                // nothing.
                line.chop(1);
                ++kinds[line.left(line.indexOf(' '))];
                if (line.startsWith("CS_DOFFLINE "))
                    offline.insert(line.mid(12));
                if (!line.startsWith("CS_GPSPOS "))
                    continue;
                ++positions;
                const QList<QByteArray> f = line.mid(10).split(',');
                QCOMPARE(f.size(), 13);
                ++kinds[f[9]];
                // A position from a device reported offline earlier means that it is back. Devices
                // are not taken out of the offline set again.
                if (offline.contains(f[1]))
                    cameBack.insert(f[1]);
                const double lon = f[3].toDouble(), lat = f[4].toDouble();
                if (last.contains(f[1])) {
                    // One report a second: no jumps beyond what a vehicle drives in a second.
                    const auto p = last.value(f[1]);
                    // Positions are one second apart, so the distance times 3600 is the speed in
                    // km/h: 0.03 km would be 108.
                    const double km = simgeo::distanceKm(p.first, p.second, lon, lat);
                    // A vehicle that has been offline drives on unseen and may reappear far away,
                    // so it is left out of this check from then on.
                    if (!offline.contains(f[1]))
                        fastest = std::max(fastest, km * 3600);
                }
                last.insert(f[1], {lon, lat});
                QVERIFY(f[5].toDouble() <= 140);
                // Vehicles stay in the unit they belong to.
                QCOMPARE(
                    engine.vehicleUnitIndex(engine.vehicleIndex(QString::fromLatin1(f[1]))), u);
                if (f[1] == vehicles[0].device.toLatin1()) {
                    // The -1 stands for "no report yet", so the first mileage is taken once and
                    // the last one with each report.
                    if (firstMileage < 0)
                        firstMileage = f[7].toDouble();
                    lastMileage = f[7].toDouble();
                }
            }
        }
        QCOMPARE(counted, b.totalLines);
    }
    // Sixty vehicles with 3600 reports each would make 216000; the bound of 180000 allows for the
    // outages.
    QVERIFY(positions > 60 * 3000); // some are offline now and then
    // The bound lies a little above the 140 allowed for reported speeds, as the distance comes
    // from rounded coordinates.
    QVERIFY2(fastest < 150, qPrintable(QString::number(fastest)));
    QVERIFY(kinds.value("0") > positions / 2); // most report no alarm
    QVERIFY(kinds.value(gbk::encode(QStringLiteral("超速报警"))) > 0);
    int otherAlarms = 0;
    // mid(1) leaves out the first kind in the list, so this sums up the remaining ones. Together
    // they must occur at least once in the hour.
    for (const QString &k : FleetEngine::alarmKinds().mid(1))
        otherAlarms += kinds.value(gbk::encode(k));
    QVERIFY(otherAlarms > 0);
    QVERIFY(kinds.value("SC_DRIVERINFO") > 0);
    QVERIFY(kinds.value("$WZX") > 0);
    QVERIFY(!offline.isEmpty());
    QVERIFY(!cameBack.isEmpty());
    QVERIFY(lastMileage >= firstMileage);
    QVERIFY(!history.isEmpty());

    // Commands change what the vehicle reports.
    const int v = engine.vehicleIndex(vehicles[1].device);
    QVERIFY(v >= 0);
    engine.setSpeedLimit(v, 55);
    QCOMPARE(engine.speedLimit(v), 55);
    engine.setIntervalSeconds(v, 60);
    QCOMPARE(engine.intervalSeconds(v), 60);
    QCOMPARE(engine.vehicleIndex(QStringLiteral("no such device")), -1);

    // The info line has all 25 fields and no blank.
    const QByteArray info = engine.vehicleInfoLine(v);
    QVERIFY(info.startsWith("CS_INFO "));
    QCOMPARE(info.mid(8).split(',').size(), 25);
    // The prefix itself ends in a blank, so the check starts behind it.
    QVERIFY(!info.mid(8).contains(' '));
}

void TestFleetSimParts::largeFleet()
{
    QTemporaryDir dir;
    SimStore db(QStringLiteral("large"));
    QVERIFY(db.open(dir.filePath(QStringLiteral("l.sqlite")), nullptr));
    QVERIFY(db.seed(20000, 1));
    const QList<SimUnit> units = db.fleet().units();
    const QList<SimVehicle> vehicles = db.fleet().vehicles();
    QCOMPARE(vehicles.size(), 20000);
    QVERIFY(units.size() > 8);
    QHash<int, int> perUnit;
    QSet<QString> devices;
    for (const SimVehicle &v : vehicles) {
        ++perUnit[v.unitId];
        devices.insert(v.device);
    }
    // A set drops duplicates, so an equal count proves that no device number was given twice.
    QCOMPARE(devices.size(), 20000);
    // Fewer than 2500 vehicles a unit means that 20000 need more than eight units, which is the
    // bound checked above.
    for (int n : perUnit)
        QVERIFY(n < 2500);
    FleetEngine engine(units, vehicles, {});
    // The subtree of unit 1 has as many members as there are units, so unit 1 is the root and no
    // unit hangs loose.
    QCOMPARE(engine.subtree(1).size(), units.size());
}

void TestFleetSimParts::placeTexts()
{
    // At a known place the text is city and district alone; away from one, as in the next check,
    // it ends with a distance in kilometres.
    QCOMPARE(simgeo::placeText(116.4160, 39.9288), QStringLiteral("北京市东城区"));
    const QString near = simgeo::placeText(121.50, 31.24);
    QVERIFY2(near.startsWith(QStringLiteral("上海市")) && near.endsWith(QStringLiteral("公里")),
        qPrintable(near));
    // Every place is in China and every city has somewhere to drive to or stays local.
    for (const SimCity &c : simgeo::cities()) {
        // A rough box around the country, enough to catch swapped or mistyped coordinates: a
        // longitude of 116 in the latitude's place would fail.
        QVERIFY(c.lon > 73 && c.lon < 136 && c.lat > 18 && c.lat < 54);
    }
}

// The history shows stops a dispatcher looks for: deliveries and parkings of 5 minutes and more
// by day, and vehicles that park for the night and do not drive again before 05:00.
void TestFleetSimParts::historyHasStops()
{
    QTemporaryDir dir;
    SimStore db(QStringLiteral("stops"));
    QString error;
    QVERIFY2(db.open(dir.filePath(QStringLiteral("s.sqlite")), &error), qPrintable(error));
    QVERIFY(db.seed(60, 5));
    FleetEngine::Config config;
    // With the same value for both settings each round also gives track rows, and without outages
    // the tracks have no gaps that might pass for stops.
    config.periodSeconds = 10;
    config.historySeconds = 10;
    config.outages = false;
    FleetEngine engine(db.fleet().units(), db.fleet().vehicles(), config);
    QHash<int, QList<HistoryRow>> tracks;
    QObject::connect(
        &engine, &FleetEngine::historyReady, &engine, [&tracks](const QList<HistoryRow> &rows) {
            for (const HistoryRow &r : rows)
                tracks[r.vehicleId].append(r);
        });
    // 19:00 to 01:00, a round every 10 s.
    const QDateTime wall(QDate(2026, 3, 1), QTime(19, 0, 0));
    // Six hours of 3600 s in steps of 10 make 2160 rounds, across midnight.
    for (int s = 10; s <= 6 * 3600; s += 10)
        engine.tick(qint64(s) * 1000, wall.addSecs(s));
    // Three hours after 19:00 is 22:00, the line between a stop by day and parking for the night.
    const qint64 ten = wall.addSecs(3 * 3600).toSecsSinceEpoch();
    int dayStops = 0, nightRests = 0;
    for (const QList<HistoryRow> &rows : std::as_const(tracks)) {
        // Holds the time at which the vehicle came to a stand, or -1 while it drives or if the
        // beginning of the stand was not seen.
        qint64 standingSince = -1;
        for (int i = 0; i < rows.size(); ++i) {
            const HistoryRow &r = rows[i];
            if (r.speed > 0) {
                // A stop counts when the vehicle drives off again before 22:00 after 300 s or
                // more: standing at 19:10:00 and driving at 19:15:00 is just enough.
                if (standingSince >= 0 && r.time - standingSince >= 300 && r.time < ten)
                    ++dayStops;
                // Parked at night: nothing drives again.
                QVERIFY2(standingSince < 0 || standingSince < ten || rows[i - 1].acc,
                    qPrintable(QStringLiteral("vehicle %1 drove at %2 after parking at %3")
                                   .arg(r.vehicleId)
                                   .arg(r.time)
                                   .arg(standingSince)));
                standingSince = -1;
            } else if (standingSince < 0 && i > 0 && rows[i - 1].speed > 0) {
                standingSince = r.time;
            }
        }
        // Still standing at the end, since 22:00 or later and with acc off. A vehicle parked
        // shortly before 22:00 is not counted, so the number is a lower bound.
        if (standingSince >= ten && !rows.isEmpty() && !rows.last().acc)
            ++nightRests;
    }
    QVERIFY2(dayStops >= 10, qPrintable(QString::number(dayStops)));
    QVERIFY2(nightRests >= 5, qPrintable(QString::number(nightRests)));
}

// The back-filled past: the hours before `end` at a report every 10 s, handed over in batches
// and not sent anywhere, with stops in it; the live run goes on after it.
void TestFleetSimParts::backfilledHistory()
{
    QTemporaryDir dir;
    SimStore db(QStringLiteral("backfill"));
    QString error;
    QVERIFY2(db.open(dir.filePath(QStringLiteral("b.sqlite")), &error), qPrintable(error));
    QVERIFY(db.seed(20, 9));
    FleetEngine::Config config;
    config.historySeconds = 2;
    config.outages = false;
    FleetEngine engine(db.fleet().units(), db.fleet().vehicles(), config);
    QSignalSpy sent(&engine, &FleetEngine::batchReady);
    QSignalSpy live(&engine, &FleetEngine::historyReady);
    const QDateTime end(QDate(2026, 3, 2), QTime(9, 30, 0));
    // The span is in milliseconds and reaches from 21:30 of the evening before to 09:30, so it
    // contains a whole night.
    const qint64 span = 12LL * 3600 * 1000;
    QHash<int, QList<HistoryRow>> tracks;
    int batches = 0;
    // The callback has done its work when backfill() returns, so the tracks can be read straight
    // away.
    engine.backfill(span, end, [&](const QList<HistoryRow> &rows) {
        ++batches;
        for (const HistoryRow &r : rows)
            tracks[r.vehicleId].append(r);
    });
    // Past reports must reach neither connected clients nor the live history, hence no signal on
    // either spy.
    QCOMPARE(sent.count(), 0);
    QCOMPARE(live.count(), 0);
    QVERIFY(batches > 1);
    QCOMPARE(tracks.size(), 20);
    const qint64 first = end.toSecsSinceEpoch() - span / 1000;
    int stops = 0;
    for (const QList<HistoryRow> &rows : std::as_const(tracks)) {
        // Twelve hours at 360 rows an hour make 4320; at least half of them must be there for each
        // vehicle.
        QVERIFY(rows.size() > 12 * 360 / 2);
        qint64 standingSince = -1;
        for (int i = 0; i < rows.size(); ++i) {
            // The start belongs to the range and the end does not, so the first live round cannot
            // repeat a time already written.
            QVERIFY(rows[i].time >= first && rows[i].time < end.toSecsSinceEpoch());
            if (i > 0)
                QCOMPARE(rows[i].time - rows[i - 1].time, 10);
            if (rows[i].speed > 0) {
                // The comparison adds 1 or 0. Unlike in historyHasStops, a vehicle standing in its
                // very first row is measured from that row.
                stops += standingSince >= 0 && rows[i].time - standingSince >= 300;
                standingSince = -1;
            } else if (standingSince < 0) {
                standingSince = rows[i].time;
            }
        }
    }
    // Deliveries and parkings by day, and every vehicle's night rest.
    QVERIFY2(stops >= 40, qPrintable(QString::number(stops)));
    QVERIFY(engine.elapsedMs() >= span);
    // The next live round reports from there on.
    engine.tick(engine.elapsedMs() + 10000, end.addSecs(10));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(live.count(), 1);
    const auto rows = live.first().first().value<QList<HistoryRow>>();
    QCOMPARE(rows.size(), 20);
    // The first live row lies 10 s after the end of the back-filled part, so the track goes on
    // without a break.
    QCOMPARE(rows.first().time, end.addSecs(10).toSecsSinceEpoch());
}

QTEST_GUILESS_MAIN(TestFleetSimParts)
#include "tst_fleetsimparts.moc"

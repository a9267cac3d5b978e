// End to end: the fleetsim program on free ports, driven over raw sockets like the client.
#include "fleetsimharness.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The eight alarm names the server may report. The order counts: alarmKindsQuery() compares the
// whole list with the server's answer, while login() only looks a name up in it.
QStringList FleetSimAlarmKinds()
{
    return QStringLiteral(
        "超速报警,手动报警,断电报警,驶入报警,驶出报警,盗警,GPS天线短路报警,GPS天线开路报警")
        .split(QLatin1Char(','));
}

// What readList() gathered before CS_LOGINEND. The rows may be only part of a list, so a caller
// that relies on a complete one has to check ended first.
struct ListResult
{
    QByteArray reply;
    QList<QList<QByteArray>> groups;
    QList<QList<QByteArray>> vehicles;
    bool ended = false;
};

// Reads the vehicle list up to CS_LOGINEND (after the reply line when expectReply).
ListResult readList(LineClient &c, bool expectReply)
{
    ListResult r;
    if (expectReply) {
        // Lines ahead of the reply are skipped. A missing reply becomes an empty array, which then
        // fails the caller's comparison instead of being dereferenced here.
        auto reply
            = c.readUntil([](const QByteArray &l) { return l.startsWith("CS_LOGINREPLAY "); });
        r.reply = reply.value_or(QByteArray());
    }
    for (;;) {
        // If no line comes, the rows read so far are returned with ended still false. That is how
        // a broken or stalled list shows up in the tests.
        auto line = c.readLine(10000);
        if (!line)
            return r;
        if (*line == "CS_LOGINEND") {
            r.ended = true;
            return r;
        }
        // Other traffic may be mixed into the list, so a line of another kind is passed over and
        // does not end the reading.
        if (!line->startsWith("CS_INFO "))
            continue;
        // "CS_INFO " is 8 characters long. The two kinds of row are told apart by their field
        // count alone: up to 4 fields make a group, more make a vehicle. login() then checks the
        // exact sizes, 3 or 4 for a group and 25 for a vehicle.
        const QList<QByteArray> fields = line->mid(8).split(',');
        (fields.size() <= 4 ? r.groups : r.vehicles).append(fields);
    }
}

// Field 6 of a vehicle row is its device number, the same number that the commands and the
// CS_GPSPOS lines carry. value(6) yields an empty array for a short row, where an index would be
// out of range.
QSet<QByteArray> devicesOf(const ListResult &r)
{
    QSet<QByteArray> d;
    for (const auto &v : r.vehicles)
        d.insert(v.value(6));
    return d;
}

// Finds the nth direct child of that name, counted from 0, since a name such as getaddrurl can
// occur more than once. Too few matches give a null string.
QString settingValue(const QDomElement &setting, const QString &name, int nth = 0)
{
    int i = 0;
    for (QDomElement e = setting.firstChildElement(name); !e.isNull();
         e = e.nextSiblingElement(name)) {
        // The count goes up after the comparison. With nth = 1 the first match compares 0 and
        // moves on, and the second compares 1 and is returned.
        if (i++ == nth)
            return e.text();
    }
    return {};
}

// Builds a request target, path and query only, as httpGet() takes it. Both credentials are
// enciphered and written as hex digits, so they need no percent-encoding in the URL.
QByteArray q001(const QString &user, const QString &password)
{
    const TextCipher c;
    return "/dbserver/QueryServer?QueryNum=Q001&UserName=" + c.encryptToHex(user).toLatin1()
        + "&PassWord=" + c.encryptToHex(password).toLatin1();
}

// The client's record post wire form, written independently of the simulator's decoder.
QByteArray clientWireForm(const QByteArray &document)
{
    // Everything up to and including the first '=' goes out unchanged and only the rest is
    // encoded. For an XML document that is the '=' of version=, so the text starts with <?xml
    // version=%221%2E0%22. Without any '=' the index is -1, nothing is copied, and the whole input
    // is encoded.
    const qsizetype eq = document.indexOf('=');
    QByteArray out = document.left(eq + 1);
    for (qsizetype i = eq + 1; i < document.size(); ++i) {
        const uchar c = uchar(document[i]);
        // The test for 128 keeps the bytes of GBK characters out: many of them are letters when
        // read as Latin-1, such as 0xE9, and would otherwise be sent raw.
        if (QChar::isLetterOrNumber(c) && c < 128)
            out += char(c);
        else if (c == ' ')
            out += '+';
        else
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
    }
    return out;
}

// The credentials travel in the query string and the record in the body. Content-Length is taken
// from the encoded body, so it counts the bytes on the wire and not the characters of the
// document.
QByteArray postRequest(quint16 port, const QByteArray &endpoint, const QByteArray &body,
    const QString &user = QStringLiteral("admin"),
    const QString &password = QStringLiteral("admin123"))
{
    const TextCipher c;
    return "POST " + endpoint + "?UserName=" + c.encryptToHex(user).toLatin1()
        + "&PassWord=" + c.encryptToHex(password).toLatin1() + " HTTP/1.0\r\nHost: 127.0.0.1:"
        + QByteArray::number(port) + "\r\nContent-Type: text/html;charset=GBK\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray macDocument(const QString &company, const QString &contact, const QString &mac)
{
    // The ampersand has to be replaced first. In the other order "<" would become "&lt;" and then
    // "&amp;lt;", and the server would store the wrong text.
    auto esc = [](QString t) {
        return t.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;"));
    };
    return gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>"
                                      "UT001</type></head><body><cname>")
        + esc(company) + QStringLiteral("</cname><uname>") + esc(contact)
        + QStringLiteral("</uname><mac>") + esc(mac) + QStringLiteral("</mac></body></Root>"));
}

// The caller supplies the document so that the tree is still there after the return. The body is
// turned from GBK into a QString before parsing. If it holds no XML, the element is null, its tag
// name is empty, and the callers' checks on the root fail.
QDomElement replyRoot(const HttpReply &reply, QDomDocument &doc)
{
    doc.setContent(gbk::decode(reply.body));
    return doc.documentElement();
}

} // namespace

// Qt Test runs the slots in the order they are declared here, apart from initTestCase() and
// cleanupTestCase(), which come first and last wherever they stand. The tests share the server in
// m_sim and its database, so records posted and parameters set by one test are still there for the
// next. The two tests that need other start options or a restart run processes of their own.
class TestFleetSimServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rawGbkTargetReadsAsEncoded();
    void initTestCase();
    void cleanupTestCase();
    void login_data();
    void login();
    void reloginAndListRefresh();
    void keepAliveIsEchoed();
    void nothingBeforeLogin();
    void commands_data();
    void commands();
    void commandsOnlyReachOwnVehicles();
    void settingsQuery();
    void alarmKindsQuery();
    void settingsQueryRefused_data();
    void settingsQueryRefused();
    void recordPostWireForm();
    void recordPostRefused_data();
    void recordPostRefused();
    void malformedLines();
    void malformedHttp_data();
    void malformedHttp();
    void clientDroppingMidLineDoesNotDisturbOthers();
    void clientThatNeverReadsIsDropped();
    void dataSurvivesRestart();

private:
    // Declared before m_sim and therefore destroyed after it, so the directory with the database
    // outlives the process that uses it.
    QTemporaryDir m_dir;
    FleetSimProcess m_sim;
};

// Starts the shared server. If a check fails here, Qt Test runs none of the test functions, and
// the end of the server's log is the failure message.
void TestFleetSimServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_sim.start(m_dir.filePath(QStringLiteral("sim.sqlite")),
                 {QStringLiteral("--period"), QStringLiteral("0.2"), QStringLiteral("--seed"),
                     QStringLiteral("42"), QStringLiteral("--no-outages")}),
        m_sim.log().right(4000).constData());
}

void TestFleetSimServer::cleanupTestCase()
{
    QCOMPARE(m_sim.stop(), 0);
}

// A reply that starts with "CS_LOGINREPLAY 2" marks an accepted login, and "CS_LOGINREPLAY 1" is
// the complete refusal.
void TestFleetSimServer::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Qt Test stores a plain string literal as a QString, so the cells of this column have to be
    // made QByteArray explicitly to match the declared type.
    QTest::addColumn<QByteArray>("reply");
    // True when the account sees the whole fleet: its first group is then the company with id 1,
    // and its list holds all 60 vehicles. The refused rows need a value too, but login() returns
    // before it uses theirs.
    QTest::addColumn<bool>("wholeCompany");

    QTest::newRow("admin") << "admin"
                           << "admin123" << QByteArray("CS_LOGINREPLAY 2,1,0") << true;
    QTest::newRow("demo") << "demo"
                          << "demo123" << QByteArray("CS_LOGINREPLAY 2,0,0") << true;
    QTest::newRow("manager") << "manager"
                             << "manager123" << QByteArray("CS_LOGINREPLAY 2,2,0") << true;
    QTest::newRow("viewer, one fleet")
        << "viewer"
        << "viewer123" << QByteArray("CS_LOGINREPLAY 2,3,0") << false;
    QTest::newRow("clerk, edit restricted")
        << "clerk"
        << "clerk123" << QByteArray("CS_LOGINREPLAY 2,1,1") << false;
    QTest::newRow("wrong password") << "admin"
                                    << "admin124" << QByteArray("CS_LOGINREPLAY 1") << false;
    QTest::newRow("unknown user") << "nobody"
                                  << "admin123" << QByteArray("CS_LOGINREPLAY 1") << false;
    QTest::newRow("empty user") << ""
                                << "x" << QByteArray("CS_LOGINREPLAY 1") << false;
}

// Follows one connection through its three stages: the reply, the list, then the stream of
// positions. The devices found in the list are the yardstick for the stream.
void TestFleetSimServer::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, reply);
    QFETCH(bool, wholeCompany);

    LineClient c;
    QVERIFY(c.connectTo(m_sim.monitorPort));
    c.sendLine(loginLine(user, password));
    if (!reply.startsWith("CS_LOGINREPLAY 2")) {
        // Here readLine() is used and not readUntil(), so the refusal has to be the very first
        // line.
        QCOMPARE(c.readLine().value_or("(none)"), reply);
        // A refused connection gets no fleet data.
        QVERIFY(!c.readLine(1000).has_value());
        return;
    }
    const ListResult list = readList(c, true);
    QCOMPARE(list.reply, reply);
    QVERIFY(list.ended);
    QVERIFY(!list.groups.isEmpty());
    QVERIFY(!list.vehicles.isEmpty());

    QSet<QByteArray> groupIds;
    for (const auto &g : list.groups) {
        QVERIFY(g.size() == 3 || g.size() == 4);
        // Parents come before their children (the top group's parent is 0).
        QVERIFY2(groupIds.isEmpty() || groupIds.contains(g[1]), g.join(',').constData());
        // The id is added only after the parent check above, so a later group that names itself as
        // its parent is caught.
        groupIds.insert(g[0]);
    }
    // The account's own unit comes first: the company itself, or a unit inside it.
    QCOMPARE(wholeCompany, list.groups.first()[0] == "1");
    // Works in both directions: a whole-company account must start with parent 0, and a restricted
    // one must not. The first group of a restricted account has a parent that is not in its own
    // list, which is why the loop above exempts the first row.
    QCOMPARE(wholeCompany, list.groups.first()[1] == "0");
    // The date and the time are joined by an underscore, so the field holds no space. The pattern
    // checks the shape only: a month of 99 would pass.
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d:\\d\\d:\\d\\d$"));
    for (const auto &v : list.vehicles) {
        // The fields used in these tests are 0 for the group id, 4 for the plate, 6 for the
        // device, 7 for the time, 10 for the mileage and 13 and 14 for longitude and latitude.
        QCOMPARE(v.size(), 25);
        QVERIFY(groupIds.contains(v[0]));
        QVERIFY(!v[4].isEmpty() && !v[6].isEmpty());
        QVERIFY2(time.match(QString::fromLatin1(v[7])).hasMatch(), v[7].constData());
        QVERIFY(v[13].toDouble() > 73 && v[13].toDouble() < 136);
        QVERIFY(v[14].toDouble() > 18 && v[14].toDouble() < 54);
    }
    // The log names the user but does not hold the password's cipher text.
    const QByteArray log = m_sim.log();
    // Shows that the login line did reach the log. Without this the next check would also pass on
    // a log that records no logins at all.
    QVERIFY(log.contains("recv $WGX,LOGIN,"));
    QVERIFY(!log.contains(TextCipher().encryptToHex(password).toLatin1()));
    if (wholeCompany)
        QCOMPARE(list.vehicles.size(), 60);
    else
        QVERIFY(list.vehicles.size() < 60);

    // Then the stream: only this account's vehicles, well-formed.
    const QSet<QByteArray> devices = devicesOf(list);
    // One of the eight compass names with the degrees in brackets, such as 正北(0). Three digits
    // would allow 999, so the captured number is also held below 360 further down.
    const QRegularExpression direction(
        QStringLiteral("^(正北|东北|正东|东南|正南|西南|正西|西北)\\((\\d{1,3})\\)$"));
    for (int i = 0; i < 20; ++i) {
        // Lines of other kinds may come between the positions and are skipped, so 20 positions are
        // checked however many lines that takes.
        auto line = c.readUntil([](const QByteArray &l) { return l.startsWith("CS_GPSPOS "); });
        QVERIFY(line.has_value());
        const QList<QByteArray> f = line->mid(10).split(',');
        QCOMPARE(f.size(), 13);
        QVERIFY2(devices.contains(f[1]), f[1].constData());
        QVERIFY(time.match(QString::fromLatin1(f[2])).hasMatch());
        bool ok = false;
        // The order of the two operands matters: the conversion on the left sets ok, and only then
        // is ok read. The other way round it would test the result of the previous field.
        QVERIFY(f[3].toDouble(&ok) > 73 && ok);
        QVERIFY(f[4].toDouble(&ok) > 18 && ok);
        // Here ok is essential. Text such as "abc" converts to 0, which satisfies >= 0, and only
        // the flag reveals that it was no number.
        QVERIFY(f[5].toDouble(&ok) >= 0 && ok);
        const auto m = direction.match(gbk::decode(f[6]));
        QVERIFY2(m.hasMatch(), qPrintable(gbk::decode(f[6])));
        QVERIFY(m.captured(2).toInt() < 360);
        QVERIFY(f[7].toDouble(&ok) > 0 && ok);
        QVERIFY(f[8] == "0" || f[8] == "1");
        // The alarm field is either a plain 0 or one of the known names, sent in GBK.
        QVERIFY(f[9] == "0" || FleetSimAlarmKinds().contains(gbk::decode(f[9])));
        QVERIFY(!f[11].isEmpty() && !f[12].isEmpty());
    }
}

void TestFleetSimServer::reloginAndListRefresh()
{
    LineClient c;
    QVERIFY(c.connectTo(m_sim.monitorPort));
    // CS_RELOGIN stands in for the usual login line and has to lead to the same reply and the same
    // full list.
    c.sendLine("CS_RELOGIN " + credentialItems(QStringLiteral("demo"), QStringLiteral("demo123")));
    const ListResult first = readList(c, true);
    QCOMPARE(first.reply, QByteArray("CS_LOGINREPLAY 2,0,0"));
    QVERIFY(first.ended);

    // The list refresh comes on a new connection, without a login line and without a reply.
    LineClient r;
    QVERIFY(r.connectTo(m_sim.monitorPort));
    r.sendLine(
        "CS_LOGINGETINFO " + credentialItems(QStringLiteral("demo"), QStringLiteral("demo123")));
    // Takes the first line off by itself to prove that the list starts at once, with no reply
    // ahead of it. The line is then gone from what readList() sees.
    auto line = r.readLine();
    QVERIFY(line.has_value());
    QVERIFY2(line->startsWith("CS_INFO "), line->constData());
    ListResult again = readList(r, false);
    QVERIFY(again.ended);
    // The 1 stands for the line taken off above. It may have been a group or a vehicle, so only
    // the totals are compared and not the two kinds separately.
    QCOMPARE(again.vehicles.size() + 1 + again.groups.size(),
        first.vehicles.size() + first.groups.size());
    // Positions follow the list, so the refresh alone is enough to make this connection receive
    // the stream.
    QVERIFY(
        r.readUntil([](const QByteArray &l) { return l.startsWith("CS_GPSPOS "); }).has_value());

    // With wrong credentials the refresh does get a reply line, unlike the accepted one above.
    LineClient bad;
    QVERIFY(bad.connectTo(m_sim.monitorPort));
    bad.sendLine(
        "CS_LOGINGETINFO " + credentialItems(QStringLiteral("demo"), QStringLiteral("nope")));
    QCOMPARE(bad.readLine().value_or("(none)"), QByteArray("CS_LOGINREPLAY 1"));
}

void TestFleetSimServer::keepAliveIsEchoed()
{
    LineClient c;
    QVERIFY(c.connectTo(m_sim.monitorPort));
    // Sent before any login: the echo does not depend on one, and it has to be the first line that
    // comes back.
    c.sendLine("CS_CONTEST");
    QCOMPARE(c.readLine().value_or("(none)"), QByteArray("CS_CONTEST"));

    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    QVERIFY(readList(c, true).ended);
    c.sendLine("CS_CONTEST");
    // After the login, positions may arrive ahead of the echo, so the lines in between are
    // skipped.
    QVERIFY(c.readUntil([](const QByteArray &l) { return l == "CS_CONTEST"; }).has_value());
}

void TestFleetSimServer::nothingBeforeLogin()
{
    LineClient c;
    // The server reports every 0.2 seconds, so the 1500 ms of waiting span about seven rounds.
    QVERIFY(c.connectTo(m_sim.monitorPort));
    // Several reporting periods pass: no positions for a connection that has not logged in.
    QVERIFY(!c.readLine(1500).has_value());
    // A line is only returned once it is complete. This catches bytes that were sent without a
    // line end.
    QVERIFY(c.pending().isEmpty());
    c.sendLine("CS_GETDISTANCE 60000000001");
    const auto line = c.readLine();
    QVERIFY(line.has_value());
    QVERIFY2(line->startsWith("SS_INVALID_CMD "), line->constData());
    // Unlike the vehicle command above, which is answered with SS_INVALID_CMD, this one is
    // expected to get no answer at all.
    c.sendLine("CS_GETLOGINUSER admin");
    QVERIFY(!c.readLine(500).has_value());
}

// Only the start of each answer is fixed. For accepted commands it includes the device number and
// the comma, so an answer for another vehicle does not match.
void TestFleetSimServer::commands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expectedStart");

    // Device 60000000001 is the first vehicle of the seeded fleet.
    QTest::newRow("position query")
        << QByteArray("CS_GETDISTANCE 60000000001") << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("interval") << QByteArray("SS_GPSINTERVAL 60000000001,30")
                              << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("speed") << QByteArray("CS_LIMITSPEED 60000000001,100,10")
                           << QByteArray("SC_REPLAY 60000000001,");
    // The + operators bind more tightly than <<, so the command and its enciphered text form a
    // single cell. The message text is sent as hex, like the credentials.
    QTest::newRow("message") << QByteArray("CS_GPRSMSG 60000000001,")
            + TextCipher().encryptToHex(QStringLiteral("请回公司")).toLatin1()
                             << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("cancel alarm") << QByteArray("CS_CANCELALARM 60000000001")
                                  << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("confirm alarm")
        << QByteArray("CS_CONFIRMALARM 60000000001") << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("photo") << QByteArray("CS_GETPIC 60000000001,0,1")
                           << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("set parameters") << QByteArray("CS_SETPAR 60000000001,0056=30;0028=20")
                                    << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("fatigue parameters")
        << QByteArray("CS_SETPAR_PUB 60000000001,;0057|4=3840;0058|4=E100")
        << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("fences") << QByteArray("CS_SETAREAS 60000000001,3")
                            << QByteArray("SC_REPLAY 60000000001,");
    QTest::newRow("parameter query")
        << QByteArray("CS_QUERYPAR 60000000001") << QByteArray("SC_PARVALUE 60000000001,");
    QTest::newRow("unknown device")
        << QByteArray("CS_GETDISTANCE 99999") << QByteArray("SS_INVALID_CMD ");
    QTest::newRow("unknown command")
        << QByteArray("CS_FLY 60000000001") << QByteArray("SS_INVALID_CMD ");
}

// Each row logs in on a connection of its own, but the commands act on the same server, so what
// they set stays in force for later rows and tests.
void TestFleetSimServer::commands()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expectedStart);
    LineClient c;
    QVERIFY(c.connectTo(m_sim.monitorPort));
    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    QVERIFY(readList(c, true).ended);
    c.sendLine(command);
    // Waits for any of the three kinds of answer, not just the expected one. A wrong kind then
    // fails at once and is shown in the message, where a narrower filter would only run into the
    // timeout.
    auto reply = c.readUntil([](const QByteArray &l) {
        return l.startsWith("SC_REPLAY ") || l.startsWith("SC_PARVALUE ")
            || l.startsWith("SS_INVALID_CMD ");
    });
    QVERIFY(reply.has_value());
    QVERIFY2(reply->startsWith(expectedStart), reply->constData());
    // Something has to follow the fixed start, so an answer with an empty remainder fails.
    QVERIFY(reply->size() > expectedStart.size());
}

// Compares the fleets of two accounts to find a vehicle that the viewer must not reach, then uses
// the admin connection to check that a stored parameter can be read back.
void TestFleetSimServer::commandsOnlyReachOwnVehicles()
{
    LineClient admin;
    QVERIFY(admin.connectTo(m_sim.monitorPort));
    admin.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    const QSet<QByteArray> all = devicesOf(readList(admin, true));
    LineClient viewer;
    QVERIFY(viewer.connectTo(m_sim.monitorPort));
    viewer.sendLine(loginLine(QStringLiteral("viewer"), QStringLiteral("viewer123")));
    const QSet<QByteArray> own = devicesOf(readList(viewer, true));
    const QSet<QByteArray> others = all - own;
    // Both sets must hold something: with no foreign vehicle the test would prove nothing, and
    // others.begin() could not be dereferenced.
    QVERIFY(!own.isEmpty() && !others.isEmpty());

    viewer.sendLine("CS_QUERYPAR " + *others.begin());
    // The four prefixes are lines that can arrive without being asked for. The first line of any
    // other kind counts as the answer, so a parameter reply for the foreign vehicle would be
    // caught here.
    auto reply = viewer.readUntil([](const QByteArray &l) {
        return !l.startsWith("CS_GPSPOS ") && !l.startsWith("$WZX ")
            && !l.startsWith("SC_DRIVERINFO ") && !l.startsWith("CS_DOFFLINE ");
    });
    QVERIFY(reply.has_value());
    QVERIFY2(reply->startsWith("SS_INVALID_CMD "), reply->constData());

    // After the set command above, the query reports the stored value (in decimal).
    admin.sendLine("CS_SETPAR_PUB 60000000001,;0057|4=3840");
    // Sent without waiting for the answer to the set command, so the test relies on the server
    // handling the lines of one connection in order. The filter below skips that earlier answer.
    admin.sendLine("CS_QUERYPAR 60000000001");
    auto par = admin.readUntil([](const QByteArray &l) { return l.startsWith("SC_PARVALUE "); });
    QVERIFY(par.has_value());
    // "SC_PARVALUE " is 12 characters long. After it come the device and one list of name=value
    // items joined by semicolons, so there is exactly one comma.
    const QList<QByteArray> items = par->mid(12).split(',');
    QCOMPARE(items.size(), 2);
    // The set command gave the value in hex: 3840 is 3*4096 + 8*256 + 4*16 = 14400. Looking in the
    // split list demands a whole item, so "0057=144001" would not pass.
    QVERIFY2(items[1].split(';').contains("0057=14400"), items[1].constData());
    QVERIFY(items[1].split(';').contains("0001=30"));
}

void TestFleetSimServer::settingsQuery()
{
    const auto reply
        = httpGet(m_sim.queryPort, q001(QStringLiteral("admin"), QStringLiteral("admin123")));
    QVERIFY(reply.has_value());
    QCOMPARE(reply->status, 200);
    QVERIFY(reply->body.startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>"));
    QDomDocument doc;
    const QDomElement root = replyRoot(*reply, doc);
    QCOMPARE(root.tagName(), QStringLiteral("root"));
    // For this query an empty resultCode means success, whereas the record posts below report
    // success as "1".
    QVERIFY(root.firstChildElement(QStringLiteral("resultCode")).text().isEmpty());
    QVERIFY(!root.firstChildElement(QStringLiteral("msg")).text().isEmpty());
    const QDomElement setting = root.firstChildElement(QStringLiteral("Setting"));
    QVERIFY(!setting.isNull());
    const QString updata = settingValue(setting, QStringLiteral("updata"));
    // The server hands out the placeholders %addr and %port unfilled. Putting in the host and port
    // is the client's part, done by fill below.
    QCOMPARE(updata, QStringLiteral("http://%addr:%port/dbserver/up"));
    QVERIFY(
        settingValue(setting, QStringLiteral("serverurladdr")).contains(QStringLiteral("%addr")));
    const QString byself = settingValue(setting, QStringLiteral("getpositionbyself"));
    const QString sixtieths = settingValue(setting, QStringLiteral("getposition"));
    const QString addr1 = settingValue(setting, QStringLiteral("getaddrurl"), 0);
    const QString addr2 = settingValue(setting, QStringLiteral("getaddrurl"), 1);
    // Each template takes four values: longitude, latitude, 500 and gettext. The count also
    // guarantees that fill finds a %s for every value it is given.
    for (const QString &t : {byself, sixtieths, addr1, addr2})
        QCOMPARE(t.count(QStringLiteral("%s")), 4);
    QVERIFY(!addr1.contains(QLatin1Char('%') + QStringLiteral("addr")));
    QVERIFY(addr1 != addr2);

    // Fill the templates as the client does and ask both address services for one place.
    auto fill = [&](QString t, const QStringList &values) {
        t.replace(QStringLiteral("%addr"), QStringLiteral("127.0.0.1"));
        t.replace(QStringLiteral("%port"), QString::number(m_sim.queryPort));
        for (const QString &v : values)
            t.replace(t.indexOf(QStringLiteral("%s")), 2, v);
        return QUrl(t);
    };
    const QStringList decimal = {QStringLiteral("116.42"), QStringLiteral("39.94"),
        QStringLiteral("500"), QStringLiteral("gettext")};
    // The same place in units of 1/360000 degree: 116.42 becomes 41911200 and 39.94 becomes
    // 14378400. Rounding is needed because the product of two doubles can fall just below the
    // whole number, and cutting it off would then give one less.
    const QStringList scaled
        = {QString::number(qRound64(116.42 * 360000)), QString::number(qRound64(39.94 * 360000)),
            QStringLiteral("500"), QStringLiteral("gettext")};
    QString texts[3];
    const QUrl urls[3] = {fill(byself, decimal), fill(sixtieths, scaled), fill(addr1, decimal)};
    for (int i = 0; i < 3; ++i) {
        // Checked separately because the request below goes to queryPort whatever the URL says, so
        // a wrong port in a template would otherwise go unnoticed.
        QCOMPARE(urls[i].port(), int(m_sim.queryPort));
        // Removing the scheme and the authority leaves the path and query that httpGet() expects.
        const auto r = httpGet(
            m_sim.queryPort, urls[i].toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
        QVERIFY(r.has_value());
        QCOMPARE(r->status, 200);
        texts[i] = gbk::decode(r->body);
    }
    QVERIFY2(texts[0].startsWith(QStringLiteral("北京市")), qPrintable(texts[0]));
    QVERIFY(texts[0].contains(QStringLiteral("公里")));
    // Decimal degrees and scaled units name the same point, so the texts must be identical. A
    // mistake in the scaling would show up as another place or distance.
    QCOMPARE(texts[1], texts[0]);
    QCOMPARE(texts[2], texts[0]);
}

// Declared first among the tests, so it can run before the server has stored any history. That is
// why it waits for rows to appear.
void TestFleetSimServer::rawGbkTargetReadsAsEncoded()
{
    // The client sends a plate in a URL as its raw GBK bytes: the simulator must read it as it
    // reads the same plate percent-encoded.
    LineClient c;
    QVERIFY(c.connectTo(m_sim.monitorPort));
    c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    const ListResult list = readList(c, true);
    QVERIFY(list.ended && !list.vehicles.isEmpty());
    QByteArray raw;
    for (const auto &v : list.vehicles) {
        // A plate that starts with a Chinese character has a first byte of 0x80 or more in GBK.
        // The cast matters where char is signed: such a byte would be negative there and the
        // comparison would never hold.
        if (!v.value(4).isEmpty() && static_cast<unsigned char>(v.value(4).at(0)) >= 0x80) {
            raw = v.value(4);
            break;
        }
    }
    QVERIFY2(!raw.isEmpty(), "no plate with Chinese text");
    // The same day is used for both ends of the range, from midnight to the last second, with the
    // space written as %20.
    const QByteArray day = QDate::currentDate().toString(u"yyyy-MM-dd"_qs).toLatin1();
    const QByteArray range = "&st=" + day + "%2000:00:00&et=" + day + "%2023:59:59";
    // No reply counts as an empty body, so a failed request during the wait below just leads to
    // another try.
    const auto history = [&](const QByteArray &plate) {
        const auto r = httpGet(m_sim.queryPort, "/dbserver/history?plate=" + plate + range);
        return r ? r->body : QByteArray();
    };
    // The history writer stores a second's reports at a time.
    QTRY_VERIFY_WITH_TIMEOUT(history(raw.toPercentEncoding()).contains(raw), 10000);
    // The wait above has already seen the plate in an answer, so this does not merely compare two
    // empty ones.
    QCOMPARE(history(raw), history(raw.toPercentEncoding()));
}

void TestFleetSimServer::alarmKindsQuery()
{
    const TextCipher c;
    const auto reply = httpGet(m_sim.queryPort,
        "/dbserver/QueryServer?QueryNum=Q013&UserName="
            + c.encryptToHex(QStringLiteral("demo")).toLatin1()
            + "&PassWord=" + c.encryptToHex(QStringLiteral("demo123")).toLatin1());
    QVERIFY(reply.has_value());
    QCOMPARE(reply->status, 200);
    // The exact comparison below also rules out a line break after the last name, which would add
    // an empty ninth entry to the list.
    const QStringList kinds = gbk::decode(reply->body).split(QStringLiteral("\r\n"));
    QCOMPARE(kinds, FleetSimAlarmKinds());
}

void TestFleetSimServer::settingsQueryRefused_data()
{
    const TextCipher c;
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("wrong password") << q001(QStringLiteral("admin"), QStringLiteral("wrong"));
    QTest::newRow("unknown user") << q001(QStringLiteral("ghost"), QStringLiteral("admin123"));
    QTest::newRow("no credentials") << QByteArray("/dbserver/QueryServer?QueryNum=Q001");
    // Neither value can be read as hex: "zz" has no hex digits, and %25%25 stands for two percent
    // signs.
    QTest::newRow("not hex") << QByteArray(
        "/dbserver/QueryServer?QueryNum=Q001&UserName=zz&PassWord=%25%25");
    // The right name and password in well-formed hex, but enciphered with another key, so the
    // server must not take valid hex alone as proof.
    QTest::newRow("other key") << "/dbserver/QueryServer?QueryNum=Q001&UserName="
            + TextCipher(QStringLiteral("other")).encryptToHex(QStringLiteral("admin")).toLatin1()
            + "&PassWord="
            + TextCipher(QStringLiteral("other"))
                  .encryptToHex(QStringLiteral("admin123"))
                  .toLatin1();
}

void TestFleetSimServer::settingsQueryRefused()
{
    QFETCH(QByteArray, target);
    const auto reply = httpGet(m_sim.queryPort, target);
    QVERIFY(reply.has_value());
    QDomDocument doc;
    // The refusal is looked for in the XML and not in the HTTP status: a resultCode that is not
    // empty, a message, and no Setting element.
    const QDomElement root = replyRoot(*reply, doc);
    QCOMPARE(root.tagName(), QStringLiteral("root"));
    QVERIFY(!root.firstChildElement(QStringLiteral("resultCode")).text().isEmpty());
    QVERIFY(!root.firstChildElement(QStringLiteral("msg")).text().isEmpty());
    QVERIFY(root.firstChildElement(QStringLiteral("Setting")).isNull());
}

void TestFleetSimServer::recordPostWireForm()
{
    // The ampersand, the angle brackets and the Chinese text make the record pass through XML
    // escaping, GBK and percent-encoding, so a slip in any of these layers changes what is stored.
    const QString company = QStringLiteral("鑫达物流 & 合伙人");
    const QString mac = QStringLiteral("00-1A-2B-3C-4D-5E");
    const QByteArray body = clientWireForm(macDocument(company, QStringLiteral("王<经理>"), mac));
    // Checks the test's own encoder against a fixed text: a quote becomes %22, a dot %2E, a space
    // +, and each '=' after the first %3D.
    QVERIFY(body.startsWith("<?xml version=%221%2E0%22+encoding%3D%22GBK%22%3F%3E%3CRoot%3E"));
    const auto reply
        = httpRaw(m_sim.queryPort, postRequest(m_sim.queryPort, "/dbserver/up_xy", body));
    QVERIFY(reply.has_value());
    QCOMPARE(reply->status, 200);
    QVERIFY(reply->body.startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>"));
    QDomDocument doc;
    QDomElement root = replyRoot(*reply, doc);
    QCOMPARE(root.firstChildElement(QStringLiteral("resultCode")).text(), QStringLiteral("1"));
    QVERIFY(!root.firstChildElement(QStringLiteral("msg")).text().isEmpty());

    // The row holds the decoded texts.
    {
        // The handle and the query live in this inner block because Qt requires them to be gone
        // before removeDatabase() is called for the connection.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("sim.sqlite")));
        // The server still has the same file open. The test therefore only reads, and waits up to
        // 5 seconds for a lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT company, contact, registered_by FROM mac_registrations WHERE mac = ?"));
        q.addBindValue(mac);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), company);
        QCOMPARE(q.value(1).toString(), QStringLiteral("王<经理>"));
        // The record itself names no user, so this value has to come from the credentials in the
        // request's query string.
        QCOMPARE(q.value(2).toString(), QStringLiteral("admin"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    // The same address again is refused with a message.
    const auto again
        = httpRaw(m_sim.queryPort, postRequest(m_sim.queryPort, "/dbserver/up_xy", body));
    QVERIFY(again.has_value());
    // Parsing into the same document replaces the earlier tree, so root has to be fetched again
    // before it is used.
    root = replyRoot(*again, doc);
    QVERIFY(root.firstChildElement(QStringLiteral("resultCode")).text() != QStringLiteral("1"));
    QVERIFY(!root.firstChildElement(QStringLiteral("msg")).text().isEmpty());

    // Other record posts are applied and confirmed (a vehicle needs its unit, SIM and device).
    const QByteArray vehicle = clientWireForm(gbk::encode(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U002</type></head><body>"
        "<carno>京A12345</carno><pid>1</pid><sim>13900000001</sim><gpsno>T99001</gpsno>"
        "</body></Root>")));
    const auto saved
        = httpRaw(m_sim.queryPort, postRequest(m_sim.queryPort, "/dbserver/up", vehicle));
    QVERIFY(saved.has_value());
    root = replyRoot(*saved, doc);
    QCOMPARE(root.firstChildElement(QStringLiteral("resultCode")).text(), QStringLiteral("1"));

    // A user record's password is not kept in the clear.
    const QByteArray user = clientWireForm(gbk::encode(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U003</type></head><body>"
        "<nm>zhao</nm><mm>Secret-9876</mm><lv>0</lv><dw>1</dw></body></Root>")));
    const auto userSaved
        = httpRaw(m_sim.queryPort, postRequest(m_sim.queryPort, "/dbserver/up", user));
    QVERIFY(userSaved.has_value());
    QVERIFY(userSaved->body.contains("<resultCode>1</resultCode>"));
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check2"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("sim.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // This is the only U003 record the tests post to this database, so the first row is the
        // right one.
        QVERIFY(
            q.exec(QStringLiteral("SELECT document FROM posts WHERE type = 'U003'")) && q.next());
        // Proves that the record was kept with its other fields. Otherwise the password could be
        // absent simply because nothing was stored.
        QVERIFY(q.value(0).toString().contains(QStringLiteral("<nm>zhao</nm>")));
        QVERIFY(!q.value(0).toString().contains(QStringLiteral("Secret-9876")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check2"));
    // The server's log must not hold the password either, though it arrived readable in the
    // request body.
    QVERIFY(!m_sim.log().contains("Secret-9876"));
}

// The rows fail at different stages: the credentials, the '=' that the encoding starts from, the
// percent escapes, the XML, the record type and the content of a required field.
void TestFleetSimServer::recordPostRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("password");
    const QByteArray good = clientWireForm(
        macDocument(QStringLiteral("公司"), QStringLiteral("人"), QStringLiteral("AA-BB")));
    QTest::newRow("bad credentials") << good << "wrong";
    QTest::newRow("not XML") << QByteArray("hello=world") << "admin123";
    QTest::newRow("no equals sign") << QByteArray("garbage") << "admin123";
    // Half of a good body: the encoding is intact for the most part, but the closing elements are
    // missing.
    QTest::newRow("cut short") << good.left(good.size() / 2) << "admin123";
    // Holds both kinds of broken escape, one with digits that are not hex and one that ends after
    // a single digit.
    QTest::newRow("bad percent") << QByteArray("<?xml version=%ZZ%4") << "admin123";
    QTest::newRow("unknown type") << clientWireForm(
        "<?xml version=\"1.0\"?><Root><head><type>X9</type></head><body/></Root>")
                                  << "admin123";
    QTest::newRow("empty MAC") << clientWireForm(
        macDocument(QStringLiteral("公司"), QStringLiteral("人"), QString()))
                               << "admin123";
    QTest::newRow("empty") << QByteArray() << "admin123";
}

void TestFleetSimServer::recordPostRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, password);
    const auto reply = httpRaw(m_sim.queryPort,
        postRequest(m_sim.queryPort, "/dbserver/up_xy", body, QStringLiteral("admin"), password));
    QVERIFY(reply.has_value());
    QDomDocument doc;
    const QDomElement root = replyRoot(*reply, doc);
    QCOMPARE(root.tagName(), QStringLiteral("root"));
    const QString code = root.firstChildElement(QStringLiteral("resultCode")).text();
    // Two conditions, because a reply without a resultCode would give an empty text, which also
    // differs from "1".
    QVERIFY(!code.isEmpty() && code != QStringLiteral("1"));
    QVERIFY(!root.firstChildElement(QStringLiteral("msg")).text().isEmpty());
}

void TestFleetSimServer::malformedLines()
{
    LineClient c;
    QVERIFY(c.connectTo(m_sim.monitorPort));
    // The entry with binary bytes gives its length because it contains a zero byte, at which the
    // plain constructor would stop.
    const QList<QByteArray> junk = {
        "$WGX,LOGIN,",
        "$WGX,LOGIN,zz",
        "CS_RELOGIN",
        "CS_RELOGIN ,,,,",
        "CS_LOGINGETINFO ",
        QByteArray("\xff\xfe\x80\x81 \x00 abc", 11),
        "   ",
        "CS_GPSPOS a,b,c",
        QByteArray(200000, 'x'),
        "\r\r\r",
        "CS_CONTEST trailing words here",
    };
    // No answers are checked here, as the entries may be refused, ignored or answered. What counts
    // is that the connection and the server still work afterwards.
    for (const QByteArray &j : junk)
        c.sendLine(j);
    c.sendRaw(QByteArray(70000, 'y')); // no line end at all
    // Ends the long run of 'y' bytes. Without it the CS_CONTEST that follows would be glued to
    // that run and would not be seen as a command.
    c.sendLine("");
    c.sendLine("CS_CONTEST");
    // The echo on the same connection shows that the server found its way back to line boundaries
    // after the overlong input.
    QVERIFY(c.readUntil([](const QByteArray &l) { return l == "CS_CONTEST"; }, 10000).has_value());
    QVERIFY(m_sim.isRunning());
    // A fresh connection must also still be able to log in and get its full list.
    LineClient d;
    QVERIFY(d.connectTo(m_sim.monitorPort));
    d.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
    QVERIFY(readList(d, true).ended);
}

void TestFleetSimServer::malformedHttp_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("garbage") << QByteArray("HELLO THERE\r\n\r\n");
    // The length is given because the data contains zero bytes, which would otherwise cut it
    // short.
    QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    QTest::newRow("unknown path") << QByteArray("GET /etc/passwd HTTP/1.0\r\n\r\n");
    QTest::newRow("no query") << QByteArray("GET /dbserver/QueryServer HTTP/1.0\r\n\r\n");
    QTest::newRow("unknown query")
        << QByteArray("GET /dbserver/QueryServer?QueryNum=Q999 HTTP/1.0\r\n\r\n");
    QTest::newRow("address without numbers")
        << QByteArray("GET /dbserver/getaddr?lng=east&lat= HTTP/1.0\r\n\r\n");
    QTest::newRow("address out of range")
        << QByteArray("GET /dbserver/getaddr360?x=999999999999&y=-5 HTTP/1.0\r\n\r\n");
    QTest::newRow("post by GET") << QByteArray("GET /dbserver/up HTTP/1.0\r\n\r\n");
    // Announces 100 bytes and sends 3, so the server is left waiting for the other 97.
    QTest::newRow("short body") << QByteArray(
        "POST /dbserver/up HTTP/1.0\r\nContent-Length: 100\r\n\r\nabc");
    QTest::newRow("huge header") << "GET / HTTP/1.0\r\nX: " + QByteArray(100000, 'a') + "\r\n\r\n";
}

void TestFleetSimServer::malformedHttp()
{
    QFETCH(QByteArray, request);
    // Whatever the answer (an error status or a closed connection), the service goes on.
    const auto reply = httpRaw(m_sim.queryPort, request, 2000);
    // No reply at all is acceptable. If there is one, it must carry a final status and not an
    // informational 1xx.
    if (reply)
        QVERIFY(reply->status >= 200);
    QVERIFY(m_sim.isRunning());
    // An ordinary query right after each bad request shows that the service still answers, which a
    // running process alone would not prove.
    const auto ok
        = httpGet(m_sim.queryPort, q001(QStringLiteral("demo"), QStringLiteral("demo123")));
    QVERIFY(ok.has_value());
    QCOMPARE(ok->status, 200);
}

void TestFleetSimServer::clientDroppingMidLineDoesNotDisturbOthers()
{
    LineClient steady;
    QVERIFY(steady.connectTo(m_sim.monitorPort));
    steady.sendLine(loginLine(QStringLiteral("demo"), QStringLiteral("demo123")));
    QVERIFY(readList(steady, true).ended);

    for (int i = 0; i < 5; ++i) {
        LineClient dropper;
        QVERIFY(dropper.connectTo(m_sim.monitorPort));
        dropper.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
        dropper.readLine(); // reading stops in the middle of the list
        // An unfinished command with no line end, so the server is left holding part of a line
        // when the connection goes.
        dropper.sendRaw("CS_GETDIST");
        // abort() closes at once and does not wait for pending data, so the server meets the loss
        // while it may still be sending the list.
        dropper.socket().abort();
    }
    const qint64 before = steady.linesRead;
    steady.sendLine("CS_CONTEST");
    QVERIFY(steady.readUntil([](const QByteArray &l) { return l == "CS_CONTEST"; }).has_value());
    for (int i = 0; i < 10; ++i) {
        const auto line
            = steady.readUntil([](const QByteArray &l) { return l.startsWith("CS_GPSPOS "); });
        QVERIFY(line.has_value());
        // The full field count shows that the other client's lines still arrive whole after the
        // five broken connections.
        QCOMPARE(line->mid(10).split(',').size(), 13);
    }
    QVERIFY(steady.linesRead > before);
}

void TestFleetSimServer::clientThatNeverReadsIsDropped()
{
    // A fleet whose list is megabytes, so that a few requests of it outgrow any backlog.
    QTemporaryDir dir;
    FleetSimProcess sim;
    QVERIFY(sim.start(dir.filePath(QStringLiteral("flood.sqlite")),
        {QStringLiteral("--vehicles"), QStringLiteral("10000"), QStringLiteral("--period"),
            QStringLiteral("30"), QStringLiteral("--no-outages")}));
    // Logs in before the flood begins, so the end of the test can tell whether an existing
    // connection was affected by it.
    LineClient steady;
    QVERIFY(steady.connectTo(sim.monitorPort));
    steady.sendLine(loginLine(QStringLiteral("demo"), QStringLiteral("demo123")));
    QVERIFY(readList(steady, true).ended);

    // Sends list requests and never reads: a small receive window, no reading at all.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Set before connect(), since the receive buffer shapes the window offered while the
    // connection is being made. With a small one, unread data soon piles up on the server's side.
    const int window = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(sim.monitorPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
    const QByteArray request = "CS_LOGINGETINFO "
        + credentialItems(QStringLiteral("admin"), QStringLiteral("admin123")) + "\r\n";
    // In bursts, until the server resets the connection (a few dozen lists of this fleet
    // outgrow the backlog it keeps) or far more than that went unanswered.
    pollfd p {fd, 0, 0};
    // At most ten bursts of 20 requests. The poll entry asks for no events, because POLLERR and
    // POLLHUP are reported regardless, and incoming data does not wake it.
    for (int sent = 0; sent < 200 && !(p.revents & (POLLERR | POLLHUP)); sent += 20) {
        for (int i = 0; i < 20; ++i)
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        // Gives the server up to 3 seconds per burst to react, in steps of 100 ms that end early
        // when the connection is reset. MSG_NOSIGNAL above keeps a send on a reset connection from
        // ending the test program with SIGPIPE.
        QDeadlineTimer deadline(3000);
        while (!(p.revents & (POLLERR | POLLHUP)) && !deadline.hasExpired())
            ::poll(&p, 1, 100);
    }
    ::close(fd);
    // The verdict rests on the flags saved in p, so it can come after the socket has been closed.
    QVERIFY2(p.revents & (POLLERR | POLLHUP), "the server kept the connection that never reads");
    QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(" does not read ("), 5000);

    // The others are served as before.
    steady.sendLine("CS_CONTEST");
    QVERIFY(
        steady.readUntil([](const QByteArray &l) { return l == "CS_CONTEST"; }, 10000).has_value());
    QCOMPARE(sim.stop(), 0);
}

// Runs two servers one after the other on one database file, and finally reads the file directly.
// The device and its mileage are noted in the first run and looked up in the second.
void TestFleetSimServer::dataSurvivesRestart()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("restart.sqlite"));
    const QByteArray body = clientWireForm(macDocument(
        QStringLiteral("甲公司"), QStringLiteral("李四"), QStringLiteral("11-22-33-44-55-66")));
    QByteArray device;
    double mileageBefore = 0;
    {
        // The block ends this process before the next one opens the same file.
        FleetSimProcess sim;
        QVERIFY(sim.start(db,
            {QStringLiteral("--period"), QStringLiteral("0.2"),
                QStringLiteral("--history-interval"), QStringLiteral("0")}));
        // Registers a MAC address that the second run must then refuse, which it can only do if
        // the row was kept.
        const auto r = httpRaw(sim.queryPort, postRequest(sim.queryPort, "/dbserver/up_xy", body));
        QVERIFY(r.has_value());
        QVERIFY(r->body.contains("<resultCode>1</resultCode>"));
        LineClient c;
        QVERIFY(c.connectTo(sim.monitorPort));
        c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
        QVERIFY(readList(c, true).ended);
        const auto pos
            = c.readUntil([](const QByteArray &l) { return l.startsWith("CS_GPSPOS "); });
        QVERIFY(pos.has_value());
        // Any vehicle will do, so the first one to report is followed.
        device = pos->mid(10).split(',')[1];
        // Let a few rounds pass, then remember the latest mileage of that vehicle.
        for (int i = 0; i < 200; ++i) {
            const auto l = c.readLine();
            QVERIFY(l.has_value());
            const QList<QByteArray> f = l->mid(10).split(',');
            // The kind of line is tested before f[1] is read, because other lines may have too few
            // fields for that index. Later reports overwrite earlier ones, so the last value seen
            // remains.
            if (l->startsWith("CS_GPSPOS ") && f[1] == device)
                mileageBefore = f[7].toDouble();
        }
        QCOMPARE(sim.stop(), 0);
    }
    // Makes sure that a report of the vehicle was seen during the 200 lines. With 0 the comparison
    // after the restart would mean nothing.
    QVERIFY(mileageBefore > 0);
    {
        FleetSimProcess sim;
        QVERIFY(sim.start(db, {QStringLiteral("--period"), QStringLiteral("0.2")}));
        const auto r = httpRaw(sim.queryPort, postRequest(sim.queryPort, "/dbserver/up_xy", body));
        QVERIFY(r.has_value());
        // The same body that was accepted in the first run must not be accepted again.
        QVERIFY2(!r->body.contains("<resultCode>1</resultCode>"), r->body.constData());
        LineClient c;
        QVERIFY(c.connectTo(sim.monitorPort));
        c.sendLine(loginLine(QStringLiteral("admin"), QStringLiteral("admin123")));
        const ListResult list = readList(c, true);
        QVERIFY(list.ended);
        bool found = false;
        for (const auto &v : list.vehicles) {
            if (v[6] == device) {
                found = true;
                // The odometer went on from where it stopped, not from the seeded value.
                QVERIFY2(v[10].toDouble() >= mileageBefore - 0.05, v[10].constData());
            }
        }
        // Without this the test would pass if the vehicle were missing from the list, since the
        // mileage check would then not run.
        QVERIFY(found);
        QCOMPARE(sim.stop(), 0);
    }
    QSqlDatabase check
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("history"));
    check.setDatabaseName(db);
    QVERIFY(check.open());
    QSqlQuery q(check);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT vehicle_id) FROM positions"))
        && q.next());
    // More than 60 rows for exactly 60 vehicles means that every vehicle has a stored position and
    // at least one of them has several.
    QVERIFY(q.value(0).toInt() > 60);
    QCOMPARE(q.value(1).toInt(), 60);
    check.close();
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("history"));
}

// Provides a main() with a QCoreApplication, so no display is needed. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFleetSimServer)
#include "tst_fleetsimserver.moc"

// Every request of the program as the service gets it, for fixed credentials: a change of any
// URL or document shows here first. Then the client's own exchanges with a peer on loopback.
#include "../link/testpeers.h"
#include "core/gbk.h"
#include "service/serviceclient.h"
#include "testaccess.h"

#include <QTest>

namespace {
// These expected addresses have to agree with the host, port and `updata` setting that
// testAccess() supplies to client().
const QString Base = QStringLiteral("http://127.0.0.1:30001/dbserver/QueryServer");
const QString Updata = QStringLiteral("http://127.0.0.1:30001/dbserver/up");
const QString Head = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>");

ServiceClient client()
{
    const TextCipher cipher;
    QueryAccess a = testAccess(cipher);
    a.settings.append(QStringLiteral("qdivinfo=http://%addr:%port/q?car=%s&st=%s&et=%s"));
    a.settings.append(QStringLiteral("historyurl=http://%addr:%port/h?car=%s&st=%s&et=%s"));
    return ServiceClient(a, cipher);
}

// Expected values are computed with the same kind of cipher the client is given, so the rows check
// which values are encrypted and where they go, not the cipher's own output.
QString hex(const QString &text)
{
    return TextCipher().encryptToHex(text);
}

// Starts with '&' so that it can follow another parameter. Where the credentials come straight
// after the '?', callers drop that character with mid(1).
QString creds()
{
    return QStringLiteral("&UserName=") + hex(QStringLiteral("admin"))
        + QStringLiteral("&PassWord=") + hex(QStringLiteral("admin123"));
}

QString postUrl()
{
    return Updata + u'?' + creds().mid(1);
}

// The body is inserted as it stands, so callers have to write it already escaped, for example
// A&amp;B for the name A&B.
QString document(const QString &type, const QString &body)
{
    return Head + type + QStringLiteral("</type></head><body>") + body
        + QStringLiteral("</body></Root>");
}

// The test credentials with the service and `updata` on the peer's port.
ServiceClient peerClient(quint16 port)
{
    QueryAccess a = testAccess();
    a.serviceUrl = QStringLiteral("http://127.0.0.1:%1/dbserver/QueryServer").arg(port);
    // Starting from empty settings leaves none of the addresses from testAccess() behind; the
    // placeholders then make `updata` lead to the peer's port.
    a.settings = ServerSettings();
    a.settings.setPlaceholders(a.serverAddress, port, 7101);
    a.settings.append(QStringLiteral("updata=http://%addr:%port/dbserver/up"));
    return ServiceClient(a, TextCipher());
}

// The port is read before the peer is destroyed on return, so it was free a moment ago and has
// lost its listener. A connection to it is refused unless another process takes the port in the
// meantime.
quint16 closedPort()
{
    HttpPeer closed;
    return closed.port();
}
} // namespace

// Qt Test pairs a slot with its data by name: requests() runs once for each row of
// requests_data(). Renaming one means renaming the other.
class TestServiceClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requests_data();
    void requests();
    void missingSettings();
    void fencePostsAreSentAndRead_data();
    void fencePostsAreSentAndRead();
    void fenceListIsRead();
    void failedExchangesReadAsNoAnswer();
    void plateOnTheWire_data();
    void plateOnTheWire();
};

void TestServiceClient::requests_data()
{
    QTest::addColumn<ServiceRequest>("request");
    QTest::addColumn<QString>("url");
    // An empty document stands for a request that is not a post; requests() derives the expected
    // isPost() from it.
    QTest::addColumn<QString>("document");

    const ServiceClient c = client();
    const QDateTime s(QDate(2024, 5, 1), QTime(8, 0));
    const QDateTime e(QDate(2024, 5, 1), QTime(9, 30));
    // Only the space between date and time is escaped, as %20; the colons stay as they are.
    const QString range = QStringLiteral("&st=2024-05-01%2008:00:00&et=2024-05-01%2009:30:00");

    QTest::newRow("Q001 settings") << c.settings() << Base + "?QueryNum=Q001" + creds() << "";
    QTest::newRow("Q013 alarm kinds") << c.alarmKinds() << Base + "?QueryNum=Q013" + creds() << "";
    // The "_xy" suffix belongs to the path, so it comes before the '?'. Q004 and the UT001 post
    // below use such an address too.
    QTest::newRow("QA013 alarm types")
        << c.alarmTypes() << Base + "_xy?QueryNum=QA013" + creds() << "";
    queryrequests::AlarmCriteria alarm;
    alarm.plate = QStringLiteral("京A1");
    alarm.unit = QStringLiteral("车队");
    alarm.start = s;
    alarm.end = e;
    // The four %s take plate, start, end and user name, the last one unencrypted. The template has
    // no place for the unit, so it is added behind as an encrypted cname. The plate is still
    // readable text in the request's URL; plateOnTheWire() checks the bytes it turns into when
    // sent.
    QTest::newRow("StatAlarmURL")
        << c.alarmSearch(QStringLiteral("http://h/stat?car=%s&st=%s&et=%s&user=%s"), alarm)
        << "http://h/stat?car=京A1&st=2024-05-01%2008:00:00&et=2024-05-01%2009:30:00"
           "&user=admin&cname="
            + hex(QStringLiteral("车队"))
        << "";
    queryrequests::MileageCriteria mileage;
    mileage.plate = QStringLiteral("京A1");
    mileage.mode = queryrequests::MileageMode::Period;
    mileage.start = s;
    mileage.end = e;
    // Unlike the template URLs, this one carries the plate encrypted. No unit is set, yet
    // "&group=" is still present and empty. The credentials stand between the group and the time
    // range, and Period mode gives qtype=TIME.
    QTest::newRow("Q008 mileage") << c.mileage(mileage)
                                  << Base + "?QueryNum=Q008&car=" + hex(QStringLiteral("京A1"))
            + "&group=" + creds() + range + "&qtype=TIME"
                                  << "";
    QTest::newRow("Q007 pictures")
        << c.pictures(QStringLiteral("京A1"), QString(), s, e)
        << Base + "?QueryNum=Q007&car=" + hex(QStringLiteral("京A1")) + "&group=" + creds() + range
        << "";
    QTest::newRow("Q005A user names") << c.userNames() << Base + "?QueryNum=Q005A" + creds() << "";
    // This query names its dates startDate and endDate, not st and et, and its user is
    // percent-encoded rather than encrypted: "op 1" becomes op%201.
    QTest::newRow("Q019 operation log") << c.operationLog(s, e, QStringLiteral("op 1"))
                                        << Base + "?QueryNum=Q019" + creds()
            + "&startDate=2024-05-01%2008:00:00&endDate=2024-05-01%2009:30:00&user=op%201"
                                        << "";
    // The URL comes wholly from the qdivinfo template: neither the query address nor the
    // credentials are added.
    QTest::newRow("qdivinfo driver cards") << c.driverCards(QStringLiteral("京A1"), s, e)
                                           << "http://127.0.0.1:30001/q?car=京A1" + range << "";
    // The times are passed as text and go into the template as given, which is why plain "S" and
    // "E" will do.
    QTest::newRow("historyurl track")
        << c.trackHistory(QStringLiteral("京A1"), QStringLiteral("S"), QStringLiteral("E"))
        << "http://127.0.0.1:30001/h?car=京A1&st=S&et=E"
        << "";
    QTest::newRow("Q004 vehicle") << c.vehicleRead(QStringLiteral("12"))
                                  << Base + "_xy?QueryNum=Q004&fid=12" + creds() << "";
    QTest::newRow("Q003 unit") << c.unitRead(QStringLiteral("3"))
                               << Base + "?QueryNum=Q003&fid=3" + creds() << "";
    QTest::newRow("Q005 users") << c.userList() << Base + "?QueryNum=Q005" + creds() << "";
    QTest::newRow("Q006 user's vehicles")
        << c.userVehicles(QStringLiteral("7")) << Base + "?QueryNum=Q006&key=7" + creds() << "";
    QTest::newRow("Q022 fences") << c.fences() << Base + "?QueryNum=Q022" + creds() << "";

    // Only two fields are set, to show that the remaining elements are still sent, empty and in a
    // fixed order. The '&' in the name has to arrive escaped.
    records::Fields unit;
    unit.insert(QStringLiteral("pid"), QStringLiteral("1"));
    unit.insert(QStringLiteral("companyname"), QStringLiteral("A&B"));
    QTest::newRow("U001 unit")
        << c.unitSave(4, unit) << postUrl()
        << document(QStringLiteral("U001"),
               QStringLiteral("<fid>4</fid><pid>1</pid><companyname>A&amp;B</companyname>"
                              "<manager></manager><address></address><tel></tel><mobile></mobile>"
                              "<remark></remark>"));
    records::Fields vehicle;
    vehicle.insert(QStringLiteral("pid"), QStringLiteral("2"));
    vehicle.insert(QStringLiteral("carno"), QStringLiteral("京A1"));
    // Id 0 means a new vehicle: the document has no <fid> and opens with <pid>, whereas the unit
    // saved with id 4 above opens with <fid>4</fid>.
    QString vehicleRow = QStringLiteral("<pid>2</pid>");
    for (const QString &name : records::vehicleElements()) {
        // These two names are left out of the expected document; the other names are expected even
        // when empty, in the order vehicleElements() gives them.
        if (name == u"carcolor" || name == u"traffi")
            continue;
        vehicleRow += u'<' + name + u'>' + (name == u"carno" ? QStringLiteral("京A1") : QString())
            + QStringLiteral("</") + name + u'>';
    }
    QTest::newRow("U002 new vehicle")
        << c.vehicleSave(0, vehicle) << postUrl() << document(QStringLiteral("U002"), vehicleRow);
    records::UserRecord user;
    user.unitId = QStringLiteral("1");
    user.name = QStringLiteral("op");
    user.password = QStringLiteral("p w");
    user.level = 0;
    // Each id is written with a comma before it, so 12 and 15 become ",12,15" with a leading
    // comma.
    user.vehicleIds = {QStringLiteral("12"), QStringLiteral("15")};
    QTest::newRow("U003 user")
        << c.userSave(user) << postUrl()
        << document(QStringLiteral("U003"),
               QStringLiteral("<dw>1</dw><nm>op</nm><mm>p w</mm><xm></xm><dh></dh><ml></ml>"
                              "<lv>0</lv><mo></mo><sm></sm><cids>,12,15</cids><fedit>0</fedit>"));
    QTest::newRow("U005 vehicle delete") << c.recordDelete(QStringLiteral("U005"),
        12) << postUrl() << document(QStringLiteral("U005"), QStringLiteral("<fid>12</fid>"));
    QTest::newRow("U006 unit delete") << c.recordDelete(QStringLiteral("U006"),
        4) << postUrl() << document(QStringLiteral("U006"), QStringLiteral("<fid>4</fid>"));
    // The name is there to be escaped: 站<1> becomes 站&lt;1&gt;. The speedtime of 30 comes from the
    // second argument of fenceSave(), not from this record.
    FenceRecord fence;
    fence.areaid = 9;
    fence.areatype = 1;
    fence.areaname = QStringLiteral("站<1>");
    fence.points = QStringLiteral("113.1,34.2,500");
    fence.alarmtype = QStringLiteral("8");
    QTest::newRow("U021 fence")
        << c.fenceSave(fence, QStringLiteral("30")) << postUrl()
        << document(QStringLiteral("U021"),
               QStringLiteral(
                   "<row><areaid>9</areaid><areaname>站&lt;1&gt;</areaname>"
                   "<areatype>1</areatype><points>113.1,34.2,500</points><speed></speed>"
                   "<speedtime>30</speedtime><starttime></starttime><endtime></endtime>"
                   "<remark></remark><alarmtype>8</alarmtype><gdspeed></gdspeed></row>"));
    // A fence is deleted by <areaid>, while the unit and vehicle deletes above use <fid>.
    QTest::newRow("U022 fence delete") << c.fenceDelete(
        9) << postUrl() << document(QStringLiteral("U022"), QStringLiteral("<areaid>9</areaid>"));
    // As with the new vehicle, id 0 puts no id element into the document.
    QTest::newRow("UT003 marker")
        << c.markerSave(0, QStringLiteral("库"), QStringLiteral("113.1,34.2")) << postUrl()
        << document(QStringLiteral("UT003"),
               QStringLiteral("<fname>库</fname><fpoint>113.1,34.2</fpoint>"));
    // The registration goes to the "_xy" form of the `updata` address, so postUrl() does not fit
    // here.
    QTest::newRow("UT001 registration")
        << c.macRegistration(
               QStringLiteral("公司"), QStringLiteral("张三"), QStringLiteral("00-11-22-33-44-55"))
        << Updata + "_xy?" + creds().mid(1)
        << document(QStringLiteral("UT001"),
               QStringLiteral("<cname>公司</cname><uname>张三</uname>"
                              "<mac>00-11-22-33-44-55</mac>"));
    // The city is percent-encoded from its GBK bytes, not UTF-8: 郑 is D6 A3 and 州 is D6 DD. The
    // call is static and needs no settings or credentials.
    QTest::newRow("weather") << ServiceClient::weather(
        QStringLiteral("w:80"), QStringLiteral("郑州"))
                             << "http://w:80/iframe/index/w_cl.php?code=js&city=%D6%A3%D6%DD"
                             << "";
    QTest::newRow("version check")
        << ServiceClient::versionCheck(QStringLiteral("http://u/3g")) << "http://u/3g/checkver.txt"
        << "";
}

void TestServiceClient::requests()
{
    QFETCH(ServiceRequest, request);
    QFETCH(QString, url);
    QFETCH(QString, document);
    QCOMPARE(request.url, url);
    QCOMPARE(request.document, document);
    // Whether a request is a post follows from its document alone, so a post with an empty
    // document would count as a read.
    QCOMPARE(request.isPost(), !document.isEmpty());
}

void TestServiceClient::missingSettings()
{
    // A request whose setting is missing or unusable cannot be made; posts need `updata`.
    const ServiceClient none;
    // A default-built client has no settings at all, so each builder has to hand back an invalid
    // request rather than a URL with gaps.
    QVERIFY(!none.driverCards(QStringLiteral("A"), QDateTime(), QDateTime()).valid());
    QVERIFY(!none.trackHistory(QStringLiteral("A"), QString(), QString()).valid());
    QVERIFY(!none.alarmKinds().valid());
    QVERIFY(!none.canPost());
    QVERIFY(!none.fenceDelete(1).valid());
    QVERIFY(client().canPost());
    // This client has its settings, so the template alone makes the request invalid: it holds a
    // %d, where the working templates use only %s.
    QVERIFY(!client().alarmSearch(QStringLiteral("http://h/?car=%s&%d"), {}).valid());
}

void TestServiceClient::fencePostsAreSentAndRead_data()
{
    QTest::addColumn<int>("kind"); // 0 fence save, 1 fence delete, 2 marker save
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("fid"); // 0: none in the reply
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
    QTest::newRow("fence saved") << 0
                                 << decl
            + "<root><resultCode>1</resultCode><msg></msg><fid>31</fid></root>"
                                 << true << QString() << 31;
    // The root element is written <Root> here and <root> in the other replies; both have to be
    // accepted. The message is encoded as GBK to match the declaration.
    QTest::newRow("fence refused")
        << 0 << decl + gbk::encode(u"<Root><resultCode>0</resultCode><msg>名称重复</msg></Root>"_qs)
        << false << QStringLiteral("名称重复") << 0;
    // Blanks around the result code still read as 1, and a reply without declaration, msg or fid
    // still counts as success.
    QTest::newRow("fence deleted")
        << 1 << QByteArray("<root><resultCode> 1 </resultCode></root>") << true << QString() << 0;
    QTest::newRow("marker saved") << 2
                                  << QByteArray(
                                         "<root><resultCode>1</resultCode><fid>8</fid></root>")
                                  << true << QString() << 8;
    QTest::newRow("not a reply") << 2 << QByteArray("<html>busy</html>") << false << QString() << 0;
}

void TestServiceClient::fencePostsAreSentAndRead()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    QFETCH(int, fid);
    // The peer comes first because the client's addresses are built from its port, and it has to
    // live until its recorded requests are read.
    HttpPeer peer;
    peer.setReply(reply);
    const ServiceClient c = peerClient(peer.port());
    FenceRecord fence;
    fence.areaid = 5;
    fence.areaname = QStringLiteral("仓库 A&B");
    fence.points = QStringLiteral("113.1,34.1;113.2,34.2;");
    const ServiceRequest request = kind == 0 ? c.fenceSave(fence, QStringLiteral("30"))
        : kind == 1                          ? c.fenceDelete(5)
                    : c.markerSave(0, QStringLiteral("站"), u"113.1,34.1"_qs);

    const fence::PostReply r = ServiceClient::postFence(request);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.msg, msg);
    // A reply without fid is compared as 0, so this check cannot tell a missing fid from one that
    // is really 0.
    QCOMPARE(r.fid.value_or(0), fid);
    const auto sent = peer.requests();
    QCOMPARE(sent.size(), 1);
    // Posts go out as HTTP/1.0, while the fence list below is read with HTTP/1.1. The credentials
    // move into the request line, not the body.
    QCOMPARE(sent[0].line(), "POST /dbserver/up?" + creds().mid(1).toLatin1() + " HTTP/1.0");
    // The order of the two steps matters: the text is first turned into GBK bytes, and those bytes
    // are then form-encoded.
    QCOMPARE(sent[0].body, http::formEncodeDocument(gbk::encode(request.document)));
}

void TestServiceClient::fenceListIsRead()
{
    HttpPeer peer;
    // The result code is left empty on purpose: the rows have to be read even though the reply
    // does not say 1, which a post would need for success.
    peer.setReply(
        gbk::encode(u"<?xml version=\"1.0\" encoding=\"GBK\"?><root><resultCode></resultCode><body>"
                    "<row><areaid>4</areaid><areatype>1</areatype><areaname>东门</areaname></row>"
                    "<row><areaid>6</areaid><areatype>3</areatype><areaname>线</areaname></row>"
                    "</body></root>"_qs));
    const ServiceClient c = peerClient(peer.port());
    // c.fences() only builds the request; fetchFences() sends it and parses the answer.
    const QList<FenceRecord> rows = ServiceClient::fetchFences(c.fences());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].areaid, 4);
    QCOMPARE(rows[0].areaname, QStringLiteral("东门"));
    QCOMPARE(rows[1].areatype, 3);
    const auto sent = peer.requests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].line(),
        "GET /dbserver/QueryServer?QueryNum=Q022" + creds().toLatin1() + " HTTP/1.1");
}

void TestServiceClient::failedExchangesReadAsNoAnswer()
{
    // Nobody listens: the posts say they got no answer, the reads give nothing.
    const ServiceClient c = peerClient(closedPort());
    QVERIFY(!ServiceClient::postFence(c.fenceDelete(3)).ok);
    const records::PostReply record = ServiceClient::postRecord(c.recordDelete(u"U005"_qs, 3));
    // transportError holds the reason when no answer came, and parsed stays false, so a caller can
    // tell a dead connection from a refusal by the service.
    QVERIFY(!record.transportError.isEmpty());
    QVERIFY(!record.parsed);
    // A failed read gives an empty list, the same as a service without fences, so the caller
    // cannot tell the two apart by the result.
    QVERIFY(ServiceClient::fetchFences(c.fences()).isEmpty());
    QVERIFY(ServiceClient::fetchAlarmKinds(c.alarmKinds()).isEmpty());
    // A request that cannot be made does not reach the network either.
    QCOMPARE(ServiceClient::postRecord(ServiceClient().unitSave(1, {})).transportError,
        QStringLiteral("no address for this request"));
}

void TestServiceClient::plateOnTheWire_data()
{
    QTest::addColumn<QString>("plate");
    QTest::addColumn<QByteArray>("car");
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, \xA9 would swallow the "A1".
    QTest::newRow("Chinese as GBK bytes") << u"京A1"_qs
                                          << QByteArray("\xBE\xA9"
                                                        "A1");
    // Left unescaped, the '&' and '=' in this plate would add a parameter x to the query and the
    // '#' would cut it short.
    QTest::newRow("structure escaped") << u"京A 1&x=2#?+%"_qs
                                       << QByteArray("\xBE\xA9"
                                                     "A%201%26x%3D2%23%3F%2B%25");
    // A raw line break would end the request line early, so both characters have to arrive as %0D
    // and %0A.
    QTest::newRow("control characters") << u"A\r\nB"_qs << QByteArray("A%0D%0AB");
    // The emoji takes two UTF-16 units but becomes a single '?', which is then escaped as %3F.
    QTest::newRow("outside GBK") << u"A\U0001F697"_qs << QByteArray("A%3F");
}

void TestServiceClient::plateOnTheWire()
{
    // The three URLs filled from the service's templates, as a peer on 127.0.0.1 receives them.
    QFETCH(QString, plate);
    QFETCH(QByteArray, car);
    HttpPeer peer;
    const TextCipher cipher;
    QueryAccess a = testAccess(cipher);
    // The peer's own address stands in the template directly, so no %addr or %port is needed; the
    // %s marks are left for the client to fill.
    a.settings.append(
        QStringLiteral("qdivinfo=") + peer.base() + QStringLiteral("/q?car=%s&st=%s&et=%s"));
    a.settings.append(
        QStringLiteral("historyurl=") + peer.base() + QStringLiteral("/h?car=%s&st=%s&et=%s"));
    const ServiceClient c(a, cipher);
    const QDateTime s(QDate(2024, 5, 1), QTime(8, 0));
    const QDateTime e(QDate(2024, 5, 1), QTime(9, 30));
    // No unit is set, so the expected alarm URL ends in an empty "&cname=".
    queryrequests::AlarmCriteria alarm;
    alarm.plate = plate;
    alarm.start = s;
    alarm.end = e;
    const QList<ServiceRequest> requests {
        c.alarmSearch(peer.base() + QStringLiteral("/stat?car=%s&st=%s&et=%s&user=%s"), alarm),
        c.driverCards(plate, s, e), c.trackHistory(plate, u"S"_qs, u"E"_qs)};
    const QByteArray range = "&st=2024-05-01%2008:00:00&et=2024-05-01%2009:30:00";
    // These targets have to stay in the order of the list above, because they are compared by
    // position with what the peer recorded.
    const QList<QByteArray> expected {"/stat?car=" + car + range + "&user=admin&cname=",
        "/q?car=" + car + range, "/h?car=" + car + "&st=S&et=E"};
    for (const ServiceRequest &r : requests)
        QVERIFY(ServiceClient::exchange(r).ok);
    const QList<HttpPeer::Request> got = peer.requests();
    // Comparing the sizes first keeps the loop from reading past the end of the expected list.
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QCOMPARE(got[i].target(), expected[i]);
}

// The tests use no widgets, so a main without a GUI application is enough and they run without a
// display.
QTEST_GUILESS_MAIN(TestServiceClient)
#include "tst_serviceclient.moc"

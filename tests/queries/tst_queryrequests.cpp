// Request URLs and post documents of the query and record windows, byte for byte, with the
// range checks, the export forms and the record helpers.
#include "core/textcipher.h"
#include "queries/queryexport.h"
#include "queries/querytablemodel.h"
#include "queries/records.h"
#include "service/queryrequests.h"
#include "service/serviceclient.h"
#include "testaccess.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace queryrequests;

namespace {
QueryAccess access(const TextCipher &cipher)
{
    return testAccess(cipher);
}
// A client whose settings also hold `entry` ("name=value").
ServiceClient withSetting(QueryAccess a, const QString &entry, const TextCipher &cipher)
{
    // The access is taken by value, so the extra entry does not reach the caller's copy, which
    // otherQueries goes on using to show what happens without it.
    a.settings.append(entry);
    return ServiceClient(a, cipher);
}
QDateTime at(const char *text)
{
    // The pattern has no seconds, so they are 0 and appear as :00 in the expected URLs. Text that
    // does not fit the pattern gives an invalid QDateTime, not an error.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}
} // namespace

// Compares mostly whole URLs and documents, so the order of parameters and elements, the escaping
// and the empty values are all part of the check. creds and base supply the parts that the
// database queries share, and the criteria are filled in by each slot.
class TestQueryRequests : public QObject
{
    Q_OBJECT
    TextCipher cipher;
    // Must name the same account as testAccess, or every URL that carries credentials fails to
    // match. The comparison also needs a cipher that gives the same hex for the same text each
    // time.
    QString creds() const
    {
        return QStringLiteral("&UserName=") + cipher.encryptToHex(QStringLiteral("admin"))
            + QStringLiteral("&PassWord=") + cipher.encryptToHex(QStringLiteral("admin123"));
    }
    // Requests add their query number to this. The alarm types and the vehicle read put _xy in
    // between, so the suffix belongs to the single request and not to the base.
    const QString base = QStringLiteral("http://127.0.0.1:30001/dbserver/QueryServer");

private Q_SLOTS:
    void urlValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "ABC-123"
                               << "ABC-123";
        // Chinese characters stay as they are in the value, while the structural characters beside
        // them are escaped in the next row.
        QTest::newRow("Chinese stays") << "京A"
                                       << "京A";
        QTest::newRow("Chinese beside structure") << "京A&1 #"
                                                  << "京A%261%20%23";
        // The escape \U takes exactly eight hex digits, so the final B is a letter of its own. The
        // symbol has no GBK form and turns into a question mark, which must then be escaped as %3F
        // or it would read as the start of a query.
        QTest::newRow("outside GBK") << QStringLiteral("A\U0001F697B") << "A%3FB";
        // Escaping &, = and # keeps typed text inside its own parameter: it can neither add a
        // second user nor cut off the rest of the URL.
        QTest::newRow("parameter injection") << "a&user=root#x"
                                             << "a%26user%3Droot%23x";
        // A bare plus is often read as a blank by servers, hence %2B. The percent sign becomes
        // %25, so that %d is not taken for an escape.
        QTest::newRow("blank, plus, percent, query") << "a b+c%d?e"
                                                     << "a%20b%2Bc%25d%3Fe";
        QTest::newRow("control characters") << QStringLiteral("a\r\nb") << "a%0D%0Ab";
        QTest::newRow("empty") << ""
                               << "";
    }
    void urlValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QCOMPARE(queryrequests::urlValue(text), value);
    }

    void range_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("message");
        const QString tooLong = QStringLiteral("抱歉！最多可查询一个月数据！");
        // The limit is inclusive. From 1 May to 1 June is exactly 31 days and passes with an empty
        // message; one minute more is refused.
        QTest::newRow("exactly 31 days")
            << at("2024-05-01 00:00") << at("2024-06-01 00:00") << QString();
        QTest::newRow("one minute more")
            << at("2024-05-01 00:00") << at("2024-06-01 00:01") << tooLong;
        QTest::newRow("equal") << at("2024-05-01 08:30") << at("2024-05-01 08:30") << QString();
        // The caller passes in the text for a range that is too long, while this one comes from
        // rangeMessage itself. Equal times, in the row above, are allowed.
        QTest::newRow("inverted") << at("2024-05-01 08:30") << at("2024-05-01 08:29")
                                  << QStringLiteral("抱歉！结束时间不能小于开始时间！");
    }
    void range()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, message);
        QCOMPARE(rangeMessage(start, end, QStringLiteral("抱歉！最多可查询一个月数据！")), message);
    }

    void alarm_data()
    {
        QTest::addColumn<bool>("overspeed");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("tail");
        QTest::newRow("all types") << false << ""
                                   << "";
        QTest::newRow("a type") << false << "3"
                                << "&alarmtype=3";
        // Type 3 is chosen as well, but only 100 is sent: the overspeed choice replaces the type
        // and does not add a second alarmtype.
        QTest::newRow("overspeed wins over the type") << true << "3"
                                                      << "&alarmtype=100";
    }
    void alarm()
    {
        QFETCH(bool, overspeed);
        QFETCH(QString, type);
        QFETCH(QString, tail);
        const QueryAccess a = access(cipher);
        AlarmCriteria c;
        c.plate = QStringLiteral("京A1");
        c.unit = QStringLiteral("车队");
        c.start = at("2024-05-01 08:30");
        c.end = at("2024-05-02 09:00");
        c.overspeedOnly = overspeed;
        c.typeCode = type;
        // The four %s are filled in order with plate, start, end and user. The unit and the alarm
        // type have no mark in the template and are appended after it.
        const ServiceRequest url = ServiceClient(a, cipher).alarmSearch(
            QStringLiteral("http://h/stat?car=%s&st=%s&et=%s&user=%s"), c);
        QVERIFY(url.valid());
        // The plate goes in as readable text, but the unit is encrypted to hex. Blanks in the
        // times become %20 while their colons stay.
        QCOMPARE(url.url,
            QStringLiteral(
                "http://h/stat?car=京A1&st=2024-05-01%2008:30:00&et=2024-05-02%2009:00:00"
                "&user=admin&cname=")
                + cipher.encryptToHex(QStringLiteral("车队")) + tail);
        // A template whose marks do not fit, here one %s and a %d, gives an invalid request
        // instead of a URL filled in halfway.
        QVERIFY(!ServiceClient(a, cipher)
                     .alarmSearch(QStringLiteral("http://h/stat?car=%s&%d"), c)
                     .valid());
    }

    void alarmTypes()
    {
        QCOMPARE(ServiceClient(access(cipher), cipher).alarmTypes().url,
            base + QStringLiteral("_xy?QueryNum=QA013") + creds());
        // Each line is code=name. The line breaks at the start and end leave empty lines, which
        // must not count as types, so two remain.
        const QList<AlarmType> types
            = parseAlarmTypes(QStringLiteral("\r\n1=超速报警\r\n2=手动报警\r\n"));
        QCOMPARE(types.size(), 2);
        QCOMPARE(types[1].code, QStringLiteral("2"));
        QCOMPARE(types[1].name, QStringLiteral("手动报警"));
        QVERIFY(parseAlarmTypes(QStringLiteral("  ")).isEmpty());
    }

    void mileage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("tail");
        // The mode travels as an int, since the test column holds plain numbers, and is cast back
        // in mileage().
        QTest::newRow("day") << int(MileageMode::Day) << "&st=2024-05-01&et=2024-05-31&qtype=DAY";
        QTest::newRow("period") << int(MileageMode::Period)
                                << "&st=2024-05-01%2008:30:00&et=2024-05-02%2009:00:00&qtype=TIME";
        // Months are padded to two digits: 1 is sent as 01.
        QTest::newRow("month") << int(MileageMode::Month)
                               << "&year1=2024&year2=2024&month1=01&month2=12&qtype=MONTH";
    }
    void mileage()
    {
        QFETCH(int, mode);
        QFETCH(QString, tail);
        // Fills in the dates, the times and the months together, so the expected tail also proves
        // that values belonging to the other modes stay out of the URL.
        MileageCriteria c;
        c.plate = QStringLiteral("京A1");
        c.mode = MileageMode(mode);
        c.startDate = QDate(2024, 5, 1);
        c.endDate = QDate(2024, 5, 31);
        c.start = at("2024-05-01 08:30");
        c.end = at("2024-05-02 09:00");
        c.year1 = c.year2 = QStringLiteral("2024");
        c.month1 = 1;
        c.month2 = 12;
        QCOMPARE(ServiceClient(access(cipher), cipher).mileage(c).url,
            base + QStringLiteral("?QueryNum=Q008&car=")
                + cipher.encryptToHex(QStringLiteral("京A1")) + QStringLiteral("&group=") + creds()
                + tail);
        QCOMPARE(mileageRangeMessage(c), QString());
        // 1 May to 2 June is 32 days, one over the limit. Only the day mode looks at endDate, so
        // the other two modes must still report nothing.
        c.endDate = QDate(2024, 6, 2);
        QCOMPARE(mileageRangeMessage(c),
            c.mode == MileageMode::Day ? QStringLiteral("抱歉！最多可查询一个月数据！")
                                       : QString());
    }

    void otherQueries()
    {
        const QueryAccess a = access(cipher);
        const ServiceClient client(a, cipher);
        const QDateTime s = at("2024-05-01 00:00"), e = at("2024-05-01 23:59");
        // An empty plate and unit still leave car= and group= in the URL; the parameters are not
        // dropped.
        QCOMPARE(client.pictures(QString(), QString(), s, e).url,
            base + QStringLiteral("?QueryNum=Q007&car=&group=") + creds()
                + QStringLiteral("&st=2024-05-01%2000:00:00&et=2024-05-01%2023:59:00"));
        // Here an empty user drops the parameter altogether, unlike the empty plate above.
        QCOMPARE(client.operationLog(s, e, QString()).url,
            base + QStringLiteral("?QueryNum=Q019") + creds()
                + QStringLiteral("&startDate=2024-05-01%2000:00:00&endDate=2024-05-01%2023:59:00"));
        // Compares only the tail: "&user=" has 6 characters and "a%26b" has 5, hence 11.
        QCOMPARE(client.operationLog(s, e, QStringLiteral("a&b")).url.right(11),
            QStringLiteral("&user=a%26b"));
        QCOMPARE(client.userNames().url, base + QStringLiteral("?QueryNum=Q005A") + creds());
        // The address of the driver cards comes from the qdivinfo setting and not from base. The
        // plain client lacks that entry and returns an empty URL, so callers have to check for
        // that before sending.
        QCOMPARE(withSetting(a, QStringLiteral("qdivinfo=http://h/q?car=%s&st=%s&et=%s"), cipher)
                     .driverCards(QString(), s, e)
                     .url,
            QStringLiteral("http://h/q?car=&st=2024-05-01%2000:00:00&et=2024-05-01%2023:59:00"));
        QCOMPARE(client.driverCards(QString(), s, e).url, QString());
        QCOMPARE(client.vehicleRead(QStringLiteral("12")).url,
            base + QStringLiteral("_xy?QueryNum=Q004&fid=12") + creds());
        QCOMPARE(client.unitRead(QStringLiteral("3")).url,
            base + QStringLiteral("?QueryNum=Q003&fid=3") + creds());
        QCOMPARE(client.userList().url, base + QStringLiteral("?QueryNum=Q005") + creds());
        QCOMPARE(client.userVehicles(QStringLiteral("7")).url,
            base + QStringLiteral("?QueryNum=Q006&key=7") + creds());
        // Uses the hex already held by the access and goes to a different path than the queries.
        QCOMPARE(a.postUrl(),
            QStringLiteral("http://127.0.0.1:30001/dbserver/up?UserName=") + a.userHex
                + QStringLiteral("&PassWord=") + a.passwordHex);
    }

    void vehicleDocument()
    {
        records::Fields f;
        f.insert(QStringLiteral("pid"), QString());
        f.insert(QStringLiteral("carno"), QStringLiteral("京A<1>&"));
        f.insert(QStringLiteral("f3gno"), QStringLiteral(" 80 "));
        f.insert(QStringLiteral("carcolor"), QStringLiteral("2"));
        // An id of -1 means a new vehicle, so the body has no fid and starts with pid.
        const QString doc = records::vehicleSaveDocument(-1, f);
        // Markup characters in the plate are escaped, or the document would break. sim is not
        // among the fields, yet it is written as an empty element.
        QVERIFY(doc.startsWith(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U002</type>"
                           "</head><body><pid></pid><carno>京A&lt;1&gt;&amp;</carno><sim></sim>")));
        // Values are trimmed, so " 80 " is sent as 80.
        QVERIFY(doc.contains(QStringLiteral(
            "<f3gno>80</f3gno><fbjptid></fbjptid><carcolor>2</carcolor><video></video>")));
        // An absent field is not always written empty: this element must not appear at all.
        QVERIFY(!doc.contains(QStringLiteral("<traffi>")));
        QVERIFY(
            doc.endsWith(QStringLiteral("<FICdriverOrgName></FICdriverOrgName></body></Root>")));
        // With a real id the same fields give an update: fid comes first in the body and pid
        // follows.
        QVERIFY(records::vehicleSaveDocument(12, f).contains(
            QStringLiteral("<body><fid>12</fid><pid></pid>")));
        // Unlike the save document, a delete document writes the id as given, even -1.
        QCOMPARE(records::deleteDocument(QStringLiteral("U005"), -1),
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U005</type></head>"
                "<body><fid>-1</fid></body></Root>"));
        // The vehicle fields are still in f. The company document picks its own elements by name,
        // so carno and the others must not leak into it.
        f.insert(QStringLiteral("companyname"), QStringLiteral("车队"));
        QCOMPARE(records::companySaveDocument(3, f),
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U001</type></head><body>"
                "<fid>3</fid><pid></pid><companyname>车队</companyname><manager></manager>"
                "<address></address><tel></tel><mobile></mobile><remark></remark></body></Root>"));
    }

    void userDocument_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("cids");
        // The list of ids starts with a comma, before the first id too. With nothing ticked the
        // element stays but is empty.
        QTest::newRow("two vehicles") << 0 << QStringList {"12", "15"} << "<cids>,12,15</cids>";
        QTest::newRow("none ticked") << 0 << QStringList {} << "<cids></cids>";
        // At level 1 the whole element is left out, even though a vehicle id is set.
        QTest::newRow("administrator") << 1 << QStringList {"12"} << "";
    }
    void userDocument()
    {
        QFETCH(int, level);
        QFETCH(QStringList, ids);
        QFETCH(QString, cids);
        records::UserRecord u;
        u.unitId = QStringLiteral("3");
        u.name = QStringLiteral("op");
        u.password = QStringLiteral("pw");
        u.systemName = QStringLiteral(" 系统 ");
        u.level = level;
        u.vehicleIds = ids;
        // Unset texts give empty elements and the system name is trimmed. The chained arg calls
        // fill %1 with the level first and then %2 with the vehicle element, which may be empty.
        QCOMPARE(records::userSaveDocument(u),
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U003</type></head><body>"
                "<dw>3</dw><nm>op</nm><mm>pw</mm><xm></xm><dh></dh><ml></ml><lv>%1</lv><mo></mo>"
                "<sm>系统</sm>%2<fedit>0</fedit></body></Root>")
                .arg(level)
                .arg(cids));
        // Setting an id turns the new user into an existing one: <id> now comes before <dw>.
        u.id = QStringLiteral("9");
        QVERIFY(
            records::userSaveDocument(u).contains(QStringLiteral("<body><id>9</id><dw>3</dw>")));
    }

    void codeLists()
    {
        using namespace records;
        // Names and codes are parallel lists: code 2 is at index 1 and so is its name 黄色. Changing
        // the order of one list alone would store wrong codes.
        QCOMPARE(indexOfCode(carColorCodes(), QStringLiteral("2")), 1);
        QCOMPARE(carColorNames()[1], QStringLiteral("黄色"));
        QCOMPARE(indexOfCode(carColorCodes(), QStringLiteral("粉色")), -1);
        QCOMPARE(codeOf(carColorNames(), carColorCodes(), 1, QStringLiteral("黄色")),
            QStringLiteral("2"));
        // Index -1 stands for text that was typed and not picked. It is trimmed and used as the
        // code itself, so a value outside the list is kept.
        QCOMPARE(codeOf(carColorNames(), carColorCodes(), -1, QStringLiteral(" 粉色 ")),
            QStringLiteral("粉色"));
        QCOMPARE(codeOf(tradeNames(), tradeCodes(), -1, QString()), QString());
        const auto entries = platformEntries(QString());
        QCOMPARE(entries.size(), 5);
        // Only three ticks are given for five entries. Those without a tick count as not chosen,
        // so the codes at 0 and 2 are joined.
        QCOMPARE(platformCodes(entries, {true, false, true}),
            entries[0].second + u',' + entries[2].second);
        // 乙 has no numeric code and is skipped without spoiling its neighbours, which leaves two
        // of three.
        QCOMPARE(platformEntries(QStringLiteral("甲,1;乙,x;丙,3")).size(), 2);
        // Blanks, quotes, line breaks and the characters & , / < > are removed, not replaced, so
        // the ten letters close up.
        QCOMPARE(withoutRefused(QStringLiteral("a b\"c&d'e,f/g<h>i\r\nj")),
            QStringLiteral("abcdefghij"));
    }

    void exportForms()
    {
        // A foreign extension is kept and .csv added after it. Only a name that already ends in
        // .csv, in whatever letter case, stays unchanged.
        QCOMPARE(queryexport::exportFileName(QStringLiteral("/t/a.TXT")),
            QStringLiteral("/t/a.TXT.csv"));
        QCOMPARE(
            queryexport::exportFileName(QStringLiteral("/t/a.CsV")), QStringLiteral("/t/a.CsV"));
        QCOMPARE(queryexport::exportFileName(QStringLiteral("/t/a")), QStringLiteral("/t/a.csv"));
        QueryTableModel model(
            {{QStringLiteral("序号")}, {QStringLiteral("用户")}, {QStringLiteral("单位"), true}},
            0);
        // Must exist before rows are added or sorted, as it checks the signals that the model
        // sends while it changes and reports violations as test failures.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // An empty model still exports its header line. In the Cells form each cell is followed by
        // a comma, the last one included; the Records form below has none at the end.
        QCOMPARE(queryexport::lines(model, {0, 1, 2}, queryexport::Form::Cells),
            QStringList {QStringLiteral("\"序号\",\"用户\",\"单位\",")});
        // The first cell is left empty, yet the export shows 1 and 2, so the model supplies the
        // row number itself.
        model.appendRows({{QString(), QStringLiteral("b\"x"), QStringLiteral("u1")},
            {QString(), QStringLiteral("A"), QStringLiteral("u2")}});
        QCOMPARE(queryexport::lines(model, {0, 1, 2}, queryexport::Form::Records),
            (QStringList {QStringLiteral("\"序号\",\"用户\",\"单位\","),
                QStringLiteral("\"1\",\"b\"x\",\"u1\""), QStringLiteral("\"2\",\"A\",\"u2\"")}));
        QCOMPARE(queryexport::lines(model, {0, 2}, queryexport::Form::Cells).value(1),
            QStringLiteral("\"1\",\"u1\","));
        // The first click on a column sorts it upwards, which brings A before b; the second click
        // on the same column reverses the order.
        model.headerClicked(1);
        QCOMPARE(model.cellText(0, 1), QStringLiteral("A"));
        model.headerClicked(1);
        QCOMPARE(model.cellText(0, 1), QStringLiteral("b\"x"));
        // The folder and its content are removed when this goes out of scope. file is declared
        // later and so is closed first.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.csv"));
        QVERIFY(
            queryexport::writeFile(path, {QStringLiteral("\"序号\","), QStringLiteral("\"1\",")}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The two header characters take two bytes each, which is GBK; UTF-8 would need three.
        // There is no byte order mark, and the last line ends in CR LF too.
        QCOMPARE(file.readAll(), QByteArray("\"\xd0\xf2\xba\xc5\",\r\n\"1\",\r\n"));
    }
};

QTEST_MAIN(TestQueryRequests)
#include "tst_queryrequests.moc"

// Reply parsing of the query and record windows: list replies (case of root and list names,
// missing fields, non-numbers, broken and hostile documents), error replies, record reads,
// post replies and the user list.
#include "core/gbk.h"
#include "queries/historyqueries.h"
#include "queries/records.h"
#include "service/listreply.h"

#include <QTest>

using namespace historyqueries;

// Feeds literal replies to the parsers and mostly passes the result on to the row builders, so
// that a change in either shows up here. A slot with a partner named _data runs once per row of
// that partner. The slots share no state and need no server, so their order does not matter.
class TestQueryReplies : public QObject
{
    Q_OBJECT

    static QByteArray gbkDoc(const QString &body)
    {
        // Encodes after the declaration is put in front, so the bytes really are in the encoding
        // that the document names. Bodies must therefore use only characters that GBK can hold.
        return gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>") + body);
    }

private Q_SLOTS:
    void list_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstUser");
        // One complete row with all six fields. Rows that repeat or wrap it differ only in what
        // surrounds it, so a failing case points at the envelope and not at the item.
        const QString item
            = QStringLiteral("<item><un>张三</un><dw>车队</dw><ms>登录</ms><tp>1</tp>"
                             "<time>2024-05-01 08:00:00</time><ad>1.2.3.4</ad></item>");
        QTest::newRow("as sent") << gbkDoc(
            QStringLiteral("<Root><loginfo>") + item + item + QStringLiteral("</loginfo></Root>"))
                                 << 2 << "张三";
        QTest::newRow("other letter case of root and list") << gbkDoc(
            QStringLiteral("<ROOT><LogInfo>") + item + QStringLiteral("</LogInfo></ROOT>"))
                                                            << 1 << "张三";
        // XML without a declaration would normally be read as UTF-8. The name comes out right here
        // only if the parser falls back to GBK.
        QTest::newRow("no declaration: GBK") << gbk::encode(
            QStringLiteral("<root><loginfo>") + item + QStringLiteral("</loginfo></root>"))
                                             << 1 << "张三";
        // Uses toUtf8 and not gbkDoc, so that bytes and declaration agree. Reading every reply as
        // GBK would garble the name in this case.
        QTest::newRow("UTF-8 declared")
            << (QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><loginfo>")
                   + item.toUtf8() + "</loginfo></Root>")
            << 1 << "张三";
        // Letter case is forgiven for the root and the list but not for the rows: <Item> is
        // skipped, so one row is left and its user is 张三, not x.
        QTest::newRow("row element name is exact")
            << gbkDoc(QStringLiteral("<Root><loginfo><Item><un>x</un></Item>") + item
                   + QStringLiteral("</loginfo></Root>"))
            << 1 << "张三";
        // A row without a user is still a row. The absent field becomes an empty string in its
        // place, so the positions of the others do not shift and list() still finds six fields.
        QTest::newRow("missing field")
            << gbkDoc(QStringLiteral("<Root><loginfo><item><dw>车队</dw></item></loginfo></Root>"))
            << 1 << "";
        QTest::newRow("other list name") << gbkDoc(
            QStringLiteral("<Root><carlist>") + item + QStringLiteral("</carlist></Root>"))
                                         << 0 << "";
        QTest::newRow("other root") << gbkDoc(
            QStringLiteral("<Reply><loginfo>") + item + QStringLiteral("</loginfo></Reply>"))
                                    << 0 << "";
        QTest::newRow("empty") << QByteArray() << 0 << "";
        QTest::newRow("not XML") << QByteArray("Service Unavailable") << 0 << "";
        // The first item is complete, yet no rows are expected: a document that breaks off gives
        // an empty list, not the part read before the break.
        QTest::newRow("truncated")
            << gbkDoc(QStringLiteral("<Root><loginfo>") + item + QStringLiteral("<item><un>李"))
            << 0 << "";
        // Each entity from b to g repeats the one before it ten times, so the single &g; stands
        // for 10^6 copies of a. The parser must give up with an empty list instead of expanding
        // it.
        QTest::newRow("entity bomb")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
                          "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
                          "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                          "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
                          "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                          "<Root><loginfo><item><un>&g;</un></item></loginfo></Root>")
            << 0 << "";
    }
    void list()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, rows);
        QFETCH(QString, firstUser);
        const listreply::List l = parseLog(reply);
        QCOMPARE(l.items.size(), rows);
        // The cases with 0 rows have no first item, so indexing it would run past the end of the
        // list.
        if (rows > 0) {
            // The parser delivers fields in a fixed order with the user at 0, while logRows has
            // the user at 1. Code that indexes either form must not mix up the two.
            QCOMPARE(l.items[0].size(), 6);
            QCOMPARE(l.items[0][0], firstUser);
            QCOMPARE(logRows(l)[0].value(1), firstUser);
        }
    }

    void alarmConversion()
    {
        // The first item has good values. The second has a bad time, speed and longitude and lacks
        // several fields, but it must still come out as a row.
        const listreply::List l = parseAlarms(
            gbkDoc(QStringLiteral("<Root><carlist><item><车牌号>京A1</车牌号><报警时间>2024-05-01 "
                                  "08:00:05</报警时间><速度>61.256</速度>"
                                  "<方向>正北</方向><警情>超速报警</警情><单位>车队</"
                                  "单位><东经>116.39</东经><北纬>39.9</北纬></item>"
                                  "<item><车牌号>京A2</车牌号><报警时间>yesterday</"
                                  "报警时间><速度>fast</速度><东经>-</东经></item>"
                                  "</carlist></Root>")));
        const auto rows = alarmRows(l);
        // QCOMPARE wants the same type on both sides, hence the size_t around the literal.
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0][AlarmTime], QStringLiteral("2024-05-01 08:00:05"));
        // Speed is rounded to two decimals, so 61.256 becomes 61.26, whereas the longitude below
        // keeps the digits it was sent with.
        QCOMPARE(rows[0][AlarmSpeed], QStringLiteral("61.26"));
        QCOMPARE(rows[0][AlarmLon], QStringLiteral("116.39"));
        // The reply carries no place for the alarm, so that column starts out empty.
        QCOMPARE(rows[0][AlarmPlace], QString());
        // Each kind of field has its own fallback: a time that cannot be read becomes empty, a
        // speed becomes 0.00 and a coordinate a bare 0.
        QCOMPARE(rows[1][AlarmTime], QString());
        QCOMPARE(rows[1][AlarmSpeed], QStringLiteral("0.00"));
        QCOMPARE(rows[1][AlarmLon], QStringLiteral("0"));
    }

    void mileageThreshold_data()
    {
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<int>("rows");
        QTest::newRow("0 keeps all but negative distances") << "0" << 2;
        QTest::newRow("50 drops 49.99") << "50" << 1;
        QTest::newRow("not a number counts as 0") << "abc" << 2;
    }
    void mileageThreshold()
    {
        QFETCH(QString, threshold);
        QFETCH(int, rows);
        // The distance is mileage2 minus mileage1: 149.99 - 100 = 49.99, 70 - 10 = 60 and 80 - 90
        // = -10. Threshold 0 keeps the first two, 50 keeps only the second, and the negative one
        // is dropped in both cases.
        const listreply::List l = parseMileage(gbkDoc(QStringLiteral(
            "<Root><list><item><company>车队</company><cno>京A1</cno><time1>t1</time1><time2>t2</"
            "time2>"
            "<mileage1>100</mileage1><mileage2>149.99</mileage2></item>"
            "<item><cno>京A2</cno><mileage1>10</mileage1><mileage2>70</mileage2></item>"
            "<item><cno>京A3</cno><mileage1>90</mileage1><mileage2>80</mileage2></item></list></"
            "Root>")));
        const auto r = mileageRows(l, thresholdOf(threshold));
        QCOMPARE(int(r.size()), rows);
        // The last row is 京A2 under every threshold tested, as 京A3 never gets through, so one
        // expected text serves all cases.
        QCOMPARE(r.back()[6], QStringLiteral("60.00公里"));
        QCOMPARE(r.front()[3], QString());
    }

    // Caught by the fuzz target's check: two huge readings once gave "inf公里".
    void mileageOverflow()
    {
        // 1e308 - (-1e308) is 2e308, above the largest double of about 1.8e308, so the subtraction
        // gives infinity although both readings are finite. Checking only the inputs would not
        // catch this.
        const listreply::List l = parseMileage(
            gbkDoc(QStringLiteral("<Root><list><item><cno>京A1</cno><mileage1>-1e308</mileage1>"
                                  "<mileage2>1e308</mileage2></item></list></Root>")));
        const auto r = mileageRows(l, 0);
        // The row is kept with distance 0, which passes the threshold of 0, instead of being
        // dropped.
        QCOMPARE(int(r.size()), 1);
        QCOMPARE(r[0][6], QStringLiteral("0.00公里"));
    }

    void errorReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // A failing code without a text of its own gets the general message, so the user is never
        // shown an empty error.
        QTest::newRow("code only")
            << gbkDoc(QStringLiteral("<root><resultCode>-1</resultCode></root>")) << "查询失败";
        QTest::newRow("message") << gbkDoc(
            QStringLiteral("<ROOT><resultCode>0</resultCode><msg>无权限</msg></ROOT>"))
                                 << "无权限";
        // An empty result code is not a failure. The empty message is how errorMessage says that
        // there is nothing to report.
        QTest::newRow("empty envelope")
            << gbkDoc(QStringLiteral("<root><resultCode></resultCode><piclist/></root>")) << "";
        QTest::newRow("list") << gbkDoc(QStringLiteral("<Root><piclist/></Root>")) << "";
    }
    void errorReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QCOMPARE(listreply::errorMessage(parsePictures(reply)), message);
    }

    void pictures()
    {
        // Covers three kinds of item: an address with the %addr mark, a relative path, and a row
        // without a plate, which must give no entry.
        const listreply::List l = parsePictures(gbkDoc(QStringLiteral(
            "<Root><piclist><item><car>京A1</car><st>2024-05-01 "
            "08:00:00</st><url>http://%addr/p/1.jpg</url></item>"
            "<item><car>京A1</car><st>t</st><url>pic/2.jpg</url></item>"
            "<item><car></car><st>t</st><url>pic/3.jpg</url></item></piclist></Root>")));
        // %addr is replaced by the host in the second argument, and a relative path is joined to
        // the base in the third. Three items give two entries.
        QCOMPARE(pictureEntries(l, QStringLiteral("10.0.0.1"), QStringLiteral("http://h/base")),
            (QStringList {QStringLiteral("京A1,http://10.0.0.1/p/1.jpg,2024-05-01 08:00:00,0"),
                QStringLiteral("京A1,http://h/base/pic/2.jpg,t,0")}));
        // The base now ends in a slash and the result is the same as without it, so joining must
        // not double the slash.
        QCOMPARE(pictureEntries(l, QString(), QStringLiteral("http://h/base/")).value(1),
            QStringLiteral("京A1,http://h/base/pic/2.jpg,t,0"));
    }

    // The page splits entries at commas: a comma of the reply must not shift the parts.
    void pictureCommas()
    {
        const listreply::List l = parsePictures(gbkDoc(
            QStringLiteral("<Root><piclist><item><car>京A1,2</car><st>2024-05-01,08:00</st>"
                           "<url>pic/60000000002_,0261215.jpg</url></item></piclist></Root>")));
        const QStringList entries = pictureEntries(l, QString(), QStringLiteral("http://h/"));
        // Commas in the plate and the time become the full-width ，, which reads the same but does
        // not split. In the URL that would name another picture, so the comma there is escaped as
        // %2C, which the server decodes back.
        QCOMPARE(entries,
            QStringList {QStringLiteral(
                "京A1，2,http://h/pic/60000000002_%2C0261215.jpg,2024-05-01，08:00,0")});
        // Plate, URL, time and the closing 0 make four parts. Unescaped, the three commas of this
        // reply would make seven.
        QCOMPARE(entries[0].split(u',').size(), 4);
    }

    void bigList()
    {
        // Builds one document of 100000 rows. The count shows that no limit cuts the list, and the
        // last plate, numbered from 0 and so 99999, shows that the order is kept.
        QString body = QStringLiteral("<Root><carPosition>");
        for (int i = 0; i < 100000; ++i)
            body += QStringLiteral(
                "<item><车牌号>京A%1</车牌号><司机信息>张三</司机信息><时间>t</时间></item>")
                        .arg(i);
        body += QStringLiteral("</carPosition></Root>");
        const auto rows = driverRows(parseDriverCards(gbkDoc(body)));
        QCOMPARE(rows.size(), size_t(100000));
        QCOMPARE(rows.back()[1], QStringLiteral("京A99999"));
    }

    void recordRead()
    {
        // The second argument names the element that holds the record. Its children become fields
        // looked up by element name.
        const records::RecordRead r = records::parseRecordRead(
            gbkDoc(QStringLiteral(
                "<root><resultCode>1</resultCode><msg/><CarInfo><fid>12</fid><carno>京A1</carno>"
                "<carcolor>2</carcolor></CarInfo></root>")),
            QStringLiteral("CarInfo"));
        QVERIFY(r.hasRecord);
        QCOMPARE(r.fields.value(QStringLiteral("carno")), QStringLiteral("京A1"));
        // Result code 0 outweighs the CarInfo that comes with it: the record is ignored and msg
        // says why. Callers can therefore rely on hasRecord without looking at the code first.
        const records::RecordRead refused = records::parseRecordRead(
            gbkDoc(QStringLiteral("<ROOT><resultCode>0</resultCode><msg>无此车辆</"
                                  "msg><CarInfo><fid>1</fid></CarInfo></ROOT>")),
            QStringLiteral("CarInfo"));
        QVERIFY(refused.refused());
        QVERIFY(!refused.hasRecord);
        QCOMPARE(refused.msg, QStringLiteral("无此车辆"));
        // The elements are never closed, so parsed is false. This keeps a broken reply apart from
        // one in which the server refuses.
        QVERIFY(!records::parseRecordRead("<root><CarInfo>", QStringLiteral("CarInfo")).parsed);
    }

    void postReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("failure");
        // The blanks around the 1 must be trimmed before the code is compared. The failure column
        // holds the reply's msg here too, as failureText returns that text whatever the result.
        QTest::newRow("success") << gbkDoc(QStringLiteral(
            "<root><resultCode> 1 </resultCode><msg>保存成功</msg><fid>5</fid><pid>2</pid></root>"))
                                 << true << "保存成功";
        QTest::newRow("refused") << gbkDoc(
            QStringLiteral("<root><resultCode>0</resultCode><msg>重复</msg></root>"))
                                 << false << "重复";
        // Without a readable reply there is no msg, so the fixed text stands in, and a save
        // without an answer counts as failed.
        QTest::newRow("empty") << QByteArray() << false << "保存失败";
        QTest::newRow("not XML") << QByteArray("<html>") << false << "保存失败";
    }
    void postReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, success);
        QFETCH(QString, failure);
        const records::PostReply r = records::parsePostReply(reply);
        QCOMPARE(r.success(), success);
        QCOMPARE(r.failureText(), failure);
        // Only the successful reply carries the two ids, so they are compared in that case alone.
        if (success) {
            QCOMPARE(r.fid, QStringLiteral("5"));
            QCOMPARE(r.pid, QStringLiteral("2"));
        }
    }

    void userList()
    {
        // The second entry is named <a> and not <user>, and is still counted: children of UserList
        // are taken whatever their name. Its missing id reads as an empty string.
        const auto users = records::parseUserList(
            gbkDoc(QStringLiteral("<root><UserList><user><id>1</id><nm>admin</nm><lv>5</"
                                  "lv><fedit>x</fedit></user><a><nm>b</nm></a>"
                                  "</UserList></root>")));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].value(QStringLiteral("nm")), QStringLiteral("admin"));
        QCOMPARE(users[1].value(QStringLiteral("id")), QString());
        // Parts are trimmed and empty ones dropped, so neither the blank between two commas nor
        // the comma at the end becomes an id.
        QCOMPARE(records::parseIdList(QStringLiteral(" 12, ,15,")),
            (QStringList {QStringLiteral("12"), QStringLiteral("15")}));
    }
};

QTEST_MAIN(TestQueryReplies)
#include "tst_queryreplies.moc"

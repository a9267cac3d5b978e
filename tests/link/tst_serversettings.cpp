/*
 * Runs table-driven checks on how a server's settings are stored and looked up, how URL templates
 * are filled, how coordinates become a place name, how login input sets the endpoints, and how a
 * settings reply is parsed. A slot ending in _data builds the rows, and the slot of the same base
 * name then runs once for each row, fetching columns by name. Every run makes its own
 * ServerSettings or LoginState, so rows can't affect each other. Address lookups get a lambda
 * instead of a real request, which lets the tests compare the exact URLs asked for.
 */
#include "core/gbk.h"
#include "link/loginstate.h"
#include "link/serversettings.h"
#include "link/xmlreply.h"
#include "service/addresslookup.h"

#include <QTest>

class tst_ServerSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookup_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("placeholders")
            << QStringList {u"historyurl=http://%addr:%port/h?c=%clport"_qs} << u"historyurl"_qs
            << u"http://10.1.2.3:30001/h?c=7101"_qs;
        QTest::newRow("placeholders any case")
            << QStringList {u"x=%ADDR/%Port/%CLPORT"_qs} << u"x"_qs << u"10.1.2.3/30001/7101"_qs;
        QTest::newRow("name any case") << QStringList {u"gmapurl=g"_qs} << u"GMapUrl"_qs << u"g"_qs;
        // Names match regardless of case, so both entries fit "updata"; the earlier one must be
        // returned.
        QTest::newRow("first wins")
            << QStringList {u"updata=a"_qs, u"UPDATA=b"_qs} << u"updata"_qs << u"a"_qs;
        QTest::newRow("missing") << QStringList {u"a=1"_qs} << u"b"_qs << QString();
        QTest::newRow("prefix is not a match")
            << QStringList {u"updatax=1"_qs} << u"updata"_qs << QString();
        // Only the first = separates name from value: "u=a=b" is name "u" with value "a=b".
        QTest::newRow("value with =") << QStringList {u"u=a=b"_qs} << u"u"_qs << u"a=b"_qs;
        QTest::newRow("entry without =") << QStringList {u"junk"_qs} << u"junk"_qs << QString();
    }
    void lookup()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, name);
        QFETCH(QString, value);
        ServerSettings s;
        // Placeholders are set before the entries go in, so the rows hold whether substitution
        // happens on append or on lookup.
        s.setPlaceholders(u"10.1.2.3"_qs, 30001, 7101);
        s.appendAll(entries);
        // QString comparison treats null and empty as equal, so the rows expecting QString()
        // accept either for a name that isn't found.
        QCOMPARE(s.lookupSetting(name), value);
    }

    void fillTemplate_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("ok");
        QTest::newRow("four places")
            << u"u?x=%s&y=%s&r=%s&t=%s"_qs << u"u?x=1&y=2&r=3&t=4"_qs << true;
        QTest::newRow("fewer places") << u"u?x=%s&y=%s"_qs << u"u?x=1&y=2"_qs << true;
        // Five places against four values fail the whole template; no partly filled URL comes
        // back.
        QTest::newRow("more places") << u"%s%s%s%s%s"_qs << QString() << false;
        QTest::newRow("other directive") << u"u?d=%d&x=%s"_qs << QString() << false;
        // %% gives one percent sign and uses up no value, so the %s after it still gets the first
        // one, "1".
        QTest::newRow("percent escape") << u"100%%/%s"_qs << u"100%/1"_qs << true;
        QTest::newRow("trailing percent") << u"u%"_qs << QString() << false;
    }
    void fillTemplate()
    {
        QFETCH(QString, tmpl);
        QFETCH(QString, result);
        QFETCH(bool, ok);
        // The leading :: is needed: inside the class the plain name finds the test slot, which
        // takes no arguments and hides the free function.
        const auto r = ::fillTemplate(tmpl, {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs});
        QCOMPARE(r.has_value(), ok);
        // A refused template holds no value, and dereferencing an empty optional is undefined, so
        // the text is compared only on success.
        if (ok)
            QCOMPARE(*r, result);
    }

    void resolveListForm_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<QString>("url");
        // The spaces around the selected template must be trimmed. Its four places take longitude,
        // latitude, 500 and "gettext", in that order.
        QTest::newRow("selected service") << u" http://a/?%s,%s,%s,%s "_qs << 118.78 << 32.04
                                          << u"http://a/?118.78,32.04,500,gettext"_qs;
        // With nothing selected the getpositionbyself setting supplies the template. Its three
        // places take longitude, latitude and 500, and 120.0 is written as "120".
        QTest::newRow("fallback getpositionbyself")
            << QString() << 120.0 << 31.5 << u"http://self/120/31.5/500"_qs;
        // A coordinate below 1 must stop the lookup before any URL is asked, leaving the place
        // empty.
        QTest::newRow("longitude below 1") << QString() << 0.5 << 31.5 << QString();
        QTest::newRow("latitude below 1") << QString() << 120.0 << 0.0 << QString();
    }
    void resolveListForm()
    {
        QFETCH(QString, selected);
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(QString, url);
        ServerSettings s;
        // The fallback template is present in every row, so a row that asks nothing does so
        // because of its coordinates and not for want of a template.
        s.append(u"getpositionbyself=http://self/%s/%s/%s"_qs);
        QStringList asked;
        const QString place = resolveAddress(s, selected, lon, lat, [&](const QString &u) {
            asked << u;
            return u"某地"_qs;
        });
        QCOMPARE(asked, url.isEmpty() ? QStringList() : QStringList {url});
        QCOMPARE(place, url.isEmpty() ? QString() : u"某地"_qs);
    }

    void resolveCoordinateForm_data()
    {
        QTest::addColumn<QString>("lon");
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("firstReply");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("place");
        // getposition takes degrees multiplied by 360000: 116.5 gives 41940000 and 39.25 gives
        // 14130000.
        QTest::newRow("getposition answers")
            << u"116.5"_qs << u"39.25"_qs << u"北京"_qs
            << QStringList {u"http://p/41940000/14130000/500/gettext"_qs} << u"北京"_qs;
        // An empty first answer leads to a second request through getpositionbyself, this time
        // with the decimal degrees as given.
        QTest::newRow("falls back to decimal")
            << u"116.5"_qs << u"39.25"_qs << QString()
            << QStringList {u"http://p/41940000/14130000/500/gettext"_qs,
                   u"http://self/116.5/39.25"_qs}
            << u"last"_qs;
        QTest::newRow("dash is no value")
            << u"-"_qs << u"39.25"_qs << u"x"_qs << QStringList() << QString();
        QTest::newRow("garbage") << u"abc"_qs << u"39.25"_qs << u"x"_qs << QStringList()
                                 << QString();
    }
    void resolveCoordinateForm()
    {
        QFETCH(QString, lon);
        QFETCH(QString, lat);
        QFETCH(QString, firstReply);
        QFETCH(QStringList, asked);
        QFETCH(QString, place);
        ServerSettings s;
        s.append(u"getposition=http://p/%s/%s/%s/%s"_qs);
        s.append(u"getpositionbyself=http://self/%s/%s"_qs);
        QStringList got;
        const QString result = resolveAddress(s, lon, lat, [&](const QString &u) {
            got << u;
            // The URL is recorded before the size is tested, so size 1 means the first request; a
            // later one gets "last".
            return got.size() == 1 ? firstReply : u"last"_qs;
        });
        QCOMPARE(got, asked);
        QCOMPARE(result, place);
    }

    void reloadServer_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("dbport");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("monitor");
        QTest::addColumn<int>("query");
        QTest::addColumn<QString>("url");
        // With blank input the query port stays 0, yet the service URL uses port 30001.
        QTest::newRow("defaults") << QString() << QString() << QString() << u"127.0.0.1"_qs << 7101
                                  << 0 << u"http://127.0.0.1:30001/dbserver/QueryServer"_qs;
        QTest::newRow("all set") << u" 10.0.0.2 "_qs << u"8080"_qs << u"9000"_qs << u"10.0.0.2"_qs
                                 << 9000 << 8080 << u"http://10.0.0.2:8080/dbserver/QueryServer"_qs;
        // Without a gps port the monitor port takes the query port, 8080, and not the default
        // 7101.
        QTest::newRow("no gps port uses query port")
            << u"10.0.0.2"_qs << u"8080"_qs << QString() << u"10.0.0.2"_qs << 8080 << 8080
            << u"http://10.0.0.2:8080/dbserver/QueryServer"_qs;
        // An address without a query port is not taken over, so the default address stays, while
        // the gps port 9000 still applies.
        QTest::newRow("only ip and gps port")
            << u"10.0.0.2"_qs << QString() << u"9000"_qs << u"127.0.0.1"_qs << 9000 << 0
            << u"http://127.0.0.1:30001/dbserver/QueryServer"_qs;
    }
    void reloadServer()
    {
        QFETCH(QString, ip);
        QFETCH(QString, dbport);
        QFETCH(QString, port);
        LoginState s;
        s.setDefaults(u"127.0.0.1"_qs);
        s.reloadServer(ip, dbport, port);
        QTEST(s.serverAddress, "address");
        QTEST(s.monitorPort, "monitor");
        QTEST(s.queryPort, "query");
        QTEST(s.queryServiceUrl, "url");
    }

    void settingsReply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QStringList>("settings");
        // Unprefixed literals joined to a u literal take its prefix, so this is one UTF-16 text
        // before gbk::encode. The empty resultCode must not count as a refusal, and the two
        // spellings of getaddrurl must both survive in document order.
        const QByteArray gbkBody = gbk::encode(
            u"<?xml version=\"1.0\" "
            u"encoding=\"GBK\"?><root><resultCode></resultCode><msg>成功</msg><Setting>"
            "<updata>http://%addr:%port/up</updata><getaddrurl>http://a/%s</"
            "getaddrurl><GetAddrUrl>b</GetAddrUrl>"
            "<picaddr>图片</picaddr></Setting></root>"_qs);
        QTest::newRow("GBK declaration")
            << gbkBody << false << u"成功"_qs
            << QStringList {u"updata=http://%addr:%port/up"_qs, u"getaddrurl=http://a/%s"_qs,
                   u"GetAddrUrl=b"_qs, u"picaddr=图片"_qs};
        // GBK-only characters under a gb2312 declaration, as servers write it.
        QTest::newRow("gb2312 declaration")
            << gbk::encode(u"<?xml version=\"1.0\" encoding=\"gb2312\"?>"
                           u"<root><msg>堃體</msg><Setting><a>喆</a></Setting></root>"_qs)
            << false << u"堃體"_qs << QStringList {u"a=喆"_qs};
        QTest::newRow("GB2312 declaration, single quotes")
            << gbk::encode(u"<?xml version='1.0' encoding='GB2312'?><root><msg>镕</msg></root>"_qs)
            << false << u"镕"_qs << QStringList();
        // XML without a declaration defaults to UTF-8, but these bytes are GBK and must still be
        // read as such.
        QTest::newRow("GBK without declaration")
            << gbk::encode(u"<root><msg>中文</msg><Setting><a>值</a></Setting></root>"_qs) << false
            << u"中文"_qs << QStringList {u"a=值"_qs};
        QTest::newRow("UTF-8 declaration")
            << u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><msg>中文</msg></Root>"_qs.toUtf8()
            << false << u"中文"_qs << QStringList();
        QTest::newRow("refused") << gbk::encode(
            u"<root><resultCode>1</resultCode><msg>用户已停用</msg></root>"_qs)
                                 << true << u"用户已停用"_qs << QStringList();
        // The resultCode of 1 must be ignored here because the root element is not the expected
        // one.
        QTest::newRow("other root") << QByteArray("<html><resultCode>1</resultCode></html>")
                                    << false << QString() << QStringList();
        // A setting that was complete before the cut is dropped too: a reply that does not parse
        // yields no settings.
        QTest::newRow("truncated")
            << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><root><Setting><a>1</a>")
            << false << QString() << QStringList();
        QTest::newRow("HTML error page") << QByteArray(
            "<html><head><title>500</title></head><body><p>Internal error<br></body></html>")
                                         << false << QString() << QStringList();
        // The length is given because the data holds a zero byte, where a plain C string would end
        // after two bytes.
        QTest::newRow("garbage") << QByteArray("\xff\xfe\x00\x01", 4) << false << QString()
                                 << QStringList();
    }
    void settingsReply()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        QFETCH(QString, msg);
        QFETCH(QStringList, settings);
        const xmlreply::SettingsReply r = xmlreply::parseSettingsReply(bytes);
        QCOMPARE(r.refused(), refused);
        QCOMPARE(r.msg, msg);
        QStringList got;
        for (const auto &[n, v] : r.settings)
            got << n + u'=' + v;
        QCOMPARE(got, settings);
    }
};

QTEST_GUILESS_MAIN(tst_ServerSettings)
#include "tst_serversettings.moc"

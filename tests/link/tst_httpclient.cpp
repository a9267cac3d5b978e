/*
 * Checks the bytes the HTTP client puts on the wire and what it hands back, by running real
 * exchanges against a scripted loopback peer. A test sets the peer's reply, calls one of the two
 * helpers, which block until the exchange ends, and then compares the result and the requests the
 * peer recorded. GET yields decoded text, empty on failure, while POST yields a result with a
 * success flag, an error text and raw body bytes. The document builder and the form encoder are
 * also tested directly, without a peer.
 */
#include "core/gbk.h"
#include "link/httpclient.h"
#include "service/serviceclient.h"
#include "testpeers.h"

#include <QTest>
#include <QXmlStreamReader>
#include <QtConcurrent>

namespace {
// The two exchanges as the program makes them: through the service client.
QString getText(const QString &url)
{
    return ServiceClient::fetchText(ServiceRequest(url));
}
http::Result postDocument(const QString &url, const QString &document)
{
    return ServiceClient::exchange(ServiceRequest(url, document));
}
} // namespace

class tst_HttpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void getSendsUrlBytesAsGiven()
    {
        HttpPeer peer;
        peer.setReply(gbk::encode(u"<root><msg>好</msg></root>"_qs));
        const QString url = peer.base()
            + u"/dbserver/QueryServer?QueryNum=Q007&car=苏A1&st=2024-01-01%2000:00:00"_qs;
        const QString body = getText(url);
        QCOMPARE(body, u"<root><msg>好</msg></root>"_qs);
        const auto requests = peer.requests();
        QCOMPARE(requests.size(), 1);
        // The Chinese character travels as raw GBK bytes, and the %20 already in the URL is not
        // escaped again to %2520.
        QCOMPARE(requests[0].line(),
            "GET /dbserver/QueryServer?QueryNum=Q007&car=" + gbk::encode(u"苏A1"_qs)
                + "&st=2024-01-01%2000:00:00 HTTP/1.1");
        QVERIFY(requests[0].body.isEmpty());
    }

    void blankAndControlBytesAreEncoded_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("blank") << u"st=2024-01-01 00:00:00"_qs
                               << QByteArray("st=2024-01-01%2000:00:00");
        // A raw CR LF would end the request line early, so both become escapes, while the
        // printable bar passes unchanged.
        QTest::newRow("control bytes")
            << u"a=\t\r\n\x01\x1f\x7f|"_qs << QByteArray("a=%09%0D%0A%01%1F%7F|");
        // Only the literal blank changes: "A 1" becomes "A%201", which is %20 followed by the
        // digit 1, and the existing %20 stays.
        QTest::newRow("everything else as given")
            << u"car=苏A 1&st=%20~{}"_qs << "car=" + gbk::encode(u"苏A"_qs) + "%201&st=%20~{}";
    }
    void blankAndControlBytesAreEncoded()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, sent);
        HttpPeer peer;
        peer.setReply("<root/>");
        QCOMPARE(getText(peer.base() + u"/q?"_qs + query), u"<root/>"_qs);
        // The same query goes through POST too, since both exchanges must encode the URL alike.
        QVERIFY(postDocument(peer.base() + u"/up?"_qs + query, u"<a/>"_qs).ok);
        const auto requests = peer.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].target(), "/q?" + sent);
        QCOMPARE(requests[1].target(), "/up?" + sent);
    }

    void getFailuresAreEmpty_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("404") << QByteArray("404 Not Found");
        QTest::newRow("500") << QByteArray("500 Internal Server Error");
    }
    void getFailuresAreEmpty()
    {
        QFETCH(QByteArray, status);
        HttpPeer peer;
        peer.setReply("<html>error page</html>", status);
        // The error page's body must not leak out as text. A null and an empty QString compare
        // equal, so either passes.
        QCOMPARE(getText(peer.base() + u"/x"_qs), QString());
    }

    void getRefusedIsEmpty()
    {
        quint16 port;
        {
            HttpPeer closed;
            // Read while the peer is still listening; leaving the block closes the server, so the
            // connection to this port is then refused.
            port = closed.port();
        }
        QCOMPARE(getText(u"http://127.0.0.1:%1/x"_qs.arg(port)), QString());
    }

    void deadServerTimesOut()
    {
        HttpPeer peer;
        peer.setSilent(true);
        const int before = http::timeoutSeconds();
        http::setTimeoutSeconds(1);
        QCOMPARE(getText(peer.base() + u"/x"_qs), QString());
        const http::Result post = postDocument(peer.base() + u"/up"_qs, u"<a/>"_qs);
        // Put back before the POST checks, because a failing QVERIFY returns at once and would
        // leave the 1 second limit to later tests.
        http::setTimeoutSeconds(before);
        QVERIFY(!post.ok);
        QVERIFY(!post.error.isEmpty());
    }

    void concurrentGets()
    {
        HttpPeer peer;
        // Echoing the target gives each of the eight requests its own answer, so replies swapped
        // between threads would show.
        peer.setRoute([](const QByteArray &target) { return target; });
        QList<QFuture<QString>> futures;
        for (int i = 0; i < 8; ++i)
            futures << QtConcurrent::run(
                [&peer, i] { return getText(peer.base() + u"/n%1"_qs.arg(i)); });
        for (int i = 0; i < 8; ++i)
            QCOMPARE(futures[i].result(), u"/n%1"_qs.arg(i));
    }

    void recordDocumentStaysWellFormed_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << u"冷链 A&B <1>"_qs << u"冷链 A&B <1>"_qs;
        QTest::newRow("line breaks and tab") << u"a\tb\nc"_qs << u"a\tb\nc"_qs;
        // XML 1.0 forbids these three control characters even when escaped, so they are dropped
        // and the letters around them close up to "abcd".
        QTest::newRow("control characters") << u"a\u0001b\u001fc\u000bd"_qs << u"abcd"_qs;
        QTest::newRow("non-characters") << u"a\ufffeb\uffff"_qs << u"ab"_qs;
    }

    void recordDocumentStaysWellFormed()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QXmlStreamReader xml(http::recordDocument(u"U021"_qs, {{u"remark"_qs, value}}));
        QString read;
        // Reading on to the end, past the remark element, lets an error anywhere in the document
        // reach the hasError() check.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"remark")
                read = xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(read, stored);
    }

    void recordPostWireForm()
    {
        HttpPeer peer;
        peer.setReply(
            gbk::encode(u"<?xml version=\"1.0\" encoding=\"GBK\"?>"
                        u"<root><resultCode>1</resultCode><msg>保存成功</msg></root>"_qs));
        const QString doc = http::recordDocument(
            u"U001"_qs, {{u"cname"_qs, u"运输 A&B"_qs}, {u"tel"_qs, u"<1>"_qs}});
        QCOMPARE(doc,
            u"<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U001</type></head><body>"
            "<cname>运输 A&amp;B</cname><tel>&lt;1&gt;</tel></body></Root>"_qs);
        const http::Result result
            = postDocument(peer.base() + u"/dbserver/up?UserName=ab12&PassWord=cd34"_qs, doc);
        QVERIFY2(result.ok, qPrintable(result.error));
        // The POST result carries the reply undecoded, so the test decodes the GBK itself.
        QCOMPARE(gbk::decode(result.body).contains(u"保存成功"_qs), true);

        const auto requests = peer.requests();
        QCOMPARE(requests.size(), 1);
        const HttpPeer::Request &r = requests[0];
        QCOMPARE(r.line(), QByteArray("POST /dbserver/up?UserName=ab12&PassWord=cd34 HTTP/1.0"));
        // Comparing the whole head fixes the order of the headers and rules out extra ones.
        QCOMPARE(r.head,
            "POST /dbserver/up?UserName=ab12&PassWord=cd34 HTTP/1.0\r\nHost: 127.0.0.1:"
                + QByteArray::number(peer.port())
                + "\r\nAccept: */*\r\nContent-Type: text/html;charset=GBK\r\n"
                  "Content-Length: "
                + QByteArray::number(r.body.size()) + "\r\n\r\n");
        // Form encoding starts only after the document's first equals sign, the one behind
        // "version", so the blank in "<?xml version=" stays a blank while later ones become plus
        // signs.
        QByteArray expected
            = "<?xml "
              "version=%221%2E0%22+encoding%3D%22GBK%22%3F%3E%3CRoot%3E%3Chead%3E%3Ctype%3EU001"
              "%3C%2Ftype%3E%3C%2Fhead%3E%3Cbody%3E%3Ccname%3E";
        // The cast keeps bytes above 0x7F from turning negative where char is signed. GBK bytes of
        // Chinese characters are at least 0x40, so two hex digits come out without padding.
        for (const char c : gbk::encode(u"运输"_qs))
            expected += '%' + QByteArray::number(uchar(c), 16).toUpper();
        // The ampersand is escaped twice: XML turns it into &amp; and form encoding then makes
        // that %26amp%3B.
        expected += "+A%26amp%3BB%3C%2Fcname%3E%3Ctel%3E%26lt%3B1%26gt%3B%3C%2Ftel%3E%3C%2Fbody%3E%"
                    "3C%2FRoot%3E";
        QCOMPARE(r.body, expected);
        // The peer cuts the body by the announced length, so that length is also checked against
        // the independently built text.
        QVERIFY(
            r.head.contains("\r\nContent-Length: " + QByteArray::number(expected.size()) + "\r\n"));
        QVERIFY(!r.head.contains("Expect:"));
    }

    void postTransportFailureIsAnError()
    {
        quint16 port;
        {
            HttpPeer closed;
            port = closed.port();
        }
        const http::Result r = postDocument(u"http://127.0.0.1:%1/up"_qs.arg(port), u"<a/>"_qs);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
    }

    void formEncoding_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QByteArray>("wire");
        // Without an equals sign there is no point at which encoding starts, so even the blank is
        // kept.
        QTest::newRow("no equals sign") << QByteArray("<a b>") << QByteArray("<a b>");
        // The first equals sign stays literal and the second becomes %3D; underscore and tilde are
        // escaped as well, though URL encoding commonly leaves them alone.
        QTest::newRow("after first equals")
            << QByteArray("x= a=b_~") << QByteArray("x=+a%3Db%5F%7E");
        QTest::newRow("high bytes") << QByteArray("=\xc4\xe3") << QByteArray("=%C4%E3");
    }
    void formEncoding()
    {
        QFETCH(QByteArray, doc);
        QFETCH(QByteArray, wire);
        QCOMPARE(http::formEncodeDocument(doc), wire);
    }
};

QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_httpclient.moc"

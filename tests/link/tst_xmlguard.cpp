// Hostile replies: entity bombs and external entities fail cleanly in every reply parser, and
// nothing they name is read or fetched.
#include "core/gbk.h"
#include "link/xmlguard.h"
#include "link/xmlreply.h"
#include "testpeers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds nested entities: l0 is "ha", and each of l1 to l9 names the one before it ten times.
// Expanding &l9; would give 10^9 copies, two billion characters, from a small input. The
// declaration goes first and may be empty.
QByteArray laughs(const QByteArray &declaration)
{
    QByteArray dtd = "<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&l" + QByteArray::number(i - 1) + ';';
        dtd += "\">";
    }
    return declaration + "<!DOCTYPE root [" + dtd
        + "]><root><resultCode>&l9;</resultCode><msg>&l9;</msg></root>";
}

} // namespace

class tst_XmlGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before any data function, which matters because hostileReply_data() builds a file URL
    // from m_secretFile.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_secretFile = m_dir.filePath(QStringLiteral("secret.txt"));
        QFile f(m_secretFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("TOPSECRET");
    }

    void hostileReply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray gbkDecl = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
        const QByteArray file = "file://" + m_secretFile.toUtf8();
        // The URL points at the test's own peer, so any attempt to fetch it would show up among
        // the peer's requests.
        const QByteArray url = m_peer.base().toUtf8() + "/leak";
        QTest::newRow("billion laughs, declared") << laughs(gbkDecl);
        QTest::newRow("billion laughs, GBK") << laughs({});
        // The FF FE mark announces little-endian UTF-16, and the raw utf16() units follow it,
        // which fits a little-endian host. The byte count is twice the character count as each
        // character here is one 16-bit unit.
        QTest::newRow("billion laughs, UTF-16") << QByteArray("\xff\xfe")
                + QByteArray(
                    reinterpret_cast<const char *>(QString::fromLatin1(laughs({})).utf16()),
                    laughs({}).size() * 2);
        QTest::newRow("external entity, file") << gbkDecl + "<!DOCTYPE root [<!ENTITY x SYSTEM \""
                + file + "\">]><root><msg>&x;</msg></root>";
        QTest::newRow("external entity, URL")
            << "<!DOCTYPE root [<!ENTITY x SYSTEM \"" + url + "\">]><root><msg>&x;</msg></root>";
        QTest::newRow("parameter entity") << "<!DOCTYPE root [<!ENTITY % p SYSTEM \"" + url
                + "\"> %p;]><root><msg>a</msg></root>";
        QTest::newRow("external DTD")
            << "<!DOCTYPE root SYSTEM \"" + url + "\"><root><msg>a</msg></root>";
        // XML wants DOCTYPE in capitals, but the guard must report this spelling as well, and must
        // get past the non-ASCII comment to find it.
        QTest::newRow("lower-case doctype after a GBK comment")
            << gbk::encode(u"<!-- 中文 --><!doctype root [<!ENTITY x SYSTEM \""_qs) + file
                + "\">]><root><msg>&x;</msg></root>";
        // Even a document type with no entities is refused, so the rule does not depend on judging
        // what it contains.
        QTest::newRow("plain DOCTYPE") << QByteArray("<!DOCTYPE root><root><msg>a</msg></root>");
    }
    void hostileReply()
    {
        QFETCH(QByteArray, bytes);
        // The guard must flag the bytes, and then each parser entry point must come back empty
        // instead of with partial data.
        QVERIFY(xmlguard::declaresDocumentType(bytes));
        QDomDocument doc;
        QVERIFY(!xmlreply::parse(bytes, &doc));
        const xmlreply::SettingsReply settings = xmlreply::parseSettingsReply(bytes);
        QVERIFY(!settings.parsed);
        QVERIFY(!settings.refused());
        QVERIFY(settings.settings.isEmpty());
        QCOMPARE(xmlreply::postMessage(bytes), QString());
        QTest::qWait(50); // a fetch, had there been one, would have reached the peer by now
        QCOMPARE(m_peer.requests().size(), 0);
    }

    void ordinaryReplyStillParses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("msg");
        QTest::newRow("declared") << gbk::encode(
            u"<?xml version=\"1.0\" encoding=\"GBK\"?><root><msg>成功</msg></root>"_qs)
                                  << u"成功"_qs;
        QTest::newRow("GBK") << gbk::encode(u"<!-- 注释 --><ROOT><msg>成功</msg></ROOT>"_qs)
                             << u"成功"_qs;
        // An escaped < is only text, so the guard must let this reply through and the message must
        // read "<!DOCTYPE".
        QTest::newRow("doctype as text")
            << QByteArray("<root><msg>&lt;!DOCTYPE</msg></root>") << u"<!DOCTYPE"_qs;
    }
    void ordinaryReplyStillParses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, msg);
        QVERIFY(!xmlguard::declaresDocumentType(bytes));
        QCOMPARE(xmlreply::postMessage(bytes), msg);
    }

private:
    // QTemporaryDir deletes its directory when the test object is destroyed, so the file stays in
    // place for all rows.
    QTemporaryDir m_dir;
    QString m_secretFile;
    HttpPeer m_peer;
};

QTEST_GUILESS_MAIN(tst_XmlGuard)
#include "tst_xmlguard.moc"

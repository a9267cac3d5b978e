// The updater: the release manifest and the checks on it and on a downloaded program file, its
// command line and replacement step, and whole runs of the built Update program against
// fleetsim's update folder and against a scripted update service.
#include "fleetsimprocess.h"
#include "updater/manifest/releasemanifest.h"
#include "updater/payloadcheck.h"
#include "updater/updatejob.h"
#include "updater/updatesettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

using update::PayloadVerdict;
using update::ReleaseManifest;

namespace {

// A file that is absent, unreadable or empty gives the same empty result. Tests that compare a
// file before and after a run therefore also pass when it existed at neither time.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the content and returns true only when the whole array was taken. The file is closed
// when f goes out of scope.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// An Ed25519 key pair made for the test.
class TestKey
{
public:
    // Each object generates a fresh pair, so two TestKeys stand for two unrelated signers. The
    // unique_ptr owns the key and makes the class non-copyable.
    TestKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    { }
    // A raw Ed25519 public key is 32 bytes; n passes the buffer size in and receives the length
    // written.
    QByteArray publicRaw() const
    {
        QByteArray raw(32, '\0');
        size_t n = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &n);
        return raw;
    }
    // Makes the 64-byte signature directly with OpenSSL, so it can serve as an independent check
    // on update::signEd25519().
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray sig(64, '\0');
        size_t n = 64;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(
            EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // No digest is named because Ed25519 does its own hashing and takes the message in one
        // call.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &n,
            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
        return sig;
    }
    // Writes the key unencrypted (no cipher, no passphrase) to a memory BIO, in the form the
    // signing functions and the tools read.
    QByteArray privatePem() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        char *data = nullptr;
        // data points into the BIO's own buffer, so the bytes are copied into the result before
        // the BIO is freed on return.
        const long n = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, int(n));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// The running test program is an executable known to be native here, so its first bytes serve as
// the good sample that other rows damage.
QByteArray ownHead()
{
    QFile self(QCoreApplication::applicationFilePath());
    return self.open(QIODevice::ReadOnly) ? self.read(4096) : QByteArray();
}

// Takes the array by value, so the caller's sample stays unchanged and can be used for the next
// row.
QByteArray withByte(QByteArray bytes, qsizetype at, char value)
{
    bytes[at] = value;
    return bytes;
}

// The least that looks like a Windows program: "MZ" at the start, the offset 0x80 stored at 0x3c,
// and the PE signature at that offset. The signature's length is given as 4 because it contains
// zero bytes.
QByteArray peHead()
{
    QByteArray head(0x100, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3c] = char(0x80);
    head.replace(0x80, 4, QByteArray("PE\0\0", 4));
    return head;
}

// The manifest a release of these bytes under that program file name carries.
ReleaseManifest manifestOf(const QByteArray &bytes, const QString &target, int version,
    const QDateTime &signedAt = QDateTime::currentDateTimeUtc())
{
    ReleaseManifest m;
    m.program = update::programNameOf(target);
    m.version = version;
    m.platform = update::thisPlatform();
    m.size = bytes.size();
    m.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // Drops the milliseconds, so 10:00:00.750 becomes 10:00:00, and fixes the time as UTC.
    m.signedAt = QDateTime::fromSecsSinceEpoch(signedAt.toSecsSinceEpoch(), Qt::UTC);
    return m;
}

// An update folder "/up" on 127.0.0.1 as the test scripts it: the manifest and its signature as
// given, and the program file whole, as a body without length that never ends, or cut after
// half and held open until release() (a download in progress).
class ScriptedUpdateService : public QObject
{
public:
    // Applies to the program file only; the manifest and its signature are sent whole whatever the
    // value.
    enum class Body { Whole, Endless, Held };
    QString target;
    QByteArray manifest;
    QByteArray signature;
    QByteArray program;
    Body body = Body::Whole;
    // Counts requests for the program file, not for the manifest or signature, so a test can tell
    // when an updater has reached the download.
    int programRequests = 0;

    // Binds to a free port chosen by the system, so folderUrl() is meaningful only after this has
    // succeeded.
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes each waiting connection, since one signal may stand for several.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString folderUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/up").arg(m_server.serverPort());
    }
    // Ends the held downloads after half of the announced length, so the updater sees a cut
    // transfer. Sockets that have already gone are null in the list and are skipped.
    void release()
    {
        for (const QPointer<QTcpSocket> &socket : std::as_const(m_held))
            if (socket)
                socket->disconnectFromHost();
        m_held.clear();
    }

private:
    // An empty body is sent as 404, so a test makes the manifest or signature missing just by
    // leaving it empty.
    static void reply(QTcpSocket *socket, const QByteArray &body)
    {
        socket->write(body.isEmpty()
                ? QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                : "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nConnection: close\r\n\r\n" + body);
        // The socket closes only after the queued bytes have been written, so the reply is not
        // cut.
        socket->disconnectFromHost();
    }
    // Answers one request per connection, from its first line alone. The path is matched against
    // target's own file names, and anything else gets 404.
    void answer(QTcpSocket *socket)
    {
        // readyRead can come several times for one request and before the first line is complete.
        // The property keeps the later signals from sending a second reply.
        if (socket->property("answered").toBool() || !socket->canReadLine())
            return;
        socket->setProperty("answered", true);
        // "GET /up/prog HTTP/1.1" splits at the blanks, and element 1 is "/up/prog".
        const QByteArray path = socket->readLine().split(' ').value(1);
        const QByteArray base = "/up/" + target.toUtf8();
        if (path == base + ".manifest")
            return reply(socket, manifest);
        if (path == base + ".manifest.sig")
            return reply(socket, signature);
        if (path != base)
            return reply(socket, {});
        ++programRequests;
        if (body == Body::Whole)
            return reply(socket, program);
        if (body == Body::Held) {
            // Announces the full size but sends half: for 1000 bytes the header says 1000 and 500
            // follow. The connection then stays open until release().
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(program.size())
                + "\r\n\r\n" + program.left(program.size() / 2));
            m_held << socket;
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + program);
        // Each time bytes leave the socket another 64 KiB is queued, unless 256 KiB or more are
        // still waiting. The body goes on until the peer closes, while memory here stays bounded.
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() < (256 << 10))
                socket->write(QByteArray(64 << 10, 'x'));
        });
    }

    QTcpServer m_server;
    // Guarded pointers, because a socket deletes itself on disconnect and may be gone before
    // release() runs.
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace

// The first group of tests calls the update functions directly; the second runs the built Update
// program in a temporary installation and judges it by its files, log and exit code. A test with a
// _data partner runs once per row, with fresh folders for each run that needs them.
class tst_Updater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nativeExecutable_data();
    void nativeExecutable();
    void manifestParsing_data();
    void manifestParsing();
    void manifestSignature_data();
    void manifestSignature();
    void manifestPolicy_data();
    void manifestPolicy();
    void receivedFile_data();
    void receivedFile();
    void keyVerdict_data();
    void keyVerdict();
    void publicKeyText();
    void unsignedSetting_data();
    void unsignedSetting();
    void commandLine_data();
    void commandLine();
    void replaceProgram();
    void replaceProgramKeepsOldOnFailure();

    void withoutParametersEndsAtOnce();
    void newVersionIsInstalledAndStarted_data();
    void newVersionIsInstalledAndStarted();
    void refusalsLeaveTheClientRunning_data();
    void refusalsLeaveTheClientRunning();
    void refusedDownloadsLeaveTheOldProgram_data();
    void refusedDownloadsLeaveTheOldProgram();
    void cutDownloadLeavesTheOldProgram();
    void withoutKeyNothingIsInstalled();
    void unsignedUpdateAllowedByTheAdministrator();

private:
    // One installation and one release: app is the folder the updater works in, folder is what a
    // service hands out. Both are temporary and vanish with the object, so processes using them
    // should have ended by then.
    struct Install
    {
        QTemporaryDir app;
        QTemporaryDir folder;
        // The process id keeps the names apart when two test processes run at the same time.
        QString target = QStringLiteral("fakerovlane-%1").arg(QCoreApplication::applicationPid());
        QByteArray oldBytes = readAll(QStringLiteral(FAKECLIENT_OLD));
        QByteArray newBytes = readAll(QStringLiteral(FAKECLIENT_NEW));
        QString program() const { return app.filePath(target); }
    };
    static bool prepare(Install &in);
    static void startUpdater(QProcess &updater, const Install &in, quint16 port);
    static void startUpdater(QProcess &updater, const Install &in, const QString &folderUrl);
    static int runUpdater(const Install &in, quint16 port, QByteArray *errorOutput = nullptr);
    static QString startedMarker(const Install &in);
};

void tst_Updater::nativeExecutable_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("native");
    const QByteArray own = ownHead();
    QTest::newRow("this program") << own << true;
    // These rows change one byte of the ELF header each: 18 is the low byte of the machine, 4 the
    // class (1 is 32-bit) and 16 the low byte of the file type (1 is a relocatable object). The
    // rest stays valid, so a refusal must come from that field.
    QTest::newRow("other machine") << withByte(own, 18, char(0x28)) << false;
    QTest::newRow("32-bit class") << withByte(own, 4, 1) << false;
    QTest::newRow("relocatable object") << withByte(own, 16, 1) << false;
    // The ELF magic is four bytes long, so three of them must be refused without reading past the
    // end.
    QTest::newRow("cut magic") << own.left(3) << false;
    QTest::newRow("windows program") << peHead() << false;
    QTest::newRow("html error page") << QByteArray("<html><body>404</body></html>") << false;
    QTest::newRow("shell script") << QByteArray("#!/bin/sh\nrm -rf ~\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_Updater::nativeExecutable()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, native);
    QCOMPARE(update::isNativeExecutable(head), native);
}

void tst_Updater::manifestParsing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    const QByteArray good = manifestOf("program", QStringLiteral("Rovlane"), 139).toBytes();
    // Gives the good manifest with one field replaced, or removed when the value is Undefined. A
    // row that fails therefore fails because of that field alone.
    const auto with = [&good](const char *key, const QJsonValue &value) {
        QJsonObject o = QJsonDocument::fromJson(good).object();
        if (value.isUndefined())
            o.remove(QLatin1String(key));
        else
            o.insert(QLatin1String(key), value);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    QTest::newRow("as written") << good << true;
    QTest::newRow("not json") << QByteArray("program=Rovlane\nversion=139\n") << false;
    QTest::newRow("array") << QByteArray("[1,2]") << false;
    QTest::newRow("cut") << good.left(good.size() / 2) << false;
    QTest::newRow("no date") << with("signed", QJsonValue::Undefined) << false;
    QTest::newRow("no platform") << with("platform", QJsonValue::Undefined) << false;
    QTest::newRow("empty program") << with("program", QString()) << false;
    QTest::newRow("version as text") << with("version", QStringLiteral("139")) << false;
    QTest::newRow("version fraction") << with("version", 139.5) << false;
    QTest::newRow("version zero") << with("version", 0) << false;
    QTest::newRow("size negative") << with("size", -7) << false;
    QTest::newRow("hash short") << with("sha256", QStringLiteral("abcd")) << false;
    // Has the right length of 64 characters, so only the check for hex digits can refuse it; the
    // row before covers the length.
    QTest::newRow("hash not hex") << with("sha256", QString(64, u'z')) << false;
    QTest::newRow("bad date") << with("signed", QStringLiteral("yesterday")) << false;
    // The name alone is as long as the limit, so with the other fields the text exceeds it.
    QTest::newRow("over the limit")
        << with("program", QString(int(update::MaxManifestBytes), u'R')) << false;
}

void tst_Updater::manifestParsing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const auto parsed = ReleaseManifest::fromBytes(bytes);
    QCOMPARE(parsed.has_value(), valid);
    // A refused manifest has no value to look into.
    if (!valid)
        return;
    // What was read is what was written: the signature covers exactly these bytes.
    QCOMPARE(parsed->toBytes(), bytes);
    QCOMPARE(parsed->version, 139);
    // The manifest was made for the seven bytes of "program".
    QCOMPARE(parsed->size, qint64(7));
    QCOMPARE(parsed->sha256, QCryptographicHash::hash("program", QCryptographicHash::Sha256));
}

void tst_Updater::manifestSignature_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<PayloadVerdict>("verdict");
    QTest::newRow("signed") << QString() << PayloadVerdict::Accepted;
    QTest::newRow("signed, base64") << QStringLiteral("base64") << PayloadVerdict::Accepted;
    QTest::newRow("no manifest") << QStringLiteral("missing") << PayloadVerdict::ManifestMissing;
    QTest::newRow("no signature") << QStringLiteral("unsigned") << PayloadVerdict::BadSignature;
    QTest::newRow("changed after signing")
        << QStringLiteral("changed") << PayloadVerdict::BadSignature;
    QTest::newRow("other key") << QStringLiteral("other key") << PayloadVerdict::BadSignature;
    QTest::newRow("signed garbage")
        << QStringLiteral("garbage") << PayloadVerdict::ManifestMalformed;
}

void tst_Updater::manifestSignature()
{
    QFETCH(QString, fault);
    QFETCH(PayloadVerdict, verdict);
    const TestKey key;
    const TestKey other;
    QByteArray bytes = manifestOf("program", QStringLiteral("Rovlane"), 139).toBytes();
    // Replaced before signing, so the signature fits and the refusal has to come from parsing: the
    // fields other than the program are absent.
    if (fault == u"garbage")
        bytes = "{\"program\":\"Rovlane\"}";
    // The tools sign with the private key in PEM; the test key checks it.
    QByteArray signature = update::signEd25519(bytes, key.privatePem());
    // Ed25519 signatures are deterministic, so two implementations given the same key and message
    // must agree byte for byte.
    QCOMPARE(signature, key.sign(bytes));
    QCOMPARE(update::ed25519PublicKeyOf(key.privatePem()), key.publicRaw());
    // These faults are applied after signing. "changed" turns version 139 into 140 under the old
    // signature, and "other key" is a correct signature by a key the installation does not know.
    if (fault == u"base64")
        signature = signature.toBase64();
    else if (fault == u"missing")
        bytes.clear();
    else if (fault == u"unsigned")
        signature.clear();
    else if (fault == u"changed")
        bytes.replace("139", "140");
    else if (fault == u"other key")
        signature = other.sign(bytes);
    ReleaseManifest manifest;
    // Only the public half goes in, as on an installation; the manifest is looked at only for an
    // accepted result.
    QCOMPARE(update::openManifest(bytes, signature, key.publicRaw(), &manifest), verdict);
    if (verdict == PayloadVerdict::Accepted)
        QCOMPARE(manifest.version, 139);
}

void tst_Updater::manifestPolicy_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("installed");
    QTest::addColumn<int>("lastVersion"); // 0: none accepted yet
    QTest::addColumn<int>("lastAgeDays"); // of the last accepted one, the offered one is 1 day old
    QTest::addColumn<PayloadVerdict>("verdict");
    QTest::newRow("newer") << QString() << 138 << 0 << 0 << PayloadVerdict::Accepted;
    QTest::newRow("nothing installed") << QString() << 0 << 0 << 0 << PayloadVerdict::Accepted;
    QTest::newRow("program name in another case")
        << QStringLiteral("case") << 138 << 0 << 0 << PayloadVerdict::Accepted;
    QTest::newRow("other program")
        << QStringLiteral("program") << 138 << 0 << 0 << PayloadVerdict::OtherProgram;
    QTest::newRow("other platform")
        << QStringLiteral("platform") << 138 << 0 << 0 << PayloadVerdict::OtherPlatform;
    QTest::newRow("same version") << QString() << 139 << 0 << 0 << PayloadVerdict::NotNewer;
    QTest::newRow("older version") << QString() << 140 << 0 << 0 << PayloadVerdict::NotNewer;
    QTest::newRow("after the last accepted")
        << QString() << 138 << 139 << 2 << PayloadVerdict::Accepted;
    // Version and signing time both equal the remembered ones. Offering the same release again
    // must stay possible, for example when the installed program is still the older 138.
    QTest::newRow("the last accepted again")
        << QString() << 138 << 139 << 1 << PayloadVerdict::Accepted;
    // 139 is newer than the installed 138 but lower than the accepted 140, so the installed
    // version alone would have let it through.
    QTest::newRow("lower than the last accepted")
        << QString() << 138 << 140 << 2 << PayloadVerdict::Replayed;
    // The versions are equal, but the accepted manifest was signed today and the offered one a day
    // earlier, so the signing time decides.
    QTest::newRow("signed before the last accepted")
        << QString() << 138 << 139 << 0 << PayloadVerdict::Replayed;
    QTest::newRow("over the ceiling")
        << QStringLiteral("size") << 138 << 0 << 0 << PayloadVerdict::TooLarge;
}

void tst_Updater::manifestPolicy()
{
    QFETCH(QString, change);
    QFETCH(int, installed);
    QFETCH(int, lastVersion);
    QFETCH(int, lastAgeDays);
    // Read once and used for both manifests. With lastAgeDays 1 the two signing times are then
    // exactly equal, which "the last accepted again" needs; two readings of the clock could fall
    // into different seconds.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString target = QStringLiteral("Rovlane");
    ReleaseManifest offered = manifestOf("program", target, 139, now.addDays(-1));
    if (change == u"case")
        offered.program = QStringLiteral("rovlane");
    else if (change == u"program")
        offered.program = QStringLiteral("Tellvane");
    else if (change == u"platform")
        offered.platform = QStringLiteral("windows-arm64");
    else if (change == u"size")
        offered.size = update::MaxProgramBytes + 1;
    update::Installation here;
    here.target = target;
    here.installedVersion = installed;
    // With 0 the field stays unset, as on an installation that has not accepted a manifest.
    if (lastVersion > 0)
        here.lastAccepted = manifestOf("older", target, lastVersion, now.addDays(-lastAgeDays));
    QTEST(update::checkManifest(offered, here), "verdict");
}

void tst_Updater::receivedFile_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("signedRelease"); // false: unsigned updates allowed, no manifest
    QTest::addColumn<PayloadVerdict>("verdict");
    QFile self(QCoreApplication::applicationFilePath());
    QVERIFY(self.open(QIODevice::ReadOnly));
    const QByteArray program = self.readAll();
    const qint64 n = program.size();
    QByteArray changed = program;
    // Flipping one bit always gives a different byte and keeps the length, so only the hash can
    // reveal the change.
    changed[n / 2] = char(changed[n / 2] ^ 0x01);
    QTest::newRow("as signed") << program << n << true << PayloadVerdict::Accepted;
    QTest::newRow("as signed, no length announced")
        << program << qint64(-1) << true << PayloadVerdict::Accepted;
    QTest::newRow("unsigned allowed") << program << n << false << PayloadVerdict::Accepted;
    QTest::newRow("unsigned allowed, no length announced")
        << program << qint64(-1) << false << PayloadVerdict::Accepted;
    QTest::newRow("changed byte") << changed << n << true << PayloadVerdict::HashMismatch;
    QTest::newRow("short") << program.left(n / 2) << n << true << PayloadVerdict::Truncated;
    QTest::newRow("short, unsigned allowed")
        << program.left(n / 2) << n << false << PayloadVerdict::Truncated;
    // The server announced nothing, so the size in the signed manifest has to show that half is
    // absent.
    QTest::newRow("short, no length")
        << program.left(n / 2) << qint64(-1) << true << PayloadVerdict::Truncated;
    // The transfer agrees with its announced n + 1 bytes, but the manifest allows only n.
    QTest::newRow("longer") << program + "x" << n + 1 << true << PayloadVerdict::TooLarge;
    // There is no manifest here, so n + 1 bytes are held against the announced n. Truncated thus
    // covers a mismatch with the announced length in either direction.
    QTest::newRow("longer than announced")
        << program + "x" << n << false << PayloadVerdict::Truncated;
    // Neither a length nor a manifest is there to compare with, and an empty file is still
    // refused.
    QTest::newRow("empty") << QByteArray() << qint64(-1) << false << PayloadVerdict::Truncated;
    // The text is 18 bytes, as announced, so the length check passes and the content has to be
    // refused.
    QTest::newRow("html page, unsigned allowed")
        << QByteArray("<html>error</html>") << qint64(18) << false << PayloadVerdict::NotExecutable;
}

void tst_Updater::receivedFile()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, announced);
    QFETCH(bool, signedRelease);
    QFETCH(PayloadVerdict, verdict);
    QFile self(QCoreApplication::applicationFilePath());
    QVERIFY(self.open(QIODevice::ReadOnly));
    // The manifest describes the whole running test program in each row; only the received data
    // differs from it.
    const ReleaseManifest manifest = manifestOf(self.readAll(), QStringLiteral("Rovlane"), 139);
    // The check does not get the file itself, only its size, the announced length (-1 for none),
    // its hash and its first 4096 bytes.
    const update::ReceivedFile file {data.size(), announced,
        QCryptographicHash::hash(data, QCryptographicHash::Sha256), data.left(4096)};
    QCOMPARE(update::checkReceived(file, signedRelease ? &manifest : nullptr), verdict);
}

void tst_Updater::keyVerdict_data()
{
    QTest::addColumn<int>("keyCase"); // 0 none, 1 usable, 2 unusable
    QTest::addColumn<bool>("allowUnsigned");
    QTest::addColumn<PayloadVerdict>("verdict");
    QTest::newRow("no key") << 0 << false << PayloadVerdict::NoKey;
    // Permission for unsigned updates replaces a key that was never configured.
    QTest::newRow("no key, unsigned allowed") << 0 << true << PayloadVerdict::Accepted;
    QTest::newRow("key") << 1 << false << PayloadVerdict::Accepted;
    QTest::newRow("unusable key") << 2 << false << PayloadVerdict::KeyUnusable;
    // The permission does not cover a key that is configured but broken, so a damaged key file
    // cannot turn the signature check off.
    QTest::newRow("unusable key, unsigned allowed") << 2 << true << PayloadVerdict::KeyUnusable;
}

void tst_Updater::keyVerdict()
{
    QFETCH(int, keyCase);
    QFETCH(bool, allowUnsigned);
    // No value means that no key is configured; an empty array means that one is configured but
    // cannot be used.
    std::optional<QByteArray> key;
    if (keyCase == 1)
        key = TestKey().publicRaw();
    else if (keyCase == 2)
        key = QByteArray();
    QTEST(update::keyVerdict(key, allowUnsigned), "verdict");
}

void tst_Updater::publicKeyText()
{
    const TestKey key;
    const QByteArray raw = key.publicRaw();
    // The trailing newline stands for a key file written by an editor or echo.
    QCOMPARE(update::ed25519KeyFromText(raw.toBase64() + "\n"), raw);
    // The PEM form as `openssl pkey -pubout` writes it: SubjectPublicKeyInfo of Ed25519.
    const QByteArray spki = QByteArray::fromHex("302a300506032b6570032100") + raw;
    // The 12 header bytes and the 32 key bytes make 44, which is 60 characters in base64 and so
    // fits on a single PEM line.
    const QByteArray pem
        = "-----BEGIN PUBLIC KEY-----\n" + spki.toBase64() + "\n-----END PUBLIC KEY-----\n";
    QCOMPARE(update::ed25519KeyFromText(pem), raw);
    QVERIFY(update::ed25519KeyFromText("not a key").isEmpty());
    // Well-formed base64, but one byte short of a key.
    QVERIFY(update::ed25519KeyFromText(raw.left(31).toBase64()).isEmpty());

    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The three states of the key file follow in turn: absent gives no value, good gives the key,
    // and garbage gives a value that is empty. keyVerdict() depends on the difference between the
    // first and the last.
    QVERIFY(!update::configuredPublicKey(folder).has_value());
    QVERIFY(writeAll(folder + QStringLiteral("Update.pub"), pem));
    QCOMPARE(update::configuredPublicKey(folder).value_or(QByteArray()), raw);
    QVERIFY(writeAll(folder + QStringLiteral("Update.pub"), "garbage"));
    QVERIFY(update::configuredPublicKey(folder).has_value());
    QVERIFY(update::configuredPublicKey(folder)->isEmpty());
}

void tst_Updater::unsignedSetting_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no settings file
    QTest::addColumn<bool>("allowed");
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("on") << QByteArray("[update]\r\nAllowUnsignedUpdates=1\r\n") << true;
    QTest::newRow("any case, blanks, yes")
        << QByteArray("[Update]\nallowunsignedupdates = Yes\n") << true;
    QTest::newRow("true") << QByteArray("[update]\nAllowUnsignedUpdates=true\n") << true;
    QTest::newRow("off") << QByteArray("[update]\nAllowUnsignedUpdates=0\n") << false;
    QTest::newRow("empty value") << QByteArray("[update]\nAllowUnsignedUpdates=\n") << false;
    // Only the known words switch the setting on; a value that merely begins like one leaves it
    // off.
    QTest::newRow("other word") << QByteArray("[update]\nAllowUnsignedUpdates=on2\n") << false;
    QTest::newRow("other section") << QByteArray("[sys]\nAllowUnsignedUpdates=1\n") << false;
    QTest::newRow("no section") << QByteArray("AllowUnsignedUpdates=1\n") << false;
}

void tst_Updater::unsignedSetting()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, allowed);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The empty row leaves the folder without a settings file, which is not the same as an empty
    // one.
    if (!file.isEmpty())
        QVERIFY(writeAll(folder + update::settingsFileName(), file));
    QCOMPARE(update::unsignedUpdatesAllowed(folder), allowed);
}

void tst_Updater::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("target");
    const QString updateExe = QStringLiteral("Update");
    QTest::newRow("no parameters") << QStringList {updateExe} << false << QString() << QString();
    QTest::newRow("empty folder") << QStringList {updateExe, QString()} << false << QString()
                                  << QString();
    // Without a second parameter the program name falls back to Tellvane.
    QTest::newRow("folder only") << QStringList {updateExe,
        QStringLiteral("http://h:1/dbserver/up3g")}
                                 << true << QStringLiteral("http://h:1/dbserver/up3g")
                                 << QStringLiteral("Tellvane");
    // The slash at the end is removed, so file names can be joined to the folder with exactly one.
    QTest::newRow("folder and program")
        << QStringList {updateExe, QStringLiteral("http://h:1/dbserver/up/"),
               QStringLiteral("Rovlane")}
        << true << QStringLiteral("http://h:1/dbserver/up") << QStringLiteral("Rovlane");
    // The target must be a bare file name. A path in it would let the replacement reach outside
    // the program folder, and the next row asks the same for a backslash.
    QTest::newRow("program with a folder")
        << QStringList {updateExe, QStringLiteral("http://h/up"), QStringLiteral("../bin/sh")}
        << false << QString() << QString();
    QTest::newRow("program with backslash")
        << QStringList {updateExe, QStringLiteral("http://h/up"), QStringLiteral("..\\x.exe")}
        << false << QString() << QString();
}

void tst_Updater::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    const auto request = update::requestFromArguments(arguments, QStringLiteral("/opt/app"));
    QCOMPARE(request.has_value(), valid);
    if (!request)
        return;
    QTEST(request->folderUrl, "folder");
    QTEST(request->target, "target");
    // The folder gains a closing slash, which the code that appends file names to it relies on.
    QCOMPARE(request->dir, QStringLiteral("/opt/app/"));
}

void tst_Updater::replaceProgram()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QVERIFY(writeAll(folder + QStringLiteral("prog"), "old"));
    QVERIFY(writeAll(folder + QStringLiteral("gpstemp.up"), "new"));
    QVERIFY(update::replaceProgram(
        folder, QStringLiteral("prog"), folder + QStringLiteral("gpstemp.up")));
    QCOMPARE(readAll(folder + QStringLiteral("prog")), QByteArray("new"));
    // writeAll() creates files without execute permission, so the replacement step itself must
    // have added it.
    QVERIFY(QFile::permissions(folder + QStringLiteral("prog")) & QFileDevice::ExeOwner);
    // The new file was moved into place, not copied, and no backup of the old one stays behind.
    QVERIFY(!QFile::exists(folder + QStringLiteral("gpstemp.up")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("prog.old")));
}

void tst_Updater::replaceProgramKeepsOldOnFailure()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QVERIFY(writeAll(folder + QStringLiteral("prog"), "old"));
    // The source does not exist, so the step fails, and the program must still be there under its
    // own name afterwards.
    QVERIFY(!update::replaceProgram(
        folder, QStringLiteral("prog"), folder + QStringLiteral("missing")));
    QCOMPARE(readAll(folder + QStringLiteral("prog")), QByteArray("old"));
}

// Builds the starting state: Update and the old client in app, the new client and checkver.txt in
// folder. It returns false when a part could not be made, so callers wrap it in QVERIFY.
bool tst_Updater::prepare(Install &in)
{
    if (!in.app.isValid() || !in.folder.isValid() || in.oldBytes.isEmpty() || in.newBytes.isEmpty())
        return false;
    const QString updater = in.app.filePath(QStringLiteral("Update"));
    // Update is copied rather than run from the build folder, so that it sits beside the client,
    // key, settings and log it works with.
    if (!QFile::copy(QStringLiteral(UPDATE_BINARY), updater)
        || !writeAll(in.program(), in.oldBytes))
        return false;
    // The written client is not executable yet; it takes over the permissions of the copied
    // updater.
    QFile::setPermissions(in.program(), QFile::permissions(updater));
    // "1.3.9" is the dotted form of the 139 used in the manifests.
    return writeAll(in.folder.filePath(QStringLiteral("checkver.txt")), "1.3.9")
        && writeAll(in.folder.filePath(in.target), in.newBytes);
}

// The folder address under which fleetsim serves updates; the scripted service passes its own.
void tst_Updater::startUpdater(QProcess &updater, const Install &in, quint16 port)
{
    startUpdater(updater, in, QStringLiteral("http://127.0.0.1:%1/dbserver/up3g").arg(port));
}

void tst_Updater::startUpdater(QProcess &updater, const Install &in, const QString &folderUrl)
{
    updater.setProgram(in.app.filePath(QStringLiteral("Update")));
    updater.setArguments({folderUrl, in.target});
    // Standard output goes straight to the test's own, while standard error stays readable for
    // checks.
    updater.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    updater.start();
}

// Runs the updater to its end and returns its exit code, or -1 when it crashed or had to be killed
// after 90 seconds. The wait does not turn the test's event loop. That suits fleetsim, which is a
// process of its own, but ScriptedUpdateService lives in this process and could not answer
// meanwhile.
int tst_Updater::runUpdater(const Install &in, quint16 port, QByteArray *errorOutput)
{
    QProcess updater;
    startUpdater(updater, in, port);
    const bool finished = updater.waitForFinished(90000);
    const QByteArray errors = updater.readAllStandardError();
    // Passed on to the test's own error output, so a failed run shows what the updater said.
    std::fputs(errors.constData(), stderr);
    if (errorOutput)
        *errorOutput = errors;
    if (!finished) {
        updater.kill();
        updater.waitForFinished();
        return -1;
    }
    return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
}

// Tells which client was started by the file it leaves in the program folder. Empty means none so
// far, so callers poll when they expect one.
QString tst_Updater::startedMarker(const Install &in)
{
    if (QFile::exists(in.app.filePath(QStringLiteral("started-new"))))
        return QStringLiteral("new");
    if (QFile::exists(in.app.filePath(QStringLiteral("started-old"))))
        return QStringLiteral("old");
    return QString();
}

void tst_Updater::withoutParametersEndsAtOnce()
{
    QProcess updater;
    updater.start(QStringLiteral(UPDATE_BINARY), {});
    QVERIFY(updater.waitForFinished(30000));
    // Called without a folder the updater has nothing to do and ends normally, without an error
    // code.
    QCOMPARE(updater.exitCode(), 0);
}

void tst_Updater::newVersionIsInstalledAndStarted_data()
{
    QTest::addColumn<bool>("byTheTool"); // manifest from tools/signrelease, else fleetsim signs
    QTest::newRow("fleetsim signs the manifest") << false;
    QTest::newRow("signrelease signs the release") << true;
}

void tst_Updater::newVersionIsInstalledAndStarted()
{
    QFETCH(bool, byTheTool);
    Install in;
    QVERIFY(prepare(in));
    // With a key configured the release its manifest describes is accepted.
    const TestKey key;
    QVERIFY(writeAll(in.app.filePath(QStringLiteral("Update.pub")), key.publicRaw().toBase64()));
    QTemporaryDir db;
    const QString keyFile = db.filePath(QStringLiteral("update-key.pem"));
    QVERIFY(writeAll(keyFile, key.privatePem()));
    QStringList simArguments {QStringLiteral("--update-dir"), in.folder.path()};
    // The tool writes the manifest and signature beside the program before the service starts. The
    // simulator then gets no key, so an accepted update proves that the tool's files are good.
    if (byTheTool) {
        QProcess tool;
        tool.start(QStringLiteral(SIGNRELEASE_BINARY),
            {QStringLiteral("--key"), keyFile, QStringLiteral("--version"), QStringLiteral("139"),
                in.folder.filePath(in.target)});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY(QFile::exists(in.folder.filePath(update::manifestSignatureFileName(in.target))));
    } else {
        simArguments << QStringLiteral("--update-key") << keyFile;
    }
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")), simArguments));
    QCOMPARE(runUpdater(in, sim.queryPort), 0);
    // The started client runs on its own and may write its marker after the updater has ended, so
    // this waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(startedMarker(in), QStringLiteral("new"), 20000);
    QCOMPARE(readAll(in.program()), in.newBytes);
    // Neither the downloaded file nor a working file may stay behind after a successful run.
    QVERIFY(!QFile::exists(in.app.filePath(QStringLiteral("gpstemp.up"))));
    QVERIFY(QDir(in.app.path())
                .entryList({update::UpdateJob::workingFileFilter(in.target)}, QDir::Files)
                .isEmpty());
    // The installation remembers what it accepted, against replays of older releases.
    const auto accepted = update::lastAcceptedManifest(in.app.path() + u'/');
    QVERIFY(accepted.has_value());
    QCOMPARE(accepted->version, 139);
    QCOMPARE(accepted->sha256, QCryptographicHash::hash(in.newBytes, QCryptographicHash::Sha256));
    QVERIFY(readAll(in.app.filePath(update::logFileName())).contains("更新清单已校验：版本 139"));
}

void tst_Updater::refusalsLeaveTheClientRunning_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<PayloadVerdict>("verdict"); // its text must reach the log
    QTest::newRow("older version") << QStringLiteral("older") << PayloadVerdict::NotNewer;
    QTest::newRow("other name") << QStringLiteral("name") << PayloadVerdict::OtherProgram;
    QTest::newRow("other platform") << QStringLiteral("platform") << PayloadVerdict::OtherPlatform;
    QTest::newRow("hash mismatch") << QStringLiteral("hash") << PayloadVerdict::HashMismatch;
    QTest::newRow("size over the limit") << QStringLiteral("size") << PayloadVerdict::TooLarge;
    QTest::newRow("endless body without length")
        << QStringLiteral("endless") << PayloadVerdict::TooLarge;
    QTest::newRow("manifest replayed from an earlier release")
        << QStringLiteral("replay") << PayloadVerdict::Replayed;
    QTest::newRow("second updater during the first")
        << QStringLiteral("second") << PayloadVerdict::Busy;
}

void tst_Updater::refusalsLeaveTheClientRunning()
{
    QFETCH(QString, fault);
    QFETCH(PayloadVerdict, verdict);
    Install in;
    QVERIFY(prepare(in));
    const TestKey key;
    QVERIFY(writeAll(in.app.filePath(QStringLiteral("Update.pub")), key.publicRaw().toBase64()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ScriptedUpdateService service;
    service.target = in.target;
    service.program = in.newBytes;
    ReleaseManifest manifest = manifestOf(in.newBytes, in.target, 139);
    if (fault == u"older") {
        manifest.version = 138;
    } else if (fault == u"name") {
        manifest.program = QStringLiteral("Tellvane");
    } else if (fault == u"platform") {
        manifest.platform = QStringLiteral("windows-arm64");
    } else if (fault == u"hash") {
        // The last byte is changed but the size is kept, so the download completes and only its
        // hash is wrong.
        service.program[service.program.size() - 1] = char(service.program.back() ^ 0x01);
    } else if (fault == u"size") {
        // 1 MiB more than the signed size; the manifest itself stays correct.
        service.program += QByteArray(1 << 20, 'x');
    } else if (fault == u"endless") {
        service.body = ScriptedUpdateService::Body::Endless;
    } else if (fault == u"replay") {
        // Release 140 was installed (and later replaced by hand with 138); 139 was signed before.
        manifest = manifestOf(in.newBytes, in.target, 139, now.addDays(-30));
        // The installation remembers 140, so 139 is refused although it is newer than the
        // installed 138 and its signature is valid.
        QVERIFY(writeAll(in.app.filePath(update::acceptedManifestFileName()),
            manifestOf("release 140", in.target, 140, now.addDays(-1)).toBytes()));
    } else if (fault == u"second") {
        service.body = ScriptedUpdateService::Body::Held;
    }
    // Serialised and signed after the changes above, so the signature is good in each row and the
    // refusal comes from the rule the row names.
    service.manifest = manifest.toBytes();
    service.signature = key.sign(service.manifest);
    QVERIFY(service.listen());
    // Empty except in the replay row, the only one that writes the file beforehand. A refused
    // release must not alter it.
    const QByteArray acceptedBefore = readAll(in.app.filePath(update::acceptedManifestFileName()));

    // The operator's client, at work.
    QProcess client;
    client.start(in.program(), {QStringLiteral("stay")});
    QVERIFY(client.waitForStarted(10000));
    // The marker shows that the client is really running, not merely launched, before an updater
    // starts.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(in.app.filePath(QStringLiteral("running-old"))), 20000);

    const QString log = in.app.filePath(update::logFileName());
    const QByteArray reason = update::verdictText(verdict).toUtf8();
    QProcess first;
    QProcess second;
    int runs = 1;
    // Started without blocking: the service answers from this thread, and the QTRY macros below
    // keep its event loop turning.
    startUpdater(first, in, service.folderUrl());
    if (fault == u"second") {
        // One program request means that the first updater is in the middle of its download, which
        // the service holds open. Only then is the second started.
        QTRY_COMPARE_WITH_TIMEOUT(service.programRequests, 1, 60000);
        startUpdater(second, in, service.folderUrl());
        runs = 2;
        // The second has to be refused while the first is still busy; releasing earlier could let
        // it run after the first had finished.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(reason), 60000);
        service.release();
    }
    // Each updater writes this line when it is through, also after a refusal, so two runs must
    // give two lines. The processes are not expected to exit by themselves and are killed below.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(log).count("升级完成......"), runs, 60000);
    QVERIFY2(readAll(log).contains(reason), readAll(log).constData());
    QCOMPARE(readAll(in.program()), in.oldBytes);
    QCOMPARE(client.state(), QProcess::Running);
    // Nothing else started beside the running client.
    QCOMPARE(startedMarker(in), QString());
    QVERIFY(QDir(in.app.path())
                .entryList({update::UpdateJob::workingFileFilter(in.target)}, QDir::Files)
                .isEmpty());
    QCOMPARE(readAll(in.app.filePath(update::acceptedManifestFileName())), acceptedBefore);
    // In the rows with one updater, second was never started, and kill() then does nothing.
    for (QProcess *updater : {&first, &second}) {
        updater->kill();
        updater->waitForFinished();
    }
    client.kill();
    client.waitForFinished();
}

void tst_Updater::refusedDownloadsLeaveTheOldProgram_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("missing file (404 page)") << QStringLiteral("missing");
    QTest::newRow("html page as the program") << QStringLiteral("html");
    QTest::newRow("tampered after signing") << QStringLiteral("tampered");
    QTest::newRow("signature missing") << QStringLiteral("unsigned");
}

// Unlike the refusals above, no client is running here, so after the refusal the updater must
// start the old program again and end with 0.
void tst_Updater::refusedDownloadsLeaveTheOldProgram()
{
    QFETCH(QString, fault);
    Install in;
    QVERIFY(prepare(in));
    const QString served = in.folder.filePath(in.target);
    const TestKey key;
    QVERIFY(writeAll(in.app.filePath(QStringLiteral("Update.pub")), key.publicRaw().toBase64()));
    QTemporaryDir db;
    const QString keyFile = db.filePath(QStringLiteral("update-key.pem"));
    QVERIFY(writeAll(keyFile, key.privatePem()));
    // fleetsim signs what it serves, except where the row says otherwise.
    QStringList simArguments {QStringLiteral("--update-dir"), in.folder.path()};
    // Without a key the simulator cannot sign, so a release without a signature meets an
    // installation that has a key.
    if (fault != QLatin1String("unsigned"))
        simArguments << QStringLiteral("--update-key") << keyFile;
    if (fault == QLatin1String("missing")) {
        QVERIFY(QFile::remove(served));
    } else if (fault == QLatin1String("html")) {
        // Signed like a real release, so its signature and hash are right, and it must be refused
        // for not being a program.
        QVERIFY(writeAll(served, "<html><body><h1>500 Internal Server Error</h1></body></html>"));
    } else if (fault == QLatin1String("tampered")) {
        // The manifest and signature are made from the genuine bytes and the served file then gets
        // one flipped bit. Its size still fits, so the hash has to show the change.
        const QByteArray manifest = manifestOf(in.newBytes, in.target, 139).toBytes();
        QVERIFY(writeAll(in.folder.filePath(update::manifestFileName(in.target)), manifest));
        QVERIFY(writeAll(
            in.folder.filePath(update::manifestSignatureFileName(in.target)), key.sign(manifest)));
        QByteArray changed = in.newBytes;
        changed[changed.size() - 1] = char(changed.back() ^ 0x01);
        QVERIFY(writeAll(served, changed));
    }
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")), simArguments));
    QCOMPARE(runUpdater(in, sim.queryPort), 0);
    QTRY_COMPARE_WITH_TIMEOUT(startedMarker(in), QStringLiteral("old"), 20000);
    QCOMPARE(readAll(in.program()), in.oldBytes);
}

void tst_Updater::cutDownloadLeavesTheOldProgram()
{
    Install in;
    QVERIFY(prepare(in));
    const TestKey key;
    QVERIFY(writeAll(in.app.filePath(QStringLiteral("Update.pub")), key.publicRaw().toBase64()));
    QTemporaryDir db;
    const QString keyFile = db.filePath(QStringLiteral("update-key.pem"));
    QVERIFY(writeAll(keyFile, key.privatePem()));
    FleetSimProcess sim;
    // The simulator breaks off after half of the program; a file of 1000 bytes would end at 500.
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--update-dir"), in.folder.path(), QStringLiteral("--update-key"), keyFile,
            QStringLiteral("--update-cut-after"), QString::number(in.newBytes.size() / 2)}));
    QCOMPARE(runUpdater(in, sim.queryPort), 0);
    QTRY_COMPARE_WITH_TIMEOUT(startedMarker(in), QStringLiteral("old"), 20000);
    QCOMPARE(readAll(in.program()), in.oldBytes);
}

void tst_Updater::withoutKeyNothingIsInstalled()
{
    // The default installation: no key, no permission for unsigned updates, and a program
    // served without a signature.
    Install in;
    QVERIFY(prepare(in));
    QTemporaryDir db;
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--update-dir"), in.folder.path()}));
    QProcess updater;
    // Not runUpdater(), which waits for the end: here the updater restarts the old client but
    // stays open itself.
    startUpdater(updater, in, sim.queryPort);
    QTRY_COMPARE_WITH_TIMEOUT(startedMarker(in), QStringLiteral("old"), 60000);
    QCOMPARE(readAll(in.program()), in.oldBytes);
    QVERIFY(QDir(in.app.path())
                .entryList({update::UpdateJob::workingFileFilter(in.target)}, QDir::Files)
                .isEmpty());
    QByteArray errors;
    // Each read empties the buffer, so the pieces are added up until the whole message is there.
    QTRY_VERIFY_WITH_TIMEOUT(
        (errors += updater.readAllStandardError()).contains("没有配置校验更新签名的公钥"), 20000);
    // The window stays with the reason until the operator closes it.
    QVERIFY(!updater.waitForFinished(2000));
    updater.kill();
    updater.waitForFinished();
}

void tst_Updater::unsignedUpdateAllowedByTheAdministrator()
{
    Install in;
    QVERIFY(prepare(in));
    // The settings file takes the place of the key: no Update.pub is written and the simulator
    // gets no signing key.
    QVERIFY(writeAll(
        in.app.filePath(update::settingsFileName()), "[update]\r\nAllowUnsignedUpdates=1\r\n"));
    QTemporaryDir db;
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--update-dir"), in.folder.path()}));
    QByteArray errors;
    QCOMPARE(runUpdater(in, sim.queryPort, &errors), 0);
    QTRY_COMPARE_WITH_TIMEOUT(startedMarker(in), QStringLiteral("new"), 20000);
    QCOMPARE(readAll(in.program()), in.newBytes);
    // The choice is written down at every update, also in the log the window leaves behind.
    QVERIFY(errors.contains("AllowUnsignedUpdates"));
    QVERIFY(readAll(in.app.filePath(update::logFileName())).contains("AllowUnsignedUpdates"));
}

// The main without a GUI is enough because the updater's window belongs to a separate process. It
// still creates the QCoreApplication that the event loop and applicationFilePath() need.
QTEST_GUILESS_MAIN(tst_Updater)
#include "tst_updater.moc"

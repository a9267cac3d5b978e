// The updater: the checks on a downloaded program file, its command line and replacement step,
// and whole runs of the built Update program against fleetsim's update folder.
#include "fleetsimprocess.h"
#include "updater/payloadcheck.h"
#include "updater/updatejob.h"
#include "updater/updatesettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <openssl/evp.h>

using update::PayloadVerdict;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// An Ed25519 key pair made for the test.
class TestKey
{
public:
    TestKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    { }
    QByteArray publicRaw() const
    {
        QByteArray raw(32, '\0');
        size_t n = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &n);
        return raw;
    }
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray sig(64, '\0');
        size_t n = 64;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(
            EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &n,
            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
        return sig;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

QByteArray ownHead()
{
    QFile self(QCoreApplication::applicationFilePath());
    return self.open(QIODevice::ReadOnly) ? self.read(4096) : QByteArray();
}

QByteArray withByte(QByteArray bytes, qsizetype at, char value)
{
    bytes[at] = value;
    return bytes;
}

QByteArray peHead()
{
    QByteArray head(0x100, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3c] = char(0x80);
    head.replace(0x80, 4, QByteArray("PE\0\0", 4));
    return head;
}

} // namespace

class tst_Updater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nativeExecutable_data();
    void nativeExecutable();
    void payload_data();
    void payload();
    void publicKeyText();
    void unsignedSetting_data();
    void unsignedSetting();
    void commandLine_data();
    void commandLine();
    void replaceProgram();
    void replaceProgramKeepsOldOnFailure();

    void withoutParametersEndsAtOnce();
    void newVersionIsInstalledAndStarted();
    void refusedDownloadsLeaveTheOldProgram_data();
    void refusedDownloadsLeaveTheOldProgram();
    void cutDownloadLeavesTheOldProgram();
    void withoutKeyNothingIsInstalled();
    void unsignedUpdateAllowedByTheAdministrator();

private:
    struct Install
    {
        QTemporaryDir app;
        QTemporaryDir folder;
        QString target = QStringLiteral("fakerovlane-%1").arg(QCoreApplication::applicationPid());
        QByteArray oldBytes = readAll(QStringLiteral(FAKECLIENT_OLD));
        QByteArray newBytes = readAll(QStringLiteral(FAKECLIENT_NEW));
        QString program() const { return app.filePath(target); }
    };
    static bool prepare(Install &in);
    static void startUpdater(QProcess &updater, const Install &in, quint16 port);
    static int runUpdater(const Install &in, quint16 port, QByteArray *errorOutput = nullptr);
    static QString startedMarker(const Install &in);
};

void tst_Updater::nativeExecutable_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("native");
    const QByteArray own = ownHead();
    QTest::newRow("this program") << own << true;
    QTest::newRow("other machine") << withByte(own, 18, char(0x28)) << false;
    QTest::newRow("32-bit class") << withByte(own, 4, 1) << false;
    QTest::newRow("relocatable object") << withByte(own, 16, 1) << false;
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

void tst_Updater::payload_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("announced");
    // 0 none, 1 good key, 2 unusable key, 3 none with unsigned updates allowed, 4 good key with
    // unsigned updates allowed
    QTest::addColumn<int>("keyCase");
    QTest::addColumn<int>("sigCase"); // 0 none, 1 good, 2 over other data, 3 base64 good
    QTest::addColumn<PayloadVerdict>("verdict");
    QFile self(QCoreApplication::applicationFilePath());
    QVERIFY(self.open(QIODevice::ReadOnly));
    const QByteArray program = self.readAll();
    const qint64 n = program.size();
    QTest::newRow("whole, no key") << program << n << 0 << 0 << PayloadVerdict::NoKey;
    QTest::newRow("whole, no key, signature sent")
        << program << n << 0 << 1 << PayloadVerdict::NoKey;
    QTest::newRow("whole, no key, unsigned allowed")
        << program << n << 3 << 0 << PayloadVerdict::Accepted;
    QTest::newRow("no length announced")
        << program << qint64(-1) << 3 << 0 << PayloadVerdict::Accepted;
    QTest::newRow("key set, unsigned allowed, signature missing")
        << program << n << 4 << 0 << PayloadVerdict::BadSignature;
    QTest::newRow("key set, unsigned allowed, tampered")
        << program << n << 4 << 2 << PayloadVerdict::BadSignature;
    QTest::newRow("short") << program.left(n / 2) << n << 0 << 0 << PayloadVerdict::Truncated;
    QTest::newRow("longer") << program + "x" << n << 0 << 0 << PayloadVerdict::Truncated;
    QTest::newRow("empty") << QByteArray() << qint64(-1) << 0 << 0 << PayloadVerdict::Truncated;
    QTest::newRow("html page") << QByteArray("<html>error</html>") << qint64(18) << 0 << 0
                               << PayloadVerdict::NotExecutable;
    QTest::newRow("signed") << program << n << 1 << 1 << PayloadVerdict::Accepted;
    QTest::newRow("signed, base64") << program << n << 1 << 3 << PayloadVerdict::Accepted;
    QTest::newRow("signature missing") << program << n << 1 << 0 << PayloadVerdict::BadSignature;
    QTest::newRow("tampered") << program << n << 1 << 2 << PayloadVerdict::BadSignature;
    QTest::newRow("unusable key") << program << n << 2 << 1 << PayloadVerdict::KeyUnusable;
    QTest::newRow("html page, signed") << QByteArray("<html>error</html>") << qint64(18) << 1 << 1
                                       << PayloadVerdict::NotExecutable;
}

void tst_Updater::payload()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, announced);
    QFETCH(int, keyCase);
    QFETCH(int, sigCase);
    QFETCH(PayloadVerdict, verdict);
    const TestKey key;
    std::optional<QByteArray> publicKey;
    if (keyCase == 1 || keyCase == 4)
        publicKey = key.publicRaw();
    else if (keyCase == 2)
        publicKey = QByteArray();
    const bool allowUnsigned = keyCase == 3 || keyCase == 4;
    QByteArray signature;
    if (sigCase == 1)
        signature = key.sign(data);
    else if (sigCase == 2)
        signature = key.sign(data + "tampered");
    else if (sigCase == 3)
        signature = key.sign(data).toBase64();
    QCOMPARE(update::checkPayload(data, announced, publicKey, signature, allowUnsigned), verdict);
}

void tst_Updater::publicKeyText()
{
    const TestKey key;
    const QByteArray raw = key.publicRaw();
    QCOMPARE(update::ed25519KeyFromText(raw.toBase64() + "\n"), raw);
    // The PEM form as `openssl pkey -pubout` writes it: SubjectPublicKeyInfo of Ed25519.
    const QByteArray spki = QByteArray::fromHex("302a300506032b6570032100") + raw;
    const QByteArray pem
        = "-----BEGIN PUBLIC KEY-----\n" + spki.toBase64() + "\n-----END PUBLIC KEY-----\n";
    QCOMPARE(update::ed25519KeyFromText(pem), raw);
    QVERIFY(update::ed25519KeyFromText("not a key").isEmpty());
    QVERIFY(update::ed25519KeyFromText(raw.left(31).toBase64()).isEmpty());

    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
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
    QTest::newRow("folder only") << QStringList {updateExe,
        QStringLiteral("http://h:1/dbserver/up3g")}
                                 << true << QStringLiteral("http://h:1/dbserver/up3g")
                                 << QStringLiteral("Tellvane");
    QTest::newRow("folder and program")
        << QStringList {updateExe, QStringLiteral("http://h:1/dbserver/up/"),
               QStringLiteral("Rovlane")}
        << true << QStringLiteral("http://h:1/dbserver/up") << QStringLiteral("Rovlane");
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
    QVERIFY(QFile::permissions(folder + QStringLiteral("prog")) & QFileDevice::ExeOwner);
    QVERIFY(!QFile::exists(folder + QStringLiteral("gpstemp.up")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("prog.old")));
}

void tst_Updater::replaceProgramKeepsOldOnFailure()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QVERIFY(writeAll(folder + QStringLiteral("prog"), "old"));
    QVERIFY(!update::replaceProgram(
        folder, QStringLiteral("prog"), folder + QStringLiteral("missing")));
    QCOMPARE(readAll(folder + QStringLiteral("prog")), QByteArray("old"));
}

bool tst_Updater::prepare(Install &in)
{
    if (!in.app.isValid() || !in.folder.isValid() || in.oldBytes.isEmpty() || in.newBytes.isEmpty())
        return false;
    const QString updater = in.app.filePath(QStringLiteral("Update"));
    if (!QFile::copy(QStringLiteral(UPDATE_BINARY), updater)
        || !writeAll(in.program(), in.oldBytes))
        return false;
    QFile::setPermissions(in.program(), QFile::permissions(updater));
    return writeAll(in.folder.filePath(QStringLiteral("checkver.txt")), "1.3.9")
        && writeAll(in.folder.filePath(in.target), in.newBytes);
}

void tst_Updater::startUpdater(QProcess &updater, const Install &in, quint16 port)
{
    updater.setProgram(in.app.filePath(QStringLiteral("Update")));
    updater.setArguments(
        {QStringLiteral("http://127.0.0.1:%1/dbserver/up3g").arg(port), in.target});
    updater.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    updater.start();
}

int tst_Updater::runUpdater(const Install &in, quint16 port, QByteArray *errorOutput)
{
    QProcess updater;
    startUpdater(updater, in, port);
    const bool finished = updater.waitForFinished(90000);
    const QByteArray errors = updater.readAllStandardError();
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
    QCOMPARE(updater.exitCode(), 0);
}

void tst_Updater::newVersionIsInstalledAndStarted()
{
    Install in;
    QVERIFY(prepare(in));
    // With a key configured the signed program is accepted too.
    const TestKey key;
    QVERIFY(writeAll(in.app.filePath(QStringLiteral("Update.pub")), key.publicRaw().toBase64()));
    QVERIFY(
        writeAll(in.folder.filePath(in.target + QStringLiteral(".sig")), key.sign(in.newBytes)));
    QTemporaryDir db;
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--update-dir"), in.folder.path()}));
    QCOMPARE(runUpdater(in, sim.queryPort), 0);
    QTRY_COMPARE_WITH_TIMEOUT(startedMarker(in), QStringLiteral("new"), 20000);
    QCOMPARE(readAll(in.program()), in.newBytes);
    QVERIFY(!QFile::exists(in.app.filePath(QStringLiteral("gpstemp.up"))));
}

void tst_Updater::refusedDownloadsLeaveTheOldProgram_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("missing file (404 page)") << QStringLiteral("missing");
    QTest::newRow("html page as the program") << QStringLiteral("html");
    QTest::newRow("tampered after signing") << QStringLiteral("tampered");
    QTest::newRow("signature missing") << QStringLiteral("unsigned");
}

void tst_Updater::refusedDownloadsLeaveTheOldProgram()
{
    QFETCH(QString, fault);
    Install in;
    QVERIFY(prepare(in));
    const QString served = in.folder.filePath(in.target);
    const TestKey key;
    QVERIFY(writeAll(in.app.filePath(QStringLiteral("Update.pub")), key.publicRaw().toBase64()));
    if (fault == QLatin1String("missing")) {
        QVERIFY(QFile::remove(served));
    } else if (fault == QLatin1String("html")) {
        QVERIFY(writeAll(served, "<html><body><h1>500 Internal Server Error</h1></body></html>"));
    } else {
        if (fault == QLatin1String("tampered")) {
            QVERIFY(writeAll(served + QStringLiteral(".sig"), key.sign(in.newBytes)));
            QByteArray changed = in.newBytes;
            changed[changed.size() - 1] = char(changed.back() ^ 0x01);
            QVERIFY(writeAll(served, changed));
        }
    }
    QTemporaryDir db;
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--update-dir"), in.folder.path()}));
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
    QVERIFY(
        writeAll(in.folder.filePath(in.target + QStringLiteral(".sig")), key.sign(in.newBytes)));
    QTemporaryDir db;
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--update-dir"), in.folder.path(), QStringLiteral("--update-cut-after"),
            QString::number(in.newBytes.size() / 2)}));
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
    startUpdater(updater, in, sim.queryPort);
    QTRY_COMPARE_WITH_TIMEOUT(startedMarker(in), QStringLiteral("old"), 60000);
    QCOMPARE(readAll(in.program()), in.oldBytes);
    QVERIFY(!QFile::exists(in.app.filePath(update::UpdateJob::tempFileName())));
    QByteArray errors;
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
    // The choice is written down at every update.
    QVERIFY(errors.contains("AllowUnsignedUpdates"));
}

QTEST_GUILESS_MAIN(tst_Updater)
#include "tst_updater.moc"

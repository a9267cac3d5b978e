// The client's update check: the version a "checkver.txt" states, the background check against
// fleetsim's update folder, and the embedded updater written to the program folder.
#define FLEETSIM_BINARY ROVLANE_BINARY_DIR "/tools/fleetsim/fleetsim"
#include "../fleetsim/fleetsimharness.h"
#include "app/updatecheck.h"
#include "platform/exesuffix.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_UpdateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statedVersion_data();
    void statedVersion();
    void checkAgainstUpdateFolder_data();
    void checkAgainstUpdateFolder();
    void embeddedUpdaterIsWritten();
};

void tst_UpdateCheck::statedVersion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("version");
    QTest::newRow("plain") << QByteArray("139") << 139;
    QTest::newRow("dotted") << QByteArray("1.3.9") << 139;
    QTest::newRow("1.40") << QByteArray("version 1.40\r\n") << 140;
    QTest::newRow("same as client") << QByteArray("138") << 138;
    QTest::newRow("older") << QByteArray("100") << 100;
    QTest::newRow("leading zeros") << QByteArray("v0.0.139") << 139;
    QTest::newRow("no digits") << QByteArray("latest") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("largest 32-bit") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("too large") << QByteArray("2147483648") << 0;
    QTest::newRow("far too many digits")
        << QByteArray("1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9.0") << 0;
    QTest::newRow("html error page: its digits count")
        << QByteArray("<html><h1>Not Found</h1></html>") << 11;
    QTest::newRow("wide digits are no digits") << QString::fromUtf16(u"１３９").toUtf8() << 0;
}

void tst_UpdateCheck::statedVersion()
{
    QFETCH(QByteArray, text);
    QTEST(updatecheck::statedVersion(text), "version");
}

void tst_UpdateCheck::checkAgainstUpdateFolder_data()
{
    QTest::addColumn<QByteArray>("checkver");
    QTest::addColumn<bool>("ask");
    QTest::newRow("newer") << QByteArray("139") << true;
    QTest::newRow("1.40") << QByteArray("1.40") << true;
    QTest::newRow("same") << QByteArray("138") << false;
    QTest::newRow("older") << QByteArray("100") << false;
    QTest::newRow("missing file") << QByteArray() << false;
}

void tst_UpdateCheck::checkAgainstUpdateFolder()
{
    QFETCH(QByteArray, checkver);
    QFETCH(bool, ask);
    QTemporaryDir folder;
    if (!checkver.isEmpty()) {
        QFile f(folder.filePath(QStringLiteral("checkver.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(checkver);
    }
    QTemporaryDir db;
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--update-dir"), folder.path()}));
    const QString address = QStringLiteral("http://127.0.0.1:%1/dbserver/up").arg(sim.queryPort);
    UpdateCheck check;
    QSignalSpy newer(&check, &UpdateCheck::newerVersion);
    QSignalSpy checked(&check, &UpdateCheck::checked);
    check.start(address);
    QVERIFY(check.running());
    QVERIFY(checked.wait(30000));
    QVERIFY(!check.running());
    QCOMPARE(newer.size(), ask ? 1 : 0);
    if (ask)
        QCOMPARE(newer.first().at(1).toString(), address + QStringLiteral("3g"));
}

void tst_UpdateCheck::embeddedUpdaterIsWritten()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString updater = folder + platform::programFileName(QStringLiteral("Update"));
    QVERIFY(updatecheck::writeEmbeddedUpdater(folder));
    QVERIFY(QFile::permissions(updater) & QFileDevice::ExeOwner);
    QFile written(updater);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.read(4).startsWith("\x7f"
                                       "ELF"));
    // Written again over the old one at the next start.
    QVERIFY(updatecheck::writeEmbeddedUpdater(folder));
    // Run without parameters it ends at once.
    QCOMPARE(QProcess::execute(updater, {}), 0);
}

QTEST_GUILESS_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"

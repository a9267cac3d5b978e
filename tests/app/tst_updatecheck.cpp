// The client's update check: the version a "checkver.txt" states, the background check against
// fleetsim's update folder, and the embedded updater written to the program folder.
#include "app/session.h"
#include "app/ui/appdialogs.h"
#include "app/ui/application.h"
#include "app/ui/tfrmlogin.h"
#include "app/updatecheck.h"
#include "core/textcipher.h"
#include "fleetsimprocess.h"
#include "platform/exesuffix.h"

#include <QFile>
#include <QPushButton>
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
    void loginWindowAsksAndUpgradeButtonStartsUpdater();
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

void tst_UpdateCheck::loginWindowAsksAndUpgradeButtonStartsUpdater()
{
    QTemporaryDir folder;
    {
        QFile f(folder.filePath(QStringLiteral("checkver.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1.3.9");
    }
    QTemporaryDir db;
    FleetSimProcess sim;
    QVERIFY(sim.start(db.filePath(QStringLiteral("sim.sqlite")),
        {QStringLiteral("--update-dir"), folder.path()}));
    QTemporaryDir home;
    const QString dir = home.path() + u'/';
    {
        QFile config(dir + QStringLiteral("config.properties"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[sys]\r\nserverip=127.0.0.1\r\ndbserverport="
            + QByteArray::number(sim.queryPort) + "\r\nusername="
            + TextCipher().encryptToHex(QStringLiteral("demo")).toLatin1() + "\r\n");
    }
    QList<appdialogs::Request> boxes;
    appdialogs::setHook([&boxes](const appdialogs::Request &r) {
        boxes << r;
        return QMessageBox::No;
    });
    Application app(dir);
    // Written at start; replaced here by a stand-in that records how it was started.
    const QString updater = dir + platform::programFileName(QStringLiteral("Update"));
    QVERIFY(QFile::exists(updater));
    {
        QFile script(updater);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/updater-args\"\n");
    }
    QSignalSpy checked(app.login()->updateCheck(), &UpdateCheck::checked);
    app.start();
    QVERIFY(checked.wait(30000));
    QCOMPARE(checked.first().first().toInt(), 139);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().caption, QStringLiteral("提示"));
    QCOMPARE(boxes.first().text, QStringLiteral("发现信息版本是否升级？"));
    QCOMPARE(boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);

    QTest::mouseClick(app.login()->upgradeButton(), Qt::LeftButton);
    const QString args = dir + QStringLiteral("updater-args");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args) && QFileInfo(args).size() > 0, 20000);
    QFile recorded(args);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QCOMPARE(recorded.readAll().trimmed(),
        QStringLiteral("http://127.0.0.1:%1/dbserver/up %2")
            .arg(sim.queryPort)
            .arg(platform::programFileName(QStringLiteral("Rovlane")))
            .toUtf8());
    appdialogs::setHook({});
}

QTEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"

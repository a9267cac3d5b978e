// The client's update check: the version a "checkver.txt" states, the background check against
// fleetsim's update folder, and the embedded updater written to the program folder.
#include "app/session.h"
#include "app/ui/application.h"
#include "app/ui/loginwindow.h"
#include "app/updatecheck.h"
#include "core/textcipher.h"
#include "fleetsimprocess.h"
#include "platform/exesuffix.h"
#include "widgets/appdialogs.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// fleetsim serving an update folder whose "checkver.txt" holds the given text, and a program
// folder configured for it with a saved user (so that the login window checks).
struct UpdateServer
{
    // Members are destroyed in reverse order, so sim goes before the folders it works in. dir has
    // to stay below home, whose path it is built from.
    QTemporaryDir folder;
    QTemporaryDir db;
    QTemporaryDir home;
    FleetSimProcess sim;
    QString dir = home.path() + u'/';

    // Returns false as soon as one step fails, so callers wrap it in QVERIFY. The version file is
    // in place before the process starts, and the configuration comes last because its port is
    // read from sim after the start.
    bool start(const QByteArray &checkver)
    {
        QFile f(folder.filePath(QStringLiteral("checkver.txt")));
        if (!f.open(QIODevice::WriteOnly) || f.write(checkver) != checkver.size())
            return false;
        f.close();
        if (!sim.start(db.filePath(QStringLiteral("sim.sqlite")),
                {QStringLiteral("--update-dir"), folder.path()}))
            return false;
        QFile config(dir + QStringLiteral("config.properties"));
        return config.open(QIODevice::WriteOnly)
            && config.write("[sys]\r\nserverip=127.0.0.1\r\ndbserverport="
                   + QByteArray::number(sim.queryPort) + "\r\nusername="
                   + TextCipher().encryptToHex(QStringLiteral("demo")).toLatin1() + "\r\n")
            > 0;
    }
};

// An updater that only records its parameters in "updater-args" beside itself.
bool writeUpdaterStandIn(const QString &path)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The path comes from $0, so the record lands beside the script whatever the working directory
    // is. echo joins the parameters with single spaces and adds a line break, which a reader of
    // the file has to trim.
    script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/updater-args\"\n");
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the test of the same name once per row.
// The rows take the client's own version to be 138, so 139 is the smallest one that counts as
// newer.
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
    void packageManagerNotice_data();
    void packageManagerNotice();
    void installedCopyTellsAndNeverStartsUpdater();
};

// The rows describe one rule: digits are joined in order, whatever stands between them is skipped,
// and a text without digits or a number above 2147483647 gives 0. "version 1.40" thus becomes 140.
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
    // The twenty digits, 12345678901234567890, exceed even a signed 64-bit integer, so the limit
    // has to hold there too.
    QTest::newRow("far too many digits")
        << QByteArray("1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9.0") << 0;
    // The 1 of the opening h1 tag and the 1 of the closing one make 11, which is below 138, so
    // this page would not pass for a newer version.
    QTest::newRow("html error page: its digits count")
        << QByteArray("<html><h1>Not Found</h1></html>") << 11;
    // These characters count as digits in Unicode, but in UTF-8 none of their bytes is an ASCII
    // digit.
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
    // The end of this block destroys f, which closes and flushes the file before the server
    // starts.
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
    // checked is expected in every row, the missing file included, so it is the signal to wait
    // for; newerVersion must have come by then if it comes at all.
    QVERIFY(checked.wait(30000));
    QVERIFY(!check.running());
    QCOMPARE(newer.size(), ask ? 1 : 0);
    // The signal's second argument is the check address with 3g appended, so "up" becomes "up3g".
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
    // The literal is split because E is a hex digit: in one piece the escape would read on as
    // \x7fE. The four bytes mark a Linux executable.
    QVERIFY(written.read(4).startsWith("\x7f"
                                       "ELF"));
    // Written again over the old one at the next start.
    QVERIFY(updatecheck::writeEmbeddedUpdater(folder));
    // Run without parameters it ends at once.
    QCOMPARE(QProcess::execute(updater, {}), 0);
}

void tst_UpdateCheck::loginWindowAsksAndUpgradeButtonStartsUpdater()
{
    UpdateServer server;
    QVERIFY(server.start("1.3.9"));
    const QString &dir = server.dir;
    const FleetSimProcess &sim = server.sim;
    QList<appdialogs::Request> boxes;
    // Answering No keeps the question itself from starting the updater, so the recorded start has
    // to come from the button.
    appdialogs::setHook([&boxes](const appdialogs::Request &r) {
        boxes << r;
        return QMessageBox::No;
    });
    Application app(dir);
    // Written at start; replaced here by a stand-in that records how it was started.
    const QString updater = dir + platform::programFileName(QStringLiteral("Update"));
    QVERIFY(QFile::exists(updater));
    QVERIFY(writeUpdaterStandIn(updater));
    // The spy has to be in place before start(), since the saved user makes the login window check
    // on its own.
    QSignalSpy checked(app.login()->updateCheck(), &UpdateCheck::checked);
    app.start();
    QVERIFY(checked.wait(30000));
    QCOMPARE(checked.first().first().toInt(), 139);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().caption, QStringLiteral("提示"));
    QCOMPARE(boxes.first().text, QStringLiteral("发现信息版本是否升级？"));
    QCOMPARE(boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);

    QTest::mouseClick(app.login()->upgradeButton(), Qt::LeftButton);
    // One updater per client: the button stays off after the first press.
    QVERIFY(!app.login()->upgradeButton()->isEnabled());
    const QString args = dir + QStringLiteral("updater-args");
    // The shell creates the file before echo fills it, so existence alone could mean an empty
    // record.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args) && QFileInfo(args).size() > 0, 20000);
    QFile recorded(args);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The updater gets the check address without the 3g, then the name of the program file.
    QCOMPARE(recorded.readAll().trimmed(),
        QStringLiteral("http://127.0.0.1:%1/dbserver/up %2")
            .arg(sim.queryPort)
            .arg(platform::programFileName(QStringLiteral("Rovlane")))
            .toUtf8());
    // The hook refers to the local list, so it is removed while that list still exists.
    appdialogs::setHook({});
}

void tst_UpdateCheck::packageManagerNotice_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    const QString how = QStringLiteral("本程序是从软件包安装的，请用系统的软件包管理器更新"
                                       "（例如：sudo apt update && sudo apt upgrade）。");
    QTest::newRow("newer version found") << 139 << QStringLiteral("有新版本（139）。") + how;
    // With version 0 the sentence naming the version is left out and the instructions stand alone.
    QTest::newRow("\"升级\": no version known") << 0 << how;
}

void tst_UpdateCheck::packageManagerNotice()
{
    QFETCH(int, version);
    QTEST(updatecheck::packageManagerNotice(version), "text");
}

void tst_UpdateCheck::installedCopyTellsAndNeverStartsUpdater()
{
    // This test's executable lives in the writable build folder: the full cycle.
    QCOMPARE(updatecheck::routeOfThisProgram(), updatecheck::Route::Updater);
    UpdateServer server;
    QVERIFY(server.start("139"));
    const QString &dir = server.dir;
    QList<appdialogs::Request> boxes;
    appdialogs::setHook([&boxes](const appdialogs::Request &r) {
        boxes << r;
        return QMessageBox::Yes;
    });
    // The route is passed in because this executable's own route is Updater.
    Application app(dir, updatecheck::Route::PackageManager);
    const QString updater = dir + platform::programFileName(QStringLiteral("Update"));
    QVERIFY(!QFile::exists(updater));
    // An updater left in the folder (say by a portable copy) is never started either.
    QVERIFY(writeUpdaterStandIn(updater));
    QSignalSpy checked(app.login()->updateCheck(), &UpdateCheck::checked);
    app.start();
    QVERIFY(checked.wait(30000));
    QCOMPARE(checked.first().first().toInt(), 139);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().caption, QStringLiteral("提示"));
    QCOMPARE(boxes.first().text, updatecheck::packageManagerNotice(139));
    QCOMPARE(boxes.first().buttons, QMessageBox::Ok);

    QTest::mouseClick(app.login()->upgradeButton(), Qt::LeftButton);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.last().text, updatecheck::packageManagerNotice(0));
    // Lets work queued by the click run before the absence of a record is checked.
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(dir + QStringLiteral("updater-args")));
    QVERIFY(app.login()->isVisible());
    appdialogs::setHook({});
}

QTEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"

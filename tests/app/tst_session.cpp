// The session without windows: what it reports when the configuration cannot be written or the
// settings cannot be fetched again.
#include "app/session.h"
#include "fleet/fleetmodel.h"
#include "link/dispatcher.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_Session : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedConfigurationWriteIsReported()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + u'/';
        // A folder where the file should be: every write fails, even for root.
        QVERIFY(QDir(dir).mkpath(QStringLiteral("config.properties")));
        Session session(dir);
        QSignalSpy notices(&session, &Session::notice);
        QVERIFY(!session.config().write(QStringLiteral("showdlg"), QStringLiteral("1")));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("错误"));
        QVERIFY2(notices[0][1].toString().startsWith(QStringLiteral("配置文件写入失败：")),
            qPrintable(notices[0][1].toString()));
        QVERIFY(notices[0][1].toString().contains(QStringLiteral("showdlg")));
    }

    void userLevelIsInForceBeforeTheListArrives()
    {
        QTemporaryDir tmp;
        Session session(tmp.path() + u'/');
        // The list lines follow the reply in the same drain, before the login call returns.
        session.dispatcher()->handleLine(QStringLiteral("CS_LOGINREPLAY 2,1,0"));
        QCOMPARE(session.fleet()->userLevel(), 1);
        // The next user (switch user, or a refused level) brings its own level at once.
        session.dispatcher()->handleLine(QStringLiteral("CS_LOGINREPLAY 2,0,1"));
        QCOMPARE(session.fleet()->userLevel(), 0);
        session.dispatcher()->handleLine(QStringLiteral("CS_LOGINREPLAY 1"));
        QCOMPARE(session.fleet()->userLevel(), 0);
    }

    void settingsRefreshSaysWhyItFailed()
    {
        QTemporaryDir tmp;
        Session session(tmp.path() + u'/');
        QSignalSpy failed(&session, &Session::refreshFailed);
        QCOMPARE(session.refreshSettings().kind, SettingsRefresh::Kind::NotLoggedIn);
        QCOMPARE(failed.size(), 0); // nobody to ask: nothing to tell

        // Logged in (SC_OK) with a query service nobody listens on.
        session.dispatcher()->handleLine(QStringLiteral("SC_OK"));
        session.config().write(QStringLiteral("serverip"), QStringLiteral("127.0.0.1"));
        session.config().write(QStringLiteral("dbserverport"), QStringLiteral("1"));
        QVERIFY(session.reloadServerSettings());
        QCOMPARE(session.state().queryServiceUrl,
            QStringLiteral("http://127.0.0.1:1/dbserver/QueryServer"));
        const SettingsRefresh result = session.refreshSettings();
        QCOMPARE(result.kind, SettingsRefresh::Kind::Unreachable);
        QCOMPARE(result.message, QStringLiteral("无法连接到服务器，网络出现异常"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(session.settingWithRefresh(QStringLiteral("gmapurl")), QString());
    }
};

QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"

// The session without windows: what it reports when the configuration cannot be written or the
// settings cannot be fetched again, and the lines it sends on its own.
#include "../link/testpeers.h"
#include "app/dispatcher.h"
#include "app/session.h"
#include "fleet/fleetmodel.h"
#include "link/monitorlink.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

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
        QSignalSpy refreshed(&session, &Session::settingsRefreshed);
        QVERIFY(!session.refreshSettings()); // nobody logged in: not started
        QCOMPARE(failed.size(), 0); // nobody to ask: nothing to tell

        // Logged in (SC_OK) with a query service nobody listens on.
        session.dispatcher()->handleLine(QStringLiteral("SC_OK"));
        session.config().write(QStringLiteral("serverip"), QStringLiteral("127.0.0.1"));
        session.config().write(QStringLiteral("dbserverport"), QStringLiteral("1"));
        QVERIFY(session.reloadServerSettings());
        QCOMPARE(session.state().queryServiceUrl,
            QStringLiteral("http://127.0.0.1:1/dbserver/QueryServer"));
        QVERIFY(session.refreshSettings());
        QVERIFY(session.refreshSettings()); // joins the running one
        QVERIFY(refreshed.wait(10000));
        const auto result = refreshed.at(0).at(0).value<SettingsRefresh>();
        QCOMPARE(result.kind, SettingsRefresh::Kind::Unreachable);
        QCOMPARE(result.message, QStringLiteral("无法连接到服务器，网络出现异常"));
        QCOMPARE(failed.size(), 1);
        std::optional<QString> gmap;
        session.withSetting(
            QStringLiteral("gmapurl"), &session, [&](const QString &value) { gmap = value; });
        QTRY_VERIFY(gmap.has_value());
        QCOMPARE(*gmap, QString());
        QCOMPARE(refreshed.size(), 2);
        QCOMPARE(failed.size(), 2);
    }

    // A refresh still under way when the session stops must not fill the next one's settings.
    void settingsRefreshDroppedWhenSessionStops()
    {
        QTemporaryDir tmp;
        Session session(tmp.path() + u'/');
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        session.dispatcher()->handleLine(QStringLiteral("SC_OK"));
        session.config().write(QStringLiteral("serverip"), QStringLiteral("127.0.0.1"));
        session.config().write(
            QStringLiteral("dbserverport"), QString::number(silent.serverPort()));
        QVERIFY(session.reloadServerSettings());
        QSignalSpy refreshed(&session, &Session::settingsRefreshed);
        bool called = false;
        session.withSetting(
            QStringLiteral("gmapurl"), &session, [&](const QString &) { called = true; });
        QTRY_VERIFY(silent.hasPendingConnections());
        session.switchUser();
        QVERIFY(!refreshed.wait(300));
        QVERIFY(!called);
        QCOMPARE(session.settings().entries(), QStringList());
        // Nor is the old asker answered by the next session's refresh.
        session.dispatcher()->handleLine(QStringLiteral("SC_OK"));
        session.config().write(QStringLiteral("dbserverport"), QStringLiteral("1"));
        QVERIFY(session.reloadServerSettings());
        QVERIFY(session.refreshSettings());
        QVERIFY(refreshed.wait(10000));
        QVERIFY(!called);
    }

    // A record save that adds a vehicle to the list makes the session ask for its distance; a
    // save of a listed vehicle does not.
    void savedNewVehicleGetsItsDistanceAsked()
    {
        QTemporaryDir tmp;
        Session session(tmp.path() + u'/');
        MonitorPeer peer;
        bool connected = false;
        session.monitor()->connectMonitor(
            QStringLiteral("127.0.0.1"), peer.port(), &session, [&](bool c) { connected = c; });
        QTRY_VERIFY(connected);
        FleetModel::VehicleSaved saved;
        saved.vehicleId = QStringLiteral("41");
        saved.deviceNo = QStringLiteral("60000000041");
        saved.plate = QStringLiteral("豫A00041");
        QVERIFY(session.fleet()->applyVehicleSaved(saved));
        saved.plate = QStringLiteral("豫A00042");
        saved.previousDeviceNo = saved.deviceNo;
        QVERIFY(!session.fleet()->applyVehicleSaved(saved));
        // A line of its own after both saves: whatever they sent arrived before it.
        QVERIFY(session.sendLine(QStringLiteral("CS_CONTEST")));
        QTRY_VERIFY(peer.received().value(0).endsWith("CS_CONTEST\r\n"));
        QCOMPARE(
            peer.received().value(0), QByteArray("CS_GETDISTANCE 60000000041\r\nCS_CONTEST\r\n"));
    }
};

QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"

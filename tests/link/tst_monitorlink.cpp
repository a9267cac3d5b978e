#include "core/gbk.h"
#include "link/dispatcher.h"
#include "link/monitorlink.h"
#include "link/notifysink.h"
#include "testpeers.h"

#include <QSignalSpy>
#include <QTest>

class tst_MonitorLink : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        LoginState state;
        MonitorLink link{&state};
        QStringList lines;
        QStringList statuses;
        QStringList notices;
        Fixture()
        {
            link.setLineHandler([this](const QString &l) {
                state.lastReceive = QDateTime::currentDateTime();
                lines << l;
            });
            QObject::connect(&link, &MonitorLink::statusText, &link, [this](const QString &s) { statuses << s; });
            QObject::connect(&link, &MonitorLink::notice, &link,
                             [this](const QString &t, const QString &s) { notices << t + u'|' + s; });
            link.setConnectTimeoutMs(2000);
        }
    };

private Q_SLOTS:
    void loginLineBytes()
    {
        MonitorPeer peer;
        Fixture f;
        TextCipher cipher;
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QVERIFY(f.link.isConnected());
        QCOMPARE(f.statuses, QStringList{u"状态：连接已断开，正在尝试第 1 次连接"_qs});
        QVERIFY(f.link.sendLine(MonitorLink::loginLine(cipher, u"demo"_qs, u"demo123"_qs)));
        const QByteArray expected = "$WGX,LOGIN," + cipher.encryptToHex(u"demo"_qs).toLatin1() + ","
                                    + cipher.encryptToHex(u"demo123"_qs).toLatin1() + ",2018.138\r\n";
        QTRY_COMPARE(peer.received().value(0), expected);
        QCOMPARE(MonitorLink::reloginLine(cipher, u"demo"_qs, u"demo123"_qs),
                 u"CS_RELOGIN "_qs + cipher.encryptToHex(u"demo"_qs) + u',' + cipher.encryptToHex(u"demo123"_qs)
                     + u",2018.138"_qs);
    }

    void sendLineIsGbk()
    {
        MonitorPeer peer;
        Fixture f;
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QVERIFY(f.link.sendLine(u"CS_SENDMSG D1,你好"_qs));
        QTRY_COMPARE(peer.received().value(0), gbk::encode(u"CS_SENDMSG D1,你好"_qs) + "\r\n");
    }

    void sendLineWhileDisconnected()
    {
        Fixture f;
        QVERIFY(!f.link.sendLine(u"CS_CONTEST"_qs));
        QCOMPARE(f.notices, QStringList{u"错误|连接已经断开系统将再次尝试连接！"_qs});
    }

    void connectFailureIsSilent()
    {
        quint16 port;
        {
            MonitorPeer gone;
            port = gone.port();
        }
        Fixture f;
        f.link.connectMonitor(u"127.0.0.1"_qs, port);
        QVERIFY(!f.link.isConnected());
        QVERIFY(f.notices.isEmpty());
        QCOMPARE(f.state.loginResult, -1);
        QVERIFY(f.link.tmrcheckcon()->isActive());
    }

    void receivedFraming_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("closedByClient");
        QTest::newRow("two lines in one segment") << QList<QByteArray>{"SC_OK\r\nCS_CONTEST\r\n"}
                                                  << QStringList{u"SC_OK"_qs, u"CS_CONTEST"_qs} << false;
        QTest::newRow("line split across segments") << QList<QByteArray>{"SS_INVALID_CMD ab", "cd\r\n"}
                                                    << QStringList{u"SS_INVALID_CMD abcd"_qs} << false;
        QTest::newRow("GBK text") << QList<QByteArray>{gbk::encode(u"SC_REPLAY D1,成功\r\n"_qs)}
                                  << QStringList{u"SC_REPLAY D1,成功"_qs} << false;
        QTest::newRow("CR LF alone closes") << QList<QByteArray>{"SC_OK\r\n\r\nLOST\r\n"} << QStringList{u"SC_OK"_qs}
                                            << true;
        QTest::newRow("zero byte cuts") << QList<QByteArray>{QByteArray("AB\0CD\r\n", 7)} << QStringList{u"AB"_qs} << false;
    }
    void receivedFraming()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        QFETCH(bool, closedByClient);
        MonitorPeer peer;
        Fixture f;
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        for (const QByteArray &c : chunks) {
            peer.send(c);
            QTest::qWait(30);
        }
        QTRY_COMPARE(f.lines, lines);
        if (closedByClient) {
            QTRY_VERIFY(!f.link.isConnected());
            QTRY_VERIFY(peer.clientClosed());
        } else {
            QVERIFY(f.link.isConnected());
        }
    }

    void partialLineAtCloseIsQueued()
    {
        MonitorPeer peer;
        Fixture f;
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send("SC_OK\r\nSS_INVALID_CMD tail");
        QTest::qWait(30);
        peer.closeClient();
        QTRY_COMPARE(f.lines, (QStringList{u"SC_OK"_qs, u"SS_INVALID_CMD tail"_qs}));
        QTRY_VERIFY(!f.link.isConnected());
    }

    void overlongLineIsCapped()
    {
        MonitorPeer peer;
        Fixture f;
        f.link.setLineCap(1000);
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send("SS_INVALID_CMD " + QByteArray(200000, 'x') + "\r\nSC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 2);
        QCOMPARE(f.lines[0].size(), 1000);
        QCOMPARE(f.lines[1], u"SC_OK"_qs);
    }

    void keepAlive()
    {
        MonitorPeer peer;
        Fixture f;
        f.link.setIntervals(100, 10000, 180000);
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QTRY_VERIFY(peer.received().value(0).startsWith("CS_CONTEST\r\nCS_CONTEST\r\n"));
        f.link.stopSupervision();
        QVERIFY(!f.link.tmrcontest()->isActive());
    }

    void reconnectAfterSilence()
    {
        MonitorPeer peer;
        Fixture f;
        TextCipher cipher;
        f.link.setCipher(cipher);
        f.link.setIntervals(600000, 50, 300);
        f.state.serverAddress = u"127.0.0.1"_qs;
        f.state.monitorPort = peer.port();
        f.state.userName = u"demo"_qs;
        f.state.password = u"demo123"_qs;
        f.link.connectMonitor(f.state.serverAddress, f.state.monitorPort);
        QTRY_COMPARE(peer.connections(), 1);
        f.state.loggedIn = true;
        peer.send("SC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 1);
        // Silence: the watchdog reconnects and logs in again with the same credentials.
        QTRY_COMPARE(peer.connections(), 2);
        const QByteArray relogin = "CS_RELOGIN " + cipher.encryptToHex(u"demo"_qs).toLatin1() + ","
                                   + cipher.encryptToHex(u"demo123"_qs).toLatin1() + ",2018.138\r\n";
        QTRY_COMPARE(peer.received().value(1), relogin);
        QVERIFY(f.notices.contains(u"提示|连接读取数据超时，系统将尝试重新连接"_qs));
        QVERIFY(f.statuses.contains(u"状态：连接断开"_qs));
        QVERIFY(f.statuses.contains(u"状态：连接已断开，正在尝试第 2 次连接"_qs));
        QTRY_COMPARE(f.statuses.last(), u"状态：正常"_qs);
        QTRY_VERIFY(peer.clientClosed() == false);
        // Nothing received on the new connection yet: no further reconnect.
        QTest::qWait(500);
        QCOMPARE(peer.connections(), 2);
    }

    void failedReconnectIsRetried()
    {
        Fixture f;
        TextCipher cipher;
        f.link.setCipher(cipher);
        f.link.setIntervals(600000, 50, 300);
        f.state.userName = u"demo"_qs;
        f.state.password = u"demo123"_qs;
        f.state.serverAddress = u"127.0.0.1"_qs;
        quint16 deadPort;
        {
            MonitorPeer gone;
            deadPort = gone.port();
        }
        auto first = std::make_unique<MonitorPeer>();
        f.link.connectMonitor(f.state.serverAddress, first->port());
        QTRY_COMPARE(first->connections(), 1);
        f.state.loggedIn = true;
        first->send("SC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 1);
        f.state.monitorPort = deadPort;
        first.reset();
        // The silence reconnect fails (nothing listens) ...
        QTRY_VERIFY(f.notices.contains(u"提示|连接读取数据超时，系统将尝试重新连接"_qs));
        QTRY_VERIFY(f.statuses.contains(u"状态：连接已断开，正在尝试第 2 次连接"_qs));
        QVERIFY(!f.link.isConnected());
        // ... and is tried again once the server is back.
        MonitorPeer second;
        f.state.monitorPort = second.port();
        QTRY_COMPARE(second.connections(), 1);
        QTRY_VERIFY(second.received().value(0).startsWith("CS_RELOGIN "));
    }

    void watchdogIdleWhenNotLoggedIn()
    {
        MonitorPeer peer;
        Fixture f;
        f.link.setIntervals(600000, 30, 100);
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send("SC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 1);
        QTest::qWait(400);
        QCOMPARE(peer.connections(), 1);
    }

    void handlerThatReconnectsLosesNoNewLine()
    {
        MonitorPeer peer;
        Fixture f;
        bool reconnected = false;
        f.link.setLineHandler([&](const QString &l) {
            f.lines << l;
            if (!reconnected && l == u"RECONNECT"_qs) {
                reconnected = true;
                f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
                // The new connection delivers before this handler returns.
                QTRY_COMPARE(peer.connections(), 2);
                peer.send("NEW\r\n");
                QTRY_COMPARE(f.link.pendingLines(), 1);
            }
        });
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send("RECONNECT\r\nDROPPED\r\n");
        QTRY_COMPARE(f.lines, (QStringList{u"RECONNECT"_qs, u"NEW"_qs}));
    }

    void garbageDoesNotStopTheDrain()
    {
        MonitorPeer peer;
        LoginState state;
        MonitorLink link(&state);
        struct Sink : NotifySink
        {
            QStringList n;
            void notify(const QString &, const QString &t) override { n << t; }
            void appendLog(const QString &) override {}
        } sink;
        Dispatcher dispatcher(&state, nullptr, &sink);
        link.setLineHandler([&](const QString &l) { dispatcher.handleLine(l); });
        link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send(QByteArray("\xff\xfe\x81 ,,,\r\n\x01\x02\r\nSS_INVALID_CMD \x81\r\nSS_INVALID_CMD ok\r\n"));
        QTRY_COMPARE(sink.n.size(), 2);
        QCOMPARE(sink.n[1], u"ok"_qs);
        QVERIFY(state.lastReceive.isValid());
    }
};

QTEST_GUILESS_MAIN(tst_MonitorLink)
#include "tst_monitorlink.moc"

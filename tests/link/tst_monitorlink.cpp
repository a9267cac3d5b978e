/*
 * Drives the monitor link over real loopback sockets: connecting, logging in, sending, receiving,
 * and coming back after a loss. A MonitorPeer plays the server, or a listener that never reads
 * when a full or broken socket is needed. Received lines reach a handler on the main thread, while
 * status texts and notices arrive as signals; the tests record them and compare. Reconnects take
 * address and credentials from LoginState and depend on its loggedIn flag, so the order in which a
 * test sets these fields and closes sockets matters.
 */
#include "app/dispatcher.h"
#include "core/gbk.h"
#include "fleet/fleetmodel.h"
#include "link/clientsocket.h"
#include "link/monitorlink.h"
#include "link/notifysink.h"
#include "testpeers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The name resolver set through ClientSocket is static and outlives a test, so the tests that
// replace it put the default back.
class tst_MonitorLink : public QObject
{
    Q_OBJECT

    static constexpr auto LostText = u"提示|连接读取数据超时，系统将尝试重新连接";

    struct Fixture
    {
        // The link is built with the address of this state, so the state must come first: it is
        // then also destroyed last.
        LoginState state;
        MonitorLink link {&state};
        QStringList lines;
        QStringList statuses;
        QStringList notices;
        Fixture()
        {
            link.setLineHandler([this](const QString &l) { lines << l; });
            QObject::connect(&link, &MonitorLink::statusText, &link,
                [this](const QString &s) { statuses << s; });
            // Title and text are joined with a bar, so that one comparison covers both.
            QObject::connect(&link, &MonitorLink::notice, &link,
                [this](const QString &t, const QString &s) { notices << t + u'|' + s; });
            // Well below the 10 seconds that connectAndWait allows, so a connect that times out
            // still ends within the wait.
            link.setConnectTimeoutMs(2000);
        }
        // Logged in as demo against `port`, with keep-alive and watchdog out of the way.
        void logIn(quint16 port)
        {
            link.setCipher(TextCipher());
            // Ten minutes each: a reconnect in a test that uses this can come from a closed
            // connection, but not from silence.
            link.setIntervals(600000, 600000, 600000);
            state.serverAddress = u"127.0.0.1"_qs;
            state.monitorPort = port;
            state.userName = u"demo"_qs;
            state.password = u"demo123"_qs;
            connectAndWait(state.serverAddress, state.monitorPort);
            // No login line is sent. The flag alone makes the link treat a loss as one to recover
            // from, using the fields filled in above.
            state.loggedIn = true;
        }
        // The connect runs on a worker; these tests look at the link once it has ended.
        void connectAndWait(const QString &host, quint16 port)
        {
            link.connectMonitor(host, port);
            // This waits for the attempt to end, not to succeed; callers check isConnected() for
            // the outcome.
            QVERIFY(QTest::qWaitFor([this] { return !link.isConnecting(); }, 10000));
        }
    };

    // A loopback listener that never accepts or reads (the kernel completes the handshake), its
    // address in `addr`; -1 when it cannot be made. A receive buffer size keeps its buffers small.
    static int silentListener(sockaddr_in &addr, int receiveBuffer = 0)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0)
            return -1;
        // Set on the listener before listen(), because connections inherit the size and these
        // tests may never accept a socket to set it on.
        if (receiveBuffer > 0)
            ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        addr = {};
        // The port stays 0, so the kernel picks a free one. getsockname() then writes it back into
        // addr, in network byte order.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), len) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            ::close(listener);
            return -1;
        }
        return listener;
    }

private Q_SLOTS:
    void loginLineBytes()
    {
        MonitorPeer peer;
        Fixture f;
        TextCipher cipher;
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QVERIFY(f.link.isConnected());
        // The status text counts attempts from 1 and speaks of a lost connection even on the first
        // one.
        QCOMPARE(f.statuses, QStringList {u"状态：连接已断开，正在尝试第 1 次连接"_qs});
        QVERIFY(f.link.sendLine(MonitorLink::loginLine(cipher, u"demo"_qs, u"demo123"_qs)));
        const QByteArray expected = "$WGX,LOGIN," + cipher.encryptToHex(u"demo"_qs).toLatin1() + ","
            + cipher.encryptToHex(u"demo123"_qs).toLatin1() + ",2018.138\r\n";
        // The peer receives on its own time, so the check is repeated. The index is the number of
        // the connection, and value() gives an empty array while there is none.
        QTRY_COMPARE(peer.received().value(0), expected);
        // The re-login carries the same two encrypted fields and version but a different head. The
        // CR LF is missing here because sendLine adds it.
        QCOMPARE(MonitorLink::reloginLine(cipher, u"demo"_qs, u"demo123"_qs),
            u"CS_RELOGIN "_qs + cipher.encryptToHex(u"demo"_qs) + u','
                + cipher.encryptToHex(u"demo123"_qs) + u",2018.138"_qs);
    }

    void sendLineIsGbk()
    {
        MonitorPeer peer;
        Fixture f;
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QVERIFY(f.link.sendLine(u"CS_SENDMSG D1,你好"_qs));
        // The two Chinese characters take 4 bytes in GBK and 6 in UTF-8, so a wrong encoding
        // cannot pass.
        QTRY_COMPARE(peer.received().value(0), gbk::encode(u"CS_SENDMSG D1,你好"_qs) + "\r\n");
    }

    void sendLineWhileDisconnected()
    {
        Fixture f;
        // Nothing was ever connected: the call must return false and tell the user, not queue the
        // line for later.
        QVERIFY(!f.link.sendLine(u"CS_CONTEST"_qs));
        QCOMPARE(f.notices, QStringList {u"错误|连接已经断开系统将再次尝试连接！"_qs});
    }

    void failedWriteIsTold()
    {
        // A server that takes the connection and stays quiet, so the reader sees nothing.
        sockaddr_in addr {};
        const int listener = silentListener(addr);
        QVERIFY(listener >= 0);
        Fixture f;
        f.connectAndWait(u"127.0.0.1"_qs, ntohs(addr.sin_port));
        QVERIFY(f.link.isConnected());
        // The client's own end refuses further writes, as a broken connection does.
        int shut = 0;
        // Finds the client's socket among the process's own descriptors by the port of its peer.
        // The listener has no peer and is passed over. QDir::System is needed because the entries
        // of sockets do not lead to regular files.
        for (const QString &fd : QDir(u"/proc/self/fd"_qs).entryList(QDir::Files | QDir::System)) {
            sockaddr_in peer {};
            socklen_t peerLen = sizeof peer;
            // Both ports are in network byte order and compare directly. Shutting down just the
            // write side leaves reading open, so the loss is first noticed by the next send.
            if (::getpeername(fd.toInt(), reinterpret_cast<sockaddr *>(&peer), &peerLen) == 0
                && peer.sin_family == AF_INET && peer.sin_port == addr.sin_port
                && ::shutdown(fd.toInt(), SHUT_WR) == 0)
                ++shut;
        }
        // Exactly one match proves that the link's socket was hit and no other.
        QCOMPARE(shut, 1);
        // The failure is known within the call: it returns false, and notice and state have
        // changed by the time it does.
        QVERIFY(!f.link.sendLine(u"CS_GPRSMSG D1,AB"_qs));
        QCOMPARE(f.notices, QStringList {u"错误|发送数据失败，连接已断开"_qs});
        QVERIFY(!f.link.isConnected());
        ::close(listener);
    }

    void connectFailureIsSilent()
    {
        quint16 port;
        {
            // The peer takes a free port and gives it up at the end of the scope, so the connect
            // below finds nobody listening.
            MonitorPeer gone;
            port = gone.port();
        }
        Fixture f;
        f.connectAndWait(u"127.0.0.1"_qs, port);
        QVERIFY(!f.link.isConnected());
        QVERIFY(f.notices.isEmpty());
        QCOMPARE(f.state.loginResult, -1);
        // The watchdog runs although the connect failed, and no notice was shown.
        QVERIFY(f.link.watchdogTimer()->isActive());
    }

    void receivedFraming_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("closedByClient");
        QTest::newRow("two lines in one segment")
            << QList<QByteArray> {"SC_OK\r\nCS_CONTEST\r\n"}
            << QStringList {u"SC_OK"_qs, u"CS_CONTEST"_qs} << false;
        QTest::newRow("line split across segments")
            << QList<QByteArray> {"SS_INVALID_CMD ab", "cd\r\n"}
            << QStringList {u"SS_INVALID_CMD abcd"_qs} << false;
        QTest::newRow("GBK text") << QList<QByteArray> {gbk::encode(u"SC_REPLAY D1,成功\r\n"_qs)}
                                  << QStringList {u"SC_REPLAY D1,成功"_qs} << false;
        // The framer reports an empty line here, as its own test shows; on the way to the handler
        // such lines are left out.
        QTest::newRow("CR LF alone is skipped") << QList<QByteArray> {"SC_OK\r\n\r\nKEPT\r\n"}
                                                << QStringList {u"SC_OK"_qs, u"KEPT"_qs} << false;
        // The zero byte comes first, so nothing remains of this line and it is dropped like a
        // blank one.
        QTest::newRow("line cut to nothing is skipped")
            << QList<QByteArray> {QByteArray("\0XY\r\nSC_OK\r\n", 12)} << QStringList {u"SC_OK"_qs}
            << false;
        QTest::newRow("zero byte cuts")
            << QList<QByteArray> {QByteArray("AB\0CD\r\n", 7)} << QStringList {u"AB"_qs} << false;
    }
    void receivedFraming()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        QFETCH(bool, closedByClient);
        MonitorPeer peer;
        Fixture f;
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        // The client's connect can finish before the peer has accepted. Waiting for the count
        // makes sure there is a connection to send on.
        QTRY_COMPARE(peer.connections(), 1);
        for (const QByteArray &c : chunks) {
            peer.send(c);
            // The pause runs the event loop and gives the client time to read this chunk before
            // the next one is sent.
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
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send("SC_OK\r\nSS_INVALID_CMD tail");
        QTest::qWait(30);
        // The tail has no CR LF. The close turns it into a last line, which must arrive behind the
        // complete one.
        peer.closeClient();
        QTRY_COMPARE(f.lines, (QStringList {u"SC_OK"_qs, u"SS_INVALID_CMD tail"_qs}));
        QTRY_VERIFY(!f.link.isConnected());
    }

    void overlongLineIsCapped()
    {
        MonitorPeer peer;
        Fixture f;
        f.link.setLineCap(1000);
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send("SS_INVALID_CMD " + QByteArray(200000, 'x') + "\r\nSC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 2);
        // The command and its space take 15 characters, so 985 of the 200000 x remain. The line
        // after it shows that the excess was skipped up to its CR LF.
        QCOMPARE(f.lines[0].size(), 1000);
        QCOMPARE(f.lines[1], u"SC_OK"_qs);
    }

    void keepAlive()
    {
        MonitorPeer peer;
        Fixture f;
        // The first interval paces the keep-alive line. The other two drive the watchdog and are
        // too long to interfere.
        f.link.setIntervals(100, 10000, 180000);
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        // Two lines in a row show that the timer repeats. The test never sets loggedIn, so
        // keep-alive does not wait for a login.
        QTRY_VERIFY(peer.received().value(0).startsWith("CS_CONTEST\r\nCS_CONTEST\r\n"));
        f.link.stopSupervision();
        QVERIFY(!f.link.keepAliveTimer()->isActive());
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
        f.connectAndWait(f.state.serverAddress, f.state.monitorPort);
        QTRY_COMPARE(peer.connections(), 1);
        f.state.loggedIn = true;
        // Silence is measured from a received line, so one must arrive before the watchdog has
        // anything to count from.
        peer.send("SC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 1);
        // Silence: the watchdog reconnects and logs in again with the same credentials.
        QTRY_COMPARE(peer.connections(), 2);
        const QByteArray relogin = "CS_RELOGIN " + cipher.encryptToHex(u"demo"_qs).toLatin1() + ","
            + cipher.encryptToHex(u"demo123"_qs).toLatin1() + ",2018.138\r\n";
        // Index 1 is the second connection. The re-login must be the first thing sent on it.
        QTRY_COMPARE(peer.received().value(1), relogin);
        QVERIFY(f.notices.contains(u"提示|连接读取数据超时，系统将尝试重新连接"_qs));
        QVERIFY(f.statuses.contains(u"状态：连接断开"_qs));
        QVERIFY(f.statuses.contains(u"状态：连接已断开，正在尝试第 2 次连接"_qs));
        QTRY_COMPARE(f.statuses.last(), u"状态：正常"_qs);
        QTRY_VERIFY(peer.clientClosed() == false);
        // Nothing received on the new connection yet: no further reconnect.
        QTest::qWait(500);
        // The wait of 500 ms exceeds the 300 ms and 50 ms set above, so a watchdog that counted
        // from the connect would have struck by now.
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
        f.connectAndWait(f.state.serverAddress, first->port());
        QTRY_COMPARE(first->connections(), 1);
        f.state.loggedIn = true;
        first->send("SC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 1);
        // A reconnect reads the port from the state, not from the last connect. It is changed
        // before the peer goes away, so that the attempt set off by the loss already meets the
        // dead port.
        f.state.monitorPort = deadPort;
        first.reset();
        // The silence reconnect fails (nothing listens) ...
        QTRY_VERIFY(f.notices.contains(u"提示|连接读取数据超时，系统将尝试重新连接"_qs));
        QTRY_VERIFY(f.statuses.contains(u"状态：连接已断开，正在尝试第 2 次连接"_qs));
        QVERIFY(!f.link.isConnected());
        // ... and is tried again once the server is back.
        MonitorPeer second;
        // No call to the link is made here: the next retry has to pick up the new port by itself.
        f.state.monitorPort = second.port();
        QTRY_COMPARE(second.connections(), 1);
        QTRY_VERIFY(second.received().value(0).startsWith("CS_RELOGIN "));
    }

    void watchdogIdleWhenNotLoggedIn()
    {
        MonitorPeer peer;
        Fixture f;
        f.link.setIntervals(600000, 30, 100);
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send("SC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 1);
        // Four times the 100 ms limit. A line was received, so the missing login is what keeps the
        // watchdog from reconnecting.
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
            // The handler replaces the connection while the lines of the old one are still being
            // handed out. The flag keeps this to one reconnect.
            if (!reconnected && l == u"RECONNECT"_qs) {
                reconnected = true;
                f.link.connectMonitor(u"127.0.0.1"_qs, peer.port());
                // The new connection delivers before this handler returns.
                QTRY_COMPARE(peer.connections(), 2);
                peer.send("NEW\r\n");
                // The one pending line is NEW: connectMonitor has thrown away DROPPED, which came
                // over the old connection.
                QTRY_COMPARE(f.link.pendingLines(), 1);
            }
        });
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send("RECONNECT\r\nDROPPED\r\n");
        QTRY_COMPARE(f.lines, (QStringList {u"RECONNECT"_qs, u"NEW"_qs}));
    }

    // The receive time is read at most every few milliseconds, but after a reconnect reset it
    // the next line always sets it again.
    void receiveTimeAfterReconnect()
    {
        MonitorPeer peer;
        Fixture f;
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        // The time is invalid until a line arrives; a connection alone does not set it.
        QVERIFY(!f.link.lastReceive().isValid());
        peer.send("CS_GPSPOS a,b,c,d\r\n");
        QTRY_COMPARE(f.lines.size(), 1);
        QVERIFY(f.link.lastReceive().isValid());
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 2);
        // The new connection must not inherit the old time, or the watchdog would count silence
        // from before the reconnect.
        QVERIFY(!f.link.lastReceive().isValid());
        peer.send("CS_GPSPOS a,b,c,d\r\n");
        QTRY_COMPARE(f.lines.size(), 2);
        QVERIFY(f.link.lastReceive().isValid());
        QVERIFY(qAbs(f.link.lastReceive().msecsTo(QDateTime::currentDateTime())) < 1000);
    }

    void garbageDoesNotStopTheDrain()
    {
        MonitorPeer peer;
        LoginState state;
        MonitorLink link(&state);
        // Records just the notification text, which lets the test count how many of the four lines
        // the dispatcher reported.
        struct Sink : NotifySink
        {
            QStringList n;
            void notify(const QString &, const QString &t) override { n << t; }
            void appendLog(const QString &) override { }
        } sink;
        Dispatcher dispatcher(&state, nullptr, &sink);
        link.setLineHandler([&](const QString &l) { dispatcher.handleLine(l); });
        link.connectMonitor(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.send(QByteArray(
            "\xff\xfe\x81 ,,,\r\n\x01\x02\r\nSS_INVALID_CMD \x81\r\nSS_INVALID_CMD ok\r\n"));
        // The first two lines are garbage without a known command and raise no notification. Both
        // SS_INVALID_CMD lines do, the one with a broken GBK byte included.
        QTRY_COMPARE(sink.n.size(), 2);
        QCOMPARE(sink.n[1], u"ok"_qs);
        QVERIFY(link.lastReceive().isValid());
    }
    void serverCloseReconnectsAtOnce()
    {
        MonitorPeer peer;
        LoginState state;
        MonitorLink link(&state);
        FleetModel fleet;
        QStringList notices;
        Dispatcher dispatcher(&state, &fleet, nullptr);
        // Closes the loop from the received login reply to the state: without it loggedIn would
        // stay unset and the later close would not lead to a reconnect.
        QObject::connect(&dispatcher, &Dispatcher::loginReplied, &link,
            [&state](const LoginReply &reply) { state.applyReply(reply); });
        link.setLineHandler([&](const QString &l) { dispatcher.handleLine(l); });
        QObject::connect(&link, &MonitorLink::notice, &link,
            [&](const QString &t, const QString &s) { notices << t + u'|' + s; });
        // The first CS_INFO line names just the group, the second puts a vehicle into it. The same
        // list answers the login and the re-login, so it is applied twice.
        const QByteArray list = "CS_LOGINREPLAY 2,3,0\r\n"
            + gbk::encode(
                u"CS_INFO G1,0,一队\r\n"
                "CS_INFO G1,0,一队,V1,豫A00001,139,D1,2024-01-01_10:00:00,0,0,0,0,,113.6,34.7\r\n"_qs)
            + "CS_LOGINEND";
        peer.answer("$WGX,LOGIN,", list);
        peer.answer("CS_RELOGIN ", list);
        TextCipher cipher;
        link.setCipher(cipher);
        link.setIntervals(600000, 600000, 600000);
        state.serverAddress = u"127.0.0.1"_qs;
        state.monitorPort = peer.port();
        state.userName = u"demo"_qs;
        state.password = u"demo123"_qs;
        link.connectMonitor(state.serverAddress, state.monitorPort);
        QTRY_VERIFY(!link.isConnecting());
        // Unlike Fixture::logIn, this goes through the real exchange, and loggedIn is set by the
        // reply.
        QVERIFY(link.sendLine(MonitorLink::loginLine(cipher, state.userName, state.password)));
        QTRY_COMPARE(fleet.vehicleCount(), 1);
        QVERIFY(state.loggedIn);
        // The place is not part of the list. If it is still there after the second list, the
        // vehicle was updated and not made anew.
        fleet.vehicleByDevice(u"D1"_qs)->place = u"郑州"_qs;

        // The server restarts: no waiting for the watchdog's silence.
        peer.closeClient();
        QTRY_COMPARE(peer.connections(), 2);
        QTRY_VERIFY(peer.received().value(1).startsWith(
            "CS_RELOGIN " + cipher.encryptToHex(u"demo"_qs).toLatin1()));
        QCOMPARE(notices, QStringList {QString::fromUtf16(LostText)});
        QTRY_VERIFY(link.lastReceive().isValid());
        // Waits until the second list has been handled, so that the checks below do not look at
        // the fleet half way through.
        QTRY_COMPARE(link.pendingLines(), 0);
        // The fleet survives: the list sent again updates in place.
        QCOMPARE(fleet.vehicleCount(), 1);
        QCOMPARE(fleet.groupNames(), QStringList {u"一队"_qs});
        QCOMPARE(fleet.vehicleByDevice(u"D1"_qs)->place, u"郑州"_qs);
        QVERIFY(link.isConnected());
    }

    void backoff_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("delay");
        // No failure yet means no delay. After that the delay starts at the base and doubles with
        // each failure: 1000 * 2^5 = 32000 for 6, while 7 would give 64000 and is held at 60000.
        QTest::newRow("first loss") << 0 << 0;
        QTest::newRow("1") << 1 << 1000;
        QTest::newRow("2") << 2 << 2000;
        QTest::newRow("3") << 3 << 4000;
        QTest::newRow("6") << 6 << 32000;
        QTest::newRow("7") << 7 << 60000;
        // Doubling 39 times would not fit into an int, so the limit has to take hold before the
        // value overflows.
        QTest::newRow("40") << 40 << 60000;
    }
    void backoff()
    {
        QFETCH(int, failures);
        QTEST(MonitorLink::backoffDelayMs(failures, 1000, 60000), "delay");
    }

    void failingReconnectBacksOff()
    {
        quint16 deadPort;
        {
            MonitorPeer gone;
            deadPort = gone.port();
        }
        auto first = std::make_unique<MonitorPeer>();
        Fixture f;
        // Small values keep the test short: the fifth attempt comes about 40 + 80 + 160 = 280 ms
        // after the loss.
        f.link.setBackoff(40, 160);
        f.logIn(first->port());
        QTRY_COMPARE(first->connections(), 1);
        first->send("SC_OK\r\n");
        QTRY_COMPARE(f.lines.size(), 1);
        // Set before the peer is destroyed, because the first reconnect follows the loss without
        // delay.
        f.state.monitorPort = deadPort;
        first.reset();
        // At once, then after 40, 80, 160, 160 ms ...
        QTRY_VERIFY(f.statuses.contains(u"状态：连接已断开，正在尝试第 5 次连接"_qs));
        // Several attempts have failed by now, but the user is told of the loss once.
        QCOMPARE(f.notices.count(QString::fromUtf16(LostText)), 1);
        QVERIFY(f.statuses.contains(u"状态：连接断开"_qs));
        // This is the notice for sending while disconnected. Its absence shows that no re-login
        // was tried on a failed connection.
        QVERIFY(!f.notices.contains(u"错误|连接已经断开系统将再次尝试连接！"_qs));
        MonitorPeer second;
        f.state.monitorPort = second.port();
        QTRY_COMPARE(second.connections(), 1);
        QTRY_VERIFY(second.received().value(0).startsWith("CS_RELOGIN "));
        // Lost again before any line arrived: retried after the delay, without a second notice.
        second.closeClient();
        QTRY_COMPARE(second.connections(), 2);
        QCOMPARE(f.notices.count(QString::fromUtf16(LostText)), 1);
        // Stopping the session ends the retries.
        f.state.loggedIn = false;
        f.link.stopSupervision();
        second.closeClient();
        // Longer than the largest delay of 160 ms, so a retry still waiting would show in the
        // count.
        QTest::qWait(400);
        QCOMPARE(second.connections(), 2);
    }

    void closeWhileNotLoggedInStaysClosed()
    {
        MonitorPeer peer;
        Fixture f;
        f.connectAndWait(u"127.0.0.1"_qs, peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        peer.closeClient();
        QTRY_VERIFY(!f.link.isConnected());
        QTest::qWait(200);
        // The first reconnect after a loss has no delay, so within the 200 ms it would have been
        // seen if the link had tried one.
        QCOMPARE(peer.connections(), 1);
        QVERIFY(f.notices.isEmpty());
    }

    void floodBeyondQueueCapDropsTheConnection()
    {
        MonitorPeer peer;
        peer.answer("CS_RELOGIN ", "SC_OK");
        Fixture f;
        constexpr qsizetype cap = 64 * 1024;
        f.link.setQueueCap(cap);
        f.logIn(peer.port());
        QTRY_COMPARE(peer.connections(), 1);
        QByteArray flood;
        // The lines hold 388890 characters, which is 777780 bytes at two per character in the
        // queue and far beyond the cap of 65536.
        for (int i = 0; i < 20000; ++i)
            flood += "SS_INVALID_CMD " + QByteArray::number(i) + "\r\n";
        peer.send(flood);
        // The main thread is held up: nothing drains while the flood arrives.
        for (QDeadlineTimer d(10000); !peer.clientClosed() && !d.hasExpired();)
            QThread::msleep(10);
        QVERIFY(peer.clientClosed());
        // The block that would go over the cap is refused, so the count never passes it; what was
        // accepted before is still there.
        QVERIFY(f.link.pendingBytes() <= cap);
        QVERIFY(f.link.pendingBytes() > 0);
        // What was queued is handled, then the link comes back with a re-login.
        QTRY_COMPARE(peer.connections(), 2);
        QTRY_VERIFY(peer.received().value(1).startsWith("CS_RELOGIN "));
        // Some of the flood is lost, but from the end: the first line is there, and SC_OK, the
        // answer to the re-login, comes last.
        QVERIFY(f.lines.size() < 20000);
        QCOMPARE(f.lines.value(0), u"SS_INVALID_CMD 0"_qs);
        QCOMPARE(f.notices, QStringList {u"提示|接收数据过多，连接已断开，系统将尝试重新连接"_qs});
        QTRY_COMPARE(f.lines.last(), u"SC_OK"_qs);
    }

    void nameResolutionIsBounded()
    {
        // Holds the resolver until the test lets it go. The limit of 20 seconds in tryAcquire
        // keeps a failing test from hanging.
        QSemaphore release;
        auto finished = std::make_shared<std::atomic<bool>>(false);
        ClientSocket::setNameResolver([&release, finished](const char *host, const char *service,
                                          const addrinfo *hints, addrinfo **out) {
            release.tryAcquire(1, 20000);
            const int rc = ::getaddrinfo(host, service, hints, out);
            *finished = true;
            return rc;
        });
        // The timeout of 200 ms has to cover the name lookup as well, although getaddrinfo()
        // itself cannot be interrupted.
        const auto socket = ClientSocket::connectTo(u"slow.invalid"_qs, 7101, 200);
        // Read before the release: if connectTo had waited for the resolver, the flag would
        // already be true.
        const bool finishedEarly = *finished;
        release.release();
        // The resolver still uses the semaphore on this stack, so the test must not leave before
        // it has finished.
        QTRY_VERIFY(*finished);
        // Put back before the remaining checks, since a failed QVERIFY returns at once and would
        // leave the resolver to later tests.
        ClientSocket::setNameResolver({});
        QVERIFY(!socket->isConnected());
        QVERIFY(!finishedEarly);
    }

    // A connect waits on a worker: the caller goes on while the name is still being resolved,
    // and a connect given up before it ends leaves nothing behind.
    void connectDoesNotHoldTheCaller()
    {
        MonitorPeer peer;
        QSemaphore release;
        // Each release() lets one lookup through, so the test decides when a connect may go on.
        ClientSocket::setNameResolver([&release](const char *host, const char *service,
                                          const addrinfo *hints, addrinfo **out) {
            release.tryAcquire(1, 20000);
            return ::getaddrinfo(host, service, hints, out);
        });
        Fixture f;
        // Long enough that a connect held in the resolver is not ended by its own timeout.
        f.link.setConnectTimeoutMs(20000);
        QList<bool> outcomes;
        const auto record = [&outcomes](bool connected) { outcomes << connected; };
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port(), &f.link, record);
        QVERIFY(f.link.isConnecting());
        QVERIFY(!f.link.isConnected());
        release.release();
        QTRY_COMPARE(outcomes, QList<bool> {true});
        QVERIFY(f.link.isConnected());
        QCOMPARE(peer.connections(), 1);

        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port(), &f.link, record);
        // Closing gives up the attempt while its worker is still in the resolver. The release
        // below then lets that worker run to its end.
        f.link.close();
        QVERIFY(!f.link.isConnecting());
        release.release();
        // The worker's connection is made, then dropped unused.
        QTRY_COMPARE(peer.connections(), 2);
        QTRY_VERIFY(peer.clientClosed());
        // The list is unchanged: a connect that was given up reports neither success nor failure.
        QCOMPARE(outcomes, QList<bool> {true});
        QVERIFY(!f.link.isConnected());

        // An asker that has gone is not called.
        auto asker = std::make_unique<QObject>();
        f.link.connectMonitor(u"127.0.0.1"_qs, peer.port(), asker.get(), record);
        // Destroyed before the release, so the connect is sure to end after its asker has gone.
        // The connection itself is still kept.
        asker.reset();
        release.release();
        QTRY_COMPARE(peer.connections(), 3);
        QTRY_VERIFY(!f.link.isConnecting());
        QVERIFY(f.link.isConnected());
        QCOMPARE(outcomes, QList<bool> {true});
        ClientSocket::setNameResolver({});
    }

    // Lines a full socket does not take wait on the writer thread: the caller goes on at once,
    // and what becomes of them follows the connection.
    void waitingLines_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("notice");
        QTest::newRow("the server reads again") << u"read"_qs << QString();
        QTest::newRow("the server stays stalled")
            << u"stall"_qs << u"错误|发送数据超时，连接已断开"_qs;
        QTest::newRow("the link abandons the connection") << u"abandon"_qs << QString();
    }
    void waitingLines()
    {
        QFETCH(QString, then);
        QFETCH(QString, notice);
        sockaddr_in addr {};
        const int listener = silentListener(addr, 4096);
        QVERIFY(listener >= 0);
        Fixture f;
        // The stalled case needs the timeout to strike soon. In the others a minute keeps it out
        // of the way, so that the reading or the abandoning decides.
        f.link.setSendTimeoutMs(then == u"stall" ? 1000 : 60000);
        f.connectAndWait(u"127.0.0.1"_qs, ntohs(addr.sin_port));
        QVERIFY(f.link.isConnected());
        QByteArray expected;
        // Sends until the kernel's buffers are full and a line has to wait. How many lines that
        // takes depends on the system, so the count is just an upper bound.
        for (int i = 0; i < 1000 && f.link.pendingWriteBytes() == 0; ++i) {
            const QByteArray line
                = "CS_SENDMSG D" + QByteArray::number(i) + ',' + QByteArray(65536, 'x');
            QVERIFY(f.link.sendLine(QString::fromLatin1(line)));
            expected += line + "\r\n";
        }
        QVERIFY(f.link.pendingWriteBytes() > 0);
        QVERIFY(f.link.sendLine(u"CS_CONTEST"_qs)); // behind the one that waits
        expected += "CS_CONTEST\r\n";
        // Told nothing yet: the calls returned while their lines still wait.
        QVERIFY(f.notices.isEmpty());

        if (then == u"read") {
            const int c = ::accept(listener, nullptr, nullptr);
            QByteArray got;
            char buffer[65536];
            // The event loop does not run in here, so the waiting lines can arrive only if the
            // writer thread sends them by itself. The poll limit turns missing bytes into a failed
            // comparison instead of a hang.
            while (got.size() < expected.size()) {
                pollfd p {c, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0)
                    break;
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                got.append(buffer, n);
            }
            ::close(c);
            // The sizes are compared first because they make a readable message; the arrays are
            // far too long to print.
            QCOMPARE(got.size(), expected.size());
            QVERIFY(got == expected); // in the order they were sent
            QCOMPARE(f.link.pendingWriteBytes(), 0);
        } else if (then == u"stall") {
            QTRY_COMPARE(f.notices, QStringList {notice});
            QVERIFY(!f.link.isConnected());
            QCOMPARE(f.link.pendingWriteBytes(), 0);
        } else {
            // Abandoning empties the count at once and without a notice.
            f.link.abandon();
            QCOMPARE(f.link.pendingWriteBytes(), 0);
            // The next connection's line goes out after the writer let the old one go, and
            // nothing of the old one is told.
            MonitorPeer peer;
            f.connectAndWait(u"127.0.0.1"_qs, peer.port());
            QVERIFY(f.link.sendLine(u"CS_CONTEST"_qs));
            QTRY_COMPARE(peer.received().value(0), QByteArray("CS_CONTEST\r\n"));
        }
        if (notice.isEmpty())
            QCOMPARE(f.notices, QStringList());
        ::close(listener);
    }

    void stuckSendClosesTheConnection()
    {
        // A server that accepts nothing and reads nothing: the kernel completes the handshake,
        // then the buffers fill up.
        sockaddr_in addr {};
        const int listener = silentListener(addr, 4096);
        QVERIFY(listener >= 0);

        Fixture f;
        // A short limit, so that the refusal comes long before the rescuer's 15 seconds are over.
        f.link.setSendTimeoutMs(200);
        f.connectAndWait(u"127.0.0.1"_qs, ntohs(addr.sin_port));
        QVERIFY(f.link.isConnected());
        // Should sending block for good, the server starts reading after a while so the test
        // fails instead of hanging.
        std::atomic<bool> done {false};
        // Works on the plain listener, without the event loop, because the main thread may be the
        // one that is blocked.
        std::thread rescuer([&] {
            for (QDeadlineTimer d(15000); !done && !d.hasExpired();)
                QThread::msleep(10);
            if (done)
                return;
            const int c = ::accept(listener, nullptr, nullptr);
            char buffer[65536];
            while (!done) {
                // The short poll lets the thread notice done even when no more data comes.
                pollfd p {c, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0 && ::recv(c, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
            ::close(c);
        });
        const QString line = u"CS_SENDMSG D1,"_qs + QString(65536, u'x');
        bool sent = true;
        // Ends at the first refused line. The count bounds the test to about 65 MB.
        for (int i = 0; i < 1000 && sent; ++i)
            sent = f.link.sendLine(line);
        // Set before join(), which would otherwise wait for a thread that itself waits for this
        // flag. The checks follow the join, because returning early with the thread still running
        // would end the process.
        done = true;
        rescuer.join();
        ::close(listener);
        QVERIFY(!sent);
        QVERIFY(!f.link.isConnected());
        QCOMPARE(f.notices, QStringList {u"错误|发送数据超时，连接已断开"_qs});
    }
};

// A QCoreApplication is enough here: it supplies the event loop that the signals, the timers and
// the QTRY checks run on.
QTEST_GUILESS_MAIN(tst_MonitorLink)
#include "tst_monitorlink.moc"

// The fault matrix: the client's own login sequence, monitoring link, dispatcher and fleet model
// against the simulator's drills. The fleet must keep its state through every fault, and the
// link must end up logged in again wherever the server comes back.
#include "../fleetsim/fleetsimharness.h"
#include "../support/loginwait.h"
#include "app/session.h"
#include "fleet/fleetmodel.h"
#include "link/monitorlink.h"

#include <QSignalSpy>

namespace {

// The position reports the fleet has announced since the counter was made.
struct ReportCount : QObject
{
    explicit ReportCount(FleetModel &fleet)
    {
        connect(&fleet, &FleetModel::positionsReported, this,
            [this](const PositionReports &reports) { count += int(reports.size()); });
    }
    int count = 0;
};

// Link behaviour that comes with the hardening of the link itself; these checks are skipped
// until it is in (set to true at integration).
constexpr bool BlankLinesSkipped = true; // a blank line no longer closes the connection
constexpr bool ReconnectsAtOnce = true; // a close while logged in reconnects without the watchdog
constexpr bool SendIsBounded = true; // a send to a peer that stopped reading gives up

constexpr int Vehicles = 20;
const QString Admin = QStringLiteral("admin");
const QString AdminPassword = QStringLiteral("admin123");

// The client's session as the main window holds it, with its own program folder.
struct Client
{
    QTemporaryDir home;
    std::unique_ptr<Session> session;
    QStringList notices;
    int listsCompleted = 0;

    explicit Client(const FleetSimProcess &sim, int httpTimeoutSeconds = 5)
    {
        QFile config(home.filePath(QStringLiteral("config.properties")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(
                "[sys]\r\nserverip=127.0.0.1\r\nserverport=" + QByteArray::number(sim.monitorPort)
                + "\r\ndbserverport=" + QByteArray::number(sim.queryPort) + "\r\nhttptimeout="
                + QByteArray::number(httpTimeoutSeconds) + "\r\nconnecttimeout=2\r\n");
        }
        config.close();
        session = std::make_unique<Session>(home.path() + u'/');
        session->loginSequence().setWaitMs(10000);
        QObject::connect(session.get(), &Session::notice, session.get(),
            [this](const QString &title, const QString &text) { notices << title + u'|' + text; });
        QObject::connect(&fleet(), &FleetModel::vehicleListComplete, session.get(),
            [this] { ++listsCompleted; });
    }

    LoginOutcome logIn(const QString &user, const QString &password)
    {
        return loginAndWait(*session, user, password);
    }
    FleetModel &fleet() const { return *session->fleet(); }
    MonitorLink &link() const { return *session->monitor(); }

    QStringList devices() const
    {
        QStringList out;
        for (const VehicleRecord *v : fleet().vehicles())
            out << v->deviceNo;
        out.sort();
        return out;
    }
};

int count(const QByteArray &log, const QByteArray &what)
{
    return int(log.count(what));
}

} // namespace

class tst_FaultMatrix : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_runs = 0;
    QStringList m_cleanDevices;

    bool startSim(FleetSimProcess &sim, const QStringList &drills)
    {
        return sim.start(m_dir.filePath(QStringLiteral("sim%1.sqlite").arg(++m_runs)),
            QStringList {QStringLiteral("--vehicles"), QString::number(Vehicles),
                QStringLiteral("--period"), QStringLiteral("0.3"), QStringLiteral("--no-outages")}
                + drills);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        FleetSimProcess sim;
        QVERIFY(startSim(sim, {}));
        Client client(sim);
        QCOMPARE(int(client.logIn(Admin, AdminPassword).kind), int(LoginOutcome::Kind::Success));
        QTRY_VERIFY_WITH_TIMEOUT(client.listsCompleted > 0, 10000);
        m_cleanDevices = client.devices();
        QCOMPARE(m_cleanDevices.size(), Vehicles);
    }

    // The stream arrives in pieces or with junk between the lines: the list is whole, nothing
    // else joins it, and the positions keep coming.
    void listArrivesWhole_data()
    {
        QTest::addColumn<QStringList>("drills");
        QTest::newRow("1-byte slices") << QStringList {QStringLiteral("--byte-slices")};
        QTest::newRow("garbage lines")
            << QStringList {QStringLiteral("--garbage-every"), QStringLiteral("3")};
        QTest::newRow("split writes and garbage") << QStringList {QStringLiteral("--split-writes"),
            QStringLiteral("--garbage-every"), QStringLiteral("2")};
    }
    void listArrivesWhole()
    {
        QFETCH(QStringList, drills);
        FleetSimProcess sim;
        QVERIFY(startSim(sim, drills));
        Client client(sim);
        QCOMPARE(int(client.logIn(Admin, AdminPassword).kind), int(LoginOutcome::Kind::Success));
        QTRY_VERIFY_WITH_TIMEOUT(client.listsCompleted > 0, 15000);
        QCOMPARE(client.devices(), m_cleanDevices);
        ReportCount positions(client.fleet());
        QTRY_VERIFY_WITH_TIMEOUT(positions.count >= Vehicles, 15000);
        QCOMPARE(client.devices(), m_cleanDevices);
        QVERIFY(client.link().isConnected());
        QCOMPARE(count(sim.log(), " connected"), 1);
    }

    void blankLinesAreSkipped()
    {
        if (!BlankLinesSkipped)
            QSKIP(
                "a blank line still closes the connection; enable with the link fix that skips it");
        FleetSimProcess sim;
        QVERIFY(startSim(sim, {QStringLiteral("--blank-every"), QStringLiteral("3")}));
        Client client(sim);
        QCOMPARE(int(client.logIn(Admin, AdminPassword).kind), int(LoginOutcome::Kind::Success));
        QTRY_VERIFY_WITH_TIMEOUT(client.listsCompleted > 0, 15000);
        ReportCount positions(client.fleet());
        QTRY_VERIFY_WITH_TIMEOUT(positions.count >= Vehicles, 15000);
        QCOMPARE(client.devices(), m_cleanDevices);
        QVERIFY(client.link().isConnected());
        QCOMPARE(count(sim.log(), " connected"), 1);
        QCOMPARE(client.notices, QStringList());
    }

    // The connection ends or goes quiet while logged in: a notice, a new connection with the
    // re-login line, and a fleet that never loses a vehicle on the way.
    void dropKeepsTheFleet_data()
    {
        QTest::addColumn<QStringList>("drills");
        QTest::addColumn<bool>("needsWatchdog"); // recovery that only the watchdog brings
        QTest::newRow("connection reset")
            << QStringList {QStringLiteral("--reset-after"), QStringLiteral("2")} << false;
        QTest::newRow("orderly close")
            << QStringList {QStringLiteral("--close-after-lines"), QStringLiteral("150")} << false;
        QTest::newRow("half a line, then the close")
            << QStringList {QStringLiteral("--half-line-after"), QStringLiteral("150")} << false;
        QTest::newRow("silence") << QStringList {QStringLiteral("--silent-after"),
            QStringLiteral("2")} << true;
    }
    void dropKeepsTheFleet()
    {
        QFETCH(QStringList, drills);
        QFETCH(bool, needsWatchdog);
        FleetSimProcess sim;
        QVERIFY(startSim(sim, drills));
        Client client(sim);
        if (needsWatchdog || !ReconnectsAtOnce)
            client.link().setIntervals(600000, 100, 1000); // silence limit 1 s instead of 180 s
        QCOMPARE(int(client.logIn(Admin, AdminPassword).kind), int(LoginOutcome::Kind::Success));
        QTRY_VERIFY_WITH_TIMEOUT(client.listsCompleted > 0, 15000);
        QCOMPARE(client.devices(), m_cleanDevices);

        // Every 20 ms until the server has the re-login: the fleet never shrinks or grows.
        QDeadlineTimer deadline(20000);
        while (!sim.log().contains("recv CS_RELOGIN ") && !deadline.hasExpired()) {
            QTest::qWait(20);
            QCOMPARE(client.fleet().vehicleCount(), Vehicles);
        }
        QVERIFY2(sim.log().contains("recv CS_RELOGIN "), "the client did not log in again");
        QVERIFY(!client.notices.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(client.link().isConnected(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(client.listsCompleted > 1, 15000);
        QCOMPARE(client.devices(), m_cleanDevices);
        QVERIFY(client.session->state().loggedIn);
    }

    void reconnectsAtOnce()
    {
        if (!ReconnectsAtOnce)
            QSKIP("after a close the link waits for the watchdog; enable with the immediate "
                  "reconnect");
        FleetSimProcess sim;
        QVERIFY(startSim(sim, {QStringLiteral("--reset-after"), QStringLiteral("2")}));
        Client client(sim);
        QCOMPARE(int(client.logIn(Admin, AdminPassword).kind), int(LoginOutcome::Kind::Success));
        // Default intervals: 180 s of silence before the watchdog would act.
        QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains("recv CS_RELOGIN "), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(client.fleet().vehicleCount(), Vehicles, 5000);
        QCOMPARE(client.devices(), m_cleanDevices);
    }

    void refusedLogin_data()
    {
        QTest::addColumn<QStringList>("drills");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password")
            << QStringList() << QStringLiteral("wrong") << int(LoginOutcome::Kind::Refused)
            << QStringLiteral("用户名或密码错误");
        QTest::newRow("code 1") << QStringList {QStringLiteral("--login-code"), QStringLiteral("1")}
                                << AdminPassword << int(LoginOutcome::Kind::Error)
                                << QStringLiteral("用户或密码错误请重新登录！");
        QTest::newRow("code 3 every time")
            << QStringList {QStringLiteral("--login-code"), QStringLiteral("3")} << AdminPassword
            << int(LoginOutcome::Kind::Error) << QStringLiteral("登录失败！");
    }
    void refusedLogin()
    {
        QFETCH(QStringList, drills);
        QFETCH(QString, password);
        QFETCH(int, kind);
        QFETCH(QString, message);
        FleetSimProcess sim;
        QVERIFY(startSim(sim, drills));
        Client client(sim);
        const LoginOutcome outcome = client.logIn(Admin, password);
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.message, message);
        QTest::qWait(300); // anything the server might still send
        QCOMPARE(client.fleet().vehicleCount(), 0);
        // And the next attempt with a sound server and password works.
        FleetSimProcess good;
        QVERIFY(startSim(good, {}));
        Client again(good);
        QCOMPARE(int(again.logIn(Admin, AdminPassword).kind), int(LoginOutcome::Kind::Success));
    }

    // The settings query at login against a service that is slow, broken or mute.
    void queryService_data()
    {
        QTest::addColumn<QStringList>("drills");
        QTest::addColumn<int>("timeoutSeconds");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("slow, within the time-out")
            << QStringList {QStringLiteral("--query-delay"), QStringLiteral("0.5")} << 5 << true;
        QTest::newRow("slower than the time-out")
            << QStringList {QStringLiteral("--query-delay"), QStringLiteral("3")} << 1 << false;
        QTest::newRow("HTML error page")
            << QStringList {QStringLiteral("--query-fault"), QStringLiteral("html")} << 5 << false;
        QTest::newRow("empty reply")
            << QStringList {QStringLiteral("--query-fault"), QStringLiteral("empty")} << 5 << false;
        QTest::newRow("no answer")
            << QStringList {QStringLiteral("--query-fault"), QStringLiteral("close")} << 5 << false;
    }
    void queryService()
    {
        QFETCH(QStringList, drills);
        QFETCH(int, timeoutSeconds);
        QFETCH(bool, loggedIn);
        FleetSimProcess sim;
        QVERIFY(startSim(sim, drills));
        Client client(sim, timeoutSeconds);
        const LoginOutcome outcome = client.logIn(Admin, AdminPassword);
        if (loggedIn) {
            QCOMPARE(int(outcome.kind), int(LoginOutcome::Kind::Success));
            QTRY_COMPARE_WITH_TIMEOUT(client.fleet().vehicleCount(), Vehicles, 10000);
        } else {
            QCOMPARE(int(outcome.kind), int(LoginOutcome::Kind::Error));
            QCOMPARE(outcome.message, QStringLiteral("无法连接到服务器，网络出现异常"));
            QVERIFY(!client.link().isConnected());
            QCOMPARE(client.fleet().vehicleCount(), 0);
        }
    }

    void serverStopsReading()
    {
        if (!SendIsBounded)
            QSKIP(
                "a send to a server that stops reading still blocks; enable with the bounded send");
        FleetSimProcess sim;
        QVERIFY(startSim(sim, {QStringLiteral("--stop-reading-after"), QStringLiteral("1")}));
        Client client(sim);
        QCOMPARE(int(client.logIn(Admin, AdminPassword).kind), int(LoginOutcome::Kind::Success));
        QTRY_VERIFY_WITH_TIMEOUT(client.listsCompleted > 0, 15000);
        QTest::qWait(1500);
        // Far more than the socket buffers hold: at some point the send must give up.
        const QString line = QStringLiteral("CS_CONTEST ") + QString(60000, u'x');
        bool failed = false;
        for (int i = 0; i < 2000 && !failed; ++i)
            failed = !client.link().sendLine(line);
        QVERIFY(failed);
        QVERIFY(!client.link().isConnected());
        QVERIFY(!client.notices.isEmpty());
        QCOMPARE(client.fleet().vehicleCount(), Vehicles);
    }
};

QTEST_MAIN(tst_FaultMatrix)
#include "tst_faultmatrix.moc"

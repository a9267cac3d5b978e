// The query, record and user windows end to end: request URLs and post documents byte for byte
// against a recording peer, the worker hand-over when a window closes mid-search, a reply of
// 100,000 rows, and the whole round against the simulator (a unit, a vehicle and a level-0
// user are added, and that user sees the vehicle after logging in).
#include "../link/testpeers.h"
#include "app/session.h"
#include "app/ui/appdialogs.h"
#include "core/gbk.h"
#include "core/postbody.h"
#include "fleet/fleetmodel.h"
#include "fleetsimprocess.h"
#include "queries/records.h"
#include "queries/ui/tfrmcarinfo.h"
#include "queries/ui/tfrmcompanyinfo.h"
#include "queries/ui/tfrmloginfoqy.h"
#include "queries/ui/tfrmmileageqy.h"
#include "queries/ui/tfrmqdivinfo.h"
#include "queries/ui/tfrmuseredit.h"
#include "queries/ui/tfrmuserlist.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {
QueryContext peerContext(const HttpPeer &peer, FleetModel *fleet)
{
    QueryContext c;
    c.access.serviceUrl = peer.base() + QStringLiteral("/dbserver/QueryServer");
    c.access.serverAddress = QStringLiteral("127.0.0.1");
    c.access.userName = QStringLiteral("admin");
    c.access.password = QStringLiteral("admin123");
    c.access.userHex = c.cipher.encryptToHex(c.access.userName);
    c.access.passwordHex = c.cipher.encryptToHex(c.access.password);
    c.access.userLevel = 1;
    c.access.settings.append(
        QStringLiteral("updata=") + peer.base() + QStringLiteral("/dbserver/up"));
    c.access.settings.append(
        QStringLiteral("qdivinfo=") + peer.base() + QStringLiteral("/q?car=%s&st=%s&et=%s"));
    c.fleet = fleet;
    return c;
}

QByteArray okReply(const QByteArray &extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"GBK\"?><root><resultCode>1</resultCode><msg>ok</msg>"
        + extra + "</root>";
}
} // namespace

class TestQueryUi : public QObject
{
    Q_OBJECT
    QStringList boxes;

private Q_SLOTS:
    void init()
    {
        boxes.clear();
        appdialogs::setHook([this](const appdialogs::Request &r) {
            boxes << r.text;
            return QMessageBox::No;
        });
    }
    void cleanup() { appdialogs::setHook({}); }

    void unitPostByteForByte()
    {
        HttpPeer peer;
        peer.setReply(okReply("<fid>42</fid><pid>1</pid>"));
        FleetModel fleet;
        fleet.setLoggedIn(true);
        fleet.applyVehicleInfo(u"1,0,总公司,1");
        fleet.endOfList();
        const QueryContext c = peerContext(peer, &fleet);
        auto *w = new Tfrmcompanyinfo(c);
        w->parentBox()->setCurrentIndex(0);
        // The typing filter keeps "&" and "<" out; a pasted remark is filtered the same way.
        QTest::keyClicks(w->edit(QStringLiteral("tel")), QStringLiteral("01 0&<,/'\"8"));
        QCOMPARE(w->edit(QStringLiteral("tel"))->text(), QStringLiteral("0108"));
        w->edit(QStringLiteral("companyname"))->setText(QStringLiteral("新车队"));
        w->edit(QStringLiteral("manager"))
            ->setText(QStringLiteral("A&B")); // set in code: escaped on the wire
        QVERIFY(w->save());
        QCOMPARE(peer.requests().size(), 1);
        const HttpPeer::Request r = peer.requests().first();
        QCOMPARE(r.line(),
            "POST /dbserver/up?UserName=" + c.access.userHex.toLatin1()
                + "&PassWord=" + c.access.passwordHex.toLatin1() + " HTTP/1.0");
        const QString doc = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U001</type></head>"
            "<body><pid>1</pid><companyname>新车队</companyname><manager>AB</manager>"
            "<address></address><tel>0108</tel><mobile></mobile><remark></remark></body></Root>");
        QCOMPARE(r.body, postbody::encode(gbk::encode(doc)));
        QCOMPARE(w->recordId(), 42);
        QCOMPARE(boxes, QStringList {QStringLiteral("信息保存成功")});
        QVERIFY(fleet.groupById(QStringLiteral("42")));
        QCOMPARE(
            fleet.groupById(QStringLiteral("42"))->parent, fleet.groupById(QStringLiteral("1")));
        // "保存并新增" saves (with the id) and makes the next save a new unit (no id).
        w->saveAndNew();
        QVERIFY(peer.requests().last().body.contains("%3Cfid%3E42%3C%2Ffid%3E"));
        QVERIFY(w->edit(QStringLiteral("companyname"))->text().isEmpty());
        w->edit(QStringLiteral("companyname"))->setText(QStringLiteral("二车队"));
        QVERIFY(w->save());
        QVERIFY(!peer.requests().last().body.contains("fid"));
        delete w;
    }

    void refusedSave()
    {
        HttpPeer peer;
        peer.setReply(
            gbk::encode(QStringLiteral("<root><resultCode>0</resultCode><msg>重复</msg></root>")));
        const QueryContext c = peerContext(peer, nullptr);
        auto *w = new Tfrmcarinfo(c);
        QVERIFY(!w->save()); // empty plate: no request
        QCOMPARE(boxes, QStringList {QStringLiteral("车牌号不能为空")});
        w->edit(QStringLiteral("carno"))->setText(QStringLiteral("京A1"));
        w->edit(QStringLiteral("sim"))->setText(QStringLiteral("1390"));
        w->edit(QStringLiteral("gpsno"))->setText(QStringLiteral("D1"));
        QVERIFY(w->save()); // "No" to fixing it counts as done
        QCOMPARE(boxes.last(), QStringLiteral("重复,是否重新填写？"));
        QVERIFY(peer.requests().last().body.contains("%3Cpid%3E%3C%2Fpid%3E"));
        delete w;
    }

    void queryUrlAndRows()
    {
        HttpPeer peer;
        peer.setReply(gbk::encode(QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><list><item><company>车队</company>"
            "<cno>京A1</cno><mileage1>10</mileage1><mileage2>70.5</mileage2></item></list></"
            "Root>")));
        const QueryContext c = peerContext(peer, nullptr);
        Tfrmmileageqy w(c);
        w.modeBox()->setCurrentIndex(0);
        w.dayStart()->setDate(QDate(2024, 5, 1));
        w.dayEnd()->setDate(QDate(2024, 5, 2));
        w.plateBox()->setEditText(QStringLiteral(" 京A1 "));
        QSignalSpy done(&w, &QueryWindow::searchFinished);
        w.search();
        QCOMPARE(w.btn1()->text(), QStringLiteral("请等待"));
        QVERIFY(!w.btn1()->isEnabled());
        QVERIFY(done.wait(10000));
        QCOMPARE(peer.requests().first().target(),
            "/dbserver/QueryServer?QueryNum=Q008&car="
                + c.cipher.encryptToHex(QStringLiteral("京A1")).toLatin1() + "&group=&UserName="
                + c.access.userHex.toLatin1() + "&PassWord=" + c.access.passwordHex.toLatin1()
                + "&st=2024-05-01&et=2024-05-02&qtype=DAY");
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(w.model()->cellText(0, 6), QStringLiteral("60.50公里"));
        QCOMPARE(w.btn1()->text(), QStringLiteral("检索"));
        // The day mode refuses more than 31 days without a request.
        w.dayEnd()->setDate(QDate(2024, 6, 5));
        w.search();
        QCOMPARE(boxes, QStringList {QStringLiteral("抱歉！最多可查询一个月数据！")});
        QCOMPARE(peer.requests().size(), 1);
    }

    void handOverWhenTheWindowCloses()
    {
        HttpPeer peer;
        peer.setSilent(true);
        const QueryContext c = peerContext(peer, nullptr);
        QPointer<Tfrmqdivinfo> w = new Tfrmqdivinfo(c);
        w->show();
        w->search();
        QTRY_COMPARE(peer.requests().size(), 1);
        w->close(); // deletes itself; the worker's outcome must find nobody
        QTRY_VERIFY(w.isNull());
        // A second window searches on its own and can be stopped.
        Tfrmqdivinfo other(c);
        other.search();
        QVERIFY(other.searching());
        other.stop();
        QVERIFY(!other.searching());
        QCOMPARE(other.btn1()->text(), QStringLiteral("检索"));
        QVERIFY(other.btn1()->isEnabled());
        QTest::qWait(200);
        QCOMPARE(other.model()->rowCount(), 0);
        QVERIFY(boxes.isEmpty());
    }

    void hundredThousandRows()
    {
        HttpPeer peer;
        QByteArray body = gbk::encode(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><carPosition>"));
        const QByteArray item = gbk::encode(QStringLiteral(
            "<item><车牌号>京A1</车牌号><司机信息>张三</司机信息><时间>t</时间></item>"));
        for (int i = 0; i < 100000; ++i)
            body += item;
        body += "</carPosition></Root>";
        peer.setReply(body);
        const QueryContext c = peerContext(peer, nullptr);
        Tfrmqdivinfo w(c);
        w.show();
        QSignalSpy inserted(w.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy done(&w, &QueryWindow::searchFinished);
        w.search();
        QVERIFY(done.wait(60000));
        QCOMPARE(w.model()->rowCount(), 100000);
        QCOMPARE(w.statusLabel()->text(), QStringLiteral("检索完成记录数：100000"));
        // In batches, one per event-loop turn, so the window keeps answering meanwhile.
        QCOMPARE(inserted.count(), 20);
        QCOMPARE(w.model()->cellText(99999, 0), QStringLiteral("100000"));
    }

    void simulatorRound()
    {
        QTemporaryDir tmp;
        FleetSimProcess sim;
        QVERIFY(sim.start(tmp.filePath(QStringLiteral("sim.sqlite")),
            {QStringLiteral("--vehicles"), QStringLiteral("12"),
                QStringLiteral("--history-interval"), QStringLiteral("1"),
                QStringLiteral("--period"), QStringLiteral("0.5")}));
        const auto session = [&](const QString &dirName) {
            const QString dir = tmp.filePath(dirName) + u'/';
            QDir().mkpath(dir);
            QFile f(dir + QStringLiteral("config.properties"));
            if (f.open(QIODevice::WriteOnly))
                f.write("[sys]\r\nserverip=127.0.0.1\r\ndbserverport="
                    + QByteArray::number(sim.queryPort)
                    + "\r\nserverport=" + QByteArray::number(sim.monitorPort) + "\r\n");
            f.close();
            auto s = std::make_unique<Session>(dir);
            s->loginSequence().setWaitMs(5000);
            return s;
        };
        auto admin = session(QStringLiteral("admin"));
        QCOMPARE(int(admin->login(QStringLiteral("admin"), QStringLiteral("admin123"), false).kind),
            int(LoginOutcome::Kind::Success));
        QTRY_VERIFY(admin->fleet()->vehicleCount() == 12);
        QueryContext c;
        c.access = QueryAccess::from(
            admin->state(), admin->settings(), admin->cipher(), admin->programDir());
        c.fleet = admin->fleet();
        Session *adminSession = admin.get();
        c.sendLine = [adminSession](const QString &line) { adminSession->sendLine(line); };

        // A unit under the company.
        auto *unit = new Tfrmcompanyinfo(c);
        unit->parentBox()->setCurrentIndex(0);
        unit->edit(QStringLiteral("companyname"))->setText(QStringLiteral("测试车队"));
        QVERIFY(unit->save());
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        const QString unitId = QString::number(unit->recordId());
        QVERIFY(admin->fleet()->groupById(unitId));
        delete unit;

        // A vehicle in it.
        auto *car = new Tfrmcarinfo(c);
        car->unitBox()->setCurrentIndex(car->unitBox()->findData(unitId));
        car->edit(QStringLiteral("carno"))->setText(QStringLiteral("测A12345"));
        car->edit(QStringLiteral("sim"))->setText(QStringLiteral("13900001111"));
        car->edit(QStringLiteral("gpsno"))->setText(QStringLiteral("77700001"));
        car->box(QStringLiteral("carcolor"))->setCurrentIndex(1);
        QVERIFY(car->save());
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        const QString vehicleId = QString::number(car->recordId());
        QVERIFY(admin->fleet()->vehicleByDevice(QStringLiteral("77700001")));
        QCOMPARE(
            admin->fleet()->treeVehicleById(vehicleId)->parent, admin->fleet()->groupById(unitId));
        delete car;
        // Read back: the colour code comes back as its name.
        Tfrmcarinfo reread(c);
        reread.load(vehicleId);
        QCOMPARE(reread.edit(QStringLiteral("carno"))->text(), QStringLiteral("测A12345"));
        QCOMPARE(reread.box(QStringLiteral("carcolor"))->currentText(), QStringLiteral("黄色"));

        // A level-0 user who watches that vehicle only.
        auto *user = new Tfrmuseredit(c, {});
        user->nameEdit()->setText(QStringLiteral("watcher"));
        user->passwordEdit()->setText(QStringLiteral("watch123"));
        user->unitBox()->setCurrentIndex(0);
        user->levelBox()->setCurrentIndex(0);
        user->tickVehicles({vehicleId});
        QCOMPARE(user->record().vehicleIds, QStringList {vehicleId});
        QVERIFY(user->save());
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        delete user;

        // The user list shows the account with its password masked.
        Tfrmuserlist list(c);
        QSignalSpy loaded(&list, &Tfrmuserlist::loaded);
        QVERIFY(loaded.wait(10000));
        int row = -1;
        for (int r = 0; r < list.model()->rowCount(); ++r) {
            if (list.model()->cellText(r, Tfrmuserlist::Login) == u"watcher")
                row = r;
        }
        QVERIFY(row >= 0);
        QCOMPARE(list.model()->cellText(row, Tfrmuserlist::Password), Tfrmuserlist::passwordMask());

        auto watcher = session(QStringLiteral("watcher"));
        QCOMPARE(
            int(watcher->login(QStringLiteral("watcher"), QStringLiteral("watch123"), false).kind),
            int(LoginOutcome::Kind::Success));
        QTRY_COMPARE(watcher->fleet()->vehicleCount(), 1);
        QCOMPARE(watcher->fleet()->vehicles().front()->plate, QStringLiteral("测A12345"));

        // The operation log lists what was done.
        Tfrmloginfoqy log(c);
        QSignalSpy done(&log, &QueryWindow::searchFinished);
        log.startDate()->setDate(QDate::currentDate().addDays(-1));
        log.endDate()->setDate(QDate::currentDate().addDays(1));
        log.search();
        QVERIFY(done.wait(10000));
        QVERIFY(log.model()->rowCount() >= 3);

        // Mileage over the positions stored so far.
        QTest::qWait(2500);
        Tfrmmileageqy mileage(c);
        QSignalSpy mileageDone(&mileage, &QueryWindow::searchFinished);
        mileage.modeBox()->setCurrentIndex(2);
        mileage.periodStartDate()->setDate(QDate::currentDate().addDays(-1));
        mileage.periodEndDate()->setDate(QDate::currentDate().addDays(1));
        mileage.search();
        QVERIFY(mileageDone.wait(10000));
        QVERIFY(mileage.model()->rowCount() > 0);

        admin->shutdown();
        watcher->shutdown();
        QCOMPARE(sim.stop(), 0);
    }
};

QTEST_MAIN(TestQueryUi)
#include "tst_queryui.moc"

// The query, record and user windows end to end: request URLs and post documents byte for byte
// against a recording peer, the worker hand-over when a window closes mid-search, a reply of
// 100,000 rows, and the whole round against the simulator (a unit, a vehicle and a level-0
// user are added, and that user sees the vehicle after logging in).
#include "../link/testpeers.h"
#include "../support/loginwait.h"
#include "app/session.h"
#include "core/gbk.h"
#include "core/postbody.h"
#include "fleet/fleetmodel.h"
#include "fleetsimprocess.h"
#include "link/httpclient.h"
#include "queries/historyqueries.h"
#include "queries/records.h"
#include "queries/ui/alarmquerywindow.h"
#include "queries/ui/drivercardquerywindow.h"
#include "queries/ui/mileagequerywindow.h"
#include "queries/ui/operationlogquerywindow.h"
#include "queries/ui/picturequerywindow.h"
#include "queries/ui/typingfilter.h"
#include "queries/ui/unitrecordwindow.h"
#include "queries/ui/usereditwindow.h"
#include "queries/ui/userlistwindow.h"
#include "queries/ui/vehiclerecordwindow.h"
#include "widgets/appdialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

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

// The document a post carried, as text.
QString posted(const HttpPeer &peer)
{
    return gbk::decode(postbody::decode(peer.requests().last().body));
}

// Every character the typing filter refuses, between two that it lets through.
QString withEveryRefused(const QString &name)
{
    return name + QStringLiteral("\n\r \"&',/<>") + u'尾';
}

// A text as the service writes it into a reply, line breaks included.
QString replyText(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'\r', QStringLiteral("&#13;"))
        .replace(u'\n', QStringLiteral("&#10;"));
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

    // A client session of the simulator in its own program folder, not yet logged in.
    static std::unique_ptr<Session> simSession(const QString &folder, const FleetSimProcess &sim)
    {
        const QString dir = folder + u'/';
        QDir().mkpath(dir + QStringLiteral("res"));
        QFile f(dir + QStringLiteral("config.properties"));
        if (f.open(QIODevice::WriteOnly))
            f.write(
                "[sys]\r\nserverip=127.0.0.1\r\ndbserverport=" + QByteArray::number(sim.queryPort)
                + "\r\nserverport=" + QByteArray::number(sim.monitorPort) + "\r\n");
        f.close();
        auto s = std::make_unique<Session>(dir);
        s->loginSequence().setWaitMs(5000);
        return s;
    }
    static QueryContext simContext(Session &s)
    {
        QueryContext c;
        c.access = QueryAccess::from(s.state(), s.settings(), s.cipher(), s.programDir());
        c.fleet = s.fleet();
        Session *session = &s;
        c.sendLine = [session](const QString &line) { session->sendLine(line); };
        return c;
    }
    // With ROVLANE_SHOT_DIR set, the window as the operator sees it, for a look.
    static void shot(QWidget *w, const QString &name)
    {
        const QString out = qEnvironmentVariable("ROVLANE_SHOT_DIR");
        if (out.isEmpty())
            return;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->grab().save(out + u'/' + name + QStringLiteral(".png")));
    }
    template <class Window>
    static void setRange(Window &w, const QDateTime &from, const QDateTime &to)
    {
        w.startDate()->setDate(from.date());
        w.startTime()->setTime(from.time());
        w.endDate()->setDate(to.date());
        w.endTime()->setTime(to.time());
    }
    // Searches again until the stored history gives rows.
    template <class Window>
    static bool searchUntilRows(Window &w, const QDateTime &from, const QDateTime &to, int ms)
    {
        setRange(w, from, to);
        QSignalSpy done(&w, &QueryWindow::searchFinished);
        return QTest::qWaitFor(
            [&] {
                w.search();
                return done.wait(10000) && w.model()->rowCount() > 0;
            },
            ms);
    }
    // A save started by `start`, to its end: true when done.
    template <class W, class Start> static bool saveEnds(W *w, Start start)
    {
        QSignalSpy ended(w, &W::saveEnded);
        start();
        return (!ended.isEmpty() || ended.wait(10000)) && ended.first().first().toBool();
    }
    template <class W> static bool saveDone(W *w)
    {
        return saveEnds(w, [w] { w->save(); });
    }
    // A record read, to its end.
    static bool readDone(RecordWindow *w, std::function<void()> load)
    {
        QSignalSpy ended(w, &RecordWindow::loadEnded);
        load();
        return ended.wait(10000);
    }
    static bool readDone(VehicleRecordWindow *w, const QString &id)
    {
        return readDone(w, [w, id] { w->load(id); });
    }
    static bool readDone(UnitRecordWindow *w, const QString &id)
    {
        return readDone(w, [w, id] { w->load(id); });
    }
    static const VehicleRecord *vehicleByPlate(const FleetModel &fleet, const QString &plate)
    {
        for (const VehicleRecord *v : fleet.vehicles()) {
            if (v->plate == plate)
                return v;
        }
        return nullptr;
    }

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
        auto *w = new UnitRecordWindow(c);
        w->parentBox()->setCurrentIndex(0);
        // The typing filter keeps "&" and "<" out; a pasted remark is filtered the same way.
        QTest::keyClicks(w->edit(QStringLiteral("tel")), QStringLiteral("01 0&<,/'\"8"));
        QCOMPARE(w->edit(QStringLiteral("tel"))->text(), QStringLiteral("0108"));
        w->edit(QStringLiteral("companyname"))->setText(QStringLiteral("新车队"));
        // A value as loaded: kept, escaped on the wire.
        typingfilter::showLoaded(w->edit(QStringLiteral("manager")), QStringLiteral("A&B"));
        QVERIFY(saveDone(w));
        QCOMPARE(peer.requests().size(), 1);
        const HttpPeer::Request r = peer.requests().first();
        QCOMPARE(r.line(),
            "POST /dbserver/up?UserName=" + c.access.userHex.toLatin1()
                + "&PassWord=" + c.access.passwordHex.toLatin1() + " HTTP/1.0");
        const QString doc = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U001</type></head>"
            "<body><pid>1</pid><companyname>新车队</companyname><manager>A&amp;B</manager>"
            "<address></address><tel>0108</tel><mobile></mobile><remark></remark></body></Root>");
        QCOMPARE(r.body, postbody::encode(gbk::encode(doc)));
        QCOMPARE(w->recordId(), 42);
        QCOMPARE(boxes, QStringList {QStringLiteral("信息保存成功")});
        QVERIFY(fleet.groupById(QStringLiteral("42")));
        QCOMPARE(
            fleet.groupById(QStringLiteral("42"))->parent, fleet.groupById(QStringLiteral("1")));
        // "保存并新增" saves (with the id) and makes the next save a new unit (no id).
        QVERIFY(saveEnds(w, [w] { w->saveAndNew(); }));
        QVERIFY(peer.requests().last().body.contains("%3Cfid%3E42%3C%2Ffid%3E"));
        QVERIFY(w->edit(QStringLiteral("companyname"))->text().isEmpty());
        w->edit(QStringLiteral("companyname"))->setText(QStringLiteral("二车队"));
        QVERIFY(saveDone(w));
        QVERIFY(!peer.requests().last().body.contains("fid"));
        delete w;
    }

    void loadedValuesGoBackAsLoaded_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("vehicle") << QStringLiteral("vehicle");
        QTest::newRow("unit") << QStringLiteral("unit");
        QTest::newRow("user") << QStringLiteral("user");
    }
    void loadedValuesGoBackAsLoaded()
    {
        // Every text field holds every refused character: saved unchanged, the post carries
        // each value as loaded; typing and pasting the same characters are still refused.
        QFETCH(QString, window);
        HttpPeer peer;
        const QueryContext c = peerContext(peer, nullptr);
        records::Fields loaded;
        QByteArray record;
        const auto fill = [&](const QStringList &elements) {
            for (const QString &e : elements) {
                loaded.insert(e, withEveryRefused(e));
                record += gbk::encode(
                    u'<' + e + u'>' + replyText(loaded[e]) + QStringLiteral("</") + e + u'>');
            }
        };
        std::unique_ptr<QWidget> w;
        std::function<bool()> save;
        QLineEdit *typed = nullptr;
        QPlainTextEdit *remark = nullptr;
        if (window == u"vehicle") {
            fill({u"carno"_qs, u"sim"_qs, u"gpsno"_qs, u"manname"_qs, u"mantel"_qs,
                u"drivername"_qs, u"drivertel"_qs, u"engineno"_qs, u"frameno"_qs, u"cartype"_qs,
                u"qpsd"_qs, u"carsort"_qs, u"yszh"_qs, u"xkzh"_qs, u"cjd"_qs, u"zcrs"_qs,
                u"hddw"_qs, u"f3gno"_qs, u"fbjptid"_qs, u"carcolor"_qs, u"traffi"_qs, u"remark"_qs,
                u"xl"_qs, u"az"_qs, u"FICdriverName"_qs, u"FICdriverCode"_qs,
                u"FICdriverOrgCode"_qs, u"FICdriverOrgName"_qs});
            peer.setReply(
                okReply("<fid>11</fid><pid>1</pid><CarInfo><fid>11</fid>" + record + "</CarInfo>"));
            auto *car = new VehicleRecordWindow(c);
            w.reset(car);
            QVERIFY(readDone(car, QStringLiteral("11")));
            save = [car] { return saveDone(car); };
            typed = car->edit(QStringLiteral("drivertel"));
            remark = car->remark();
        } else if (window == u"unit") {
            fill({u"companyname"_qs, u"manager"_qs, u"address"_qs, u"tel"_qs, u"mobile"_qs,
                u"remark"_qs});
            peer.setReply(
                okReply("<fid>7</fid><pid>1</pid><CompanyInfo>" + record + "</CompanyInfo>"));
            auto *unit = new UnitRecordWindow(c);
            w.reset(unit);
            QVERIFY(readDone(unit, QStringLiteral("7")));
            save = [unit] { return saveDone(unit); };
            typed = unit->edit(QStringLiteral("manager"));
            remark = unit->remark();
        } else {
            fill({u"nm"_qs, u"mm"_qs, u"xm"_qs, u"dh"_qs, u"ml"_qs, u"sm"_qs, u"mo"_qs});
            peer.setReply(okReply("<fid>5</fid><pid>1</pid>"));
            records::Fields row = loaded;
            row.insert(QStringLiteral("id"), QStringLiteral("5"));
            row.insert(QStringLiteral("lv"), QStringLiteral("1"));
            auto *user = new UserEditWindow(c, row);
            w.reset(user);
            save = [user] { return saveDone(user); };
            typed = user->contactEdit();
            remark = user->remark();
        }
        QVERIFY(save());
        const QString doc = posted(peer);
        for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
            const QString element = u'<' + it.key() + u'>' + http::xmlEscape(it.value())
                + QStringLiteral("</") + it.key() + u'>';
            QVERIFY2(doc.contains(element), qPrintable(element + u'\n' + doc));
        }

        const QString before = typed->text();
        typed->end(false);
        QTest::keyClicks(typed, QStringLiteral("x\"&',/<> y"));
        QCOMPARE(typed->text(), before + u"xy"_qs);
        QApplication::clipboard()->setText(QStringLiteral("p&q r\nz"));
        typed->paste();
        QCOMPARE(typed->text(), before + u"xypqrz"_qs);
        const QString remarkBefore = remark->toPlainText();
        remark->moveCursor(QTextCursor::End);
        QTest::keyClicks(remark, QStringLiteral("x&<> ,y"));
        QTest::keyClick(remark, Qt::Key_Return);
        remark->paste();
        QCOMPARE(remark->toPlainText(), remarkBefore + u"xypqrz"_qs);
    }

    void deepGroupChainInRecordWindows()
    {
        // 100,000 groups, each nested in the last, with a vehicle at the bottom: the unit lists
        // and the assignment tree are walked without recursion, and indented no deeper than the
        // group tree shows.
        constexpr int depth = 100000;
        FleetModel fleet;
        fleet.setLoggedIn(true);
        fleet.setUserLevel(1);
        for (int i = 0; i < depth; ++i)
            fleet.applyVehicleInfo(QStringLiteral("G%1,G%2,组%1").arg(i).arg(i - 1));
        fleet.applyVehicleInfo(
            QStringLiteral("G%1,G%2,组%1,V1,P1,1,D1").arg(depth - 1).arg(depth - 2));
        fleet.endOfList();
        HttpPeer peer;
        peer.setRoute([](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=Q006"))
                return "V1";
            return okReply("<fid>5</fid><pid>G0</pid>");
        });
        const QueryContext c = peerContext(peer, &fleet);
        const QString deepest = QString(2 * records::MaxUnitIndent, u' ') + u"组99999"_qs;

        VehicleRecordWindow car(c);
        car.show();
        QVERIFY(QTest::qWaitForWindowExposed(&car));
        QCOMPARE(car.unitBox()->count(), depth);
        QCOMPARE(car.unitBox()->itemText(2), u"    组2"_qs);
        QCOMPARE(car.unitBox()->itemText(depth - 1), deepest);
        UnitRecordWindow unit(c);
        unit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&unit));
        QCOMPARE(unit.parentBox()->itemText(depth - 1), deepest);
        QCOMPARE(unit.parentBox()->findData(u"G99999"_qs), depth - 1);

        const records::Fields row {{u"id"_qs, u"5"_qs}, {u"nm"_qs, u"op"_qs}, {u"mm"_qs, u"pw"_qs},
            {u"lv"_qs, u"0"_qs}, {u"dw"_qs, u"G99999"_qs}};
        auto *user = new UserEditWindow(c, row);
        user->show();
        QVERIFY(QTest::qWaitForWindowExposed(user));
        QCOMPARE(user->unitBox()->currentIndex(), depth - 1);
        QTRY_COMPARE(user->record().vehicleIds, QStringList {u"V1"_qs});
        QTreeWidgetItem *vehicle = nullptr;
        for (QTreeWidgetItemIterator it(user->vehicleTree()); *it; ++it) {
            if ((*it)->text(0) == u"P1")
                vehicle = *it;
        }
        QVERIFY(vehicle);
        int levels = 0;
        for (QTreeWidgetItem *p = vehicle->parent(); p; p = p->parent())
            ++levels;
        QCOMPARE(levels, records::MaxUnitIndent);
        QVERIFY(saveDone(user));
        QVERIFY(posted(peer).contains(u"<cids>,V1</cids>"_qs));
        delete user;
    }

    void refusedSave()
    {
        HttpPeer peer;
        peer.setReply(
            gbk::encode(QStringLiteral("<root><resultCode>0</resultCode><msg>重复</msg></root>")));
        const QueryContext c = peerContext(peer, nullptr);
        auto *w = new VehicleRecordWindow(c);
        QVERIFY(!saveDone(w)); // empty plate: no request
        QCOMPARE(boxes, QStringList {QStringLiteral("车牌号不能为空")});
        w->edit(QStringLiteral("carno"))->setText(QStringLiteral("京A1"));
        w->edit(QStringLiteral("sim"))->setText(QStringLiteral("1390"));
        w->edit(QStringLiteral("gpsno"))->setText(QStringLiteral("D1"));
        QVERIFY(saveDone(w)); // "No" to fixing it counts as done
        QCOMPARE(boxes.last(), QStringLiteral("重复,是否重新填写？"));
        QVERIFY(peer.requests().last().body.contains("%3Cpid%3E%3C%2Fpid%3E"));
        delete w;
    }

    void closedDuringRequest_data()
    {
        QTest::addColumn<QString>("request");
        for (const char *r : {"vehicle read", "vehicle save", "vehicle delete", "unit read",
                 "unit save", "unit delete", "user vehicles", "user save"})
            QTest::newRow(r) << QString::fromLatin1(r);
    }
    void closedDuringRequest()
    {
        // The service never answers: the window shows it waits, refuses a second request, and
        // once closed leaves no box, no fleet change and no crash behind.
        QFETCH(QString, request);
        HttpPeer peer;
        peer.setSilent(true);
        FleetModel fleet;
        fleet.setLoggedIn(true);
        fleet.setUserLevel(1);
        fleet.applyVehicleInfo(u"1,0,总公司,11,A1,1390,D11");
        fleet.endOfList();
        const QueryContext c = peerContext(peer, &fleet);
        QPointer<QWidget> w;
        QList<QAction *> commands;
        QAction *leave = nullptr;
        std::function<bool()> busy;
        // Either record window: the request of the row started.
        const auto start = [&](auto *r, const QString &id) {
            if (request.endsWith(u"read"))
                r->load(id);
            else if (request.endsWith(u"delete"))
                r->deleteRecord();
            else
                r->save();
            w = r;
            busy = [r] { return r->busy(); };
            commands = r->toolBar()->actions();
        };
        if (request.startsWith(u"vehicle")) {
            auto *car = new VehicleRecordWindow(c);
            car->edit(u"carno"_qs)->setText(u"B2"_qs);
            car->edit(u"sim"_qs)->setText(u"1391"_qs);
            car->edit(u"gpsno"_qs)->setText(u"D11"_qs);
            start(car, u"11"_qs);
        } else if (request.startsWith(u"unit")) {
            auto *unit = new UnitRecordWindow(c);
            unit->edit(u"companyname"_qs)->setText(u"二车队"_qs);
            start(unit, u"1"_qs);
        } else {
            const records::Fields row {{u"id"_qs, u"5"_qs}, {u"nm"_qs, u"op"_qs},
                {u"mm"_qs, u"pw"_qs}, {u"lv"_qs, request.endsWith(u"save") ? u"1"_qs : u"0"_qs}};
            auto *user = new UserEditWindow(c, row);
            if (request.endsWith(u"save"))
                user->save();
            w = user;
            busy = [user] { return user->busy(); };
            commands = user->toolBar()->actions();
        }
        leave = commands.takeLast();
        QVERIFY(busy());
        for (QAction *a : std::as_const(commands))
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(leave->isEnabled());
        QTRY_COMPARE(peer.requests().size(), 1);
        w->close(); // deletes itself; the worker's result must find nobody
        QTRY_VERIFY(w.isNull());
        QTest::qWait(300);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(fleet.vehicleByDevice(u"D11"_qs)->plate, u"A1"_qs);
        QVERIFY(fleet.groupById(u"1"_qs));
        QCOMPARE(peer.requests().size(), 1);
    }

    void commandsWaitForTheRequest()
    {
        // Disabled from the start of a read or save to its end, leaving always possible.
        HttpPeer peer;
        peer.setReply(okReply("<fid>11</fid><pid>1</pid><CarInfo><fid>11</fid>"
                              "<carno>A1</carno><sim>1390</sim><gpsno>D11</gpsno></CarInfo>"));
        VehicleRecordWindow w(peerContext(peer, nullptr));
        const auto enabled = [&w] {
            QStringList on;
            for (QAction *a : w.toolBar()->actions()) {
                if (a->isEnabled())
                    on << a->text();
            }
            return on;
        };
        const QStringList all = enabled();
        QCOMPARE(all.size(), 5);
        QSignalSpy read(&w, &RecordWindow::loadEnded);
        w.load(u"11"_qs);
        QCOMPARE(enabled(), QStringList {u"退出"_qs});
        QCOMPARE(w.cursor().shape(), Qt::BusyCursor);
        QVERIFY(read.wait(10000));
        QCOMPARE(enabled(), all);
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        QSignalSpy saved(&w, &RecordWindow::saveEnded);
        w.save();
        QCOMPARE(enabled(), QStringList {u"退出"_qs});
        // A second save meanwhile sends nothing.
        w.save();
        QVERIFY(saved.wait(10000));
        QCOMPARE(enabled(), all);
        QTRY_COMPARE(saved.size(), 2);
        QCOMPARE(peer.requests().size(), 2);
        QCOMPARE(saved[0][0].toBool(), false);
        QCOMPARE(saved[1][0].toBool(), true);
        QCOMPARE(boxes, QStringList {u"信息保存成功"_qs});
    }

    void voiceFlagCarried_data()
    {
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("kept");
        QTest::newRow("set") << QByteArray("1") << QByteArray("1") << 1;
        QTest::newRow("any non-zero is set") << QByteArray("7") << QByteArray("1") << 1;
        QTest::newRow("clear") << QByteArray("0") << QByteArray("0") << 0;
        QTest::newRow("not a number keeps the default") << QByteArray("x") << QByteArray("0") << 0;
    }
    void voiceFlagCarried()
    {
        QFETCH(QByteArray, loaded);
        QFETCH(QByteArray, sent);
        QFETCH(int, kept);
        // One reply serves the read (its record) and the save (its result).
        HttpPeer peer;
        peer.setReply(okReply("<fid>11</fid><pid>1</pid><CarInfo><fid>11</fid><pid>1</pid>"
                              "<carno>A1</carno><sim>1390</sim><gpsno>D11</gpsno><voice>"
            + loaded + "</voice></CarInfo>"));
        FleetModel fleet;
        fleet.setLoggedIn(true);
        fleet.applyVehicleInfo(u"1,0,总公司,11,A1,1390,D11");
        fleet.endOfList();
        VehicleRecordWindow w(peerContext(peer, &fleet));
        QVERIFY(readDone(&w, QStringLiteral("11")));
        QCOMPARE(w.edit(QStringLiteral("gpsno"))->text(), QStringLiteral("D11"));
        QVERIFY(saveDone(&w));
        QVERIFY(peer.requests().last().body.contains("%3Cvoice%3E" + sent + "%3C%2Fvoice%3E"));
        QCOMPARE(fleet.vehicleByDevice(QStringLiteral("D11"))->listValue16, kept);
        QCOMPARE(fleet.treeVehicleById(QStringLiteral("11"))->listValue16, kept);
    }

    void queryUrlAndRows()
    {
        HttpPeer peer;
        peer.setReply(gbk::encode(QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><list><item><company>车队</company>"
            "<cno>京A1</cno><mileage1>10</mileage1><mileage2>70.5</mileage2></item></list></"
            "Root>")));
        const QueryContext c = peerContext(peer, nullptr);
        MileageQueryWindow w(c);
        w.modeBox()->setCurrentIndex(0);
        w.dayStart()->setDate(QDate(2024, 5, 1));
        w.dayEnd()->setDate(QDate(2024, 5, 2));
        w.plateBox()->setEditText(QStringLiteral(" 京A1 "));
        QSignalSpy done(&w, &QueryWindow::searchFinished);
        w.search();
        QCOMPARE(w.searchButton()->text(), QStringLiteral("请等待"));
        QVERIFY(!w.searchButton()->isEnabled());
        QVERIFY(done.wait(10000));
        QCOMPARE(peer.requests().first().target(),
            "/dbserver/QueryServer?QueryNum=Q008&car="
                + c.cipher.encryptToHex(QStringLiteral("京A1")).toLatin1() + "&group=&UserName="
                + c.access.userHex.toLatin1() + "&PassWord=" + c.access.passwordHex.toLatin1()
                + "&st=2024-05-01&et=2024-05-02&qtype=DAY");
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(w.model()->cellText(0, 6), QStringLiteral("60.50公里"));
        QCOMPARE(w.searchButton()->text(), QStringLiteral("检索"));
        // The day mode refuses more than 31 days without a request.
        w.dayEnd()->setDate(QDate(2024, 6, 5));
        w.search();
        QCOMPARE(boxes, QStringList {QStringLiteral("抱歉！最多可查询一个月数据！")});
        QCOMPARE(peer.requests().size(), 1);
    }

    void tabGoesThroughTheCriteriaFirst_data()
    {
        QTest::addColumn<bool>("mileage");
        QTest::newRow("mileage") << true;
        QTest::newRow("driver cards") << false;
    }

    void tabGoesThroughTheCriteriaFirst()
    {
        QFETCH(bool, mileage);
        HttpPeer peer;
        const QueryContext c = peerContext(peer, nullptr);
        std::unique_ptr<QueryWindow> w(mileage
                ? static_cast<QueryWindow *>(new MileageQueryWindow(c))
                : new DriverCardQueryWindow(c));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The window opens on its first criterion; Tab passes every criterion before "检索",
        // then ("停止" being off while idle) reaches the list.
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first && first != w->searchButton() && first != w->list());
        // The tool bar ("数据导出", "清空数据") lies just before, a Shift+Tab away.
        QTest::keyClick(first, Qt::Key_Backtab);
        QVERIFY(w->toolBar()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), first);
        const int buttonTop = w->searchButton()->mapTo(w.get(), QPoint()).y();
        QSet<QWidget *> passed;
        for (int i = 0; i < 60 && QApplication::focusWidget() != w->searchButton(); ++i) {
            QWidget *at = QApplication::focusWidget();
            QVERIFY(at && w->isAncestorOf(at));
            QVERIFY2(at->mapTo(w.get(), QPoint()).y() < buttonTop, qPrintable(at->objectName()));
            passed.insert(at);
            QTest::keyClick(at, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), w->searchButton());
        QVERIFY(passed.size() >= 2);
        QTest::keyClick(w->searchButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->list());
    }

    void alarmQueryWindow()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("res")));
        HttpPeer peer;
        peer.setRoute([](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=QA013"))
                return gbk::encode(QStringLiteral("1=超速报警\r\n2=断电报警\r\n"));
            if (target.startsWith("/addr"))
                return gbk::encode(QStringLiteral("北京市东城区"));
            return gbk::encode(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"GBK\"?><root><CarList><item>"
                "<车牌号>京A1</车牌号><报警时间>2024-05-01 08:30:00</报警时间><速度>61.256</速度>"
                "<方向>正北</方向><警情>断电报警</警情><单位>一车队</单位><东经>116.4</东经>"
                "<北纬>39.9</北纬></item></CarList></root>"));
        });
        QueryContext c = peerContext(peer, nullptr);
        c.access.programDir = dir.path();
        c.access.settings.append(QStringLiteral("StatAlarmURL=") + peer.base()
            + QStringLiteral("/stat?car=%s&st=%s&et=%s&user=%s"));
        c.addressService = peer.base() + QStringLiteral("/addr?lng=%s&lat=%s&r=%s&t=%s");
        AlarmQueryWindow w(c);
        QCOMPARE(w.windowTitle(), QStringLiteral("报警信息查询"));
        QCOMPARE(w.plateBox()->accessibleName(), QStringLiteral("车牌"));
        QSignalSpy types(&w, &AlarmQueryWindow::typesLoaded);
        QVERIFY(types.wait(10000));
        QCOMPARE(w.typeBox()->count(), 3);
        QCOMPARE(w.typeBox()->itemText(2), QStringLiteral("断电报警"));
        w.typeBox()->setCurrentIndex(2);
        w.plateBox()->setEditText(QStringLiteral(" 京A1 "));
        w.startDate()->setDate(QDate(2024, 5, 1));
        w.startTime()->setTime(QTime(0, 0));
        w.endDate()->setDate(QDate(2024, 6, 1));
        w.endTime()->setTime(QTime(0, 0));
        QSignalSpy done(&w, &QueryWindow::searchFinished);
        w.search(); // exactly 31 days pass
        QVERIFY(done.wait(10000));
        const QByteArray target = peer.requests().last().target();
        QVERIFY2(target.startsWith("/stat?car=\xBE\xA9"
                                   "A1&st=2024-05-01%2000:00:00&et=2024-06-01%2000:"
                                   "00:00&user=admin&cname=&alarmtype=2"),
            target.constData());
        QCOMPARE(w.model()->rowCount(), 1);
        using namespace historyqueries;
        QCOMPARE(w.model()->cellText(0, AlarmSerial), QStringLiteral("1"));
        QCOMPARE(w.model()->cellText(0, AlarmTime), QStringLiteral("2024-05-01 08:30:00"));
        QVERIFY(w.list()->columnWidth(AlarmTime)
            > w.list()->fontMetrics().horizontalAdvance(QStringLiteral("2024-05-01 08:30:00")));
        QCOMPARE(w.model()->cellText(0, AlarmSpeed), QStringLiteral("61.26"));
        QCOMPARE(w.model()->cellText(0, AlarmText), QStringLiteral("断电报警"));
        QCOMPARE(w.model()->cellText(0, AlarmUnit), QStringLiteral("一车队"));
        QVERIFY(w.model()->cellText(0, AlarmPlace).isEmpty());

        // "获取位置" fills the place column row by row.
        QSignalSpy walked(&w, &AlarmQueryWindow::positionsDone);
        QTest::mouseClick(w.positionButton(), Qt::LeftButton);
        QVERIFY(walked.wait(10000));
        QCOMPARE(w.model()->cellText(0, AlarmPlace), QStringLiteral("北京市东城区"));
        QVERIFY(peer.requests().last().target().startsWith("/addr?lng=116.4&lat=39.9&"));

        // Export: the visible columns in their export order, cells as shown.
        const QString csv = dir.filePath(QStringLiteral("alarms.TXT"));
        w.exportTo(csv);
        QFile f(csv + QStringLiteral(".csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = gbk::decode(f.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0),
            QStringLiteral(
                "\"序号\",\"车牌\",\"时间\",\"报警\",\"速度\",\"方向\",\"位置\",\"公司\","));
        QCOMPARE(lines.value(1),
            QStringLiteral("\"1\",\"京A1\",\"2024-05-01 08:30:00\",\"断电报警\",\"61.26\",\"正北\","
                           "\"北京市东城区\",\"一车队\","));

        // "只统计超速" wins over the chosen type; one minute past a month asks nothing.
        w.overspeedBox()->setChecked(true);
        w.search();
        QVERIFY(done.wait(10000));
        QVERIFY(peer.requests().last().target().endsWith("&cname=&alarmtype=100"));
        const qsizetype asked = peer.requests().size();
        w.endTime()->setTime(QTime(0, 1));
        w.search();
        QCOMPARE(boxes, QStringList {QStringLiteral("抱歉！最多可查询一个月报警数据！")});
        QCOMPARE(peer.requests().size(), asked);
    }

    void alarmWindowsReadTheirOwnReplies_data()
    {
        QTest::addColumn<bool>("fileBlocked");
        QTest::newRow("two windows at once") << false;
        QTest::newRow("res/tem.xml cannot be written") << true;
    }
    void alarmWindowsReadTheirOwnReplies()
    {
        // Two alarm windows search together and get different replies: each lists its own,
        // whatever happens to res/tem.xml meanwhile.
        QFETCH(bool, fileBlocked);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(fileBlocked ? u"res/tem.xml"_qs : u"res"_qs));
        const auto reply = [](const QString &plate, int rows) {
            QString items;
            for (int i = 0; i < rows; ++i)
                items += QStringLiteral("<item><车牌号>%1</车牌号><报警时间>2024-05-01 08:3%2:00"
                                        "</报警时间><警情>断电报警</警情></item>")
                             .arg(plate)
                             .arg(i);
            return gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root>"
                                              "<CarList>%1</CarList></root>")
                                   .arg(items));
        };
        const QByteArray first = reply(u"京A1"_qs, 1);
        const QByteArray second = reply(u"京A2"_qs, 2);
        HttpPeer peer;
        peer.setRoute([&](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=QA013"))
                return "1=x\r\n";
            return target.contains("car=\xBE\xA9"
                                   "A1")
                ? first
                : second;
        });
        QueryContext c = peerContext(peer, nullptr);
        c.access.programDir = dir.path();
        c.access.settings.append(QStringLiteral("StatAlarmURL=") + peer.base()
            + QStringLiteral("/stat?car=%s&st=%s&et=%s&user=%s"));
        AlarmQueryWindow a(c);
        AlarmQueryWindow b(c);
        a.plateBox()->setEditText(u"京A1"_qs);
        b.plateBox()->setEditText(u"京A2"_qs);
        QSignalSpy doneA(&a, &QueryWindow::searchFinished);
        QSignalSpy doneB(&b, &QueryWindow::searchFinished);
        a.search();
        b.search();
        QTRY_COMPARE_WITH_TIMEOUT(doneA.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(doneB.count(), 1, 10000);
        using namespace historyqueries;
        QCOMPARE(a.model()->rowCount(), 1);
        QCOMPARE(a.model()->cellText(0, AlarmPlate), u"京A1"_qs);
        QCOMPARE(b.model()->rowCount(), 2);
        QCOMPARE(b.model()->cellText(1, AlarmPlate), u"京A2"_qs);
        if (!fileBlocked) {
            // The file holds one reply whole.
            QFile f(dir.filePath(u"res/tem.xml"_qs));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray kept = f.readAll();
            QVERIFY(kept == first || kept == second);
        }
    }

    void pictureQueryWindow()
    {
        qputenv("ROVLANE_NO_WEBENGINE", "1");
        HttpPeer peer;
        peer.setRoute([](const QByteArray &target) -> QByteArray {
            if (target.contains("car=&"))
                return "<root><resultCode>0</resultCode><msg></msg></root>";
            return gbk::encode(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><PicList>"
                "<item><car>京A1</car><st>2024-05-01 08:00:00</st><url>pic/D1_1.jpg</url></item>"
                "<item><car>京A1</car><st>2024-05-01 09:00:00</st></item>"
                "<item><car>京A2</car><st>2024-05-01 10:00:00</st>"
                "<url>http://%addr:81/p/D2_1.jpg</url></item></PicList></Root>"));
        });
        QueryContext c = peerContext(peer, nullptr);
        c.access.settings.append(QStringLiteral("picaddr=http://pics.test/base"));
        PictureQueryWindow w(c);
        qunsetenv("ROVLANE_NO_WEBENGINE");
        QCOMPARE(w.startTime()->time(), QTime(0, 0));
        QCOMPARE(w.startDate()->date(), QDate::currentDate());
        QVERIFY(w.toolBar()->isHidden());
        w.plateBox()->setEditText(QStringLiteral("京A1"));
        QSignalSpy shown(&w, &PictureQueryWindow::pictureShown);
        QSignalSpy done(&w, &QueryWindow::searchFinished);
        w.search();
        QVERIFY(done.wait(10000));
        // One a second; "检索" comes back once the queue is shown.
        QCOMPARE(shown.count(), 2);
        QCOMPARE(shown[0][0].toString(),
            QStringLiteral("addimg.apply(null, [\"京A1\",\"http://pics.test/base/pic/D1_1.jpg\","
                           "\"2024-05-01 08:00:00\"]);"));
        QVERIFY(
            shown[1][0].toString().contains(QStringLiteral("\"http://127.0.0.1:81/p/D2_1.jpg\"")));
        QVERIFY(w.searchButton()->isEnabled());
        QCOMPARE(w.searchButton()->text(), QStringLiteral("检索"));
        // An error reply without a message says "查询失败".
        w.plateBox()->setEditText(QString());
        w.search();
        QVERIFY(done.wait(10000));
        QCOMPARE(boxes, QStringList {QStringLiteral("查询失败")});
        QCOMPARE(shown.count(), 2);
        // More than a month is refused.
        w.startDate()->setDate(QDate::currentDate().addDays(-40));
        w.search();
        QCOMPARE(boxes.last(), QStringLiteral("抱歉！最多可查询一个月数据！"));
    }

    void userEditWindow()
    {
        HttpPeer peer;
        peer.setRoute([](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=Q006&key=5&"))
                return "12, 15,,99";
            return okReply("<fid>77</fid><pid>1</pid>");
        });
        FleetModel fleet;
        fleet.setLoggedIn(true);
        fleet.setUserLevel(1);
        fleet.applyVehicleInfo(u"1,0,总公司,1");
        fleet.applyVehicleInfo(u"2,1,一车队,2");
        fleet.applyVehicleInfo(u"2,1,一车队,12,A12,1,D12");
        fleet.applyVehicleInfo(u"2,1,一车队,15,A15,1,D15");
        fleet.applyVehicleInfo(u"1,0,总公司,16,A16,1,D16");
        fleet.endOfList();
        const QueryContext c = peerContext(peer, &fleet);
        const records::Fields row {{QStringLiteral("id"), QStringLiteral("5")},
            {QStringLiteral("nm"), QStringLiteral("op")},
            {QStringLiteral("mm"), QStringLiteral("pw")},
            {QStringLiteral("lv"), QStringLiteral("5")},
            {QStringLiteral("dw"), QStringLiteral("2")},
            {QStringLiteral("sm"), QStringLiteral("调度系统")},
            {QStringLiteral("fedit"), QStringLiteral("1")}};
        QPointer<UserEditWindow> w = new UserEditWindow(c, row);
        QCOMPARE(w->windowTitle(), QStringLiteral("用户编辑"));
        // Level "5" opens as "监控员", with the vehicle tab and the assigned vehicles ticked.
        QCOMPARE(w->levelBox()->currentIndex(), 0);
        QCOMPARE(w->tabs()->currentIndex(), 0);
        QVERIFY(w->tabs()->isTabVisible(1));
        QCOMPARE(w->unitBox()->currentData().toString(), QStringLiteral("2"));
        QVERIFY(w->editableBox()->isChecked());
        QCOMPARE(w->passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(w->nameEdit()->accessibleName(), QStringLiteral("用户名"));
        QTRY_COMPARE(
            w->record().vehicleIds, (QStringList {QStringLiteral("12"), QStringLiteral("15")}));
        shot(w, QStringLiteral("useredit"));
        // The typing filter, and the save of the account as it stands.
        w->contactEdit()->clear();
        QTest::keyClicks(w->contactEdit(), QStringLiteral("Li Si&<>,/'\""));
        QCOMPARE(w->contactEdit()->text(), QStringLiteral("LiSi"));
        QSignalSpy saved(w.data(), &UserEditWindow::rowSaved);
        QVERIFY(saveDone(w.data()));
        QString doc = posted(peer);
        QVERIFY2(
            doc.contains(QStringLiteral("<head><type>U003</type></head><body><id>5</id><dw>2</dw>"
                                        "<nm>op</nm><mm>pw</mm><xm>LiSi</xm>")),
            qPrintable(doc));
        QVERIFY(doc.contains(QStringLiteral("<lv>0</lv>")));
        QVERIFY(doc.contains(QStringLiteral("<sm>调度系统</sm>")));
        QVERIFY(doc.contains(QStringLiteral("<cids>,12,15</cids><fedit>1</fedit>")));
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved[0][1].toBool(), false);
        // The unit the reply names is selected.
        QCOMPARE(w->unitBox()->currentData().toString(), QStringLiteral("1"));
        // An administrator has no vehicle list: no tab, no cids.
        w->levelBox()->setCurrentIndex(1);
        QVERIFY(!w->tabs()->isTabVisible(1));
        QVERIFY(saveDone(w.data()));
        QVERIFY(!posted(peer).contains(QStringLiteral("cids")));
        // "保存并新增": the next save is a new account.
        QVERIFY(saveEnds(w.data(), [&] { w->saveAndNew(); }));
        QVERIFY(w->nameEdit()->text().isEmpty());
        QVERIFY(w->passwordEdit()->text().isEmpty());
        QCOMPARE(w->levelBox()->currentIndex(), 0);
        QCOMPARE(w->systemNameEdit()->text(), QStringLiteral("调度系统"));
        QVERIFY(!saveDone(w.data()));
        QCOMPARE(boxes.last(), QStringLiteral("用户名不能为空"));
        w->nameEdit()->setText(QStringLiteral("op2"));
        w->passwordEdit()->setText(QStringLiteral("pw2"));
        QVERIFY(saveDone(w.data()));
        doc = posted(peer);
        QVERIFY(!doc.contains(QStringLiteral("<id>")));
        QVERIFY(doc.contains(QStringLiteral("<nm>op2</nm>")));
        QCOMPARE(saved.last()[1].toBool(), true);
        // "选择" and "取消选择" on a unit reach every vehicle below it.
        w->setTicked(w->vehicleTree()->topLevelItem(0), true);
        QCOMPARE(w->record().vehicleIds,
            (QStringList {QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("16")}));
        w->setTicked(w->vehicleTree()->topLevelItem(0), false);
        QVERIFY(w->record().vehicleIds.isEmpty());
        delete w;
    }

    // The alarm, driver card and picture searches over what the simulator stored.
    void simulatorSearches()
    {
        QTemporaryDir tmp;
        FleetSimProcess sim;
        QVERIFY(sim.start(tmp.filePath(QStringLiteral("sim.sqlite")),
            {QStringLiteral("--vehicles"), QStringLiteral("12"), QStringLiteral("--no-outages"),
                QStringLiteral("--history-interval"), QStringLiteral("1"),
                QStringLiteral("--period"), QStringLiteral("0.5"), QStringLiteral("--alarm-drill"),
                QStringLiteral("3"), QStringLiteral("--park-max"), QStringLiteral("1")}));
        auto admin = simSession(tmp.filePath(QStringLiteral("admin")), sim);
        QCOMPARE(
            int(loginAndWait(*admin, QStringLiteral("admin"), QStringLiteral("admin123")).kind),
            int(LoginOutcome::Kind::Success));
        QTRY_COMPARE(admin->fleet()->vehicleCount(), 12);
        const FleetModel &fleet = *admin->fleet();
        const QueryContext c = simContext(*admin);
        const QDateTime from = QDateTime::currentDateTime().addSecs(-3600);
        const QDateTime to = QDateTime::currentDateTime().addSecs(3600);
        using namespace historyqueries;

        // Alarms: the drill's alarms, each with the unit the vehicle list gave its vehicle.
        AlarmQueryWindow alarms(c);
        QVERIFY(searchUntilRows(alarms, from, to, 15000));
        shot(&alarms, QStringLiteral("alarmquery"));
        for (int r = 0; r < alarms.model()->rowCount(); ++r) {
            const VehicleRecord *v = vehicleByPlate(fleet, alarms.model()->cellText(r, AlarmPlate));
            QVERIFY(v);
            QCOMPARE(alarms.model()->cellText(r, AlarmUnit), v->groupName);
            QVERIFY(!alarms.model()->cellText(r, AlarmText).isEmpty());
        }

        // Driver cards: a parked vehicle setting off, with the card number of its vehicle id.
        DriverCardQueryWindow cards(c);
        QVERIFY(searchUntilRows(cards, from, to, 20000));
        shot(&cards, QStringLiteral("drivercards"));
        const VehicleRecord *driven = vehicleByPlate(fleet, cards.model()->cellText(0, 1));
        QVERIFY(driven);
        QVERIFY(cards.model()->cellText(0, 2).endsWith(
            QStringLiteral(",IC") + QString::number(100000 + driven->vehicleId.toInt())));

        // Pictures: the entries name the vehicle's plate, and their files are real pictures.
        qputenv("ROVLANE_NO_WEBENGINE", "1");
        PictureQueryWindow pictures(c);
        qunsetenv("ROVLANE_NO_WEBENGINE");
        setRange(pictures, from, to);
        QSignalSpy shown(&pictures, &PictureQueryWindow::pictureShown);
        pictures.search();
        QVERIFY(shown.wait(10000));
        const QString script = shown[0][0].toString();
        static const QRegularExpression args(QStringLiteral(
            "^addimg\\.apply\\(null, \\[\"([^\"]+)\",\"([^\"]+)\",\"[^\"]+\"\\]\\);$"));
        const QRegularExpressionMatch m = args.match(script);
        QVERIFY2(m.hasMatch(), qPrintable(script));
        const QString url = m.captured(2);
        QVERIFY2(
            url.startsWith(QStringLiteral("http://127.0.0.1:%1/dbserver/pic/").arg(sim.queryPort)),
            qPrintable(url));
        const QString device = url.section(u'/', -1).section(u'_', 0, 0);
        QVERIFY(fleet.vehicleByDevice(device));
        QCOMPARE(m.captured(1), fleet.vehicleByDevice(device)->plate);
        QImage image;
        QVERIFY(image.loadFromData(http::getBytes(url), "JPEG"));
        QVERIFY(image.width() >= 160);
        // A file of a vehicle the service does not know is not there.
        QVERIFY(QImage::fromData(
            http::getBytes(url.section(u'/', 0, -2) + QStringLiteral("/X1_20240501080000.jpg")))
                    .isNull());

        admin->shutdown();
        QCOMPARE(sim.stop(), 0);
    }

    void handOverWhenTheWindowCloses()
    {
        HttpPeer peer;
        peer.setSilent(true);
        const QueryContext c = peerContext(peer, nullptr);
        QPointer<DriverCardQueryWindow> w = new DriverCardQueryWindow(c);
        w->show();
        w->search();
        QTRY_COMPARE(peer.requests().size(), 1);
        w->close(); // deletes itself; the worker's outcome must find nobody
        QTRY_VERIFY(w.isNull());
        // A second window searches on its own and can be stopped.
        DriverCardQueryWindow other(c);
        other.search();
        QVERIFY(other.searching());
        other.stop();
        QVERIFY(!other.searching());
        QCOMPARE(other.searchButton()->text(), QStringLiteral("检索"));
        QVERIFY(other.searchButton()->isEnabled());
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
        DriverCardQueryWindow w(c);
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
        const auto session
            = [&](const QString &dirName) { return simSession(tmp.filePath(dirName), sim); };
        auto admin = session(QStringLiteral("admin"));
        QCOMPARE(
            int(loginAndWait(*admin, QStringLiteral("admin"), QStringLiteral("admin123")).kind),
            int(LoginOutcome::Kind::Success));
        QTRY_VERIFY(admin->fleet()->vehicleCount() == 12);
        const QueryContext c = simContext(*admin);

        // A unit under the company.
        auto *unit = new UnitRecordWindow(c);
        unit->parentBox()->setCurrentIndex(0);
        unit->edit(QStringLiteral("companyname"))->setText(QStringLiteral("测试车队"));
        QVERIFY(saveDone(unit));
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        const QString unitId = QString::number(unit->recordId());
        QVERIFY(admin->fleet()->groupById(unitId));
        delete unit;

        // A vehicle in it.
        auto *car = new VehicleRecordWindow(c);
        car->unitBox()->setCurrentIndex(car->unitBox()->findData(unitId));
        car->edit(QStringLiteral("carno"))->setText(QStringLiteral("测A12345"));
        car->edit(QStringLiteral("sim"))->setText(QStringLiteral("13900001111"));
        car->edit(QStringLiteral("gpsno"))->setText(QStringLiteral("77700001"));
        car->box(QStringLiteral("carcolor"))->setCurrentIndex(1);
        QVERIFY(saveDone(car));
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        const QString vehicleId = QString::number(car->recordId());
        QVERIFY(admin->fleet()->vehicleByDevice(QStringLiteral("77700001")));
        QCOMPARE(
            admin->fleet()->treeVehicleById(vehicleId)->parent, admin->fleet()->groupById(unitId));
        delete car;
        // Read back: the colour code comes back as its name.
        VehicleRecordWindow reread(c);
        QVERIFY(readDone(&reread, vehicleId));
        QCOMPARE(reread.edit(QStringLiteral("carno"))->text(), QStringLiteral("测A12345"));
        QCOMPARE(reread.box(QStringLiteral("carcolor"))->currentText(), QStringLiteral("黄色"));
        shot(&reread, QStringLiteral("carinfo"));

        // A level-0 user who watches that vehicle only.
        auto *user = new UserEditWindow(c, {});
        user->nameEdit()->setText(QStringLiteral("watcher"));
        user->passwordEdit()->setText(QStringLiteral("watch123"));
        user->unitBox()->setCurrentIndex(0);
        user->levelBox()->setCurrentIndex(0);
        user->tickVehicles({vehicleId});
        QCOMPARE(user->record().vehicleIds, QStringList {vehicleId});
        QVERIFY(saveDone(user));
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        delete user;

        // The user list shows the account with its password masked.
        UserListWindow list(c);
        QSignalSpy loaded(&list, &UserListWindow::loaded);
        QVERIFY(loaded.wait(10000));
        int row = -1;
        for (int r = 0; r < list.model()->rowCount(); ++r) {
            if (list.model()->cellText(r, UserListWindow::Login) == u"watcher")
                row = r;
        }
        QVERIFY(row >= 0);
        QCOMPARE(
            list.model()->cellText(row, UserListWindow::Password), UserListWindow::passwordMask());
        shot(&list, QStringLiteral("userlist"));

        auto watcher = session(QStringLiteral("watcher"));
        QCOMPARE(
            int(loginAndWait(*watcher, QStringLiteral("watcher"), QStringLiteral("watch123")).kind),
            int(LoginOutcome::Kind::Success));
        QTRY_COMPARE(watcher->fleet()->vehicleCount(), 1);
        QCOMPARE(watcher->fleet()->vehicles().front()->plate, QStringLiteral("测A12345"));

        // The operation log lists what was done.
        OperationLogQueryWindow log(c);
        QSignalSpy done(&log, &QueryWindow::searchFinished);
        log.startDate()->setDate(QDate::currentDate().addDays(-1));
        log.endDate()->setDate(QDate::currentDate().addDays(1));
        log.search();
        QVERIFY(done.wait(10000));
        QVERIFY(log.model()->rowCount() >= 3);
        shot(&log, QStringLiteral("operationlog"));

        // Mileage over the positions stored so far.
        QTest::qWait(2500);
        MileageQueryWindow mileage(c);
        QSignalSpy mileageDone(&mileage, &QueryWindow::searchFinished);
        mileage.modeBox()->setCurrentIndex(2);
        mileage.periodStartDate()->setDate(QDate::currentDate().addDays(-1));
        mileage.periodEndDate()->setDate(QDate::currentDate().addDays(1));
        mileage.search();
        QVERIFY(mileageDone.wait(10000));
        QVERIFY(mileage.model()->rowCount() > 0);
        shot(&mileage, QStringLiteral("mileage"));

        admin->shutdown();
        watcher->shutdown();
        QCOMPARE(sim.stop(), 0);
    }
};

QTEST_MAIN(TestQueryUi)
#include "tst_queryui.moc"

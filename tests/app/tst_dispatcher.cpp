// The dispatcher against a real fleet model: what each line type does to the fleet, the notices
// and the windows' signals.
#include "app/dispatcher.h"
#include "fleet/fleetmodel.h"
#include "link/notifysink.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps what the dispatcher tells the operator in call order, so a test compares whole lists and
// an unexpected extra notice fails it just as a missing one does.
struct RecordingSink : NotifySink
{
    QStringList notices; // title + "|" + text
    QStringList logLines;
    void notify(const QString &title, const QString &text) override
    {
        // Caption and text share one string so that a table row can state both: "提示" and "OK"
        // become "提示|OK", and an empty text leaves just the bar at the end.
        notices << title + u'|' + text;
    }
    void appendLog(const QString &line) override { logLines << line; }
};

// What the lines did to the fleet: the groups and vehicles that are new or changed, in the
// model's order, and its list-complete and driver memo signals.
class FleetEffects : public QObject
{
public:
    explicit FleetEffects(FleetModel &fleet)
        : m_fleet(fleet)
    {
        // `this` is the receiver of both connections, so they end with this object even while the
        // fleet lives on. The list keeps the order in which the signals came.
        connect(&fleet, &FleetModel::vehicleListComplete, this, [this] { m_signals << u"end"_qs; });
        connect(&fleet, &FleetModel::driverMemoLine, this, [this](const QString &line) {
            m_signals << u"memo:"_qs + line.mid(9); // without the "hh:mm:ss " of the clock
        });
    }
    // Takes the state that since() compares against. Call it after the setup of a test and before
    // the line under test; signals recorded earlier are dropped.
    void mark()
    {
        m_before = describe();
        m_signals.clear();
    }
    // Compares whole descriptions, so a vehicle whose status went from 正常 to 离线 is listed once,
    // with its new values, and an unchanged one is left out. Something that vanished from the
    // fleet adds nothing to the result. The signals follow after the descriptions, whatever the
    // real order was.
    QStringList since() const
    {
        QStringList out;
        for (const QString &d : describe()) {
            if (!m_before.contains(d))
                out << d;
        }
        return out + m_signals;
    }

private:
    QStringList describe() const
    {
        QStringList out;
        std::vector<const GroupNode *> walk(m_fleet.topLevel().begin(), m_fleet.topLevel().end());
        // Walks the groups breadth first: children are appended to the vector being walked. That
        // is why the loop uses an index and reads size() anew on each turn; an iterator could
        // dangle after push_back().
        for (size_t i = 0; i < walk.size(); ++i) {
            for (const GroupNode *c : m_fleet.childrenOf(walk[i]))
                walk.push_back(c);
            // Nodes that are not groups are still walked for their children but are not described.
            if (walk[i]->isGroup)
                out << u"group:%1,%2,%3"_qs.arg(walk[i]->id, walk[i]->parentId, walk[i]->name);
        }
        for (const VehicleRecord *v : m_fleet.vehicles()) {
            // This form of arg() takes strings only, hence QString::number(), and fills the places
            // in one pass, so a percent sign inside a value is not taken for a placeholder. The
            // first nine characters of the driver text are its clock time and are cut off, since
            // no row could predict them; an empty driver text stays empty.
            out << u"vehicle:%1,%2,%3,%4,%5,%6,%7"_qs.arg(v->deviceNo, v->plate, v->status,
                QString::number(v->lon), QString::number(v->lat), v->place,
                v->currentDriver.mid(9));
        }
        return out;
    }

    // Only a reference is held, so this object has to go before the fleet does; init() resets it
    // first for that reason.
    FleetModel &m_fleet;
    QStringList m_before;
    QStringList m_signals;
};

} // namespace

// Each row runs against a new fleet, recorder and dispatcher, because Qt Test calls init() before
// each row. The test then passes one line to handleLine() and checks the sink, the fleet effects,
// signal spies or `state`. The _data functions run before init(), so of these members they use
// only `cipher`, which init() leaves as it is.
class tst_Dispatcher : public QObject
{
    Q_OBJECT
    LoginState state;
    RecordingSink sink;
    // Members are destroyed in reverse order of declaration, so the dispatcher goes first and the
    // fleet and sink it was given pointers to go after it.
    std::unique_ptr<FleetModel> fleet;
    std::unique_ptr<FleetEffects> effects;
    TextCipher cipher;
    std::unique_ptr<Dispatcher> dispatcher;

private Q_SLOTS:
    // Builds the state that the expected texts rely on: device D100 with plate 苏A12345 at
    // 113.5,34.5, nobody logged in, and a server address and picture base for the picture() rows.
    void init()
    {
        state = LoginState();
        state.serverAddress = QStringLiteral("10.0.0.5");
        state.pictureBaseUrl = QStringLiteral("http://10.0.0.5:30001/dbserver/");
        state.userName = QStringLiteral("demo");
        sink = RecordingSink();
        // The dispatcher and the recorder both refer to the old fleet, so they are dropped before
        // the assignment below destroys it.
        dispatcher.reset();
        effects.reset();
        fleet = std::make_unique<FleetModel>();
        // One listed vehicle, reported a minute ago; then the fleet waits for a login.
        fleet->setLoggedIn(true);
        // The report time is taken from the clock, one minute back, so the report has the same age
        // on whatever day the test runs.
        fleet->lines().applyVehicleInfo(u"G1,0,车队,V100,苏A12345,139,D100,"_qs
            + QDateTime::currentDateTime().addSecs(-60).toString(u"yyyy-MM-dd_hh:mm:ss"_qs)
            + u",0,0,0,0,,113.5,34.5"_qs);
        fleet->setLoggedIn(false);
        // Done before FleetEffects connects, so no signal raised by this call can be counted as an
        // effect of a line.
        fleet->flushChanges();
        effects = std::make_unique<FleetEffects>(*fleet);
        dispatcher = std::make_unique<Dispatcher>(&state, fleet.get(), &sink);
        dispatcher->setCipher(cipher);
        // What the session does with the reports.
        connect(dispatcher.get(), &Dispatcher::loginReplied, this,
            [this](const LoginReply &reply) { state.applyReply(reply); });
        // The flag read by loginReply() and scOkSetsLoggedInAndStatus() is set here. Both
        // connections end with the dispatcher, so repeated init() calls do not stack them on
        // `this`.
        connect(
            dispatcher.get(), &Dispatcher::linkConfirmed, this, [this] { state.loggedIn = true; });
    }

    // Lines whose effect is a notice, a log line or a change of the fleet (FleetEffects); empty
    // columns mean "none". The fleet is logged in.
    void table_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QStringList>("fleetCalls");
        QTest::addColumn<bool>("logLine");

        // Encrypted with the same cipher object that init() passes to the dispatcher, so the
        // dispatcher can turn the text back into what the row expects.
        const QString enc = cipher.encryptToHex(QStringLiteral("运输一队"));
        const QString msg = cipher.encryptToHex(QStringLiteral("在岗"));
        const QStringList none;
        // Three items describe a group: id 1, parent 0 and the name.
        QTest::newRow("CS_INFO") << u"CS_INFO 1,0,总公司"_qs << none
                                 << QStringList {u"group:1,0,总公司"_qs} << false;
        QTest::newRow("CS_LOGINEND")
            << u"CS_LOGINEND"_qs << none << QStringList {u"end"_qs} << false;
        // The device number picks the vehicle: the record keeps its plate 苏A12345 although the
        // line says 苏A1, and only the position moves, from 113.5,34.5 to 116.1,39.2.
        QTest::newRow("CS_GPSPOS")
            << u"CS_GPSPOS 苏A1,D100,2024-01-02_03:04:05,116.1,39.2,30,90,100"_qs << none
            << QStringList {u"vehicle:D100,苏A12345,正常,116.1,39.2,,"_qs} << false;
        // A device that is not in the fleet is added. The second item becomes the device number
        // and the first one the plate, so "a,b" is described as "b,a"; the position stays 0,0.
        QTest::newRow("SS_GPSPOS")
            << u"SS_GPSPOS a,b,c,d"_qs << none << QStringList {u"vehicle:b,a,,0,0,,"_qs} << false;
        QTest::newRow("$WZX")
            << u"$WZX D100,南京市鼓楼区"_qs << none
            << QStringList {u"vehicle:D100,苏A12345,正常,113.5,34.5,南京市鼓楼区,"_qs} << false;
        // One line has two effects: the driver text is stored with the vehicle, and a memo line
        // goes out that starts with the plate instead of the device number.
        QTest::newRow("SC_DRIVERINFO")
            << u"SC_DRIVERINFO D100,张三,123"_qs << none
            << QStringList {u"vehicle:D100,苏A12345,正常,113.5,34.5,,D100,张三,123"_qs,
                   u"memo:苏A12345;D100,张三,123"_qs}
            << false;
        // Only the status changes; the last known position is kept.
        QTest::newRow("CS_DOFFLINE")
            << u"CS_DOFFLINE D100"_qs << none
            << QStringList {u"vehicle:D100,苏A12345,离线,113.5,34.5,,"_qs} << false;
        QTest::newRow("CS_CONTEST") << u"CS_CONTEST"_qs << none << none << true;
        QTest::newRow("SS_INVALID_CMD")
            << u"SS_INVALID_CMD 命令无效"_qs << QStringList {u"提示|命令无效"_qs} << none << false;
        QTest::newRow("SC_INSTATIONRES")
            << u"SC_INSTATIONRES 已收到"_qs << QStringList {u"提示|已收到"_qs} << none << false;
        // The device number is looked up in the fleet and the notice names the plate instead,
        // followed by a semicolon and the text.
        QTest::newRow("SC_REPLAY known vehicle")
            << u"SC_REPLAY D100,设置成功"_qs << QStringList {u"提示|车辆：苏A12345;设置成功"_qs}
            << none << false;
        QTest::newRow("SC_REPLAY device case-insensitive")
            << u"SC_REPLAY d100,OK"_qs << QStringList {u"提示|车辆：苏A12345;OK"_qs} << none
            << false;
        // With two items the device has to be known, otherwise nothing is shown. A reply of one
        // item, as in the next row, has no device to look up and is shown as it stands.
        QTest::newRow("SC_REPLAY unknown vehicle")
            << u"SC_REPLAY X9,OK"_qs << none << none << false;
        QTest::newRow("SC_REPLAY one item")
            << u"SC_REPLAY 指令已发送"_qs << QStringList {u"提示|指令已发送"_qs} << none << false;
        // A missing argument counts as an empty text, and the notice is raised all the same.
        QTest::newRow("SC_REPLAY no argument")
            << u"SC_REPLAY"_qs << QStringList {u"提示|"_qs} << none << false;
        QTest::newRow("SC_GETPIC_ERROR")
            << u"SC_GETPIC_ERROR D100"_qs << QStringList {u"提示|图片回传错误"_qs} << none << false;
        QTest::newRow("SC_GETPIC short") << u"SC_GETPIC D100,1,0"_qs << none << none << false;
        // The line counts only while a parameter query is pending; parameterReply() covers that
        // case.
        QTest::newRow("SC_PARVALUE without pending query")
            << u"SC_PARVALUE D100,a=1"_qs << none << none << false;
        QTest::newRow("SC_GPSPOSITION ignored")
            << u"SC_GPSPOSITION a,b"_qs << none << none << false;
        QTest::newRow("SC_GPSALARM ignored") << u"SC_GPSALARM a,b"_qs << none << none << false;
        QTest::newRow("SC_LOGINUSERINFO ignored")
            << u"SC_LOGINUSERINFO a"_qs << none << none << false;
        QTest::newRow("SC_LOGINUSERINFOEND ignored")
            << u"SC_LOGINUSERINFOEND"_qs << none << none << false;
        QTest::newRow("SS_CUTOFF ignored") << u"SS_CUTOFF D100"_qs << none << none << false;
        QTest::newRow("SS_RECVPOWER ignored") << u"SS_RECVPOWER D100"_qs << none << none << false;
        QTest::newRow("unknown type") << u"XX_WHAT 1,2"_qs << none << none << false;
        // The line type is compared with its case, unlike the device number in the "d100" row
        // above, so the vehicle stays 正常.
        QTest::newRow("lower-case type") << u"cs_doffline D100"_qs << none << none << false;
        QTest::newRow("lower-case notice type") << u"ss_invalid_cmd x"_qs << none << none << false;
        QTest::newRow("two blanks: first argument only")
            << u"SS_INVALID_CMD first second"_qs << QStringList {u"提示|first"_qs} << none << false;
        // The argument is what lies between the first and the second blank. Here that is empty, so
        // D100 is never read as a device and no vehicle goes offline.
        QTest::newRow("double blank: empty argument")
            << u"CS_DOFFLINE  D100"_qs << none << none << false;
        QTest::newRow("garbage") << QString::fromLatin1("\xff\xfe,,, ,") << none << none << false;
        QTest::newRow("empty line") << QString() << none << none << false;
        // The user is plain text while unit and content are encrypted. The answer time is not part
        // of the line but the local clock in hours and minutes.
        QTest::newRow("SC_CHECKSTATIONRES")
            << (u"SC_CHECKSTATIONRES zhang,"_qs + enc + u',' + msg)
            << QStringList {u"提示|查岗应答信息：应答时间：%1<br>用户：zhang<br>单位：运输一队<br>内容：在岗"_qs
                                .arg(QTime::currentTime().toString(u"hh:mm"_qs))}
            << none << false;
        // Missing items leave their places in the text blank; the notice is still raised.
        QTest::newRow("SC_CHECKSTATIONRES short")
            << u"SC_CHECKSTATIONRES zhang"_qs
            << QStringList {u"提示|查岗应答信息：应答时间：%1<br>用户：zhang<br>单位：<br>内容："_qs
                                .arg(QTime::currentTime().toString(u"hh:mm"_qs))}
            << none << false;
    }
    void table()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, notices);
        QFETCH(QStringList, fleetCalls);
        QFETCH(bool, logLine);
        fleet->setLoggedIn(true);
        // Taken after the login flag is set, so that whatever the flag changes in the fleet is not
        // blamed on the line.
        effects->mark();
        dispatcher->handleLine(line);
        QCOMPARE(sink.notices, notices);
        QCOMPARE(effects->since(), fleetCalls);
        QCOMPARE(sink.logLines.size(), logLine ? 1 : 0);
        // The log line starts with the current time, so its form is matched rather than its text.
        if (logLine)
            QVERIFY(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d 链路保持应答$"_qs)
                        .match(sink.logLines[0])
                        .hasMatch());
    }

    void loginReply_data()
    {
        // loginReply() sets the level to 7 and the edit flag to 8 beforehand, so 7 and 8 in a row
        // mean "left as it was". A result of -1 stands for a reply that is none of the accepted
        // forms.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("edit");
        // Code 2 is followed by the level and the edit flag: "2,1,0" gives result 2, level 1 and
        // edit 0.
        QTest::newRow("success level 1") << u"2,1,0"_qs << 2 << 1 << 0;
        QTest::newRow("success level 0 restricted") << u"2,0,1"_qs << 2 << 0 << 1;
        // The login still succeeds; each value that is not a number leaves the old one in place.
        QTest::newRow("success with non-integer level keeps old") << u"2,x,y"_qs << 2 << 7 << 8;
        // Success needs exactly three items: with one, or with four as in the next row, code 2 is
        // not accepted.
        QTest::newRow("code 2 alone") << u"2"_qs << -1 << 7 << 8;
        QTest::newRow("code 2 with four items") << u"2,1,0,9"_qs << -1 << 7 << 8;
        QTest::newRow("wrong password") << u"1"_qs << 1 << 7 << 8;
        QTest::newRow("stale settings") << u"3"_qs << 3 << 7 << 8;
        QTest::newRow("other code") << u"9,1,0"_qs << -1 << 7 << 8;
        QTest::newRow("empty") << QString() << -1 << 7 << 8;
    }
    void loginReply()
    {
        QFETCH(QString, argument);
        QFETCH(int, result);
        QFETCH(int, level);
        QFETCH(int, edit);
        // Values that no reply in the table contains, so an untouched field can be told from one
        // that was set.
        state.userLevel = 7;
        state.editRestricted = 8;
        QSignalSpy cache(dispatcher.get(), &Dispatcher::settingsCacheInvalid);
        QSignalSpy enabled(dispatcher.get(), &Dispatcher::addressLookupEnabled);
        QVERIFY(!fleet->isLoggedIn());
        effects->mark();
        dispatcher->handleLine(u"CS_LOGINREPLAY "_qs + argument);
        // Holds for each row, the refused ones included: the flag follows the arrival of a reply,
        // and loginResult tells whether the login succeeded.
        QVERIFY(state.loggedIn);
        QCOMPARE(state.loginResult, result);
        QCOMPARE(state.userLevel, level);
        QCOMPARE(state.editRestricted, edit);
        // Only code 3 declares the cached settings stale. The signal carries the user name from
        // `state`, which tells whose cache is meant.
        QCOMPARE(cache.size(), result == 3 ? 1 : 0);
        if (result == 3)
            QCOMPARE(cache.at(0).at(0).toString(), u"demo"_qs);
        QCOMPARE(enabled.size(), result == 2 ? 1 : 0);
        QVERIFY(fleet->isLoggedIn());
        // A login reply by itself changes no group or vehicle and does not report the list as
        // complete.
        QCOMPARE(effects->since(), QStringList());
    }

    void scOkSetsLoggedInAndStatus()
    {
        QSignalSpy status(dispatcher.get(), &Dispatcher::statusText);
        dispatcher->handleLine(u"SC_OK"_qs);
        QVERIFY(state.loggedIn);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toString(), u"状态：正常"_qs);
    }

    void parameterReply_data()
    {
        // `window` tells whether the reply also goes to parameterResult; the notice is expected in
        // each row.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("window");
        QTest::newRow("known vehicle") << u"D100,P1=5;P2=6"_qs << true;
        QTest::newRow("unknown vehicle") << u"X1,P1=5"_qs << false;
        QTest::newRow("one item") << u"D100"_qs << false;
    }
    void parameterReply()
    {
        QFETCH(QString, argument);
        QFETCH(bool, window);
        QSignalSpy spy(dispatcher.get(), &Dispatcher::parameterResult);
        dispatcher->setParameterQueryPending(true);
        dispatcher->handleLine(u"SC_PARVALUE "_qs + argument);
        // Any reply uses up the pending query, even one for an unknown vehicle or without values.
        QVERIFY(!dispatcher->parameterQueryPending());
        QCOMPARE(sink.notices, QStringList {u"提示|"_qs + argument});
        QCOMPARE(spy.size(), window ? 1 : 0);
        if (window) {
            // The signal names the vehicle by its plate and passes the text after the first comma
            // unsplit.
            QCOMPARE(spy.at(0).at(1).toString(), u"苏A12345"_qs);
            QCOMPARE(spy.at(0).at(2).toString(), u"P1=5;P2=6"_qs);
        }
        // A second reply without a new query is ignored.
        dispatcher->handleLine(u"SC_PARVALUE "_qs + argument);
        QCOMPARE(sink.notices.size(), 1);
    }

    void picture_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notice");
        // Channels count from 0 in the line and from 1 for the operator: 1 becomes "2路" and the
        // name ending "_2". A relative address is appended to the picture base address.
        QTest::newRow("relative address")
            << u"D100,x,1,pic/a.jpg"_qs << u"http://10.0.0.5:30001/dbserver/pic/a.jpg"_qs
            << u"苏A12345_2"_qs << u"提示|收到“苏A12345”2路图片"_qs;
        // The placeholder takes the server address of the login state, in capitals and in relative
        // addresses too, as the next rows show.
        QTest::newRow("absolute with %addr")
            << u"D100,x,0,http://%addr:81/p.jpg"_qs << u"http://10.0.0.5:81/p.jpg"_qs
            << u"苏A12345_1"_qs << u"提示|收到“苏A12345”1路图片"_qs;
        QTest::newRow("%ADDR in capitals")
            << u"D100,x,0,http://%ADDR:81/p.jpg"_qs << u"http://10.0.0.5:81/p.jpg"_qs
            << u"苏A12345_1"_qs << u"提示|收到“苏A12345”1路图片"_qs;
        QTest::newRow("relative with %Addr")
            << u"D100,x,0,pic/%Addr.jpg"_qs << u"http://10.0.0.5:30001/dbserver/pic/10.0.0.5.jpg"_qs
            << u"苏A12345_1"_qs << u"提示|收到“苏A12345”1路图片"_qs;
        QTest::newRow("scheme in capitals is absolute")
            << u"D100,x,0,HTTP://h/p.jpg"_qs << u"HTTP://h/p.jpg"_qs << u"苏A12345_1"_qs
            << u"提示|收到“苏A12345”1路图片"_qs;
        // An unknown vehicle is named by its device number, and a channel that is not a number
        // counts as 0, hence "Z9_1".
        QTest::newRow("unknown vehicle, bad channel")
            << u"Z9,x,abc,http://h/p.jpg"_qs << u"http://h/p.jpg"_qs << u"Z9_1"_qs
            << u"提示|收到“Z9”1路图片"_qs;
    }
    void picture()
    {
        QFETCH(QString, argument);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, notice);
        QSignalSpy spy(dispatcher.get(), &Dispatcher::pictureReceived);
        dispatcher->handleLine(u"SC_GETPIC "_qs + argument);
        QCOMPARE(spy.size(), 1);
        const auto p = spy.at(0).at(0).value<PictureNotice>();
        QCOMPARE(p.address, address);
        QCOMPARE(p.name, name);
        QCOMPARE(sink.notices, QStringList {notice});
    }

    void stationCheck_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<bool>("hasFrom");
        QTest::addColumn<bool>("hasContent");
        const QString from = cipher.encryptToHex(QStringLiteral("监管中心"));
        const QString content = cipher.encryptToHex(QStringLiteral("请回答"));
        QTest::newRow("full") << (u"17,"_qs + from + u',' + content) << true << true << true;
        QTest::newRow("id only") << u"17"_qs << true << false << false;
        // The items are read independently: "x" leaves the id unset, yet the sender after it is
        // still decrypted.
        QTest::newRow("non-integer id") << (u"x,"_qs + from) << false << true << false;
    }
    void stationCheck()
    {
        QFETCH(QString, argument);
        QFETCH(bool, hasId);
        QFETCH(bool, hasFrom);
        QFETCH(bool, hasContent);
        QSignalSpy spy(dispatcher.get(), &Dispatcher::stationCheck);
        dispatcher->handleLine(u"SC_CHECKSTATION "_qs + argument);
        QCOMPARE(spy.size(), 1);
        const auto c = spy.at(0).at(0).value<StationCheck>();
        QCOMPARE(c.id.has_value(), hasId);
        // Reading an empty optional is undefined, so each value is looked at only where the row
        // expects one.
        if (hasId)
            QCOMPARE(*c.id, 17);
        QCOMPARE(c.from.has_value(), hasFrom);
        if (hasFrom)
            QCOMPARE(*c.from, u"监管中心"_qs);
        QCOMPARE(c.content.has_value(), hasContent);
        if (hasContent)
            QCOMPARE(*c.content, u"请回答"_qs);
        // A station check is passed on by signal alone; a notice on top would tell the operator
        // twice.
        QVERIFY(sink.notices.isEmpty());
    }
};

// Runs on a QCoreApplication, so no display is needed. The class is declared in a source file,
// which is why its moc output is included below.
QTEST_GUILESS_MAIN(tst_Dispatcher)
#include "tst_dispatcher.moc"

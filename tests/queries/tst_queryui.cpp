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
#include "maps/ui/fenceeditdialog.h"
#include "maps/ui/mapwindow.h"
#include "maps/ui/markerdialog.h"
#include "maps/ui/trackplaybackwindow.h"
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
#include "service/serviceclient.h"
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
#include <QThreadPool>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

namespace {
// Builds a context by hand, as if the admin were logged in, with addresses that lead to the
// recording peer. `fleet` is borrowed and may be null, which some tests use for a window without a
// local fleet. The hex forms come from the context's own cipher, so tests compare URLs with
// `c.access.userHex` instead of a literal, and they must be computed after the plain name and
// password are set.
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
    // Settings are plain `key=value` lines. Posts go to the `updata` address, which is why routes
    // below look for `/dbserver/up`. Tests that need further services append their own lines to
    // the returned context.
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
    // Undoes the two layers of a post in reverse order: the body encoding first, then GBK. It
    // looks at the last request only, so it must be called after the save has ended and before
    // anything else is sent, and at least one request must exist.
    return gbk::decode(postbody::decode(peer.requests().last().body));
}

// Every character the typing filter refuses, between two that it lets through.
QString withEveryRefused(const QString &name)
{
    // The name goes in front so that each field gets a value of its own and a mix-up between
    // fields shows. The character at the end shows whether a value was cut at the first refused
    // character. For `tel` the result is `tel`, then the refused characters, then `尾`.
    return name + QStringLiteral("\n\r \"&',/<>") + u'尾';
}

// A text as the service writes it into a reply, line breaks included.
QString replyText(QString text)
{
    // The ampersand must be replaced first, or the ones brought in by the later steps would be
    // escaped again and `<` would end as `&amp;lt;`. Line breaks go out as character references
    // because an XML parser turns a bare carriage return into a line feed, and the loaded value
    // would then differ from the expected one.
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'\r', QStringLiteral("&#13;"))
        .replace(u'\n', QStringLiteral("&#10;"));
}

QByteArray okReply(const QByteArray &extra = {})
{
    // Pure ASCII, so these bytes are valid GBK as they stand. `extra` lands just before the
    // closing root element and must already be GBK bytes if it holds other characters.
    return "<?xml version=\"1.0\" encoding=\"GBK\"?><root><resultCode>1</resultCode><msg>ok</msg>"
        + extra + "</root>";
}

// Every text of the first record a window is given carries this mark; the second's never do.
const QString FirstMark = QStringLiteral("甲");

QByteArray gbkReply(const QString &body)
{
    // The declaration and the bytes have to agree: the text says GBK, so the whole document is
    // encoded as GBK after it is put together.
    return gbk::encode(u"<?xml version=\"1.0\" encoding=\"GBK\"?>"_qs + body);
}

// A read reply: the second record refused, failed, partial, or whole.
QByteArray recordReply(const QString &element, const QString &fields, const QString &then)
{
    // Only "refused" and "failed" are decided here: a result code of 0, or an empty body. A
    // partial record differs from a whole one just in the `fields` the caller passes. The
    // two-argument `arg` replaces both places in one pass, so a `%1` inside the fields would stay
    // as it is.
    if (then == u"refused")
        return gbkReply(u"<root><resultCode>0</resultCode><msg>无此记录</msg></root>"_qs);
    if (then == u"failed")
        return {};
    return gbkReply(
        u"<root><resultCode>1</resultCode><msg></msg><%1>%2</%1></root>"_qs.arg(element, fields));
}

// What a window shows: every text of its boxes and lists.
QStringList shownTexts(const QWidget *w)
{
    // Searches the whole widget tree, so the inner line edits of editable lists and date boxes are
    // covered as well. The result is used to prove that a text is absent, which makes a wide net
    // the right choice.
    QStringList out;
    for (const QLineEdit *e : w->findChildren<QLineEdit *>())
        out << e->text();
    for (const QComboBox *b : w->findChildren<QComboBox *>())
        out << b->currentText();
    for (const QPlainTextEdit *e : w->findChildren<QPlainTextEdit *>())
        out << e->toPlainText();
    // A drop-down's list lives in a popup with a top-level window of its own, and that is how it
    // is told apart. It follows that `w` must itself be a top-level window; for an embedded widget
    // every view would be skipped.
    for (const QAbstractItemView *v : w->findChildren<QAbstractItemView *>()) {
        // A drop-down's list is its choices, not what the window shows.
        if (v->window() != w)
            continue;
        const QAbstractItemModel *m = v->model();
        // A view may have no model yet, hence the test of `m` in the loop condition. Only
        // top-level rows are read; the children of a tree are not.
        for (int r = 0; m && r < m->rowCount(); ++r) {
            for (int c = 0; c < m->columnCount(); ++c)
                out << m->index(r, c).data().toString();
        }
    }
    return out;
}

// A map that keeps the labels it was asked to show.
class LabelMap : public MapWindow
{
public:
    // Records the key and does not call the base class, so nothing is drawn. The marker test reads
    // `labels` to prove that a save whose dialog is gone puts nothing on the map.
    void addLabel(const QString &key, const QString &, double, double) override { labels << key; }
    QStringList labels;
};
} // namespace

// Drives the real windows without an operator. `init` installs a hook that notes the text of each
// message box in `boxes` and answers No, so tests can compare what the user would have been told.
// The static helpers turn the windows' asynchronous saves, reads and searches into calls that
// return when the matching signal has come. Most tests run against a scripted `HttpPeer` that
// records requests; the two simulator tests start a separate process and log in through a real
// `Session`.
class TestQueryUi : public QObject
{
    Q_OBJECT
    QStringList boxes;

    // A client session of the simulator in its own program folder, not yet logged in.
    static std::unique_ptr<Session> simSession(const QString &folder, const FleetSimProcess &sim)
    {
        // The trailing slash matters, since file names are appended to `dir` directly. Creating
        // `res` below it also creates the program folder itself, which must exist before the
        // configuration can be written.
        const QString dir = folder + u'/';
        QDir().mkpath(dir + QStringLiteral("res"));
        QFile f(dir + QStringLiteral("config.properties"));
        if (f.open(QIODevice::WriteOnly))
            f.write(
                "[sys]\r\nserverip=127.0.0.1\r\ndbserverport=" + QByteArray::number(sim.queryPort)
                + "\r\nserverport=" + QByteArray::number(sim.monitorPort) + "\r\n");
        // Closed before the session is made, so that the bytes are in the file rather than in a
        // buffer when the folder is handed over.
        f.close();
        auto s = std::make_unique<Session>(dir);
        // Set here, before the caller starts the login, so that every simulator session runs with
        // the same wait.
        s->loginSequence().setWaitMs(5000);
        return s;
    }
    static QueryContext simContext(Session &s)
    {
        // Copies the access data out of the session as it is now, so the caller logs in first. The
        // fleet is only pointed to: the session has to outlive each window built on this context.
        QueryContext c;
        c.access = QueryAccess::from(s.state(), s.settings(), s.cipher(), s.programDir());
        c.fleet = s.fleet();
        return c;
    }
    // With ROVLANE_SHOT_DIR set, the window as the operator sees it, for a look.
    static void shot(QWidget *w, const QString &name)
    {
        // Does nothing unless the variable is set, so an ordinary run neither shows these windows
        // nor writes files. The QVERIFY macros return from this helper only: a failed picture
        // marks the test as failed, but the calling test goes on.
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
        // A template because it needs only these four accessors, not a common base for the
        // windows. The date and the time are set apart, so the caller's moment is split across two
        // boxes.
        w.startDate()->setDate(from.date());
        w.startTime()->setTime(from.time());
        w.endDate()->setDate(to.date());
        w.endTime()->setTime(to.time());
    }
    // Searches again until the stored history gives rows.
    template <class Window>
    static bool searchUntilRows(Window &w, const QDateTime &from, const QDateTime &to, int ms)
    {
        // Empty results are expected at first, since the simulator stores its history as it runs.
        // Each attempt starts a new search and waits for its end. The limit `ms` is looked at
        // between attempts, so one slow search can run past it by up to ten seconds.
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
        // The spy is created before the action because a save refused for an empty field can end
        // inside the call itself. `wait` sees only later signals, so the spy is checked for an
        // entry first. The value returned is the flag of the first `saveEnded`; when none comes,
        // the `&&` keeps `first()` from being called on an empty list.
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
        // True means that the read has ended, not that it succeeded: refused and failed reads emit
        // `loadEnded` as well, and the tests of late replies count on that. A read must end
        // through the event loop, since `wait` does not see a signal emitted inside `load()`.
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
        // Plates are compared one by one and the first match wins. Null means that the fleet has
        // no such plate, and callers check this before they use the record.
        for (const VehicleRecord *v : fleet.vehicles()) {
            if (v->plate == plate)
                return v;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        // Runs before every test function and every data row, so the boxes of one row cannot be
        // counted in the next. The hook must be in place before a window is made, because a box
        // can come up at any moment after that.
        boxes.clear();
        appdialogs::setHook([this](const appdialogs::Request &r) {
            boxes << r.text;
            return QMessageBox::No;
        });
    }
    // The hook holds a pointer to this object, so it is taken out after each test rather than left
    // behind for a later box to call.
    void cleanup() { appdialogs::setHook({}); }

    void unitPostByteForByte()
    {
        HttpPeer peer;
        // One reply serves each save of this test. Its `fid` is the id the service gives the new
        // unit, and the window must take it over: 42 is expected below as the record id and as the
        // key of a new group under group 1.
        peer.setReply(okReply("<fid>42</fid><pid>1</pid>"));
        FleetModel fleet;
        fleet.setLoggedIn(true);
        // A list line reads group id, parent id, group name, and, when it describes a vehicle,
        // vehicle id, plate, SIM and device number. This one has no plate or device, so it only
        // brings in group 1.
        fleet.lines().applyVehicleInfo(u"1,0,总公司,1");
        fleet.endOfList();
        const QueryContext c = peerContext(peer, &fleet);
        auto *w = new UnitRecordWindow(c);
        // Entry 0 is the one group of the fleet, which puts `<pid>1</pid>` into the document
        // below.
        w->parentBox()->setCurrentIndex(0);
        // The typing filter keeps "&" and "<" out; a pasted remark is filtered the same way.
        QTest::keyClicks(w->edit(QStringLiteral("tel")), QStringLiteral("01 0&<,/'\"8"));
        // Of the keys typed, the blank, ampersand, angle bracket, comma, slash and both quotes are
        // dropped. What remains is 0, 1, 0, 8.
        QCOMPARE(w->edit(QStringLiteral("tel"))->text(), QStringLiteral("0108"));
        w->edit(QStringLiteral("companyname"))->setText(QStringLiteral("新车队"));
        // A value as loaded: kept, escaped on the wire.
        typingfilter::showLoaded(w->edit(QStringLiteral("manager")), QStringLiteral("A&B"));
        QVERIFY(saveDone(w));
        QCOMPARE(peer.requests().size(), 1);
        const HttpPeer::Request r = peer.requests().first();
        // The encrypted credentials travel in the address and the document in the body. The
        // protocol version is part of the comparison, so a change in how the client opens its
        // requests shows up here too.
        QCOMPARE(r.line(),
            "POST /dbserver/up?UserName=" + c.access.userHex.toLatin1()
                + "&PassWord=" + c.access.passwordHex.toLatin1() + " HTTP/1.0");
        // The order of the elements is part of what is checked. Empty fields are sent as an
        // opening and a closing tag, not left out, and a new unit has no `fid` element.
        const QString doc = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>U001</type></head>"
            "<body><pid>1</pid><companyname>新车队</companyname><manager>A&amp;B</manager>"
            "<address></address><tel>0108</tel><mobile></mobile><remark></remark></body></Root>");
        // Compares bytes, not text, so a wrong charset or a different escape fails even where the
        // decoded document would look the same.
        QCOMPARE(r.body, postbody::encode(gbk::encode(doc)));
        QCOMPARE(w->recordId(), 42);
        QCOMPARE(boxes, QStringList {QStringLiteral("信息保存成功")});
        // Checked for null before the next line follows the pointer. The unit appears in the local
        // fleet from the reply alone, without another vehicle list.
        QVERIFY(fleet.groupById(QStringLiteral("42")));
        QCOMPARE(
            fleet.groupById(QStringLiteral("42"))->parent, fleet.groupById(QStringLiteral("1")));
        // "保存并新增" saves (with the id) and makes the next save a new unit (no id).
        QVERIFY(saveEnds(w, [w] { w->saveAndNew(); }));
        // The body is percent-encoded, so the search is for the encoded form of `<fid>42</fid>`.
        // It shows that this save still updated the unit stored before; only afterwards is the
        // form cleared.
        QVERIFY(peer.requests().last().body.contains("%3Cfid%3E42%3C%2Ffid%3E"));
        QVERIFY(w->edit(QStringLiteral("companyname"))->text().isEmpty());
        w->edit(QStringLiteral("companyname"))->setText(QStringLiteral("二车队"));
        QVERIFY(saveDone(w));
        // The id must have been dropped along with the texts. If it stayed, the second unit would
        // overwrite unit 42 instead of being added.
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
        // Writes the expected value and the reply from the same list, so the two cannot drift
        // apart. `loaded` keeps the plain text for the comparison; `record` gathers the escaped
        // GBK bytes that the peer will send.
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
            // The same reply answers the read and the save. The read takes the `CarInfo` record,
            // while the save takes the `fid` and `pid` in front of it.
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
            // The account is handed over as a row, not read from the service. Id and level go into
            // a copy, so the loop below checks just the free texts. Level 1 is chosen because a
            // level-0 account would ask for its vehicles when the window opens.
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
        // Each value must appear in its own element, escaped once. Looking for the whole element,
        // and not just the value, also catches two fields that swapped their contents.
        for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
            const QString element = u'<' + it.key() + u'>' + http::xmlEscape(it.value())
                + QStringLiteral("</") + it.key() + u'>';
            QVERIFY2(doc.contains(element), qPrintable(element + u'\n' + doc));
        }

        // The cursor is moved to the end without a selection, so typing appends to the loaded
        // value and does not replace it. That value still holds refused characters, and they must
        // survive: the filter acts on what is entered, not on what is already there.
        const QString before = typed->text();
        typed->end(false);
        QTest::keyClicks(typed, QStringLiteral("x\"&',/<> y"));
        QCOMPARE(typed->text(), before + u"xy"_qs);
        QApplication::clipboard()->setText(QStringLiteral("p&q r\nz"));
        typed->paste();
        // The pasted `p&q r` with its line break and `z` loses the ampersand, the blank and the
        // break, leaving `pqrz` after the typed `xy`.
        QCOMPARE(typed->text(), before + u"xypqrz"_qs);
        const QString remarkBefore = remark->toPlainText();
        // The same rules hold for the multi-line box, with one more case: the Return key adds no
        // line. The clipboard still holds the text used for the line edit, so the paste ends in
        // `pqrz` again.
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
        // Group i names group i-1 as its parent. G0 names `G-1`, which no line defines, and so
        // becomes the top of the chain.
        for (int i = 0; i < depth; ++i)
            fleet.lines().applyVehicleInfo(QStringLiteral("G%1,G%2,组%1").arg(i).arg(i - 1));
        // Repeats the deepest group with a vehicle attached. The group must not be added a second
        // time; the count of `depth` entries further down proves that.
        fleet.lines().applyVehicleInfo(
            QStringLiteral("G%1,G%2,组%1,V1,P1,1,D1").arg(depth - 1).arg(depth - 2));
        fleet.endOfList();
        HttpPeer peer;
        // The vehicle assignment query gets a bare list of ids, here only V1. All other requests,
        // which means the save at the end, get an ordinary result document.
        peer.setRoute([](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=Q006"))
                return "V1";
            return okReply("<fid>5</fid><pid>G0</pid>");
        });
        const QueryContext c = peerContext(peer, &fleet);
        // Two blanks stand for one level, up to the limit. Without the limit the last entry would
        // start with almost 200,000 blanks, and the texts of the whole list together would grow
        // with the square of the depth.
        const QString deepest = QString(2 * records::MaxUnitIndent, u' ') + u"组99999"_qs;

        VehicleRecordWindow car(c);
        car.show();
        QVERIFY(QTest::qWaitForWindowExposed(&car));
        QCOMPARE(car.unitBox()->count(), depth);
        // Entry 2 lies two levels below the top, hence four blanks. It shows that the indent is
        // exact as long as the limit is not reached.
        QCOMPARE(car.unitBox()->itemText(2), u"    组2"_qs);
        QCOMPARE(car.unitBox()->itemText(depth - 1), deepest);
        UnitRecordWindow unit(c);
        unit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&unit));
        QCOMPARE(unit.parentBox()->itemText(depth - 1), deepest);
        // The entry keeps its real group id as data, even though its indent no longer tells how
        // deep it lies. Selecting and saving a unit depend on that id.
        QCOMPARE(unit.parentBox()->findData(u"G99999"_qs), depth - 1);

        const records::Fields row {{u"id"_qs, u"5"_qs}, {u"nm"_qs, u"op"_qs}, {u"mm"_qs, u"pw"_qs},
            {u"lv"_qs, u"0"_qs}, {u"dw"_qs, u"G99999"_qs}};
        auto *user = new UserEditWindow(c, row);
        user->show();
        QVERIFY(QTest::qWaitForWindowExposed(user));
        QCOMPARE(user->unitBox()->currentIndex(), depth - 1);
        // The assigned vehicles are read in the background after the window is made, so the test
        // polls until they are ticked.
        QTRY_COMPARE(user->record().vehicleIds, QStringList {u"V1"_qs});
        QTreeWidgetItem *vehicle = nullptr;
        // The iterator steps from item to item without a call for each level, so the test itself
        // needs no deep stack either.
        for (QTreeWidgetItemIterator it(user->vehicleTree()); *it; ++it) {
            if ((*it)->text(0) == u"P1")
                vehicle = *it;
        }
        QVERIFY(vehicle);
        // Counts the ancestors of the vehicle. The groups below the limit are placed side by side,
        // so a vehicle 100,000 groups down has just `MaxUnitIndent` items above it.
        int levels = 0;
        for (QTreeWidgetItem *p = vehicle->parent(); p; p = p->parent())
            ++levels;
        QCOMPARE(levels, records::MaxUnitIndent);
        QVERIFY(saveDone(user));
        // The id list is written with a comma in front of each id, so a single vehicle gives
        // `,V1`.
        QVERIFY(posted(peer).contains(u"<cids>,V1</cids>"_qs));
        delete user;
    }

    void refusedSave()
    {
        HttpPeer peer;
        // Result code 0 means that the service refused. Its message is expected to be shown to the
        // operator, joined with the question of whether to fill in the form again.
        peer.setReply(
            gbk::encode(QStringLiteral("<root><resultCode>0</resultCode><msg>重复</msg></root>")));
        const QueryContext c = peerContext(peer, nullptr);
        auto *w = new VehicleRecordWindow(c);
        QVERIFY(!saveDone(w)); // empty plate: no request
        QCOMPARE(boxes, QStringList {QStringLiteral("车牌号不能为空")});
        // Plate, SIM and device number are all filled, so this time the save gets past the
        // window's own checks and reaches the service.
        w->edit(QStringLiteral("carno"))->setText(QStringLiteral("京A1"));
        w->edit(QStringLiteral("sim"))->setText(QStringLiteral("1390"));
        w->edit(QStringLiteral("gpsno"))->setText(QStringLiteral("D1"));
        QVERIFY(saveDone(w)); // "No" to fixing it counts as done
        QCOMPARE(boxes.last(), QStringLiteral("重复,是否重新填写？"));
        // With no fleet there is no unit to choose from, and the parent id is sent as an empty
        // element instead of being left out.
        QVERIFY(peer.requests().last().body.contains("%3Cpid%3E%3C%2Fpid%3E"));
        delete w;
    }

    void closedDuringRequest_data()
    {
        QTest::addColumn<QString>("request");
        // The row name is also the value: its first word picks the window and its last word the
        // request. A new row needs no new column, but its wording has to fit the `startsWith` and
        // `endsWith` tests in the body.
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
        // Gives the fleet something to lose: device D11 with plate A1 in group 1. The checks at
        // the end look for exactly these two entries.
        fleet.lines().applyVehicleInfo(u"1,0,总公司,11,A1,1390,D11");
        fleet.endOfList();
        const QueryContext c = peerContext(peer, &fleet);
        // The pointer turns null when the widget is destroyed, which is how the test sees that a
        // closed window has really deleted itself.
        QPointer<QWidget> w;
        QList<QAction *> commands;
        QAction *leave = nullptr;
        std::function<bool()> busy;
        // Either record window: the request of the row started.
        const auto start = [&](auto *r, const QString &id) {
            // A generic lambda, since `load` is called on the concrete window type. It starts the
            // request first and then fills the variables the common part below works with.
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
            // The texts get the save past the checks for required fields. The plate B2 differs
            // from the A1 in the fleet on purpose: an update made without an answer would then be
            // visible.
            car->edit(u"carno"_qs)->setText(u"B2"_qs);
            car->edit(u"sim"_qs)->setText(u"1391"_qs);
            car->edit(u"gpsno"_qs)->setText(u"D11"_qs);
            start(car, u"11"_qs);
        } else if (request.startsWith(u"unit")) {
            auto *unit = new UnitRecordWindow(c);
            unit->edit(u"companyname"_qs)->setText(u"二车队"_qs);
            start(unit, u"1"_qs);
        } else {
            // The level decides which single request goes out. At level 0 the window asks for the
            // vehicles as soon as it is made; at level 1 it does not, so the save is the only
            // request.
            const records::Fields row {{u"id"_qs, u"5"_qs}, {u"nm"_qs, u"op"_qs},
                {u"mm"_qs, u"pw"_qs}, {u"lv"_qs, request.endsWith(u"save") ? u"1"_qs : u"0"_qs}};
            auto *user = new UserEditWindow(c, row);
            if (request.endsWith(u"save"))
                user->save();
            w = user;
            busy = [user] { return user->busy(); };
            commands = user->toolBar()->actions();
        }
        // Leaving is the last action of the tool bar and is taken out of the list, because it has
        // to stay enabled while the others are off.
        leave = commands.takeLast();
        // Checked without returning to the event loop. The window must be busy as soon as the call
        // returns, or a quick second click could slip in.
        QVERIFY(busy());
        for (QAction *a : std::as_const(commands))
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(leave->isEnabled());
        // Waits until the request has reached the peer, so that the close really falls into the
        // middle of it and not before it was sent.
        QTRY_COMPARE(peer.requests().size(), 1);
        w->close(); // deletes itself; the worker's result must find nobody
        QTRY_VERIFY(w.isNull());
        // Leaves time for a late result to arrive and do damage. The checks that follow look for
        // absence, and without this pause they would pass too early.
        QTest::qWait(300);
        QVERIFY(boxes.isEmpty());
        // The plate is still A1 after an unanswered save or delete of the vehicle, and group 1
        // outlives an unanswered delete of the unit. The last count shows that closing sent no
        // further request.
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
        // Lists the captions of the enabled commands in tool bar order, so one comparison tells
        // both which are on and that none was moved.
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
        // No event loop runs between `load` and this check: the commands go off inside the call.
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
        // Two endings for two calls. The call refused while the first save was out reports first,
        // with false; the save that was sent reports after it, with true. The peer has seen two
        // requests, the read and one save.
        QTRY_COMPARE(saved.size(), 2);
        QCOMPARE(peer.requests().size(), 2);
        QCOMPARE(saved[0][0].toBool(), false);
        QCOMPARE(saved[1][0].toBool(), true);
        // A single box: the refused second call must not tell the operator anything.
        QCOMPARE(boxes, QStringList {u"信息保存成功"_qs});
    }

    void voiceFlagCarried_data()
    {
        // `loaded` is the text in the record read, `sent` the digit expected in the post, and
        // `kept` the flag the local fleet has after the save. A 7, for example, goes back as 1 and
        // is kept as 1.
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
        fleet.lines().applyVehicleInfo(u"1,0,总公司,11,A1,1390,D11");
        fleet.endOfList();
        VehicleRecordWindow w(peerContext(peer, &fleet));
        QVERIFY(readDone(&w, QStringLiteral("11")));
        // Makes sure that the read filled the form. Otherwise the row for the cleared flag could
        // pass on the defaults of an empty window.
        QCOMPARE(w.edit(QStringLiteral("gpsno"))->text(), QStringLiteral("D11"));
        QVERIFY(saveDone(&w));
        QVERIFY(peer.requests().last().body.contains("%3Cvoice%3E" + sent + "%3C%2Fvoice%3E"));
        // The fleet is asked by device number and by tree id. Both ways must lead to the new flag
        // after a save.
        QCOMPARE(fleet.vehicleByDevice(QStringLiteral("D11"))->voiceFlag, kept);
        QCOMPARE(fleet.treeVehicleById(QStringLiteral("11"))->voiceFlag, kept);
    }

    // The windows that load one record or walk rows, each with an answer that comes late: after
    // the window took another record, after a refused or failed read, after a partial one. An
    // answer goes to what it was asked for alone: nothing of the first record is shown or sent,
    // and the local fleet keeps the first vehicle as it was.
    void repliesStayWithTheirRecord_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("then");
        // Both record windows go through the same five endings of the second read. "held" is the
        // reverse case, where the first read is the late one.
        for (const char *window : {"vehicle", "unit"}) {
            for (const char *then : {"another", "refused", "failed", "partial", "held"})
                QTest::addRow("%s, %s", window, then)
                    << QString::fromLatin1(window) << QString::fromLatin1(then);
        }
        QTest::newRow("user, another account") << u"user"_qs << u"another"_qs;
        QTest::newRow("fence, another listed") << u"fence"_qs << u"another"_qs;
        QTest::newRow("fence, a new drawing") << u"fence"_qs << u"drawn"_qs;
        QTest::newRow("marker, another point") << u"marker"_qs << u"another"_qs;
        QTest::newRow("track, another track") << u"track"_qs << u"another"_qs;
        QTest::newRow("track, failed") << u"track"_qs << u"failed"_qs;
        QTest::newRow("alarm query, pressed again") << u"alarm"_qs << u"again"_qs;
        QTest::newRow("alarm query, another search") << u"alarm"_qs << u"another"_qs;
        QTest::newRow("alarm query, service chosen later") << u"alarm"_qs << u"service"_qs;
    }

    void repliesStayWithTheirRecord()
    {
        QFETCH(QString, window);
        QFETCH(QString, then);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"res"_qs));
        std::atomic_int tracks {0};
        // Captured by reference in the route, so assigning to it later changes what the next save
        // is answered.
        QByteArray postReply = okReply();
        HttpPeer peer;
        // Scripts the whole service. Ids are matched with the `&` that follows them, so that
        // `fid=1` or a longer number cannot be taken for another record. Texts of the first record
        // carry its mark and those of the second do not, which lets one search for the mark decide
        // whether something leaked.
        peer.setRoute([&](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=Q004&fid=11&"))
                return gbkReply(
                    u"<root><resultCode>1</resultCode><msg></msg><CarInfo>"
                    "<fid>11</fid><pid>2</pid><carno>甲A1</carno><sim>甲1390</sim>"
                    "<gpsno>DA</gpsno><manname>甲主</manname><mantel>甲8</mantel>"
                    "<drivername>甲驾</drivername><drivertel>甲9</drivertel>"
                    "<engineno>甲e</engineno><frameno>甲f</frameno>"
                    "<cartype>甲型</cartype><qpsd>甲q</qpsd><carsort>甲类</carsort>"
                    "<bxlx>2</bxlx><yszh>甲ys</yszh><xkzh>甲xk</xkzh><jyqy>3</jyqy>"
                    "<cjd>甲cjd</cjd><zcrs>甲z</zcrs><hddw>甲h</hddw>"
                    "<f3gno>甲v</f3gno><fbjptid>甲p</fbjptid><carcolor>2</carcolor>"
                    "<traffi>011</traffi><video>3</video><voice>1</voice>"
                    "<remark>甲备注</remark><xl>甲线</xl><az>甲az</az>"
                    "<insertdate>2020-01-02</insertdate>"
                    "<FICdriverName>甲n</FICdriverName><FICdriverCode>甲c</FICdriverCode>"
                    "<FICdriverOrgCode>甲oc</FICdriverOrgCode>"
                    "<FICdriverOrgName>甲on</FICdriverOrgName></CarInfo></root>"_qs);
            // The partial record has only an id and a plate. The fields it leaves out are the ones
            // where values of the first record could stay behind unnoticed.
            if (target.contains("QueryNum=Q004&fid=12&"))
                return recordReply(u"CarInfo"_qs,
                    then == u"partial"
                        ? u"<fid>12</fid><carno>乙B2</carno>"_qs
                        : u"<fid>12</fid><pid>1</pid><carno>乙B2</carno><sim>1391</sim>"
                          "<gpsno>DB</gpsno><carcolor>1</carcolor><voice>0</voice>"_qs,
                    then);
            if (target.contains("QueryNum=Q003&fid=2&"))
                return gbkReply(
                    u"<root><resultCode>1</resultCode><msg></msg><CompanyInfo>"
                    "<pid>1</pid><companyname>甲公司</companyname>"
                    "<manager>甲经理</manager><address>甲址</address><tel>甲1</tel>"
                    "<mobile>甲2</mobile><remark>甲备</remark></CompanyInfo></root>"_qs);
            if (target.contains("QueryNum=Q003&fid=3&"))
                return recordReply(u"CompanyInfo"_qs,
                    then == u"partial" ? u"<companyname>乙公司</companyname>"_qs
                                       : u"<pid>1</pid><companyname>乙公司</companyname>"_qs,
                    then);
            if (target.contains("QueryNum=Q006&key=5&"))
                return "11";
            if (target.contains("QueryNum=Q006&key=6&"))
                return "12";
            if (target.startsWith("/dbserver/up"))
                return postReply;
            if (target.startsWith("/track?")) {
                // `fetch_add` returns the count before this request, so the first track is always
                // delivered and only a later one can fail. Right after it, a count of 1 means that
                // this is the first track.
                if (tracks.fetch_add(1) > 0 && then == u"failed")
                    return {};
                const bool first = tracks.load() == 1;
                QString items;
                for (int i = 0; i < 3; ++i)
                    items += u"<item><车牌号>%1</车牌号><东经>%2</东经><北纬>34.7</北纬></item>"_qs
                                 .arg(first ? u"甲A1"_qs : u"乙B2"_qs)
                                 .arg((first ? 116.1 : 117.1) + i * 0.1);
                return gbkReply(u"<Root><carPosition>"_qs + items + u"</carPosition></Root>"_qs);
            }
            if (target.startsWith("/stat?")) {
                const bool first = target.startsWith("/stat?car=A&");
                QString items;
                // Three rows for the first plate and two for any other, so the row count alone
                // tells the lists apart. The sums are printed with six significant digits, which
                // gives a clean `116.3` for the last row in spite of binary rounding.
                for (int i = 0; i < (first ? 3 : 2); ++i)
                    items += u"<item><车牌号>%1</车牌号><东经>%2</东经><北纬>39.9</北纬></item>"_qs
                                 .arg(first ? u"A"_qs : u"B"_qs)
                                 .arg((first ? 116.1 : 117.1) + i * 0.1);
                return gbkReply(u"<root><CarList>"_qs + items + u"</CarList></root>"_qs);
            }
            // Places: the first record's carry its mark.
            if (target.startsWith("/addr2?"))
                return gbk::encode(u"新服务地点"_qs);
            // The five characters after the ten of `/addr?lng=` are the longitude, such as
            // `116.1`. Adding them to the place name ties every answer to the row it was asked
            // for.
            if (target.startsWith("/addr?lng=116."))
                return gbk::encode(u"甲地"_qs) + target.mid(10, 5);
            if (target.startsWith("/addr?"))
                return gbk::encode(u"乙地"_qs) + target.mid(10, 5);
            return {};
        });
        FleetModel fleet;
        fleet.setLoggedIn(true);
        fleet.setUserLevel(1);
        // Two groups with one vehicle each. Group 2 is called `二车队` here but `甲公司` in its record,
        // so a fleet wrongly updated from a loaded record would give itself away by the name.
        fleet.lines().applyVehicleInfo(u"1,0,总公司,11,甲A1,1390,DA");
        fleet.lines().applyVehicleInfo(u"2,1,二车队,12,乙B2,1391,DB");
        fleet.endOfList();
        QueryContext c = peerContext(peer, &fleet);
        c.access.programDir = dir.path();
        c.access.settings.append(
            u"StatAlarmURL="_qs + peer.base() + u"/stat?car=%s&st=%s&et=%s&user=%s"_qs);
        c.access.settings.append(u"historyurl="_qs + peer.base() + u"/track?car=%s&st=%s&et=%s"_qs);
        // Nothing the first record sent may go out again after it.
        qsizetype sentBefore = 0;
        // Checks every request since `sentBefore`, both document and address, because a read or
        // delete carries the id in the address. A failed check returns from the lambda only, yet
        // the test still counts as failed.
        const auto nothingOfTheFirstSent = [&] {
            for (const HttpPeer::Request &r : peer.requests().mid(sentBefore)) {
                const QString doc = gbk::decode(postbody::decode(r.body));
                QVERIFY2(!doc.contains(FirstMark), qPrintable(doc));
                QVERIFY2(!r.target().contains("fid=11&") && !r.target().contains("fid=2&"),
                    r.target().constData());
            }
        };
        const auto nothingOfTheFirstShown = [](const QWidget *w) {
            for (const QString &text : shownTexts(w))
                QVERIFY2(!text.contains(FirstMark), qPrintable(text));
        };

        if (window == u"vehicle" || window == u"unit") {
            const bool vehicle = window == u"vehicle";
            const QString first = vehicle ? u"11"_qs : u"2"_qs;
            const QString second = vehicle ? u"12"_qs : u"3"_qs;
            // Both windows are handled through their common base from here on. The lambdas below
            // cast back to the concrete type where `load` and `fields` are needed, using the same
            // `vehicle` flag, so the casts match what was made here.
            const auto make = [&]() -> RecordWindow * {
                if (vehicle)
                    return new VehicleRecordWindow(c);
                return new UnitRecordWindow(c);
            };
            const auto load = [vehicle](RecordWindow *w, const QString &id) {
                if (vehicle)
                    static_cast<VehicleRecordWindow *>(w)->load(id);
                else
                    static_cast<UnitRecordWindow *>(w)->load(id);
            };
            const auto fields = [vehicle](RecordWindow *w) {
                return vehicle ? static_cast<VehicleRecordWindow *>(w)->fields()
                               : static_cast<UnitRecordWindow *>(w)->fields();
            };
            QPointer<RecordWindow> w = make();
            if (then == u"held") {
                // The first read answers after the second was asked for.
                peer.hold(vehicle ? "fid=11&" : "fid=2&");
                load(w, first);
                // The first read must be waiting at the peer before the second starts. Only then
                // is its answer, once released, certain to come after the second record is shown.
                QTRY_COMPARE(peer.held(), 1);
                QVERIFY(readDone(w, [&] { load(w, second); }));
                peer.release();
                QTest::qWait(300);
            } else {
                QVERIFY(readDone(w, [&] { load(w, first); }));
                // Proves that the first record was on screen. Without this, finding no mark later
                // would mean nothing.
                QVERIFY(shownTexts(w).join(QString()).contains(FirstMark));
                QVERIFY(readDone(w, [&] { load(w, second); }));
            }
            nothingOfTheFirstShown(w);
            // Just as a window that never held the first record.
            std::unique_ptr<RecordWindow> fresh(make());
            // The smart pointer owns this window, so deletion on close is switched off; otherwise
            // a close would leave the pointer to delete it a second time.
            fresh->setAttribute(Qt::WA_DeleteOnClose, false);
            QVERIFY(readDone(fresh.get(), [&] { load(fresh.get(), second); }));
            // A second window that read only the second record is the measure. This covers
            // refused, failed and partial reads alike, without listing what each field should be,
            // and it finds leftovers that carry no mark, such as codes and flags.
            QCOMPARE(fields(w), fields(fresh.get()));
            if (vehicle) {
                auto *car = static_cast<VehicleRecordWindow *>(w.data());
                auto *freshCar = static_cast<VehicleRecordWindow *>(fresh.get());
                // The id is the one asked for, even when the read was refused or failed. A save
                // after that must not go out under the first id.
                QCOMPARE(car->recordId(), 12);
                QCOMPARE(car->previousDeviceNo(), freshCar->previousDeviceNo());
                QCOMPARE(car->installDate()->date(), freshCar->installDate()->date());
                // Saved and deleted under the second id: the first vehicle stays as it was.
                for (const auto &[element, text] : {std::pair {"carno", u"乙B2"_qs},
                         std::pair {"sim", u"1391"_qs}, std::pair {"gpsno", u"DB"_qs}}) {
                    // After a refused, failed or partial read, required fields may be blank and
                    // the save would stop before sending. Only blank ones are filled, so a value
                    // left over from the first record is not covered up.
                    if (car->edit(QString::fromLatin1(element))->text().isEmpty())
                        car->edit(QString::fromLatin1(element))->setText(text);
                }
                postReply = okReply("<fid>12</fid><pid>1</pid>");
            } else {
                auto *unit = static_cast<UnitRecordWindow *>(w.data());
                QCOMPARE(unit->recordId(), 3);
                if (unit->edit(u"companyname"_qs)->text().isEmpty())
                    unit->edit(u"companyname"_qs)->setText(u"乙公司"_qs);
                postReply = okReply("<fid>3</fid><pid>1</pid>");
            }
            sentBefore = peer.requests().size();
            QVERIFY(saveDone(w.data()));
            QSignalSpy deleted(w.data(), &RecordWindow::deleted);
            if (vehicle)
                static_cast<VehicleRecordWindow *>(w.data())->deleteRecord();
            else
                static_cast<UnitRecordWindow *>(w.data())->deleteRecord();
            // The window reports the deletion and then deletes itself, which is why the pointer is
            // polled until it is null.
            QVERIFY(deleted.wait(10000));
            QTRY_VERIFY(w.isNull());
            // Exactly the save and the delete. A read sent again or a doubled post would raise the
            // count.
            QCOMPARE(peer.requests().size(), sentBefore + 2);
            nothingOfTheFirstSent();
            // Vehicle and group of the first record are looked up whichever window was tested, so
            // an update that hit the wrong kind of entry is noticed as well.
            QVERIFY(fleet.vehicleByDevice(u"DA"_qs));
            QCOMPARE(fleet.vehicleByDevice(u"DA"_qs)->plate, u"甲A1"_qs);
            QVERIFY(fleet.groupById(u"2"_qs));
            QCOMPARE(fleet.groupById(u"2"_qs)->name, u"二车队"_qs);
        } else if (window == u"user") {
            // The first account's vehicles come after its window went and the next one opened.
            peer.hold("key=5&");
            QPointer<UserEditWindow> a = new UserEditWindow(c,
                {{u"id"_qs, u"5"_qs}, {u"nm"_qs, u"甲op"_qs}, {u"mm"_qs, u"pw"_qs},
                    {u"lv"_qs, u"0"_qs}});
            // The first account's vehicle query has to be under way before its window closes; it
            // is answered only after the second window has loaded its own list.
            QTRY_COMPARE(peer.held(), 1);
            a->close();
            QTRY_VERIFY(a.isNull());
            auto *b = new UserEditWindow(c,
                {{u"id"_qs, u"6"_qs}, {u"nm"_qs, u"乙op"_qs}, {u"mm"_qs, u"pw"_qs},
                    {u"lv"_qs, u"0"_qs}});
            QSignalSpy loaded(b, &UserEditWindow::vehiclesLoaded);
            QVERIFY(loaded.wait(10000));
            peer.release();
            QTest::qWait(300);
            // The answer held back names vehicle 11. Seeing just 12 shows that it was not ticked
            // in the window open now, and the next save confirms it for what is sent.
            QCOMPARE(b->record().vehicleIds, QStringList {u"12"_qs});
            nothingOfTheFirstShown(b);
            postReply = okReply("<fid>6</fid>");
            sentBefore = peer.requests().size();
            QVERIFY(saveDone(b));
            QVERIFY(posted(peer).contains(u"<cids>,12</cids>"_qs));
            nothingOfTheFirstSent();
            delete b;
        } else if (window == u"fence" || window == u"marker") {
            LabelMap map;
            FenceContext fc;
            fc.currentMap = [&map] { return &map; };
            fc.service = [c] { return c.service(); };
            postReply = okReply("<fid>7</fid>");
            // Holds the save itself, so that the dialog can move on to other work while the
            // service has not answered.
            peer.hold("/dbserver/up");
            if (window == u"fence") {
                // Fence 7 is saved; its answer comes after the editor took another fence.
                FenceEditDialog editor(fc);
                FenceRecord a;
                a.areaid = 7;
                a.areaname = u"甲区"_qs;
                a.alarmtype = u"8"_qs;
                a.points = u"113.1,34.1;113.2,34.2"_qs;
                a.speed = u"80"_qs;
                a.speedtime = 60;
                editor.loadRecord(a);
                // The record above sets no times, so they are typed in to let the save go through.
                // The same is done again after another fence is loaded.
                for (QLineEdit *e : {editor.startTimeEdit, editor.endTimeEdit})
                    e->setText(u"00:00:00"_qs);
                QSignalSpy finished(&editor, &FenceEditDialog::saveFinished);
                editor.save();
                QTRY_COMPARE(peer.held(), 1);
                // The id the editor should have when the answer comes: 8 for the other listed
                // fence, 0 for a fresh drawing that has no id yet.
                int held = 0;
                if (then == u"another") {
                    FenceRecord b = a;
                    b.areaid = 8;
                    b.areaname = u"乙区"_qs;
                    b.points = u"113.3,34.3;113.4,34.4"_qs;
                    editor.loadRecord(b);
                    for (QLineEdit *e : {editor.startTimeEdit, editor.endTimeEdit})
                        e->setText(u"00:00:00"_qs);
                    held = 8;
                } else {
                    editor.editNewFence(1, u"113.3,34.3;113.4,34.4"_qs);
                    editor.nameEdit->setText(u"乙区"_qs);
                }
                peer.release();
                QVERIFY(finished.wait(10000));
                // The late answer names fence 7. Taking it over would turn the fence now in the
                // editor into fence 7, and its next save would overwrite the wrong one.
                QCOMPARE(editor.areaid, held);
                nothingOfTheFirstShown(&editor);
                // The next save is the fence held, not the one saved before.
                sentBefore = peer.requests().size();
                editor.save();
                QVERIFY(finished.wait(10000));
                const QString doc = posted(peer);
                QVERIFY2(doc.contains(u"<areaid>%1</areaid>"_qs.arg(held)), qPrintable(doc));
                nothingOfTheFirstSent();
            } else {
                // The dialog goes for the next point while its save is out.
                QPointer<MarkerDialog> a = new MarkerDialog(fc, u"113.1,34.1"_qs);
                a->nameEdit->setText(u"甲点"_qs);
                a->save();
                QTRY_COMPARE(peer.held(), 1);
                // Deleted outright instead of closed, which is the hardest moment for the answer
                // that is still to come.
                delete a;
                MarkerDialog b(fc, u"113.2,34.2"_qs);
                peer.release();
                QTest::qWait(300);
                // No label reaches the map from the dialog that is gone, and the dialog for the
                // next point is neither accepted by the first one's answer nor filled with its
                // name.
                QVERIFY(map.labels.isEmpty());
                QCOMPARE(b.result(), 0);
                nothingOfTheFirstShown(&b);
            }
        } else if (window == u"track") {
            // The window gets its map, downloads and place lookup as functions. Here they go to
            // the peer with the real client calls, and they pass on the cancel flag so that a
            // running request can be dropped.
            TrackPlaybackWindow::Context tc;
            tc.createMap = [](QWidget *parent) { return new MapWindow(parent); };
            tc.service = [c] { return c.service(); };
            tc.plates = {u"B2"_qs};
            tc.fetch = [](const QString &url, const std::atomic_bool *cancelled) {
                return http::get(url, cancelled).body;
            };
            tc.resolve = [base = peer.base()](
                             double lon, double lat, const std::atomic_bool *cancelled) {
                return ServiceClient::fetchText(
                    ServiceRequest(base + u"/addr?lng=%1&lat=%2"_qs.arg(lon).arg(lat)), cancelled);
            };
            TrackPlaybackWindow t(tc);
            QSignalSpy listed(&t, &TrackPlaybackWindow::queryFinished);
            t.search();
            QVERIFY(listed.wait(10000));
            QCOMPARE(t.model()->rowCount(), 3);
            // The first track's places are asked for; the next track comes before them.
            peer.hold("/addr");
            t.lookupAllPlaces();
            // One lookup waits at the peer. The second track is then loaded in full before the
            // answer for the first one is let go.
            QTRY_COMPARE(peer.held(), 1);
            t.search();
            QVERIFY(listed.wait(10000));
            peer.release();
            QTest::qWait(300);
            // A failed search leaves an empty list, not the old track: the rows of a vehicle no
            // longer asked for must not stay on screen.
            QCOMPARE(t.model()->rowCount(), then == u"failed" ? 0 : 3);
            nothingOfTheFirstShown(&t);
        } else {
            // The window is given a function, not an address, and the function reads this variable
            // at each call. The last row of the test relies on that when it changes the variable
            // after the window is made.
            QString service = peer.base() + u"/addr?lng=%s&lat=%s&r=%s&t=%s"_qs;
            c.addressService = [&service] { return service; };
            AlarmQueryWindow w(c);
            const auto searchFor = [&w](const QString &plate) {
                QSignalSpy done(&w, &QueryWindow::searchFinished);
                w.plateBox()->setEditText(plate);
                w.search();
                return done.wait(10000);
            };
            const auto places = [&w] {
                QStringList out;
                for (int r = 0; r < w.model()->rowCount(); ++r)
                    out << w.model()->cellText(r, historyqueries::AlarmPlace);
                return out;
            };
            // Counts both lookup addresses by their common start. The number shows whether an
            // abandoned walk went on asking in the background.
            const auto lookups = [&peer] {
                int n = 0;
                for (const HttpPeer::Request &r : peer.requests())
                    n += r.target().startsWith("/addr") ? 1 : 0;
                return n;
            };
            QVERIFY(searchFor(u"A"_qs));
            QCOMPARE(w.model()->rowCount(), 3);
            QSignalSpy walked(&w, &AlarmQueryWindow::positionsDone);
            if (then == u"again") {
                // The second press comes while the first walk waits for its next tick.
                QSignalSpy placed(w.model(), &QAbstractItemModel::dataChanged);
                w.positionButton()->click();
                // The first changed cell means that the first walk has placed a row and has more
                // to do. That is the moment for the second press.
                QVERIFY(placed.wait(10000));
                w.positionButton()->click();
                QVERIFY(walked.wait(10000));
                QTest::qWait(400);
                QCOMPARE(walked.size(), 1);
                // One lookup of the walk that was given up and three of the one that replaced it.
                // Four also means that the new walk starts from the first row, and a single
                // `positionsDone` shows that the old one ended silently.
                QCOMPARE(lookups(), 4);
                QCOMPARE(
                    places(), (QStringList {u"甲地116.1"_qs, u"甲地116.2"_qs, u"甲地116.3"_qs}));
            } else if (then == u"another") {
                peer.hold("/addr");
                w.positionButton()->click();
                QTRY_COMPARE(peer.held(), 1);
                QVERIFY(searchFor(u"B"_qs));
                peer.release();
                QTest::qWait(300);
                // Both rows of the new list are still without a place: the released answer
                // belonged to a row of the old list and was dropped.
                QCOMPARE(places(), (QStringList {QString(), QString()}));
                nothingOfTheFirstShown(&w);
                // The button has to work again after a walk was cut off by a search, and now it
                // must use the coordinates of the new rows.
                w.positionButton()->click();
                QVERIFY(walked.wait(10000));
                QCOMPARE(places(), (QStringList {u"乙地117.1"_qs, u"乙地117.2"_qs}));
            } else {
                // The service chosen after the window opened answers.
                service = peer.base() + u"/addr2?lng=%s&lat=%s&r=%s&t=%s"_qs;
                w.positionButton()->click();
                QVERIFY(walked.wait(10000));
                QCOMPARE(places(), QStringList(3, u"新服务地点"_qs));
            }
        }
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
        // The blanks around the plate must be gone before it is encrypted, since they would change
        // the hex text; the address expected below is built from the bare plate.
        w.plateBox()->setEditText(QStringLiteral(" 京A1 "));
        QSignalSpy done(&w, &QueryWindow::searchFinished);
        w.search();
        // The button changes inside `search()`, before any answer. It tells the operator to wait
        // and blocks a second search.
        QCOMPARE(w.searchButton()->text(), QStringLiteral("请等待"));
        QVERIFY(!w.searchButton()->isEnabled());
        QVERIFY(done.wait(10000));
        // The address is compared whole, so the order of its parameters counts as well. An unused
        // group filter is sent empty rather than left out.
        QCOMPARE(peer.requests().first().target(),
            "/dbserver/QueryServer?QueryNum=Q008&car="
                + c.cipher.encryptToHex(QStringLiteral("京A1")).toLatin1() + "&group=&UserName="
                + c.access.userHex.toLatin1() + "&PassWord=" + c.access.passwordHex.toLatin1()
                + "&st=2024-05-01&et=2024-05-02&qtype=DAY");
        QCOMPARE(w.model()->rowCount(), 1);
        // The distance is the difference of the two readings, 70.5 - 10 = 60.5, shown with two
        // decimals and the unit.
        QCOMPARE(w.model()->cellText(0, 6), QStringLiteral("60.50公里"));
        QCOMPARE(w.searchButton()->text(), QStringLiteral("检索"));
        // The day mode refuses more than 31 days without a request.
        w.dayEnd()->setDate(QDate(2024, 6, 5));
        // From May 1 to June 5 is 35 days. The request count stays at one, so the limit is checked
        // before anything is sent.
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
        // One arm is cast to the common base so that both arms of the conditional have one type.
        // Ownership is with the smart pointer, hence deletion on close is turned off below.
        std::unique_ptr<QueryWindow> w(mileage
                ? static_cast<QueryWindow *>(new MileageQueryWindow(c))
                : new DriverCardQueryWindow(c));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QApplication::setActiveWindow(w.get());
        // Keyboard focus exists only in an active window, so nothing about the Tab order can be
        // checked before this.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The window opens on its first criterion; Tab passes every criterion before "检索",
        // then ("停止" being off while idle) reaches the list.
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first && first != w->searchButton() && first != w->list());
        // The tool bar ("数据导出", "清空数据") lies just before, a Shift+Tab away.
        QTest::keyClick(first, Qt::Key_Backtab);
        // The focus may be on a child of the tool bar rather than the bar itself, which is why
        // ancestry is tested and not equality.
        QVERIFY(w->toolBar()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), first);
        // Measured in window coordinates, because the criteria and the button can have different
        // parents. Each stop on the way must lie above this line.
        const int buttonTop = w->searchButton()->mapTo(w.get(), QPoint()).y();
        QSet<QWidget *> passed;
        // The bound ends the loop if the focus runs in a circle without reaching the button; the
        // comparison after it then fails instead of the test hanging.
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
        // Plays three services at once: the list of alarm types, the place lookup, and the alarm
        // list for all other addresses.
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
        c.addressService
            = [service = peer.base() + u"/addr?lng=%s&lat=%s&r=%s&t=%s"_qs] { return service; };
        AlarmQueryWindow w(c);
        QCOMPARE(w.windowTitle(), QStringLiteral("报警信息查询"));
        QCOMPARE(w.plateBox()->accessibleName(), QStringLiteral("车牌"));
        QSignalSpy types(&w, &AlarmQueryWindow::typesLoaded);
        QVERIFY(types.wait(10000));
        // The reply has two types, so one more entry stands in front of them. Index 2 is therefore
        // `断电报警`, which is sent as type 2 below.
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
        // The plate goes out as raw GBK bytes while the blank in the time is escaped. The literal
        // is broken after the second byte because a hex escape would otherwise swallow the `A1`
        // that follows.
        QVERIFY2(target.startsWith("/stat?car=\xBE\xA9"
                                   "A1&st=2024-05-01%2000:00:00&et=2024-06-01%2000:"
                                   "00:00&user=admin&cname=&alarmtype=2"),
            target.constData());
        QCOMPARE(w.model()->rowCount(), 1);
        using namespace historyqueries;
        QCOMPARE(w.model()->cellText(0, AlarmSerial), QStringLiteral("1"));
        QCOMPARE(w.model()->cellText(0, AlarmTime), QStringLiteral("2024-05-01 08:30:00"));
        // The default width must hold a full time stamp, or the operator would see it cut off.
        QVERIFY(w.list()->columnWidth(AlarmTime)
            > w.list()->fontMetrics().horizontalAdvance(QStringLiteral("2024-05-01 08:30:00")));
        // The reply has 61.256; the list rounds it to two decimals.
        QCOMPARE(w.model()->cellText(0, AlarmSpeed), QStringLiteral("61.26"));
        QCOMPARE(w.model()->cellText(0, AlarmText), QStringLiteral("断电报警"));
        QCOMPARE(w.model()->cellText(0, AlarmUnit), QStringLiteral("一车队"));
        // Places are not looked up by the search itself. The cell has to be empty first for the
        // next step to prove anything.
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
        // The suffix is added to whatever name was given, so `alarms.TXT` becomes
        // `alarms.TXT.csv`.
        QFile f(csv + QStringLiteral(".csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = gbk::decode(f.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0),
            QStringLiteral(
                "\"序号\",\"车牌\",\"时间\",\"报警\",\"速度\",\"方向\",\"位置\",\"公司\","));
        // The speed is exported rounded, as in the list, and the place just looked up is included.
        // Every line ends with a comma after its last cell.
        QCOMPARE(lines.value(1),
            QStringLiteral("\"1\",\"京A1\",\"2024-05-01 08:30:00\",\"断电报警\",\"61.26\",\"正北\","
                           "\"北京市东城区\",\"一车队\","));

        // "只统计超速" wins over the chosen type; one minute past a month asks nothing.
        w.overspeedBox()->setChecked(true);
        w.search();
        QVERIFY(done.wait(10000));
        QVERIFY(peer.requests().last().target().endsWith("&cname=&alarmtype=100"));
        const qsizetype asked = peer.requests().size();
        // The range was exactly 31 days. One minute more crosses the limit, so the time of day
        // takes part in the check and not just the date.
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
        // For the second row a folder is created under the name of the file. A folder cannot be
        // opened for writing, so each attempt to store the reply there fails.
        QVERIFY(QDir(dir.path()).mkpath(fileBlocked ? u"res/tem.xml"_qs : u"res"_qs));
        // The two replies differ in plate and in number of rows, so a window that shows the
        // other's reply fails on both counts. Row i gets the minute 30 + i.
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
        // Both windows get the same program folder and so share one `res/tem.xml`. That is what
        // makes them able to disturb each other.
        c.access.programDir = dir.path();
        c.access.settings.append(QStringLiteral("StatAlarmURL=") + peer.base()
            + QStringLiteral("/stat?car=%s&st=%s&et=%s&user=%s"));
        AlarmQueryWindow a(c);
        AlarmQueryWindow b(c);
        a.plateBox()->setEditText(u"京A1"_qs);
        b.plateBox()->setEditText(u"京A2"_qs);
        QSignalSpy doneA(&a, &QueryWindow::searchFinished);
        QSignalSpy doneB(&b, &QueryWindow::searchFinished);
        // Both searches start before the event loop runs again, so they are under way together.
        // Either may end first, and so each has a spy of its own.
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
        // Set just while the window is built and taken back right after, so that later windows in
        // the same process are not affected.
        qputenv("ROVLANE_NO_WEBENGINE", "1");
        HttpPeer peer;
        peer.setRoute([](const QByteArray &target) -> QByteArray {
            // An empty plate selects the error case: refused, and with no message to show.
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
            // An untidy list on purpose: a blank before 15, an empty entry, and 99, which the
            // fleet does not have. Only 12 and 15 may end up ticked.
            if (target.contains("QueryNum=Q006&key=5&"))
                return "12, 15,,99";
            return okReply("<fid>77</fid><pid>1</pid>");
        });
        FleetModel fleet;
        fleet.setLoggedIn(true);
        fleet.setUserLevel(1);
        // Company 1 has subgroup 2 below it. Vehicles 12 and 15 are in the subgroup and 16 is
        // directly in the company, so ticking the company has to cover both kinds of child.
        fleet.lines().applyVehicleInfo(u"1,0,总公司,1");
        fleet.lines().applyVehicleInfo(u"2,1,一车队,2");
        fleet.lines().applyVehicleInfo(u"2,1,一车队,12,A12,1,D12");
        fleet.lines().applyVehicleInfo(u"2,1,一车队,15,A15,1,D15");
        fleet.lines().applyVehicleInfo(u"1,0,总公司,16,A16,1,D16");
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
        // The account came with level 5 but is shown as the first level, and it is saved as what
        // is shown.
        QVERIFY(doc.contains(QStringLiteral("<lv>0</lv>")));
        QVERIFY(doc.contains(QStringLiteral("<sm>调度系统</sm>")));
        QVERIFY(doc.contains(QStringLiteral("<cids>,12,15</cids><fedit>1</fedit>")));
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        QCOMPARE(saved.count(), 1);
        // The second argument tells whether the row is a new account. It is false for this edit
        // and true for the account added near the end, so a listener can tell replacing a row from
        // adding one.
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
        // Name and password are cleared and the level returns to the first entry, while the system
        // name is kept for the next account.
        QVERIFY(w->nameEdit()->text().isEmpty());
        QVERIFY(w->passwordEdit()->text().isEmpty());
        QCOMPARE(w->levelBox()->currentIndex(), 0);
        QCOMPARE(w->systemNameEdit()->text(), QStringLiteral("调度系统"));
        // The cleared name makes this save fail in the window itself. It shows that the form was
        // really reset and not only redrawn.
        QVERIFY(!saveDone(w.data()));
        QCOMPARE(boxes.last(), QStringLiteral("用户名不能为空"));
        w->nameEdit()->setText(QStringLiteral("op2"));
        w->passwordEdit()->setText(QStringLiteral("pw2"));
        QVERIFY(saveDone(w.data()));
        doc = posted(peer);
        // Without an id the service adds an account. If the old id were still there, account 5
        // would be overwritten.
        QVERIFY(!doc.contains(QStringLiteral("<id>")));
        QVERIFY(doc.contains(QStringLiteral("<nm>op2</nm>")));
        QCOMPARE(saved.last()[1].toBool(), true);
        // "选择" and "取消选择" on a unit reach every vehicle below it.
        w->setTicked(w->vehicleTree()->topLevelItem(0), true);
        // 16 comes from the company itself, 12 and 15 from the subgroup below it, so the tick
        // reaches more than one level.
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
        // Twelve vehicles, with options that produce alarms, parking and stored history quickly
        // enough for a test. The database lives in the temporary folder, so each run starts from
        // nothing.
        QVERIFY(sim.start(tmp.filePath(QStringLiteral("sim.sqlite")),
            {QStringLiteral("--vehicles"), QStringLiteral("12"), QStringLiteral("--no-outages"),
                QStringLiteral("--history-interval"), QStringLiteral("1"),
                QStringLiteral("--period"), QStringLiteral("0.5"), QStringLiteral("--alarm-drill"),
                QStringLiteral("3"), QStringLiteral("--park-max"), QStringLiteral("1")}));
        auto admin = simSession(tmp.filePath(QStringLiteral("admin")), sim);
        QCOMPARE(
            int(loginAndWait(*admin, QStringLiteral("admin"), QStringLiteral("admin123")).kind),
            int(LoginOutcome::Kind::Success));
        // The vehicle list arrives after the login has been confirmed, so the count is polled.
        QTRY_COMPARE(admin->fleet()->vehicleCount(), 12);
        const FleetModel &fleet = *admin->fleet();
        const QueryContext c = simContext(*admin);
        // One hour on either side of now, so records stored while the test is running fall inside
        // the range as well.
        const QDateTime from = QDateTime::currentDateTime().addSecs(-3600);
        const QDateTime to = QDateTime::currentDateTime().addSecs(3600);
        using namespace historyqueries;

        // Alarms: the drill's alarms, each with the unit the vehicle list gave its vehicle.
        AlarmQueryWindow alarms(c);
        QVERIFY(searchUntilRows(alarms, from, to, 15000));
        shot(&alarms, QStringLiteral("alarmquery"));
        for (int r = 0; r < alarms.model()->rowCount(); ++r) {
            // The alarm row and the vehicle list come from different requests. Looking the plate
            // up in the fleet checks that the unit shown agrees with what the list said.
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
        // The card number is 100000 plus the vehicle id, so the driver text for vehicle 7 ends in
        // `,IC100007`.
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
        // Takes plate and address out of the script call. The time must be there but is not
        // captured, since its value depends on the run.
        static const QRegularExpression args(QStringLiteral(
            "^addimg\\.apply\\(null, \\[\"([^\"]+)\",\"([^\"]+)\",\"[^\"]+\"\\]\\);$"));
        const QRegularExpressionMatch m = args.match(script);
        QVERIFY2(m.hasMatch(), qPrintable(script));
        const QString url = m.captured(2);
        QVERIFY2(
            url.startsWith(QStringLiteral("http://127.0.0.1:%1/dbserver/pic/").arg(sim.queryPort)),
            qPrintable(url));
        // The file name starts with the device number, followed by an underscore. Cutting there
        // gives a key into the fleet, and through it the plate that the script should have named.
        const QString device = url.section(u'/', -1).section(u'_', 0, 0);
        QVERIFY(fleet.vehicleByDevice(device));
        QCOMPARE(m.captured(1), fleet.vehicleByDevice(device)->plate);
        QImage image;
        // Downloads the file and decodes it as a JPEG, so an error page served under a picture's
        // address would not pass.
        QVERIFY(image.loadFromData(http::get(url).body, "JPEG"));
        QVERIFY(image.width() >= 160);
        // A file of a vehicle the service does not know is not there.
        QVERIFY(QImage::fromData(
            http::get(url.section(u'/', 0, -2) + QStringLiteral("/X1_20240501080000.jpg")).body)
                    .isNull());

        // The session is shut down before its service goes away. The simulator must then end with
        // exit code 0, so a crash during the test is not missed.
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
        // The request must be at the peer before the window is closed, or the hand-over from a
        // running worker would not be tested.
        QTRY_COMPARE(peer.requests().size(), 1);
        w->close(); // deletes itself; the worker's outcome must find nobody
        QTRY_VERIFY(w.isNull());
        // A second window searches on its own and can be stopped.
        DriverCardQueryWindow other(c);
        other.search();
        QVERIFY(other.searching());
        // The peer is still silent, so this search could not end by itself. Stopping has to make
        // the window usable at once, without waiting for the worker.
        other.stop();
        QVERIFY(!other.searching());
        QCOMPARE(other.searchButton()->text(), QStringLiteral("检索"));
        QVERIFY(other.searchButton()->isEnabled());
        // Gives the stopped worker time to report. It must neither add rows nor bring up a box.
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
        // The row is encoded once and its bytes are repeated, which keeps building the large reply
        // cheap. The closing part is ASCII and needs no encoding.
        for (int i = 0; i < 100000; ++i)
            body += item;
        body += "</carPosition></Root>";
        peer.setReply(body);
        const QueryContext c = peerContext(peer, nullptr);
        DriverCardQueryWindow w(c);
        w.show();
        // Attached before the search so that the first batch is counted too.
        QSignalSpy inserted(w.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy done(&w, &QueryWindow::searchFinished);
        w.search();
        QVERIFY(done.wait(60000));
        QCOMPARE(w.model()->rowCount(), 100000);
        QCOMPARE(w.statusLabel()->text(), QStringLiteral("检索完成记录数：100000"));
        // In batches, one per event-loop turn, so the window keeps answering meanwhile.
        QCOMPARE(inserted.count(), 20);
        // The first column is a running number that starts at 1, so the row with index 99999 shows
        // 100000.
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
        // Each session gets a folder of its own, so the two accounts do not share a configuration
        // or other files.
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
        // The id given by the service is read before the window is deleted, because the vehicle
        // below is placed in this unit through it.
        const QString unitId = QString::number(unit->recordId());
        QVERIFY(admin->fleet()->groupById(unitId));
        delete unit;

        // A vehicle in it.
        auto *car = new VehicleRecordWindow(c);
        // The new unit can be found here only because saving it also updated the local fleet that
        // this window fills its list from.
        car->unitBox()->setCurrentIndex(car->unitBox()->findData(unitId));
        car->edit(QStringLiteral("carno"))->setText(QStringLiteral("测A12345"));
        car->edit(QStringLiteral("sim"))->setText(QStringLiteral("13900001111"));
        car->edit(QStringLiteral("gpsno"))->setText(QStringLiteral("77700001"));
        // The colour is chosen by position and checked by name after the record is read back, so
        // the code must survive the way to the service and back.
        car->box(QStringLiteral("carcolor"))->setCurrentIndex(1);
        QVERIFY(saveDone(car));
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        const QString vehicleId = QString::number(car->recordId());
        QVERIFY(admin->fleet()->vehicleByDevice(QStringLiteral("77700001")));
        // The vehicle must hang under the new unit in the tree, not just be known by its device
        // number.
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
        // Ticks by id, with a vehicle that joined the fleet only a few steps earlier, so the tree
        // must already contain it.
        user->tickVehicles({vehicleId});
        QCOMPARE(user->record().vehicleIds, QStringList {vehicleId});
        QVERIFY(saveDone(user));
        QCOMPARE(boxes.last(), QStringLiteral("信息保存成功"));
        delete user;

        // The user list shows the account with its password masked.
        UserListWindow list(c);
        QSignalSpy loaded(&list, &UserListWindow::loaded);
        // The list starts loading when the window is made. Its answer arrives through the event
        // loop, so a spy attached afterwards still catches it.
        QVERIFY(loaded.wait(10000));
        int row = -1;
        for (int r = 0; r < list.model()->rowCount(); ++r) {
            // The service has other accounts too, so the row is searched by login name and no
            // fixed position is assumed.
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
        // The service applies the assignment: of all vehicles, this account receives only the one
        // that was ticked.
        QTRY_COMPARE(watcher->fleet()->vehicleCount(), 1);
        QCOMPARE(watcher->fleet()->vehicles().front()->plate, QStringLiteral("测A12345"));

        // The operation log lists what was done.
        OperationLogQueryWindow log(c);
        QSignalSpy done(&log, &QueryWindow::searchFinished);
        // A day of margin on both sides, so a run that passes midnight still finds its entries.
        log.startDate()->setDate(QDate::currentDate().addDays(-1));
        log.endDate()->setDate(QDate::currentDate().addDays(1));
        log.search();
        QVERIFY(done.wait(10000));
        // At least the saving of the unit, the vehicle and the account. Other actions may be
        // logged as well, so no exact number is expected.
        QVERIFY(log.model()->rowCount() >= 3);
        shot(&log, QStringLiteral("operationlog"));

        // Mileage over the positions stored so far.
        QTest::qWait(2500);
        MileageQueryWindow mileage(c);
        QSignalSpy mileageDone(&mileage, &QueryWindow::searchFinished);
        // The third mode works with a period and has date boxes of its own, which is why they are
        // set here and not the ones for days.
        mileage.modeBox()->setCurrentIndex(2);
        mileage.periodStartDate()->setDate(QDate::currentDate().addDays(-1));
        mileage.periodEndDate()->setDate(QDate::currentDate().addDays(1));
        mileage.search();
        QVERIFY(mileageDone.wait(10000));
        QVERIFY(mileage.model()->rowCount() > 0);
        shot(&mileage, QStringLiteral("mileage"));

        // Both clients are shut down before the simulator, so neither is left talking to a service
        // that has gone.
        admin->shutdown();
        watcher->shutdown();
        QCOMPARE(sim.stop(), 0);
    }
};

// Supplies a `main` with a full QApplication, which the widgets need. The class is declared in a
// source file, so the generated meta-object code has to be included right after it.
QTEST_MAIN(TestQueryUi)
#include "tst_queryui.moc"

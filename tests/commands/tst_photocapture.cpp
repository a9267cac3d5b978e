// Photographs without windows: entries, task states, picture addresses, the picture list.
#include "media/photocapture.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {
// Takes the place of the dialogs, the connection and the task list: it writes down each call and
// gives the answers a row asks for. Each list keeps its own order, but the order between a
// question, a line and a notice is not recorded.
struct Recorder
{
    QStringList questions, lines, notices, registered;
    bool answer = true;
    QStringList refuse; // lines that sendLine does not write
    // The lambdas capture this, so the Recorder must outlive the returned hooks and must not be
    // copied or moved while they are in use.
    PhotoHooks hooks()
    {
        return {[this](const QString &q) {
                    questions << q;
                    return answer;
                },
            [this](const QString &l) {
                // The line is noted before the refusal is decided, so lines holds attempts,
                // including those that were not written.
                lines << l;
                return !refuse.contains(l);
            },
            [this](const QString &n) { notices << n; },
            [this](const PhotoTarget &t, int ch) {
                registered << t.deviceNo + u'/' + QString::number(ch);
            }};
    }
};
// The last field matters to the toolbar rows: with 2 a request for channel 0 goes out, with 0 it
// is turned down for lack of a camera.
const PhotoTarget A {QStringLiteral("苏A12345"), QStringLiteral("D1"), 2};
const PhotoTarget B {QStringLiteral("苏B00001"), QStringLiteral("D2"), 0};
} // namespace
Q_DECLARE_METATYPE(PhotoTarget)

class TestPhotoCapture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entries_data();
    void entries();
    void taskStates_data();
    void taskStates();
    void pictureAddress_data();
    void pictureAddress();
    void addimgScript();
    void pictureList();
};

void TestPhotoCapture::entries_data()
{
    // The enum travels as an int and is cast back in entries(), so it needs no metatype
    // declaration.
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QList<PhotoTarget>>("targets");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("refuse");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("registered");
    const QString single = QStringLiteral("确定对“监控列表”中选择车辆，执行拍照操作吗？");
    const QString selection = QStringLiteral("确定对“车辆列表”中选择车辆，执行拍照操作吗？");
    const int toolbar = int(PhotoEntry::Toolbar), list = int(PhotoEntry::ListMenu),
              tree = int(PhotoEntry::TreeMenu);
    // The full path: one question, one line with device, channel and size, one notice, one
    // registered task. Channels count from 0 in the line and in the task.
    QTest::newRow("toolbar") << toolbar << 0 << QList<PhotoTarget> {A} << true << QStringList()
                             << QStringList {single} << QStringList {u"CS_GETPIC D1,0,2"_qs}
                             << QStringList {u"车辆:苏A12345,拍照命令发送成功"_qs}
                             << QStringList {u"D1/0"_qs};
    // The camera check comes before the question, so the user is not asked about a picture that
    // cannot be taken. Channel 0 is shown as 1 in the notice.
    QTest::newRow("toolbar, no camera")
        << toolbar << 0 << QList<PhotoTarget> {B} << true << QStringList() << QStringList()
        << QStringList() << QStringList {u"车辆：苏B00001 不支持 1 路摄像头"_qs} << QStringList();
    QTest::newRow("toolbar, no row")
        << toolbar << 0 << QList<PhotoTarget> {} << true << QStringList() << QStringList()
        << QStringList() << QStringList {u"请在监控列表中选择你要操作的车辆！"_qs} << QStringList();
    // A no ends the request silently: nothing is sent, noticed or registered.
    QTest::newRow("toolbar, answered no")
        << toolbar << 0 << QList<PhotoTarget> {A} << false << QStringList() << QStringList {single}
        << QStringList() << QStringList() << QStringList();
    // The same vehicle without cameras passes here, because the list menu sends whichever channel
    // was chosen without checking the count.
    QTest::newRow("list menu, channel 2, no camera check")
        << list << 1 << QList<PhotoTarget> {B} << true << QStringList() << QStringList {single}
        << QStringList {u"CS_GETPIC D2,1,2"_qs}
        << QStringList {u"车辆:苏B00001,拍照命令发送成功"_qs} << QStringList {u"D2/1"_qs};
    // One question covers all vehicles, then each gets its own line, notice and task. The notice
    // wording differs slightly from that of the other two entries.
    QTest::newRow("tree menu, two vehicles")
        << tree << 0 << QList<PhotoTarget> {A, B} << true << QStringList()
        << QStringList {selection} << QStringList {u"CS_GETPIC D1,0,2"_qs, u"CS_GETPIC D2,0,2"_qs}
        << QStringList {u"车辆:苏A12345,拍照命令已发送成功"_qs,
               u"车辆:苏B00001,拍照命令已发送成功"_qs}
        << QStringList {u"D1/0"_qs, u"D2/0"_qs};
    // A line that is not written gives no notice and no task for that vehicle, but the loop goes
    // on to the next one.
    QTest::newRow("tree menu, first line not written")
        << tree << 1 << QList<PhotoTarget> {A, B} << true << QStringList {u"CS_GETPIC D1,1,2"_qs}
        << QStringList {selection} << QStringList {u"CS_GETPIC D1,1,2"_qs, u"CS_GETPIC D2,1,2"_qs}
        << QStringList {u"车辆:苏B00001,拍照命令已发送成功"_qs} << QStringList {u"D2/1"_qs};
    // Unlike the toolbar, the tree menu asks even when the list is empty, and a yes then does
    // nothing.
    QTest::newRow("tree menu, nothing checked")
        << tree << 0 << QList<PhotoTarget> {} << true << QStringList() << QStringList {selection}
        << QStringList() << QStringList() << QStringList();
}

void TestPhotoCapture::entries()
{
    QFETCH(int, entry);
    QFETCH(int, channel);
    QFETCH(QList<PhotoTarget>, targets);
    QFETCH(bool, answer);
    QFETCH(QStringList, refuse);
    // A fresh Recorder for each row keeps calls of one row out of the next.
    Recorder r;
    r.answer = answer;
    r.refuse = refuse;
    requestPhoto(PhotoEntry(entry), channel, targets, photo::photoSize(2), r.hooks());
    // QTEST compares with the column of that name in the current row, so expected values need no
    // QFETCH.
    QTEST(r.questions, "questions");
    QTEST(r.lines, "lines");
    QTEST(r.notices, "notices");
    QTEST(r.registered, "registered");
}

void TestPhotoCapture::taskStates_data()
{
    // Steps: "r dev ch" register, "a dev ch" picture arrived, "f key" failure report.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("rows"); // name|status|finish set
    QTest::newRow("registered") << QStringList {u"r D1 0"_qs}
                                << QStringList {u"苏A_1路|命令已下发|0"_qs};
    // A second request for the same device and channel reuses the row and only changes its status;
    // no second row appears.
    QTest::newRow("twice before the picture")
        << QStringList {u"r D1 0"_qs, u"r D1 0"_qs} << QStringList {u"苏A_1路|重新抓拍|0"_qs};
    QTest::newRow("arrived") << QStringList {u"r D1 0"_qs, u"a D1 0"_qs}
                             << QStringList {u"苏A_1路|完成|1"_qs};
    // A picture for a channel that was not requested neither finishes the waiting row nor adds
    // one.
    QTest::newRow("other channel arrives")
        << QStringList {u"r D1 0"_qs, u"a D1 1"_qs} << QStringList {u"苏A_1路|命令已下发|0"_qs};
    // The failure key is device, underscore and channel counted from 0, so D1_1 hits the row named
    // 2路. A failure sets the finish time just as an arrival does.
    QTest::newRow("failed by key") << QStringList {u"r D1 0"_qs, u"r D1 1"_qs,
        u"f D1_1"_qs} << QStringList {u"苏A_1路|命令已下发|0"_qs, u"苏A_2路|图片接收错误|1"_qs};
    // The device number alone is no key, so the report changes nothing.
    QTest::newRow("failure without a matching key")
        << QStringList {u"r D1 0"_qs, u"f D1"_qs} << QStringList {u"苏A_1路|命令已下发|0"_qs};
    // A failed task can be requested again and then completes in its old row, ending with one row
    // and not two.
    QTest::newRow("again after a failure") << QStringList {u"r D1 0"_qs, u"f D1_0"_qs, u"r D1 0"_qs,
        u"a D1 0"_qs} << QStringList {u"苏A_1路|完成|1"_qs};
}

void TestPhotoCapture::taskStates()
{
    QFETCH(QStringList, steps);
    PhotoTaskModel model;
    // The tester listens to the model's signals and checks them during every step below. It is
    // declared after the model so that it is destroyed first.
    QAbstractItemModelTester tester(&model);
    const QDateTime first(QDate(2024, 5, 6), QTime(10, 0, 0));
    QDateTime now = first;
    for (const QString &step : steps) {
        const QStringList p = step.split(u' ');
        // The clock moves before the step runs, so the first step happens at 10:00:05 and each
        // later one five seconds after the last.
        now = now.addSecs(5);
        // Only the r and a steps have a third word; p[2] must not be read for f, where the list
        // ends after the key.
        if (p[0] == u"r")
            model.registerTask(QStringLiteral("苏A"), p[1], p[2].toInt(), now);
        else if (p[0] == u"a")
            model.pictureArrived(p[1], QStringLiteral("http://h/p.jpg"), p[2].toInt(), now);
        else
            model.pictureFailed(p[1], QStringLiteral("图片接收错误"), now);
    }
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        // An unset finish time is displayed as 00:00:00. The steps run shortly after ten, so a
        // real finish time cannot be mistaken for it.
        const bool finished
            = model.index(r, PhotoTaskModel::Finish).data().toString() != u"00:00:00";
        rows << model.index(r, 0).data().toString() + u'|'
                + model.index(r, PhotoTaskModel::Status).data().toString() + u'|'
                + QString::number(finished);
    }
    QTEST(rows, "rows");
    // The start time stays that of the first request.
    QCOMPARE(model.index(0, PhotoTaskModel::Start).data().toString(), QStringLiteral("10:00:05"));
}

void TestPhotoCapture::pictureAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // The base ends in a slash, and relative addresses are appended to it directly.
    const QString base = QStringLiteral("http://10.1.1.1:30001/dbserver/");
    QTest::newRow("relative") << u"pic/a.jpg"_qs << base + u"pic/a.jpg"_qs;
    QTest::newRow("absolute") << u"http://h:81/a.jpg"_qs << u"http://h:81/a.jpg"_qs;
    // The scheme is recognised in either case, and the address is passed on with its capitals
    // unchanged.
    QTest::newRow("absolute, scheme in capitals") << u"HTTP://h/a.jpg"_qs << u"HTTP://h/a.jpg"_qs;
    QTest::newRow("https") << u"https://h/a.jpg"_qs << u"https://h/a.jpg"_qs;
    // The placeholder is replaced by the third argument, whatever its case. A percent sign is
    // harmless in this tag because newRow takes it literally, whereas addRow would read it as a
    // format.
    QTest::newRow("%addr") << u"http://%addr:81/a.jpg"_qs << u"http://srv:81/a.jpg"_qs;
    QTest::newRow("%ADDR") << u"http://%ADDR:81/a.jpg"_qs << u"http://srv:81/a.jpg"_qs;
    // Every occurrence is replaced, giving srv/srv.jpg, and as that has no scheme the base goes in
    // front.
    QTest::newRow("%AdDr twice, relative") << u"%AdDr/%addr.jpg"_qs << base + u"srv/srv.jpg"_qs;
    // An empty address counts as relative and yields the bare base.
    QTest::newRow("empty") << QString() << base;
}

void TestPhotoCapture::pictureAddress()
{
    QFETCH(QString, address);
    QTEST(photo::pictureAddress(
              address, QStringLiteral("http://10.1.1.1:30001/dbserver/"), QStringLiteral("srv")),
        "expected");
}

void TestPhotoCapture::addimgScript()
{
    // The script puts its strings in double quotes, so a double quote and a backslash each need a
    // backslash in front, while a single quote can stay. An unescaped double quote would end the
    // string early. The last argument is written as a number without quotes.
    QCOMPARE(photo::addimgScript(QStringLiteral("苏A'\"\\"), QStringLiteral("http://h/a.jpg"),
                 QStringLiteral("10:00:00"), 3),
        QStringLiteral("addimg(\"苏A'\\\"\\\\\",\"http://h/a.jpg\",\"10:00:00\",3)"));
    QCOMPARE(photo::commandLine(QStringLiteral("D1"), 1, 3), QStringLiteral("CS_GETPIC D1,1,3"));
    // A negative size becomes 0, so it never reaches the command line as a minus sign.
    QCOMPARE(photo::photoSize(-1), 0);
}

void TestPhotoCapture::pictureList()
{
    PictureListModel model;
    QAbstractItemModelTester tester(&model);
    PictureEntry e;
    e.name = QStringLiteral("苏A12345_2");
    e.received = QDateTime(QDate(2024, 1, 2), QTime(8, 9, 10));
    e.address = QStringLiteral("http://h/p.jpg");
    model.append(e);
    // Appending the same entry again must give a second row; the list does not merge duplicates.
    model.append(e);
    QCOMPARE(model.rowCount(), 2);
    // Only the time of day is displayed, although the entry holds a full date and time.
    QCOMPARE(
        model.index(1, PictureListModel::Received).data().toString(), QStringLiteral("08:09:10"));
    QCOMPARE(
        model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("地址"));
}

// A core application is enough here, since the models and hooks are tested without widgets.
QTEST_GUILESS_MAIN(TestPhotoCapture)
#include "tst_photocapture.moc"

// The video window's rules without widgets, its controller driving fake players, and the
// Motion-JPEG file form.
#include "core/mjpegavi.h"
#include "faketalkaudio.h"
#include "media/talksession.h"
#include "media/videocontroller.h"
#include "media/videologic.h"
#include "media/videoservice.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
// Records every operation as one text.
class FakePlayer : public VideoPlayer
{
public:
    // Holds the texts in the order of the calls, so comparing this one list checks which
    // operations ran, with what arguments and in what sequence. The snapshot and recording
    // operations leave no text here.
    QStringList calls;
    void open(const VideoOpenParams &p) override
    {
        // The device name 苏A1 set by Rig shows up in the expected texts as 苏A11: a 1 is appended
        // to the display name, and openAll expects the same 苏A11 on four players.
        calls << QStringLiteral("open %1,%2,%3,%4,%5,%6")
                     .arg(p.protocol)
                     .arg(p.displayName)
                     .arg(p.port)
                     .arg(p.server)
                     .arg(p.mediaPort)
                     .arg(p.deviceNo);
    }
    void playChannel(int channel) override { calls << QStringLiteral("play %1").arg(channel); }
    void close() override { calls << QStringLiteral("close"); }
    void prepareSearch() override { calls << QStringLiteral("prepare"); }
    void searchRecordings(
        const QString &d, const QDate &date, const QTime &s, const QTime &e) override
    {
        calls << QStringLiteral("search %1,%2,%3,%4")
                     .arg(d, date.toString(Qt::ISODate), s.toString(Qt::ISODate),
                         e.toString(Qt::ISODate));
    }
    void download(const QString &f, const QString &folder) override
    {
        calls << QStringLiteral("download ") + f + u',' + folder;
    }
    void playFile(const QString &f, int code, int flag) override
    {
        calls << QStringLiteral("playfile %1,%2,%3").arg(f).arg(code).arg(flag);
    }
    void pausePlayback(bool p) override { calls << QStringLiteral("pause %1").arg(int(p)); }
    void stopPlayback() override { calls << QStringLiteral("stopplay"); }
    void setSound(bool on) override { calls << QStringLiteral("sound %1").arg(int(on)); }
    bool snapshot(const QString &) override { return false; }
    bool startRecording(const QString &) override { return false; }
    void stopRecording() override { }
    void stopTalk(const QString &d) override { calls << QStringLiteral("stoptalk ") + d; }
    void setTalkServerIp(const QString &a) override { calls << QStringLiteral("talkip ") + a; }
    void setTalkServerAddress(const QString &a) override
    {
        calls << QStringLiteral("talkaddr ") + a;
    }
    void connectTalk(const VideoOpenParams &p) override
    {
        calls << QStringLiteral("connecttalk %1,%2,%3").arg(p.protocol).arg(p.port).arg(p.deviceNo);
    }
    void startTalk() override { calls << QStringLiteral("starttalk"); }
};

// A controller wired to fake players. The fake at index i is the player of panel i, so a test acts
// on the controller and reads the result from fakes[i]->calls.
struct Rig
{
    QList<FakePlayer *> fakes;
    std::unique_ptr<VideoController> controller;
    QObject owner;
    // The length of videoNo matters: the tests pass ten digits where they expect protocol 124 and
    // nine where they expect 123. The server settings are filled in directly, so no conf.ini takes
    // part. The 5556 in the expected open calls is not set here and comes from the code under
    // test.
    explicit Rig(const QString &videoNo)
    {
        // A QList<FakePlayer *> does not convert to a QList<VideoPlayer *>, hence the second list
        // of the same objects in the same order. The fakes become children of owner, which deletes
        // them.
        QList<VideoPlayer *> players;
        for (int i = 0; i < video::PlayerCount; ++i) {
            fakes << new FakePlayer;
            fakes.last()->setParent(&owner);
            players << fakes.last();
        }
        video::Settings s;
        s.serverIp = QStringLiteral("10.0.0.9");
        s.serverPort = 17000;
        controller = std::make_unique<VideoController>(players, s);
        controller->setDevice(videoNo, QStringLiteral("苏A1"));
    }
};
} // namespace

// Qt Test calls the private slots in the order declared. A slot ending in _data fills a table
// first, and the slot with the same name without the ending then runs once per row.
class TestVideoLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileNames_data();
    void fileNames();
    void protocol();
    void recordingList_data();
    void recordingList();
    void layout();
    void settings();
    void openOneChannel();
    void openAll();
    void historyQuery();
    void talkSequence();
    void automaticClosing();
    void closingEndsTalk_data();
    void closingEndsTalk();
    void newerSearchSilencesTheOlder();
    void deviceFailureReleasedAfterItsSignal();
    void mjpegAvi();
};

void TestVideoLogic::fileNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("recording");
    QTest::addColumn<QString>("snapshot");
    QTest::newRow("bare") << u"/t/a"_qs << u"/t/a.vdo"_qs << u"/t/a.bmp"_qs;
    QTest::newRow("vdo") << u"/t/a.vdo"_qs << u"/t/a.vdo"_qs << u"/t/a.vdo.bmp"_qs;
    QTest::newRow("VDO in capitals") << u"/t/a.VDO"_qs << u"/t/a.VDO"_qs << u"/t/a.VDO.bmp"_qs;
    QTest::newRow("BMP in capitals") << u"/t/a.BMP"_qs << u"/t/a.BMP.vdo"_qs << u"/t/a.BMP"_qs;
    QTest::newRow("other extension") << u"/t/a.avi"_qs << u"/t/a.avi.vdo"_qs << u"/t/a.avi.bmp"_qs;
    QTest::newRow("dot in the folder")
        << u"/t.vdo/a"_qs << u"/t.vdo/a.vdo"_qs << u"/t.vdo/a.bmp"_qs;
}

void TestVideoLogic::fileNames()
{
    QFETCH(QString, chosen);
    QTEST(video::recordingFileName(chosen), "recording");
    QTEST(video::snapshotFileName(chosen), "snapshot");
}

void TestVideoLogic::protocol()
{
    // These two numbers differ by one zero, ten digits against nine, and that alone moves the code
    // from 124 to 123.
    QCOMPARE(video::protocolCode(QStringLiteral("8000000001")), 124);
    QCOMPARE(video::protocolCode(QStringLiteral("800000001")), 123);
    QCOMPARE(video::protocolCodeByName(QStringLiteral("n9m")), 124);
    QCOMPARE(video::protocolCodeByName(QStringLiteral("mdvr")), 123);
    // A name with a folder or a drive in it yields an empty string; it is not cut down to x.avi.
    // Blanks around a plain name are trimmed off.
    QCOMPARE(video::safeRecordingName(QStringLiteral("../x.avi")), QString());
    QCOMPARE(video::safeRecordingName(QStringLiteral("c:x.avi")), QString());
    QCOMPARE(video::safeRecordingName(QStringLiteral(" a_1.avi ")), QStringLiteral("a_1.avi"));
}

// An item needs four comma-separated fields: file, channel, a third one that the rows leave out,
// and the period. Semicolons and line breaks both end an item. Blank items are passed over without
// counting as rejected, so a trailing semicolon or the gap inside \r\n does no harm.
void TestVideoLogic::recordingList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("rejected");
    QTest::newRow("two items") << u"a.avi,1,100,00:30:00-00:40:00;b.avi,2,100,03:30:00-03:40:00;"_qs
                               << QStringList {u"a.avi|1|00:30:00-00:40:00"_qs,
                                      u"b.avi|2|03:30:00-03:40:00"_qs}
                               << 0;
    QTest::newRow("line breaks end items") << u"a.avi,1,x,p1\r\nb.avi,2,x,p2"_qs
                                           << QStringList {u"a.avi|1|p1"_qs, u"b.avi|2|p2"_qs} << 0;
    QTest::newRow("empty") << QString() << QStringList() << 0;
    QTest::newRow("blank items") << u" ; ;\n"_qs << QStringList() << 0;
    // Three fields are one too few, so the first item is counted in rejected, while the item after
    // it is still read.
    QTest::newRow("too few fields")
        << u"a.avi,1,100;b.avi,2,1,p"_qs << QStringList {u"b.avi|2|p"_qs} << 1;
    QTest::newRow("not a list at all") << u"<html>error</html>"_qs << QStringList() << 1;
    // This item has its four fields, so it is the path in the name that gets it rejected.
    QTest::newRow("path in the name") << u"../../etc/passwd,1,1,p"_qs << QStringList() << 1;
    QTest::newRow("extra fields") << u"a.avi,1,2,p,extra"_qs << QStringList {u"a.avi|1|p"_qs} << 0;
}

void TestVideoLogic::recordingList()
{
    QFETCH(QString, text);
    const video::RecordingList list = video::parseRecordingList(text);
    QStringList rows;
    for (const video::Recording &r : list.rows)
        rows << r.file + u'|' + r.channel + u'|' + r.period;
    QTEST(rows, "rows");
    QTEST(list.rejected, "rejected");
}

void TestVideoLogic::layout()
{
    // Half of 701 by 401 in whole pixels is 350 by 200, which leaves one pixel column on the right
    // and one row at the bottom unused. The selected panel, 2, makes no difference in this mode.
    const auto quad = video::panelRects(QSize(701, 401), video::Mode::Quad, 2);
    QCOMPARE(quad,
        (QList<QRect> {QRect(0, 0, 350, 200), QRect(350, 0, 350, 200), QRect(0, 200, 350, 200),
            QRect(350, 200, 350, 200)}));
    // Panel 2 takes the full area and the others get null rectangles. The list still has four
    // entries, so an index keeps meaning the same panel in both modes.
    const auto single = video::panelRects(QSize(701, 401), video::Mode::Single, 2);
    QCOMPARE(single, (QList<QRect> {QRect(), QRect(), QRect(0, 0, 701, 401), QRect()}));
}

void TestVideoLogic::settings()
{
    // The first load has to come before conf.ini is written, since it checks the values used when
    // there is no file. The path then falls back to the folder itself, with its trailing slash.
    QTemporaryDir dir;
    const QString home = dir.path() + u'/';
    video::Settings defaults = video::Settings::load(home);
    QCOMPARE(defaults.serverIp, video::DefaultServerIp);
    QCOMPARE(defaults.serverPort, 17891);
    QCOMPARE(defaults.path, home);
    QFile f(home + u"conf.ini"_qs);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The section read is the one in double brackets. The later [sys] repeats the address with
    // another value, which must not win. The port abc cannot be read as a number, so 17891 stays.
    f.write("[YJCS]\r\nk=1\r\n[[sys]]\r\n3GServerIp=10.2.3.4\r\n3GServerPort=abc\r\n[sys]"
            "\r\n3GServerIp=wrong\r\n");
    f.close();
    video::Settings s = video::Settings::load(home);
    QCOMPARE(s.serverIp, QStringLiteral("10.2.3.4"));
    QCOMPARE(s.serverPort, 17891); // not a number
    QVERIFY(video::Settings::savePath(home, QStringLiteral("/rec")));
    QCOMPARE(video::Settings::load(home).path, QStringLiteral("/rec"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // A key that was not written gives -1 and fails the first comparison. The upper bound is
    // searched with its following line because a bare "[sys]" would also be found inside
    // "[[sys]]". Together they prove that savePath put the key into the right section and left the
    // next one intact.
    const qsizetype at = text.indexOf("3Gpath=/rec");
    QVERIFY(at > text.indexOf("[[sys]]") && at < text.indexOf("[sys]\r\n3GServerIp=wrong"));
}

// openVideo counts cameras from one and playChannel from zero, so camera 3 is played as channel 2.
// The selected panel closes before it opens, and the expected list holds exactly these three
// calls.
void TestVideoLogic::openOneChannel()
{
    Rig rig(QStringLiteral("8000000001"));
    rig.controller->setMode(video::Mode::Quad);
    rig.controller->select(2);
    rig.controller->openVideo(3, 124); // "第三路摄像头"
    QCOMPARE(rig.fakes[2]->calls,
        (QStringList {
            u"close"_qs, u"open 124,苏A11,17000,10.0.0.9,5556,8000000001"_qs, u"play 2"_qs}));
    // Opening a single camera must leave the other panels and the quad layout as they were.
    QVERIFY(rig.fakes[0]->calls.isEmpty());
    QCOMPARE(rig.controller->mode(), video::Mode::Quad);
}

// Camera number 0 stands for all four: the controller goes to the quad layout and player i is
// opened and set to channel i, for example player 3 to "play 3".
void TestVideoLogic::openAll()
{
    Rig rig(QStringLiteral("800000001"));
    rig.controller->openVideo(0, 123);
    QCOMPARE(rig.controller->mode(), video::Mode::Quad);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rig.fakes[i]->calls,
            (QStringList {u"close"_qs, u"open 123,苏A11,17000,10.0.0.9,5556,800000001"_qs,
                QStringLiteral("play %1").arg(i)}));
    }
}

// The query runs on player 0 although panel 3 is selected. Its open call carries an empty display
// name, and prepare has to come between open and search.
void TestVideoLogic::historyQuery()
{
    Rig rig(QStringLiteral("8000000001"));
    rig.controller->select(3);
    rig.controller->historyQuery(QDate(2024, 3, 4), QTime(1, 0), QTime(2, 0));
    QCOMPARE(rig.fakes[0]->calls,
        (QStringList {u"close"_qs, u"open 124,,17000,10.0.0.9,5556,8000000001"_qs, u"prepare"_qs,
            u"search 8000000001,2024-03-04,01:00:00,02:00:00"_qs}));
    QVERIFY(rig.fakes[3]->calls.isEmpty());
}

// The talk goes to the selected player. It is stopped first even though none was started here,
// then both server addresses and the sound are set before connecting, and starttalk comes last.
void TestVideoLogic::talkSequence()
{
    Rig rig(QStringLiteral("8000000001"));
    rig.controller->select(1);
    rig.controller->talk();
    QCOMPARE(rig.fakes[1]->calls,
        (QStringList {u"stoptalk 8000000001"_qs, u"talkip 10.0.0.9"_qs, u"talkaddr 10.0.0.9"_qs,
            u"sound 1"_qs, u"connecttalk 124,17000,8000000001"_qs, u"starttalk"_qs}));
}

// Times are handed to streamMessage and tick, so a minute passes without waiting. Each player has
// its own start time: player 0 begins at 10:00:00, player 1 at 10:00:30.
void TestVideoLogic::automaticClosing()
{
    Rig rig(QStringLiteral("8000000001"));
    rig.controller->setPlayMinutes(1);
    const QDateTime ten(QDate(2024, 1, 1), QTime(10, 0, 0));
    rig.controller->streamMessage(0, 0, ten);
    rig.controller->streamMessage(1, 0, ten.addSecs(30));
    rig.controller->streamMessage(2, 7, ten); // not an opened stream
    QVERIFY(rig.controller->timerActive());
    // The message with code 7 must leave no start time behind, or player 2 would be due for
    // closing too.
    QVERIFY(!rig.controller->openTime(2).isValid());
    rig.controller->tick(ten.addSecs(60));
    QVERIFY(rig.fakes[0]->calls.isEmpty()); // exactly one minute: not yet
    rig.controller->tick(ten.addSecs(61));
    QCOMPARE(rig.fakes[0]->calls, QStringList {u"close"_qs});
    QVERIFY(rig.fakes[1]->calls.isEmpty());
    QVERIFY(rig.controller->timerActive());
    // 91 seconds after ten is 61 after player 1 began, just over its minute. With no open player
    // left the timer has to stop, as the last check shows.
    rig.controller->tick(ten.addSecs(91));
    QCOMPARE(rig.fakes[1]->calls, QStringList {u"close"_qs});
    QVERIFY(!rig.controller->timerActive());
}

void TestVideoLogic::closingEndsTalk_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("关闭") << u"selected"_qs;
    QTest::newRow("全部关闭") << u"all"_qs;
    QTest::newRow("automatic closing") << u"timer"_qs;
}

void TestVideoLogic::closingEndsTalk()
{
    QFETCH(QString, how);
    Rig rig(QStringLiteral("8000000001"));
    const QDateTime ten(QDate(2024, 1, 1), QTime(10, 0, 0));
    // The timer row depends on these start times. setPlayMinutes is not called here, so that row
    // also relies on the default play time having run out after 61 seconds.
    rig.controller->streamMessage(0, 0, ten);
    rig.controller->streamMessage(1, 0, ten);
    rig.controller->select(1);
    rig.controller->talk();
    // Drops what talk() recorded, so the lists compared below hold the closing calls alone.
    for (FakePlayer *f : rig.fakes)
        f->calls.clear();
    if (how == u"selected")
        rig.controller->closeSelected();
    else if (how == u"all")
        rig.controller->closeAll();
    else
        rig.controller->tick(ten.addSecs(61));
    // The talk must be stopped before its player is closed, whichever of the three ways leads
    // there.
    QCOMPARE(rig.fakes[1]->calls, (QStringList {u"stoptalk 8000000001"_qs, u"close"_qs}));
    // A player without talk only closes; a closed player's talk is not stopped twice.
    if (how != u"selected")
        QCOMPARE(rig.fakes[0]->calls, QStringList {u"close"_qs});
    rig.fakes[1]->calls.clear();
    rig.controller->select(1);
    rig.controller->closeSelected();
    QCOMPARE(rig.fakes[1]->calls, QStringList {u"close"_qs});
}

void TestVideoLogic::deviceFailureReleasedAfterItsSignal()
{
    // A microphone that breaks off reports so from inside its own signal, as QAudioSource does.
    struct BreakingAudio : FakeTalkAudio
    {
        // Set just while failed() is being emitted, so a stop() called directly from a connected
        // slot is caught. stoppedWhileEmitting stays true once set and can be read after the
        // emission.
        bool emitting = false;
        bool stoppedWhileEmitting = false;
        void breakOff()
        {
            emitting = true;
            Q_EMIT failed(QStringLiteral("音频输入中断"));
            emitting = false;
        }
        void stop() override
        {
            stoppedWhileEmitting = stoppedWhileEmitting || emitting;
            FakeTalkAudio::stop();
        }
    };
    // A talk service that takes the connection and never answers: the talk stays connecting.
    QTcpServer service;
    // No port is given, so the system picks a free one. The TCP connection is accepted by the
    // listening socket, but nothing here replies to the WebSocket handshake, which keeps the talk
    // in Connecting.
    QVERIFY(service.listen(QHostAddress::LocalHost));
    auto owned = std::make_unique<BreakingAudio>();
    // The plain pointer is taken before the move, since the session owns the audio afterwards. It
    // is valid as long as talk keeps that object.
    BreakingAudio *audio = owned.get();
    TalkSession talk(std::move(owned));
    QSignalSpy notices(&talk, &TalkSession::notice);
    talk.start(QUrl(QStringLiteral("ws://127.0.0.1:%1/talk?dev=1").arg(service.serverPort())));
    QCOMPARE(talk.state(), TalkSession::State::Connecting);
    audio->breakOff();
    // Checked before the event loop runs again: the session may note the failure during the signal
    // but must put off stopping the device. QTRY_COMPARE then runs the loop until the put-off work
    // has brought it to Idle.
    QVERIFY(!audio->stoppedWhileEmitting);
    QTRY_COMPARE(talk.state(), TalkSession::State::Idle);
    QVERIFY(!audio->running);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), QStringLiteral("对讲失败：音频输入中断"));

    // A failure of a talk that was stopped and started again before it was taken up is dropped.
    talk.start(QUrl(QStringLiteral("ws://127.0.0.1:%1/talk?dev=1").arg(service.serverPort())));
    audio->breakOff();
    // No events are processed between breakOff() and this start, so the failure of the former talk
    // is still waiting. processEvents() gives it its chance to arrive; the new talk must stay in
    // Connecting and the notice count at 1.
    talk.start(QUrl(QStringLiteral("ws://127.0.0.1:%1/talk?dev=1").arg(service.serverPort())));
    QCoreApplication::processEvents();
    QCOMPARE(talk.state(), TalkSession::State::Connecting);
    QCOMPARE(notices.size(), 1);
}

void TestVideoLogic::newerSearchSilencesTheOlder()
{
    // A video service on 127.0.0.1 that answers the search of device "B" and holds the others.
    QTcpServer service;
    QVERIFY(service.listen(QHostAddress::LocalHost));
    QList<QByteArray> targets;
    connect(&service, &QTcpServer::newConnection, &service, [&] {
        // One newConnection signal can stand for several waiting connections, hence the loop.
        while (QTcpSocket *s = service.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [&targets, s] {
                // Peeking leaves the bytes in the socket, so a request head that arrives in pieces
                // is looked at again from its start. It is taken out once the blank line is there,
                // and so is counted once.
                const QByteArray head = s->peek(s->bytesAvailable());
                if (!head.contains("\r\n\r\n"))
                    return;
                s->readAll();
                // The second word of the request line is the target, with the device in its query.
                // A's target is recorded as well, but its request gets no reply.
                targets << head.split(' ').value(1);
                if (targets.last().contains("dev=B"))
                    s->write("HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nb.avi,1,x,p");
            });
        }
    });
    VideoServiceClient client;
    client.setServer(QStringLiteral("127.0.0.1"), service.serverPort());
    QSignalSpy finished(&client, &VideoServiceClient::searchFinished);
    const QDate day(2024, 3, 4);
    client.search(QStringLiteral("A"), day, QTime(1, 0), QTime(2, 0));
    // Waits until A's request has reached the service, so that B really replaces a search under
    // way and not one still to be sent.
    QTRY_COMPARE(targets.size(), 1);
    client.search(QStringLiteral("B"), day, QTime(1, 0), QTime(2, 0));
    // Dropping A must not emit searchFinished, not even as a failure. The one signal that arrives
    // later has to carry B's answer, whose 11 bytes match the Content-Length.
    QCOMPARE(finished.size(), 0);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().value(0).toString(), QStringLiteral("b.avi,1,x,p"));
    QCOMPARE(finished.first().value(1).toString(), QString());
}

void TestVideoLogic::mjpegAvi()
{
    // Both frames have an odd length, 9 and 7 bytes. RIFF puts a pad byte after an odd chunk
    // without counting it in the chunk's size, so the second chunk is expected at 4 + 8 + 9 + 1 =
    // 22 from "movi".
    const QList<QByteArray> frames {
        QByteArray("\xff\xd8jpeg1\xff\xd9"), QByteArray("\xff\xd8jpg\xff\xd9")};
    // The leading :: is needed, because inside this class the plain name means the test slot.
    const QByteArray avi = ::mjpegAvi(frames, 320, 240, 5);
    // Reads four bytes in little-endian order at a byte offset. Nothing checks the range, so the
    // offset must lie inside avi.
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(avi.constData() + at); };
    QCOMPARE(avi.left(4), QByteArray("RIFF"));
    // A RIFF size leaves out the 8 bytes of the tag and of the size itself.
    QCOMPARE(u32(4), quint32(avi.size() - 8));
    QCOMPARE(avi.mid(8, 4), QByteArray("AVI "));
    QCOMPARE(u32(48), 2u); // frames in the main header
    QCOMPARE(u32(140), 2u); // and in the stream header
    QCOMPARE(avi.mid(212, 4), QByteArray("LIST"));
    QCOMPARE(avi.mid(220, 4), QByteArray("movi"));
    const qsizetype idx = avi.indexOf("idx1");
    // The size of the "movi" list counts from its type at 220 up to the index, without the tag and
    // size at 212 and 216.
    QCOMPARE(u32(216), quint32(idx - 220));
    // Two index entries of 16 bytes. An entry holds tag, flags, offset and size, so the offsets
    // are at idx + 16 and idx + 32 and the second size at idx + 36.
    QCOMPARE(u32(idx + 4), 32u);
    // Index offsets point at the chunks, counted from "movi".
    QCOMPARE(avi.mid(220 + u32(idx + 16), 4), QByteArray("00dc"));
    QCOMPARE(avi.mid(220 + u32(idx + 32), 4), QByteArray("00dc"));
    QCOMPARE(u32(idx + 36), quint32(frames[1].size()));
}

// The socket and talk tests need an application object for their event loop, but no widgets.
QTEST_GUILESS_MAIN(TestVideoLogic)
#include "tst_videologic.moc"

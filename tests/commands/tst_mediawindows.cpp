// The photo capture window, the video window and the real player against fleetsim.
#include "../link/testpeers.h"
#include "app/session.h"
#include "app/ui/application.h"
#include "app/ui/loginwindow.h"
#include "app/ui/mainwindow.h"
#include "core/gbk.h"
#include "core/inifile.h"
#include "core/startupfiles.h"
#include "faketalkaudio.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "fleetsimprocess.h"
#include "media/ui/photocapturewindow.h"
#include "media/ui/picturebrowser.h"
#include "media/ui/picturepanel.h"
#include "media/ui/qtvideoplayer.h"
#include "media/ui/videowindow.h"
#include "media/videologic.h"
#include "media/videoservice.h"
#include "pageeval.h"
#include "queries/ui/picturequerywindow.h"
#include "widgets/appdialogs.h"

#include <QApplication>
#include <QAudioDevice>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMediaDevices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

// Runs the windows and players against one simulator process that all slots share. initTestCase()
// prepares the program folder, the ports and the video number the other slots rely on, while each
// slot creates its own windows. Many steps are asynchronous, so a QSignalSpy has to exist before
// the action whose signal it waits for.
class TestMediaWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void flowWindowCollectsPictures();
    void remotePictureIsShown();
    void pictureLinkOpensWindow();
    void pictureQueryWaitsForItsPage();
    void livePlayerAgainstFleetsim();
    void recordingsSearchDownloadPlay();
    void brokenDownloadLeavesNoFile();
    void videoWindowOpensFourChannels();
    void talkThroughFleetsim();
    void talkWithoutMicrophone();
    void mainWindowPhotograph();
    void pictureTabMakesItsBrowserWhenShown();

private:
    QVariant eval(QWebEngineView *view, const QString &script);
    // The photo capture window with one task and its picture, loaded on the page.
    void showOnePicture(PhotoCaptureWindow &flow, const QString &address);
    // Waits for the first frame; skips the test when the machine cannot decode the stream.
    bool waitForFrames(QtVideoPlayer &player, int frames, QSignalSpy &notices);

    // Holds the program folder, the simulator's database and the downloads. It is declared before
    // the simulator and so destroyed after it, which keeps the folder in place while the process
    // object lives.
    QTemporaryDir m_dir;
    // Ends with a slash, because file names are appended to it directly.
    QString m_home;
    FleetSimProcess m_sim;
    // Replaced in initTestCase() by the first number for which the simulator lists recordings.
    QString m_videoNo = QStringLiteral("8000000001");
};

// Qt Test calls this first, and a failure here keeps all the other slots from running.
void TestMediaWindows::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_home = m_dir.path() + u'/';
    StartupFiles::createFolders(m_home);
    StartupFiles::writeMissingResources(m_home);
    QVERIFY(m_sim.start(
        m_dir.filePath(QStringLiteral("sim.sqlite")), {QStringLiteral("--no-outages")}));
    QVERIFY(m_sim.videoPort != 0);
    IniFile ini(m_home + QStringLiteral("conf.ini"));
    // The video windows read the server address from conf.ini in the program folder. It can be
    // written only now, since the port is known only once the simulator runs.
    QVERIFY(ini.write(
        video::SettingsSection, QStringLiteral("3GServerIp"), QStringLiteral("127.0.0.1")));
    QVERIFY(ini.write(
        video::SettingsSection, QStringLiteral("3GServerPort"), QString::number(m_sim.videoPort)));
    // The seeded video numbers are "80" and the vehicle id in eight digits; find one in use.
    VideoServiceClient probe;
    probe.setServer(QStringLiteral("127.0.0.1"), m_sim.videoPort);
    for (int id = 1; id <= 60; ++id) {
        // The id is padded to eight digits: 7 gives 8000000007.
        const QString no = QStringLiteral("80%1").arg(id, 8, 10, QLatin1Char('0'));
        // Created anew on each turn, so first() is the answer to this search and not to an earlier
        // one.
        QSignalSpy found(&probe, &VideoServiceClient::searchFinished);
        probe.search(no, QDate::currentDate().addDays(-1), QTime(0, 0), QTime(23, 59, 59));
        QVERIFY(found.wait(10000));
        // An empty listing means that the number has no recordings yesterday, so the next one is
        // tried.
        if (!found.first().first().toString().isEmpty()) {
            m_videoNo = no;
            return;
        }
    }
    QFAIL("no vehicle with a video number");
}

void TestMediaWindows::cleanupTestCase()
{
    // The simulator must also end cleanly, with exit code 0.
    QCOMPARE(m_sim.stop(), 0);
}

QVariant TestMediaWindows::eval(QWebEngineView *view, const QString &script)
{
    return evaluateInPage(view->page(), script);
}

// A failing QVERIFY returns only from this helper, not from the slot that called it, so callers
// have to ask QTest::currentTestFailed() before going on.
void TestMediaWindows::showOnePicture(PhotoCaptureWindow &flow, const QString &address)
{
    // The window lives on the caller's stack; if closing it also deleted it, it would be destroyed
    // twice.
    flow.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy ready(flow.browser(), &PictureBrowser::pageReady);
    flow.registerPhotoTask(QStringLiteral("苏A12345"), QStringLiteral("D1"), 0);
    flow.pictureArrived(QStringLiteral("D1"), address, 0);
    QVERIFY(ready.wait(20000));
    // The browser sets "complete" for a picture that failed to load as well, so this shows only
    // that loading has ended. remotePictureIsShown() checks the width for that reason.
    QTRY_VERIFY_WITH_TIMEOUT(
        eval(flow.browser(),
            QStringLiteral("document.images.length == 1 && document.images[0].complete"))
            .toBool(),
        10000);
}

void TestMediaWindows::flowWindowCollectsPictures()
{
    PhotoCaptureWindow flow(m_home);
    flow.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy ready(flow.browser(), &PictureBrowser::pageReady);
    // Two tasks for one device, on channels 0 and 1, take rows 0 and 1 of the task list.
    flow.registerPhotoTask(QStringLiteral("苏A12345"), QStringLiteral("D1"), 0);
    flow.registerPhotoTask(QStringLiteral("苏A12345"), QStringLiteral("D1"), 1);
    QVERIFY(flow.isVisible());
    // Before the page has loaded: the call waits for it.
    flow.pictureArrived(QStringLiteral("D1"), QStringLiteral("http://127.0.0.1/a.jpg"), 1);
    flow.pictureArrived(
        QStringLiteral("D1"), QStringLiteral("http://127.0.0.1/b.jpg"), 5); // no task
    QVERIFY(ready.wait(20000));
    // One picture and not two: the one for channel 5 belongs to no task and must not reach the
    // page.
    QTRY_COMPARE_WITH_TIMEOUT(
        eval(flow.browser(), QStringLiteral("document.querySelectorAll('img').length")).toInt(), 1,
        10000);
    // The title counts channels from one, so channel 1 reads "_2路".
    QVERIFY(eval(flow.browser(), QStringLiteral("document.getElementById('title0').textContent"))
                .toString()
                .startsWith(QStringLiteral(" 车牌：苏A12345_2路;时间：")));
    // The key joins the device and the channel, so D1_0 is the task in row 0. The failure text
    // becomes its status, while row 1 was completed by its picture.
    flow.pictureFailed(QStringLiteral("D1_0"), QStringLiteral("图片接收错误"));
    QCOMPARE(flow.tasks()->index(0, PhotoTaskModel::Status).data().toString(),
        QStringLiteral("图片接收错误"));
    QCOMPARE(
        flow.tasks()->index(1, PhotoTaskModel::Status).data().toString(), QStringLiteral("完成"));
}

// The page is a local file and the pictures come from the service: the browser must be allowed
// to load them, not only to list them.
void TestMediaWindows::remotePictureIsShown()
{
    // The width of 64 is the mark that is looked for in the page at the end.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    HttpPeer service;
    service.setReply(png);
    PhotoCaptureWindow flow(m_home);
    showOnePicture(flow, service.base() + QStringLiteral("/pic/a.png"));
    if (QTest::currentTestFailed())
        return;
    // A picture that was blocked or could not be decoded reports a natural width of 0, so 64
    // proves that the bytes arrived and were shown.
    QCOMPARE(eval(flow.browser(), QStringLiteral("document.images[0].naturalWidth")).toInt(), 64);
}

void TestMediaWindows::pictureLinkOpensWindow()
{
    const QString file = m_dir.filePath(QStringLiteral("link.png"));
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(file));
    const QString address = QUrl::fromLocalFile(file).toString();
    PhotoCaptureWindow flow(m_home);
    showOnePicture(flow, address);
    if (QTest::currentTestFailed())
        return;
    // Asks the page for the centre of the picture, since its place depends on the layout. The two
    // numbers serve as widget coordinates for the click below.
    const QVariantList box = eval(flow.browser(),
        QStringLiteral("(function(){var r=document.images[0].getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];})()"))
                                 .toList();
    QCOMPARE(box.size(), 2);
    const QPoint at(box[0].toInt(), box[1].toInt());
    // The operator's click on the picture: its link asks for a new window.
    QSignalSpy opened(flow.browser(), &PictureBrowser::pictureWindowOpened);
    // A web view passes its input to an inner widget, its focus proxy; mouse events sent to the
    // view itself would not reach the page.
    QWidget *target = flow.browser()->focusProxy();
    QVERIFY(target);
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QVERIFY(opened.wait(10000));
    // The signal carries a pointer to the new window, so the test needs no search through the
    // top-level windows.
    auto *window = opened.first().first().value<PictureWindow *>();
    QVERIFY(window);
    QVERIFY(window->isWindow());
    QVERIFY(window->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(window->view()->url().toString(), address, 10000);
    // It goes with the window that opened it.
    QCOMPARE(window->parentWidget(), &flow);
}

// Makes the page slower than the entries, so both pictures are handed over before the page can
// take them and have to be kept until it is ready.
void TestMediaWindows::pictureQueryWaitsForItsPage()
{
    // A picture page that loads slower than the window shows its entries (one a second).
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.path() + u'/';
    StartupFiles::createFolders(home);
    StartupFiles::writeMissingResources(home);
    QFile page(home + QStringLiteral("res/Show.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QByteArray html = page.readAll();
    page.close();
    const qsizetype head = html.indexOf("<head>");
    QVERIFY(head >= 0);
    // Goes right after the tag, which is 6 characters long. The script blocks the page for three
    // seconds, more than the two entries need.
    html.insert(
        head + 6, "<script>var t0 = Date.now(); while (Date.now() - t0 < 3000) {}</script>");
    QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
    page.write(html);
    // Flushes the altered page to disk before the window loads it.
    page.close();

    HttpPeer peer;
    // Gives the same two entries whatever is asked, so the test does not depend on how the query
    // is written.
    peer.setRoute([](const QByteArray &) -> QByteArray {
        return gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><PicList>"
                                          "<item><car>京A1</car><st>2024-05-01 "
                                          "08:00:00</st><url>http://127.0.0.1/a.jpg</url></item>"
                                          "<item><car>京A2</car><st>2024-05-01 "
                                          "09:00:00</st><url>http://127.0.0.1/b.jpg</url></item>"
                                          "</PicList></Root>"));
    });
    QueryContext c;
    c.access.serviceUrl = peer.base() + QStringLiteral("/dbserver/QueryServer");
    c.access.serverAddress = QStringLiteral("127.0.0.1");
    // Points to the temporary folder, so the window loads the slowed page and not the one in the
    // shared home.
    c.access.programDir = home;
    PictureQueryWindow w(c);
    w.show();
    QSignalSpy shown(&w, &PictureQueryWindow::pictureShown);
    QSignalSpy done(&w, &QueryWindow::searchFinished);
    QSignalSpy ready(w.browser(), &PictureBrowser::pageReady);
    w.search();
    QVERIFY(done.wait(20000));
    // Both entries count as shown once the search is over, whether or not the page has loaded.
    QCOMPARE(shown.count(), 2);
    // The page may have become ready while the search ran. wait() looks only for new signals, so
    // the ones already recorded are counted first.
    QVERIFY(ready.count() || ready.wait(20000));
    QTRY_COMPARE_WITH_TIMEOUT(
        eval(w.browser(), QStringLiteral("document.querySelectorAll('img').length")).toInt(), 2,
        10000);
}

// Stops early at a notice, so an error does not cost the full 30 seconds. The second check decides
// the result: it is true only if enough frames came, so a notice or a timeout without them gives
// false.
bool TestMediaWindows::waitForFrames(QtVideoPlayer &player, int frames, QSignalSpy &notices)
{
    return QTest::qWaitFor(
               [&] { return player.framesShown() >= frames || !notices.isEmpty(); }, 30000)
        && player.framesShown() >= frames;
}

void TestMediaWindows::livePlayerAgainstFleetsim()
{
    QWidget panel;
    panel.setLayout(new QVBoxLayout);
    panel.resize(340, 260);
    QtVideoPlayer player(&panel);
    panel.show();
    QSignalSpy opened(&player, &VideoPlayer::openVideoMessage);
    QSignalSpy notices(&player, &VideoPlayer::notice);
    player.open({124, QStringLiteral("苏A1"), m_sim.videoPort, QStringLiteral("127.0.0.1"), 5556,
        m_videoNo});
    player.playChannel(1);
    if (!waitForFrames(player, 5, notices)) {
        // Only a notice containing 失败 counts as a machine that cannot decode and skips the test; a
        // silent lack of frames is a real failure.
        if (!notices.isEmpty()
            && notices.first().first().toString().contains(QStringLiteral("失败")))
            QSKIP(qPrintable(QStringLiteral("no working video decoder here: ")
                + notices.first().first().toString()));
        QFAIL("no frames");
    }
    QCOMPARE(opened.first().at(1).toInt(), 0);
    QCOMPARE(opened.first().at(2).toInt(), 1);

    const QString shot = video::snapshotFileName(m_dir.filePath(QStringLiteral("shot")));
    QVERIFY(player.snapshot(shot));
    QCOMPARE(QImage(shot).size(), QSize(320, 240));

    const QString rec = video::recordingFileName(m_dir.filePath(QStringLiteral("rec")));
    QVERIFY(player.startRecording(rec));
    // framesShown() keeps counting, so the recording is measured from its present value: ten
    // further frames must arrive before it stops.
    const int before = player.framesShown();
    QVERIFY(QTest::qWaitFor([&] { return player.framesShown() >= before + 10; }, 20000));
    // Must come before the file is opened, as the recording is complete only once it has been
    // stopped.
    player.stopRecording();
    QFile f(rec);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // An AVI file is a RIFF container and begins with these four bytes.
    QVERIFY(f.read(4) == "RIFF");
    f.close();

    // The own recording plays back as a local file.
    player.close();
    // LocalFileCode marks the name as a path on this machine; recordingsSearchDownloadPlay()
    // passes 0 for a name listed by the service.
    player.playFile(rec, video::LocalFileCode, 0);
    QVERIFY(waitForFrames(player, 3, notices));
    player.close();
}

void TestMediaWindows::recordingsSearchDownloadPlay()
{
    QWidget panel;
    panel.setLayout(new QVBoxLayout);
    QtVideoPlayer player(&panel);
    panel.show();
    player.open({124, QString(), m_sim.videoPort, QStringLiteral("127.0.0.1"), 5556, m_videoNo});
    QSignalSpy found(&player, &VideoPlayer::searchFinished);
    player.searchRecordings(m_videoNo, QDate::currentDate().addDays(-1), QTime(3, 0), QTime(5, 0));
    QVERIFY(found.wait(10000));
    const video::RecordingList list = video::parseRecordingList(found.first().first().toString());
    // The simulator lists four recordings for these two hours of yesterday, and the parser must
    // accept each of them.
    QCOMPARE(list.rows.size(), 4);
    QCOMPARE(list.rejected, 0);

    // The folder is not created here; the download has to make it.
    const QString folder = m_dir.filePath(QStringLiteral("downloads"));
    QSignalSpy progress(&player, &VideoPlayer::downloadProgress);
    QSignalSpy done(&player, &VideoPlayer::downloadFinished);
    player.download(list.rows.first().file, folder);
    QVERIFY(done.wait(60000));
    const QString path = done.first().first().toString();
    QCOMPARE(path, QDir(folder).filePath(list.rows.first().file));
    QVERIFY(!progress.isEmpty());
    // The second value of the last progress signal must equal the size on disk, so the file was
    // written completely.
    QCOMPARE(QFileInfo(path).size(), progress.last().at(1).toLongLong());
    // The recording is the only file left, under its listed name, with no partial file beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {list.rows.first().file});

    QSignalSpy notices(&player, &VideoPlayer::notice);
    // Plays the recording from the service by its listed name, not the copy just saved.
    player.playFile(list.rows.first().file, 0, 1);
    if (!waitForFrames(player, 3, notices))
        QSKIP("no working video decoder here");
    player.close();
}

void TestMediaWindows::brokenDownloadLeavesNoFile()
{
    // A peer that promises more than it sends and hangs up.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    connect(&peer, &QTcpServer::newConnection, &peer, [&peer] {
        QTcpSocket *s = peer.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            // Announces 100000 bytes but sends 1000, so the client sees the connection end with
            // 99000 still due.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(1000, 'x'));
            s->flush();
            s->disconnectFromHost();
        });
    });
    VideoServiceClient client;
    client.setServer(QStringLiteral("127.0.0.1"), peer.serverPort());
    const QString folder = m_dir.filePath(QStringLiteral("broken"));
    QSignalSpy done(&client, &VideoServiceClient::downloadFinished);
    client.download(QStringLiteral("a_1_20240101_003000.avi"), folder);
    QVERIFY(done.wait(20000));
    // The signal carries the path and then the error text: on failure the path is empty and the
    // error is filled.
    QVERIFY(done.first().first().toString().isEmpty());
    QVERIFY(!done.first().at(1).toString().isEmpty());
    // Hidden files are listed too, so a partial file under a name with a leading dot would also be
    // noticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

    QSignalSpy refused(&client, &VideoServiceClient::downloadFinished);
    client.download(QStringLiteral("../escape.avi"), folder);
    // Counted straight after the call with no waiting, so the refusal must be signalled from
    // inside download(), before any request is made.
    QCOMPARE(refused.size(), 1);
    QVERIFY(refused.first().first().toString().isEmpty());
}

// Opens the window as an operator would, with the open button, and expects it to go from one panel
// to four.
void TestMediaWindows::videoWindowOpensFourChannels()
{
    QStringList notices;
    auto window
        = std::make_unique<VideoWindow>(m_home, [&notices](const QString &t) { notices << t; });
    // The unique_ptr owns the window, and the test still reads its controller after close(), so
    // closing must not delete it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setVehicle(QStringLiteral("苏A1"), m_videoNo);
    window->show();
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("protocol"))->currentText(),
        QStringLiteral("n9m"));
    QCOMPARE(window->panel(1)->isVisible(), false); // single mode at first
    // The button is found by its caption, so changing that text breaks this test.
    const auto buttons = window->findChildren<QPushButton *>();
    const auto open = std::find_if(buttons.begin(), buttons.end(),
        [](QPushButton *b) { return b->text() == QStringLiteral("打开视频"); });
    QVERIFY(open != buttons.end());
    (*open)->click();
    QCOMPARE(window->controller()->mode(), video::Mode::Quad);
    for (int i = 0; i < 4; ++i)
        QVERIFY(window->panel(i)->isVisible());
    // Channels open one by one and asynchronously. The first and the last panel stand for all
    // four.
    QTRY_VERIFY_WITH_TIMEOUT(
        window->controller()->openTime(0).isValid() && window->controller()->openTime(3).isValid(),
        30000);
    QVERIFY(window->controller()->timerActive());
    // Optional and off by default: with this variable set, a screenshot is written to the path it
    // holds.
    if (!qEnvironmentVariableIsEmpty("ROVLANE_VIDEO_SHOT")) {
        window->resize(960, 760);
        QTest::qWait(1500);
        // The players draw in native windows, which grab() does not see: take the screen.
        QProcess::execute(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"),
                qEnvironmentVariable("ROVLANE_VIDEO_SHOT")});
    }
    window->close();
    // Closing has to end the channels and clear their opening times, not just hide the window.
    QVERIFY(!window->controller()->openTime(0).isValid());
    QVERIFY(notices.isEmpty());
}

void TestMediaWindows::talkThroughFleetsim()
{
    QStringList notices;
    QList<FakeTalkAudio *> audio;
    auto window = std::make_unique<VideoWindow>(
        m_home, [&notices](const QString &t) { notices << t; },
        [&audio](QWidget *panel) -> VideoPlayer * {
            auto devices = std::make_unique<FakeTalkAudio>();
            // The plain pointer is kept before ownership moves to the player, so it is valid only
            // as long as that player lives. The list follows the order in which players are
            // created, which makes audio[1] the devices of player 1.
            audio << devices.get();
            return new QtVideoPlayer(panel, std::move(devices));
        });
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setVehicle(QStringLiteral("苏A1"), m_videoNo);
    // Talk acts on the selected panel, so player 1 is chosen first; player 0 must stay silent
    // throughout.
    window->controller()->select(1);
    TalkSession *talk = qobject_cast<QtVideoPlayer *>(window->controller()->player(1))->talk();
    window->runPlayerEntry(VideoWindow::PlayerEntry::Talk);
    QVERIFY(audio[1]->running);
    QCOMPARE(audio[1]->format, TalkSession::format());
    QTRY_COMPARE_WITH_TIMEOUT(talk->state(), TalkSession::State::Waiting, 10000);
    QVERIFY(notices.isEmpty()); // connected to the service, but nothing heard yet
    QByteArray voice;
    // Builds 800 two-byte values, low byte first: i = 250 gives the bytes 50 and 1. That makes
    // 1600 bytes with a pattern that shows lost or swapped parts.
    for (int i = 0; i < 800; ++i)
        voice += char(i % 200) + QByteArray(1, char(i / 200));
    audio[1]->microphone.feed(voice);
    // The session counts as connected only when sound comes back, and the notice appears at that
    // moment, not when the socket opens.
    QTRY_COMPARE_WITH_TIMEOUT(talk->state(), TalkSession::State::Talking, 10000);
    QCOMPARE(notices, QStringList {QStringLiteral("对讲已连接")});
    QTRY_COMPARE_WITH_TIMEOUT(audio[1]->speaker.played.size(), voice.size(), 10000);
    // The fed voice has 204 zero bytes: 200 high bytes and 4 low ones. The limit is 800, so this
    // passes for a tone and fails for silence of the same length.
    QVERIFY(audio[1]->speaker.played.count('\0') < voice.size() / 2); // a tone, not silence

    QNetworkAccessManager net;
    // Asks the simulator what it heard from this device. It must match the fed bytes exactly,
    // which checks the way to the service, while the speaker checked the way back.
    QNetworkReply *heard
        = net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/talkrecord?dev=%2")
                                           .arg(m_sim.videoPort)
                                           .arg(m_videoNo))));
    QSignalSpy done(heard, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(heard->readAll(), voice);
    heard->deleteLater();

    window->runPlayerEntry(VideoWindow::PlayerEntry::StopTalk);
    QCOMPARE(talk->state(), TalkSession::State::Idle);
    QVERIFY(!audio[1]->running);
    // Player 0 was never selected, so its devices must not have been started.
    QVERIFY(!audio[0]->running);

    // A device the service does not know: refused, never "connected".
    notices.clear();
    // Keeps the same window and player, so the talk session fetched above is also the one that
    // gets refused.
    window->setVehicle(QStringLiteral("苏A1"), QStringLiteral("9999999999"));
    window->runPlayerEntry(VideoWindow::PlayerEntry::Talk);
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
    QVERIFY2(notices[0].startsWith(QStringLiteral("对讲失败：")), qPrintable(notices[0]));
    QCOMPARE(talk->state(), TalkSession::State::Idle);
    QVERIFY(!audio[1]->running);
}

// Uses the real audio devices, since no player factory is passed, and therefore runs only on a
// machine without an input.
void TestMediaWindows::talkWithoutMicrophone()
{
    if (!QMediaDevices::audioInputs().isEmpty())
        QSKIP("this machine has an audio input");
    QStringList notices;
    auto window
        = std::make_unique<VideoWindow>(m_home, [&notices](const QString &t) { notices << t; });
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setVehicle(QStringLiteral("苏A1"), m_videoNo);
    TalkSession *talk = qobject_cast<QtVideoPlayer *>(window->controller()->player(0))->talk();
    // Records from before the attempt, so even a short change of state during it would be counted.
    QSignalSpy states(talk, &TalkSession::stateChanged);
    window->runPlayerEntry(VideoWindow::PlayerEntry::Talk);
    QCOMPARE(notices, QStringList {QStringLiteral("没有音频输入设备（麦克风），无法对讲")});
    QCOMPARE(states.size(), 0); // the service was never asked
}

// Goes the whole way from the login to the finished picture: sign in, wait for the vehicles,
// select one with a camera, confirm, and find the result both in the capture window and in the
// main window's picture list.
void TestMediaWindows::mainWindowPhotograph()
{
    QFile f(m_home + QStringLiteral("config.properties"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Points the program at the simulator's ports. The file has to be written before the
    // Application is created and started.
    f.write("[sys]\r\nserverip=127.0.0.1\r\ndbserverport=" + QByteArray::number(m_sim.queryPort)
        + "\r\nserverport=" + QByteArray::number(m_sim.monitorPort) + "\r\n");
    f.close();
    QStringList boxes;
    // Answers the program's message boxes in place of a person, with Yes where it is offered and
    // Ok otherwise; a real box would block the test. The lambda refers to the local list, so the
    // hook is removed before the slot ends.
    appdialogs::setHook([&boxes](const appdialogs::Request &r) {
        boxes << r.text;
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    auto app = std::make_unique<Application>(m_home);
    app->main()->setExitConfirmed(false);
    app->start();
    app->login()->usernameedit()->setText(QStringLiteral("admin"));
    app->login()->passwordedit()->setText(QStringLiteral("admin123"));
    QTest::mouseClick(app->login()->loginbut(), Qt::LeftButton);
    FleetModel *fleet = app->main()->session().fleet();
    // The vehicles arrive some time after the login, so a visible window alone is not enough.
    QTRY_VERIFY_WITH_TIMEOUT(app->main()->isVisible() && fleet->vehicleCount() > 0, 30000);
    const VehicleRecord *camera = nullptr;
    for (const VehicleRecord *v : fleet->vehicles()) {
        // Takes the first vehicle with a camera; a vehicle without one could not deliver a
        // picture.
        if (v->cameraCount > 0 && !camera)
            camera = v;
    }
    QVERIFY(camera);
    VehicleListPanel *list = app->main()->findChild<FleetViews *>()->listPanel();
    list->selectVehicle(camera);
    app->main()->action(QStringLiteral("抓拍图像"))->trigger();
    QCOMPARE(boxes.last(), QStringLiteral("确定对“监控列表”中选择车辆，执行拍照操作吗？"));
    PhotoCaptureWindow *flow = nullptr;
    // The action opens the capture window by itself and returns nothing, so it is looked up by
    // type among the top-level windows.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *f = qobject_cast<PhotoCaptureWindow *>(w))
            flow = f;
    }
    QVERIFY(flow);
    QCOMPARE(flow->tasks()->rowCount(), 1);
    // Completion means the order went out and the simulator's picture came back, which takes
    // several network steps.
    QTRY_COMPARE_WITH_TIMEOUT(flow->tasks()->index(0, PhotoTaskModel::Status).data().toString(),
        QStringLiteral("完成"), 20000);
    PicturePanel *pictures = app->main()->findChild<PicturePanel *>();
    QVERIFY(pictures);
    QTRY_COMPARE(pictures->pictures()->rowCount(), 1);
    // The suffix counts channels from one, as the picture titles do.
    QCOMPARE(pictures->pictures()->entry(0).name, camera->plate + QStringLiteral("_1"));
    QVERIFY(pictures->pictures()->entry(0).address.startsWith(
        QStringLiteral("http://127.0.0.1:%1/dbserver/pic/").arg(m_sim.queryPort)));
    flow->close();
    // Must follow the last possible box and come before the captured list goes out of scope.
    appdialogs::setHook({});
}

void TestMediaWindows::pictureTabMakesItsBrowserWhenShown()
{
    // The first web view starts the web engine, which the program's start should not wait for.
    QTemporaryDir home;
    // Declared before the main window, which refers to it, so the window is destroyed first.
    Session session(home.path() + u'/');
    MainWindow main(session);
    main.setExitConfirmed(false);
    // Building the main window must not create any web view; this is the state before the tab is
    // shown.
    QVERIFY(main.findChildren<QWebEngineView *>().isEmpty());
    auto *pictures = main.findChild<PicturePanel *>();
    QVERIFY(pictures);
    main.show();
    QTabWidget *tabs = nullptr;
    for (QTabWidget *t : main.findChildren<QTabWidget *>()) {
        // Climbs from the panel through its parents until one of them is a page of this tab
        // widget, since the panel may sit deeper inside the page. Once a match is found, the
        // remaining tab widgets are left as they are.
        for (QWidget *w = pictures; w && !tabs; w = w->parentWidget()) {
            if (t->indexOf(w) >= 0) {
                t->setCurrentWidget(w);
                tabs = t;
            }
        }
    }
    QVERIFY(tabs);
    // Waits, because the browser need not exist yet when the tab has just been switched.
    QTRY_VERIFY(pictures->findChild<QWebEngineView *>(QStringLiteral("imgShow1")));
    QCOMPARE(pictures->browser()->accessibleName(), QStringLiteral("图片浏览"));
    // Exactly one web view in the whole window, so showing the tab creates no other.
    QCOMPARE(main.findChildren<QWebEngineView *>().size(), 1);
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute works only if set before the
    // application object exists. That is why this test has its own main in place of the Qt Test
    // macro.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Created after the application and so destroyed before it.
    TestMediaWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mediawindows.moc"

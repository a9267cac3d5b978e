// The login sequence through the real windows, against scripted service peers on loopback.
#include "../link/testpeers.h"
#include "alarms/ui/alarmwindow.h"
#include "app/dispatcher.h"
#include "app/session.h"
#include "app/ui/application.h"
#include "app/ui/loginwindow.h"
#include "app/ui/macregistrationdialog.h"
#include "app/ui/mainwindow.h"
#include "app/ui/serveraddressdialog.h"
#include "app/ui/splashwindow.h"
#include "core/gbk.h"
#include "core/usersettingsfile.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/asynccall.h"
#include "link/monitorlink.h"
#include "mainprobe.h"
#include "maps/ui/fenceeditdialog.h"
#include "maps/ui/fencemanagerwindow.h"
#include "maps/ui/trackplaybackwindow.h"
#include "queries/historyqueries.h"
#include "queries/ui/alarmquerywindow.h"
#include "queries/ui/unitrecordwindow.h"
#include "queries/ui/vehiclerecordwindow.h"
#include "service/addresslookup.h"
#include "widgets/appdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <optional>

namespace {

// The answer to Q001 that most tests use. Two address services differ only in the case of their
// key, both of which success() expects in the list. The empty result code does not refuse the
// login, and %addr and %port are left for the client to fill in.
QByteArray settingsReply()
{
    return gbk::encode(
        u"<?xml version=\"1.0\" "
        u"encoding=\"GBK\"?><root><resultCode></resultCode><msg></msg><Setting>"
        "<updata>http://%addr:%port/dbserver/up</updata><getaddrurl>http://a/%s,%s</getaddrurl>"
        "<GETADDRURL>http://b/%s,%s</GETADDRURL><gmapurl>http://%addr/g</gmapurl>"
        "</Setting></root>"_qs);
}

// The first open top-level window of that class.
template <class W> W *openWindow()
{
    // Hidden windows are passed over, since a closed one may still exist. Gives null when none is
    // open, which the callers check before use.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<W *>(w); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// Finds the button by its caption and gives null when the window has none.
QPushButton *saveButton(QWidget *w)
{
    for (auto *b : w->findChildren<QPushButton *>()) {
        if (b->text() == u"保存")
            return b;
    }
    return nullptr;
}

// Replaces the whole file. The QFile closes on return, so the text is on disk before the caller
// goes on. It can also be used while the program runs, as queryServiceUnreachable() does.
void writeConfig(const QString &dir, const QByteArray &text)
{
    QFile f(dir + u"config.properties"_qs);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

// The tests drive the real windows through Env, which joins an Application to an HTTP peer for the
// query service and a monitor peer for the line protocol. A test scripts the peers' answers, logs
// in, and compares boxes, windows, session state and what the peers received.
class tst_Login : public QObject
{
    Q_OBJECT

    struct Env
    {
        // Declared first and so destroyed last, after the program that works in it.
        QTemporaryDir tmp;
        QString dir;
        // Both peers have a port once they are constructed, which is what lets the constructor
        // write the configuration. They are declared before `app` so that they outlive it.
        HttpPeer http;
        MonitorPeer monitor;
        QList<appdialogs::Request> boxes;
        std::unique_ptr<Application> app;

        // Leaves the program at its login window, with nobody logged in. The configuration is
        // written before the Application is built, because that already reads it. A port given
        // here replaces the monitor peer's in the file: "0" makes a missing server address.
        explicit Env(const QByteArray &monitorPort = {})
        {
            dir = tmp.path() + u'/';
            http.setReply(settingsReply());
            writeConfig(dir,
                "[sys]\r\nserverip=127.0.0.1\r\ndbserverport=" + QByteArray::number(http.port())
                    + "\r\nserverport="
                    + (monitorPort.isNull() ? QByteArray::number(monitor.port()) : monitorPort)
                    + "\r\n");
            // Records each box and answers OK, so that no modal dialog blocks the test. A test
            // that needs another answer sets its own hook.
            appdialogs::setHook([this](const appdialogs::Request &r) {
                boxes << r;
                return QMessageBox::Ok;
            });
            app = std::make_unique<Application>(dir);
            // Long enough for a peer on the same machine to answer, and short enough for the rows
            // that let the wait run out.
            app->main()->session().loginSequence().setWaitMs(1500);
            app->main()->setExitConfirmed(false);
            app->start();
        }
        ~Env()
        {
            // The hook captures this object and is removed before anything is destroyed. The
            // Application follows while both peers are still there.
            appdialogs::setHook({});
            app.reset();
        }
        // Goes through the widgets as an operator would and returns when the login is over,
        // whatever its outcome. `remember` sets the box that decides whether the password is
        // stored.
        void typeAndLogin(const QString &user, const QString &password, bool remember = true)
        {
            LoginWindow *login = app->login();
            login->usernameedit()->setText(user);
            login->passwordedit()->setText(password);
            login->savebox()->setChecked(remember);
            QTest::mouseClick(login->loginbut(), Qt::LeftButton);
            waitForLogin();
        }
        // The login runs on after the click; its outcome comes by signal.
        void waitForLogin()
        {
            QTRY_VERIFY_WITH_TIMEOUT(!app->main()->session().loginRunning(), 30000);
        }
        // One string for each box, caption and text joined by a bar, so that a test compares the
        // number, order and wording of the boxes at once.
        QStringList boxTexts() const
        {
            QStringList t;
            for (const auto &b : boxes)
                t << b.caption + u'|' + b.text;
            return t;
        }
        // The state after a failed login: the login window shown with its buttons enabled, and the
        // main window hidden.
        void checkLoginUsable()
        {
            QVERIFY(app->login()->isVisible());
            checkControlsEnabled();
            QVERIFY(!app->main()->isVisible());
        }
        // Kept apart from checkLoginUsable() because waysOutOfTheWait() also needs it for the row
        // in which the login window has been closed.
        void checkControlsEnabled()
        {
            LoginWindow *login = app->login();
            for (QPushButton *b : {login->loginbut(), login->cancelButton(), login->upgradeButton(),
                     login->settingsButton()})
                QVERIFY2(b->isEnabled(), qPrintable(b->text()));
            QVERIFY(!app->main()->session().loginRunning());
        }
        // Runs `action` inside the login's wait, once the login line has reached the server.
        void duringTheWait(std::function<void()> action)
        {
            // value(0) is the data of the first connection and is empty until there is one, so the
            // condition is merely false before that.
            once([this] { return monitor.received().value(0).contains("$WGX,LOGIN,"); }, action);
        }
        // Runs `action` while Q001 is on its way, once it has reached the service.
        void duringTheFetch(std::function<void()> action)
        {
            once([this] { return !http.requests().isEmpty(); }, action);
        }
        // Polls every 10 ms from the event loop, which keeps running during a login. If the
        // condition never comes true the action never runs, so callers check a flag that the
        // action sets. The timer belongs to the Application and goes with it.
        void once(std::function<bool()> ready, std::function<void()> action)
        {
            auto *poll = new QTimer(app.get());
            QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, action] {
                if (!ready())
                    return;
                // Stopped before the action runs, because the action may turn the event loop
                // itself and would then be started again. The timer is inside its own signal here,
                // so it is deleted later rather than at once.
                poll->stop();
                poll->deleteLater();
                action();
            });
            poll->start(10);
        }
        // The server's reply is queued on the client, not yet handled: the drain timer needs a
        // turn of the event loop, which this does not give it.
        void replyQueuedUnhandled(const QByteArray &reply)
        {
            monitor.send(reply + "\r\n");
            QDeadlineTimer deadline(10000);
            // Sleeps instead of waiting with qWait(): a turn of the event loop would let the drain
            // timer handle the line. The count grows while this thread sleeps, so the line is read
            // on another thread.
            while (app->main()->session().monitor()->pendingLines() == 0 && !deadline.hasExpired())
                QThread::msleep(5);
            // Shows that the reply has arrived and that it is the only line waiting.
            QCOMPARE(app->main()->session().monitor()->pendingLines(), 1);
        }
    };

private Q_SLOTS:
    void startWritesConfigAndShowsLogin()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + u'/';
        // Started in an empty folder and without Env, so the configuration and the data folder
        // checked below are made by the program itself.
        Application app(dir);
        app.start();
        QVERIFY(app.login()->isVisible());
        QVERIFY(app.welcome()->isVisible());
        QVERIFY(!app.main()->isVisible());
        QCOMPARE(app.main()->windowTitle(), u"Quenmark---北斗车辆监控管理信息系统"_qs);
        QCOMPARE(app.login()->windowTitle(), u"登录"_qs);
        QFile f(dir + u"config.properties"_qs);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("[sys]"));
        QVERIFY(text.contains("DataServer=http://127.0.0.1:30001/dbserver/QueryServer"));
        QVERIFY(QFileInfo(dir + u"data"_qs).isDir());
        // The monitor port when no configuration has been written by hand.
        QCOMPARE(app.main()->session().state().monitorPort, 7101);
    }

    // The start readies the program folder, or says which one it cannot use and ends.
    void programFolderAtStart_data()
    {
        // "<tmp>" stands for a temporary folder holding a file "file".
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("box");
        QTest::newRow("made") << "<tmp>/home/.local/share/rovlane/" << true << "";
        // "file" is a plain file, so no folder can be made beneath it, whatever rights the test
        // runs with.
        QTest::newRow("cannot be made")
            << "<tmp>/file/rovlane/" << false
            << "错误|无法创建或写入程序文件夹：\n<tmp>/file/rovlane/\n程序不能保存设置，将退出。";
        // An empty folder name means that no place for the settings was found; it gets a message
        // of its own.
        QTest::newRow("no data home")
            << "" << false
            << "错误|找不到存放设置的用户文件夹：环境变量 HOME 和 XDG_DATA_HOME "
               "都没有给出绝对路径。程序将退出。";
    }

    void programFolderAtStart()
    {
        QFETCH(QString, folder);
        QFETCH(bool, usable);
        QFETCH(QString, box);
        QTemporaryDir tmp;
        QFile file(tmp.filePath(u"file"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QStringList boxes;
        // Captures locals by reference, so the hook is taken away again right after the call,
        // before a failing check could leave the function.
        appdialogs::setHook([&](const appdialogs::Request &r) {
            boxes << r.caption + u'|' + r.text;
            return QMessageBox::Ok;
        });
        // The message names the folder, so the placeholder is replaced in the expected text as
        // well.
        folder.replace(u"<tmp>"_qs, tmp.path());
        box.replace(u"<tmp>"_qs, tmp.path());
        const bool opened = Application::openProgramFolder(folder);
        appdialogs::setHook({});
        QCOMPARE(opened, usable);
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList {box});
        if (usable) {
            // The folder holds stored credentials: group and others must have no right to it at
            // all, while the owner can write.
            QCOMPARE(QFileInfo(folder).permissions()
                    & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                QFileDevice::Permissions());
            QVERIFY(QFileInfo(folder).isWritable());
        }
    }

    void handWrittenConfigGetsHeader()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + u'/';
        // The file has no section line. The program puts one in front and leaves the rest of the
        // text as it was.
        writeConfig(dir, "serverip=10.9.8.7\r\ndbserverport=8080\r\n");
        Application app(dir);
        QFile f(dir + u"config.properties"_qs);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("[sys]\r\nserverip=10.9.8.7"));
        QCOMPARE(app.main()->session().state().serverAddress, u"10.9.8.7"_qs);
        // The file gives no serverport, and the monitor port then takes the value of dbserverport,
        // 8080.
        QCOMPARE(app.main()->session().state().monitorPort, 8080);
    }

    void savedUserIsOffered()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + u'/';
        TextCipher cipher;
        // User and password are stored encrypted, and the login window has to show them in plain
        // form.
        writeConfig(dir,
            "[sys]\r\nusername=" + cipher.encryptToHex(u"demo"_qs).toLatin1()
                + "\r\npassword=" + cipher.encryptToHex(u"demo123"_qs).toLatin1() + "\r\n");
        // The settings cache for this user exists before the program starts, so the last check can
        // find a setting without a query to the service.
        UserSettingsFile(dir, cipher).save(u"demo"_qs, {u"updata=http://x/up"_qs});
        // start() is not called: building the Application is enough to fill in the login window.
        Application app(dir);
        QCOMPARE(app.login()->usernameedit()->text(), u"demo"_qs);
        QCOMPARE(app.login()->passwordedit()->text(), u"demo123"_qs);
        QVERIFY(app.login()->savebox()->isChecked());
        QCOMPARE(app.main()->session().settings().lookupSetting(u"updata"_qs), u"http://x/up"_qs);
    }

    void success()
    {
        Env env;
        // Tells the monitor peer to send this reply when a line with that beginning arrives. The
        // items are code 2, level 1 and edit 0.
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,1,0");
        // Logs in without remembering the password, which the last check of this test depends on.
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs, false);
        QVERIFY2(env.boxes.isEmpty(), qPrintable(env.boxTexts().join(u';')));
        MainWindow *main = env.app->main();
        QVERIFY(main->isVisible());
        QVERIFY(main->isMaximized());
        QVERIFY(!env.app->login()->isVisible());
        QVERIFY(!env.app->welcome()->isVisible());
        QCOMPARE(statusPanel(main)->text(), u"状态：正常"_qs);
        // The level comes from the second item of the login reply.
        QCOMPARE(main->session().state().userLevel, 1);
        // Q001 went out with the encrypted credentials.
        TextCipher cipher;
        const auto requests = env.http.requests();
        // Exactly one: a login that succeeds at the first attempt asks for the settings once.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].target(),
            "/dbserver/QueryServer?QueryNum=Q001&UserName="
                + cipher.encryptToHex(u"demo"_qs).toLatin1()
                + "&PassWord=" + cipher.encryptToHex(u"demo123"_qs).toLatin1());
        // The login line.
        QCOMPARE(env.monitor.received().value(0),
            MonitorLink::loginLine(cipher, u"demo"_qs, u"demo123"_qs).toLatin1() + "\r\n");
        // Address services in reply order; no getaddrurl setting; placeholders filled.
        QCOMPARE(addressServiceBox(main)->count(), 2);
        QCOMPARE(addressServiceBox(main)->itemText(0), u"http://a/%s,%s"_qs);
        QCOMPARE(addressServiceBox(main)->itemText(1), u"http://b/%s,%s"_qs);
        // The address services go into their own list, so looking the key up as a setting finds
        // nothing.
        QCOMPARE(main->session().settings().lookupSetting(u"getaddrurl"_qs), QString());
        QCOMPARE(main->session().settings().lookupSetting(u"updata"_qs),
            u"http://127.0.0.1:%1/dbserver/up"_qs.arg(env.http.port()));
        QCOMPARE(main->session().state().pictureBaseUrl,
            u"http://127.0.0.1:%1/dbserver/"_qs.arg(env.http.port()));
        // Credentials stored; the password only when remembered.
        QCOMPARE(main->session().config().read(u"username"_qs), cipher.encryptToHex(u"demo"_qs));
        // The fallback "absent" would be returned for a missing key. The empty result shows that
        // the key is there and holds no password.
        QCOMPARE(main->session().config().read(u"password"_qs, u"absent"_qs), QString());
    }

    void failures_data()
    {
        // An empty monitorReply leaves the monitor peer silent. Where the query service refuses
        // the login, the text in its reply is shown instead of one of the program's own.
        QTest::addColumn<QByteArray>("q001");
        QTest::addColumn<QByteArray>("monitorReply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::newRow("refused by the query service")
            << gbk::encode(u"<root><resultCode>1</resultCode><msg>该用户已被停用</msg></root>"_qs)
            << QByteArray() << u"该用户已被停用"_qs << u"提示"_qs;
        QTest::newRow("code 1") << settingsReply() << QByteArray("CS_LOGINREPLAY 1")
                                << u"用户或密码错误请重新登录！"_qs << u"提示"_qs;
        // Code 2 without level and edit flag is not a success and gets the general message, as an
        // unknown code does.
        QTest::newRow("code 2 alone")
            << settingsReply() << QByteArray("CS_LOGINREPLAY 2") << u"登录失败！"_qs << u"提示"_qs;
        QTest::newRow("other code") << settingsReply() << QByteArray("CS_LOGINREPLAY 7,0,0")
                                    << u"登录失败！"_qs << u"提示"_qs;
        QTest::newRow("no reply within the wait")
            << settingsReply() << QByteArray() << u"连接服务器超时，请进检查网络"_qs << u"提示"_qs;
        // A line that is no login reply does not end the wait, so the operator gets the time-out
        // message.
        QTest::newRow("garbage reply only") << settingsReply() << QByteArray("\xff\xfe garbage")
                                            << u"连接服务器超时，请进检查网络"_qs << u"提示"_qs;
    }
    void failures()
    {
        QFETCH(QByteArray, q001);
        QFETCH(QByteArray, monitorReply);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        Env env;
        // Replaces the settings reply that the Env constructor had set.
        env.http.setReply(q001);
        if (!monitorReply.isEmpty())
            env.monitor.answer("$WGX,LOGIN,", monitorReply);
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        QCOMPARE(env.boxTexts(), QStringList {caption + u'|' + message});
        env.checkLoginUsable();
    }

    void errorFormHasQuestionIcon()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 1");
        env.typeAndLogin(u"demo"_qs, u"bad"_qs);
        QCOMPARE(env.boxes.size(), 1);
        // Messages about a failed login carry the question icon although OK is the only button.
        QCOMPARE(env.boxes[0].icon, QMessageBox::Question);
        QCOMPARE(env.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void badQ001RepliesDoNotStopTheLogin_data()
    {
        // None of these replies can be read as settings. They are not refusals either, so the
        // login goes on to the monitor server and succeeds.
        QTest::addColumn<QByteArray>("q001");
        QTest::newRow("truncated XML")
            << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><root><Setting><updata>x");
        QTest::newRow("HTML error page")
            << QByteArray("<html><body><h1>Service Unavailable</h1><br></body></html>");
        QTest::newRow("plain garbage") << QByteArray("\x01\x02\xff not xml");
    }
    void badQ001RepliesDoNotStopTheLogin()
    {
        QFETCH(QByteArray, q001);
        Env env;
        env.http.setReply(q001);
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        QVERIFY(env.boxes.isEmpty());
        QVERIFY(env.app->main()->isVisible());
        // Nothing is picked from a broken reply: there are no settings, not even the one that the
        // truncated text begins.
        QVERIFY(env.app->main()->session().settings().isEmpty());
        QCOMPARE(addressServiceBox(env.app->main())->count(), 0);
    }

    void queryServiceUnreachable()
    {
        quint16 gone;
        {
            // A peer is opened only to get a port and is gone again at the end of the block, so
            // nothing listens there when the program connects.
            HttpPeer closed;
            gone = closed.port();
        }
        Env env;
        // Written after the program has started: the login reads the file again and goes to the
        // new port.
        writeConfig(env.dir,
            "[sys]\r\nserverip=127.0.0.1\r\ndbserverport=" + QByteArray::number(gone) + "\r\n");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        QCOMPARE(env.boxTexts(), QStringList {u"提示|无法连接到服务器，网络出现异常"_qs});
        env.checkLoginUsable();
        // The login ends at the query service, and the monitor server is not contacted.
        QCOMPARE(env.monitor.connections(), 0);
    }

    void serverAddressMissing()
    {
        // With 0 as the monitor port the login is refused before a connection is tried.
        Env env("0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        QCOMPARE(env.boxTexts(), QStringList {u"提示|服务器地址错误，请进行配置"_qs});
        env.checkLoginUsable();
        QCOMPARE(env.monitor.connections(), 0);
    }

    // Every way out of the login's wait leaves nobody logged in and the login window usable; a
    // reply that was already on its way when the operator cancelled does not log in.
    void waysOutOfTheWait_data()
    {
        // `way` selects the branch in waysOutOfTheWait(). `loginShown` is false only where the
        // operator closed the login window.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("loginShown");
        const QStringList timeOut {u"提示|连接服务器超时，请进检查网络"_qs};
        // A long wait for the cancelled ones: a cancel that did not end it would show the time-out.
        QTest::newRow("取消") << u"cancel"_qs << 600000 << QStringList() << true;
        QTest::newRow("login window closed") << u"close"_qs << 600000 << QStringList() << false;
        QTest::newRow("user switched") << u"switch"_qs << 600000 << QStringList() << true;
        // A lost connection does not end the wait early: the time-out message follows when the
        // 1500 ms are over, as it does for a silent server.
        QTest::newRow("connection lost") << u"lost"_qs << 1500 << timeOut << true;
        QTest::newRow("server never answers") << u"none"_qs << 1500 << timeOut << true;
        QTest::newRow("refused") << u"refused"_qs << 1500
                                 << QStringList {u"提示|用户或密码错误请重新登录！"_qs} << true;
        // The settings query has its bound too: the transfer is given up, not only waited out.
        QTest::newRow("settings never come")
            << u"settings"_qs << 1500 << QStringList {u"提示|无法连接到服务器，网络出现异常"_qs}
            << true;
    }
    void waysOutOfTheWait()
    {
        QFETCH(QString, way);
        QFETCH(int, waitMs);
        QFETCH(QStringList, boxes);
        QFETCH(bool, loginShown);
        Env env;
        Session &session = env.app->main()->session();
        session.loginSequence().setWaitMs(waitMs);
        LoginWindow *login = env.app->login();
        bool disabledDuringTheWait = false;
        // Has to look while the login is running, because the buttons are enabled again
        // afterwards. Cancel must stay usable all the while.
        const auto checkDisabled = [&] {
            disabledDuringTheWait = !login->loginbut()->isEnabled()
                && !login->settingsButton()->isEnabled() && login->cancelButton()->isEnabled();
        };
        const auto inTheWait = [&] {
            checkDisabled();
            if (way == u"lost"_qs) {
                env.monitor.closeClient();
                return;
            }
            if (way == u"refused"_qs) {
                env.monitor.send("CS_LOGINREPLAY 1\r\n");
                return;
            }
            if (way == u"none"_qs)
                return;
            // A success reply is already in the queue when the operator leaves, which is the
            // hardest case: leaving must win over it.
            env.replyQueuedUnhandled("CS_LOGINREPLAY 2,0,0");
            if (way == u"cancel"_qs)
                QTest::mouseClick(login->cancelButton(), Qt::LeftButton);
            else if (way == u"close"_qs)
                login->close();
            else
                env.app->main()->action(u"切换用户"_qs)->trigger();
        };
        // Here the login is stuck one step earlier, at the settings query, and nothing is done to
        // it: the limit on that query has to end it.
        if (way == u"settings"_qs) {
            env.http.setSilent(true);
            env.duringTheFetch(checkDisabled);
        } else {
            env.duringTheWait(inTheWait);
        }
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        // Also shows that the action ran at all; without it the row would pass untested.
        QVERIFY(disabledDuringTheWait);
        QCOMPARE(env.boxTexts(), boxes);
        QCOMPARE(login->isVisible(), loginShown);
        env.checkControlsEnabled();
        QVERIFY(!env.app->main()->isVisible());
        QVERIFY(!session.state().loggedIn);
        QVERIFY(!session.fleet()->isLoggedIn());
        // Nothing of the abandoned attempt is handled later.
        QTest::qWait(100);
        QVERIFY(!session.state().loggedIn);
        QVERIFY(!env.app->main()->isVisible());
        QCOMPARE(session.monitor()->pendingLines(), 0);
        // A transfer still waiting for its answer is aborted (the HTTP time-out is a minute).
        QTRY_COMPARE(workPool(WorkPool::Interactive)->activeThreadCount(), 0);
        // The next login works as usual.
        env.http.setSilent(false);
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        // Needed for the row that closed the login window, as the next login clicks in it.
        login->show();
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        QVERIFY(env.app->main()->isVisible());
    }

    // Inside the wait neither "设置" nor a second login runs: the server settings stay those the
    // login read, and the login still completes.
    void nothingReentersTheWait()
    {
        Env env;
        Session &session = env.app->main()->session();
        // Ten minutes, so that nothing tried inside the wait can be hidden by a time-out.
        session.loginSequence().setWaitMs(600000);
        LoginWindow *login = env.app->login();
        QString addressInTheWait;
        // The flags start with the values that fail the checks below, so the test cannot pass if
        // the action never ran.
        bool reloadRefused = false;
        bool secondStarted = true;
        bool dialogShown = true;
        env.duringTheWait([&] {
            // Changes the file under the running login. A reload inside the wait would bring this
            // address into the state.
            session.config().write(u"serverip"_qs, u"10.9.9.9"_qs);
            // A dialog shown by mistake would hold the wait: close it rather than hang.
            QObject inside;
            // The timer is tied to `inside`, which lives until the action ends, so it cannot close
            // a window that a later step opens.
            QTimer::singleShot(500, &inside, [] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
            });
            QTest::mouseClick(login->settingsButton(), Qt::LeftButton);
            // The click goes to a disabled button. The direct call gets past the button and shows
            // that the handler refuses too.
            login->settingsClick();
            dialogShown = login->settingsDialog() != nullptr;
            reloadRefused = !session.reloadServerSettings();
            addressInTheWait = session.state().serverAddress;
            // Enter in the password box is the other way to start a login, besides the button.
            QTest::keyClick(login->passwordedit(), Qt::Key_Return);
            secondStarted = session.login(u"admin"_qs, u"admin123"_qs, false);
            // Sent last, so that the wait lasts through all of the attempts above and then ends
            // normally.
            env.monitor.send("CS_LOGINREPLAY 2,0,0\r\n");
        });
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        QVERIFY2(env.boxes.isEmpty(), qPrintable(env.boxTexts().join(u';')));
        QVERIFY(env.app->main()->isVisible());
        QVERIFY(!dialogShown);
        QVERIFY(reloadRefused);
        QCOMPARE(addressInTheWait, u"127.0.0.1"_qs);
        QCOMPARE(session.state().serverAddress, u"127.0.0.1"_qs);
        QVERIFY(!secondStarted);
        // One query and one connection show that no second login got as far as the network.
        QCOMPARE(env.http.requests().size(), 1);
        QCOMPARE(env.monitor.connections(), 1);
        QCOMPARE(session.state().userName, u"demo"_qs);
        // Afterwards "设置" is there again and reloads on show.
        env.checkControlsEnabled();
        login->show();
        QTest::mouseClick(login->settingsButton(), Qt::LeftButton);
        QVERIFY(login->settingsDialog());
        QTRY_VERIFY(login->settingsDialog()->isVisible());
        // Once no login is running, opening the dialog reads the file again and takes up the
        // address written during the wait.
        QCOMPARE(session.state().serverAddress, u"10.9.9.9"_qs);
        login->settingsDialog()->close();
        QTRY_VERIFY(!login->settingsDialog());
    }

    // login() only starts the login: it returns before any event is handled and before the
    // reply, and the outcome comes by signal.
    void loginReturnsAtOnce()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        Session &session = env.app->main()->session();
        QList<LoginOutcome> outcomes;
        connect(
            &session, &Session::loginFinished, this, [&](const LoginOutcome &o) { outcomes << o; });
        bool eventHandled = false;
        // A timer of zero fires on the first turn of the event loop, so the flag would show if
        // login() had let events be handled.
        QTimer::singleShot(0, this, [&] { eventHandled = true; });
        QVERIFY(session.login(u"demo"_qs, u"demo123"_qs, false));
        QVERIFY(!eventHandled);
        QVERIFY(session.loginRunning());
        QVERIFY(outcomes.isEmpty());
        // Not even the connection has been made when login() returns.
        QCOMPARE(env.monitor.connections(), 0);
        // From here the event loop runs and the login finishes by itself, with one outcome.
        QTRY_COMPARE(outcomes.size(), 1);
        QCOMPARE(int(outcomes[0].kind), int(LoginOutcome::Kind::Success));
        QVERIFY(session.state().loggedIn);
        QVERIFY(env.app->main()->isVisible());
    }

    // A cancel ends the login at once, whether Q001 is still on its way or the reply is; what
    // arrives afterwards logs nobody in.
    void cancelEndsTheLogin_data()
    {
        QTest::addColumn<bool>("duringTheFetch");
        QTest::newRow("during the Q001 fetch") << true;
        QTest::newRow("during the reply wait") << false;
    }
    void cancelEndsTheLogin()
    {
        QFETCH(bool, duringTheFetch);
        Env env;
        Session &session = env.app->main()->session();
        session.loginSequence().setWaitMs(600000);
        // The service takes 200 ms to answer, so the settings reply is still to come when the
        // first row cancels.
        env.http.setRoute([](const QByteArray &) {
            QThread::msleep(200);
            return settingsReply();
        });
        QList<LoginOutcome> outcomes;
        connect(
            &session, &Session::loginFinished, this, [&](const LoginOutcome &o) { outcomes << o; });
        QVERIFY(session.login(u"demo"_qs, u"demo123"_qs, false));
        // The second row goes further first: the login line is out and a success reply waits
        // unhandled in the queue.
        if (!duringTheFetch) {
            QTRY_VERIFY(env.monitor.received().value(0).contains("$WGX,LOGIN,"));
            env.replyQueuedUnhandled("CS_LOGINREPLAY 2,0,0");
        }
        session.cancelLogin();
        // Checked without a wait: the outcome has to be reported by the time cancelLogin()
        // returns.
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(int(outcomes[0].kind), int(LoginOutcome::Kind::Cancelled));
        QVERIFY(!session.loginRunning());
        QVERIFY(!session.state().loggedIn);
        // The late Q001 reply or the queued login reply changes nothing; a Q001 still on its way
        // is given up (whether it had reached the service yet is a race).
        QTRY_COMPARE(workPool(WorkPool::Interactive)->activeThreadCount(), 0);
        // The count is 0 if the cancel came before the request reached the service, and 1
        // otherwise.
        QVERIFY(env.http.requests().size() <= 1);
        // Longer than the 200 ms that the service holds its reply, so a late reply would have had
        // its effect by now.
        QTest::qWait(500);
        QCOMPARE(outcomes.size(), 1);
        QVERIFY(!session.state().loggedIn);
        QVERIFY(!session.fleet()->isLoggedIn());
        QVERIFY(!env.app->main()->isVisible());
        // A login cancelled during the query never opens a connection to the monitor server.
        QCOMPARE(env.monitor.connections(), duringTheFetch ? 0 : 1);
    }

    void code3OnFirstRunRepeatsOnce()
    {
        Env env;
        TextCipher cipher;
        UserSettingsFile cache(env.dir, cipher);
        // A cache that code 3 will declare stale; the last check expects its file to be gone.
        QVERIFY(cache.save(u"demo"_qs, {u"updata=old"_qs}));
        // The final `true` lets this answer be used once only, so the repeated login line gets the
        // success set in the next line.
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 3", true);
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        QVERIFY2(env.boxes.isEmpty(), qPrintable(env.boxTexts().join(u';')));
        QVERIFY(env.app->main()->isVisible());
        // The repeat is a whole login: the settings are queried again and a new connection is
        // made.
        QCOMPARE(env.http.requests().size(), 2);
        QCOMPARE(env.monitor.connections(), 2);
        QVERIFY(!cache.exists(u"demo"_qs));
    }

    void code3OnLaterRunFails()
    {
        Env env;
        // The first attempt is refused for its password. That uses up the answer, and the second
        // attempt gets code 3.
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 1", true);
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 3");
        env.typeAndLogin(u"demo"_qs, u"wrong"_qs);
        QCOMPARE(env.boxTexts(), QStringList {u"提示|用户或密码错误请重新登录！"_qs});
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        // On a later attempt code 3 is not repeated in silence as it is on the first one: it fails
        // with the general message.
        QCOMPARE(env.boxTexts().value(1), u"提示|登录失败！"_qs);
        QCOMPARE(env.boxes.size(), 2);
        env.checkLoginUsable();
    }

    void validation_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("no user") << QString() << u"demo123"_qs << u"请输入您的用户名"_qs;
        // A password of one or two characters gets the same message that asks for a password.
        QTest::newRow("password of 2") << u"demo"_qs << u"ab"_qs << u"请输入您的密码"_qs;
        QTest::newRow("password of 1") << u"demo"_qs << u"a"_qs << u"请输入您的密码"_qs;
    }
    void validation()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Env env;
        env.typeAndLogin(user, password);
        QCOMPARE(env.boxTexts(), QStringList {u"提示|"_qs + message});
        // These boxes have OK and Cancel, unlike the message after a failed login, which has OK
        // alone.
        QCOMPARE(env.boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // The check comes before the network: nothing has been sent to the query service.
        QVERIFY(env.http.requests().isEmpty());
        env.checkLoginUsable();
    }

    void enterInPasswordBoxLogsIn()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.app->login()->usernameedit()->setText(u"demo"_qs);
        env.app->login()->passwordedit()->setText(u"demo123"_qs);
        // Return in the password box takes the place of the click, so the test waits for the login
        // itself.
        QTest::keyClick(env.app->login()->passwordedit(), Qt::Key_Return);
        env.waitForLogin();
        QVERIFY(env.app->main()->isVisible());
    }

    // A free alarm window waits, hidden, for the first alarm after every login, in the mode read
    // at login however the file changes meanwhile.
    void freeAlarmWindowWaitsForFirstAlarm()
    {
        Env env;
        MainWindow *main = env.app->main();
        ConfigStore &config = main->session().config();
        // The mode in force at login: with 0 the alarm window is a free one and not docked.
        config.write(u"alarmshow"_qs, u"0"_qs);
        // One answer carries several lines: the login reply, a group, a vehicle in it and the end
        // of the list. The alarm sent later belongs to this vehicle.
        env.monitor.answer("$WGX,LOGIN,",
            gbk::encode(
                u"CS_LOGINREPLAY 2,0,0\r\nCS_INFO G1,0,一队\r\nCS_INFO G1,0,一队,V1,京A1,139,D1,"
                "2026-12-15_10:00:00,0,0,0,0,,116.4,39.9\r\nCS_LOGINEND"_qs));
        // The second pass shows that a new user gets a new waiting window after the first one's is
        // gone.
        for (int login = 0; login < 2; ++login) {
            env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
            QVERIFY(main->isVisible());
            QPointer<AlarmWindow> window;
            // The pointer is assigned inside the condition, so each poll searches again until the
            // window exists.
            QTRY_VERIFY((window = main->findChild<AlarmWindow *>()) != nullptr);
            QVERIFY(!window->isDocked());
            QVERIFY(!window->isVisible());
            // Changed after the login. The window must still open free, which shows that the mode
            // was read at login.
            config.write(u"alarmshow"_qs, u"1"_qs);
            // The position report ends with an alarm flag and an alarm text, and that brings the
            // hidden window up.
            env.monitor.send(gbk::encode(
                u"CS_GPSPOS 京A1,D1,2026-12-15_10:01:00,116.4,39.9,80,90,100,1,超速报警\r\n"_qs));
            QTRY_VERIFY(window && window->isVisible());
            QVERIFY(!window->isDocked());
            QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
            // Restores the mode for the second pass, whose login reads the file again.
            config.write(u"alarmshow"_qs, u"0"_qs);
            main->action(u"切换用户"_qs)->trigger();
            // Checked at once: switching the user deletes the window before trigger() returns, and
            // the QPointer turns null.
            QVERIFY(!window);
        }
    }

    void rememberedPasswordAndSwitchUser()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs, true);
        MainWindow *main = env.app->main();
        QVERIFY(main->isVisible());
        TextCipher cipher;
        QCOMPARE(main->session().config().read(u"password"_qs), cipher.encryptToHex(u"demo123"_qs));
        QComboBox *search = fleetViews(main)->listPanel()->searchBox();
        // Text left in the search box belongs to the first user, and the switch has to clear it.
        search->setCurrentText(u"苏A"_qs);
        main->action(u"切换用户"_qs)->trigger();
        QVERIFY(search->currentText().isEmpty());
        QVERIFY(!main->isVisible());
        QVERIFY(env.app->welcome()->isVisible());
        QVERIFY(env.app->login()->isVisible());
        QVERIFY(env.app->login()->usernameedit()->text().isEmpty());
        QVERIFY(env.app->login()->passwordedit()->text().isEmpty());
        QVERIFY(env.app->login()->loginbut()->isEnabled());
        // The switch drops what the first user had loaded, the settings as well as the user name.
        QVERIFY(main->session().settings().isEmpty());
        QVERIFY(main->session().state().userName.isEmpty());
        // With nobody logged in, the watchdog must not bring the closed connection back.
        QVERIFY(!main->session().monitor()->watchdogTimer()->isActive());
        QTRY_VERIFY(env.monitor.clientClosed());
        // And in again.
        env.typeAndLogin(u"admin"_qs, u"admin123"_qs);
        QVERIFY(main->isVisible());
    }

    void alarmPositionsUseTheChosenAddressService()
    {
        // "获取位置" of an alarm window opened by the main window asks the service chosen in
        // "位置解析服务列表", not the setting `getpositionbyself`.
        Env env;
        // %1 becomes the letter a or b and so makes two services on one peer; the %s places are
        // left for the lookup itself.
        const QString service = env.http.base() + u"/%1?%s,%s,%s,%s"_qs;
        // arg() replaces only percent signs that are followed by a number, so %addr, %port and %s
        // reach the client as written.
        const QByteArray settings = gbk::encode(
            u"<?xml version=\"1.0\" encoding=\"GBK\"?><root><Setting>"
            "<updata>http://%addr:%port/dbserver/up</updata>"
            "<StatAlarmURL>http://%addr:%port/stat?car=%s&amp;st=%s&amp;et=%s&amp;u=%s</"
            "StatAlarmURL>"
            "<getpositionbyself>http://%addr:%port/self?%s,%s,%s,%s</getpositionbyself>"
            "<getaddrurl>%1</getaddrurl><getaddrurl>%2</getaddrurl></Setting></root>"_qs.arg(
                service.arg(u"a"_qs), service.arg(u"b"_qs)));
        // Each lookup service answers with its own text: 甲地 for the first, 乙地 for the second and
        // 自取 for the setting. The place in the table therefore tells which one was asked.
        env.http.setRoute([settings](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=Q001"))
                return settings;
            if (target.contains("QueryNum=QA013"))
                return "1=x\r\n";
            if (target.startsWith("/stat"))
                return gbk::encode(u"<root><CarList><item><车牌号>京A1</车牌号><东经>116.4</东经>"
                                   "<北纬>39.9</北纬></item></CarList></root>"_qs);
            if (target.startsWith("/a?"))
                return gbk::encode(u"甲地"_qs);
            if (target.startsWith("/b?"))
                return gbk::encode(u"乙地"_qs);
            return gbk::encode(u"自取"_qs);
        });
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,1,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        MainWindow *main = env.app->main();
        QVERIFY(main->isVisible());
        QCOMPARE(addressServiceBox(main)->count(), 2);
        // Index 1 is the second service of the list, the one that answers 乙地.
        addressServiceBox(main)->setCurrentIndex(1);
        main->action(u"警情查询"_qs)->trigger();
        auto *w = openWindow<AlarmQueryWindow>();
        QVERIFY(w);
        // Created before the search starts, so that a signal coming at once is not missed.
        QSignalSpy done(w, &QueryWindow::searchFinished);
        w->search();
        QVERIFY(done.wait(10000));
        QCOMPARE(w->model()->rowCount(), 1);
        QSignalSpy walked(w, &AlarmQueryWindow::positionsDone);
        w->getPositions();
        QVERIFY(walked.wait(10000));
        QCOMPARE(w->model()->cellText(0, historyqueries::AlarmPlace), u"乙地"_qs);
        w->close();
    }

    void longWorkLeavesTheOperatorsRequestsAlone()
    {
        // Address lookups on a service that never answers fill the long-work pool, with more
        // queued behind them; the login and a record read go through as usual meanwhile.
        HttpPeer addresses;
        // The requests are accepted and never answered, so each lookup holds its thread.
        addresses.setSilent(true);
        Env env;
        env.http.setRoute([](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=Q004"))
                return "<?xml version=\"1.0\" encoding=\"GBK\"?><root><resultCode>1</resultCode>"
                       "<msg>ok</msg><fid>11</fid><pid>1</pid><CarInfo><fid>11</fid><carno>A1"
                       "</carno><sim>1390</sim><gpsno>D11</gpsno></CarInfo></root>";
            return settingsReply();
        });
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,1,0");
        QThreadPool *longWork = workPool(WorkPool::Long);
        const int threads = longWork->maxThreadCount();
        // The lookups belong to this object. Deleting it is how the test ends them.
        auto owner = std::make_unique<QObject>();
        const QString service = addresses.base() + u"/addr?%s,%s,%s,%s"_qs;
        int answered = 0;
        // Two more than there are threads, so that two lookups stay queued. With 4 threads, 6 are
        // started and 4 requests go out.
        for (int i = 0; i < threads + 2; ++i)
            addresslookup::lookUp(owner.get(), ServerSettings(), service, 113.6 + i, 34.7,
                [&answered](const QString &) { ++answered; });
        QTRY_COMPARE(addresses.requests().size(), threads);
        QCOMPARE(longWork->activeThreadCount(), threads);

        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        QVERIFY2(env.boxes.isEmpty(), qPrintable(env.boxTexts().join(u';')));
        MainWindow *main = env.app->main();
        QVERIFY(main->isVisible());
        // Raises the view's own signal in place of a choice in its menu.
        Q_EMIT fleetViews(main)->vehicleRecordRequested(u"11"_qs);
        auto *car = openWindow<VehicleRecordWindow>();
        QVERIFY(car);
        // The record arrives although each thread for long work is taken, so record reads do not
        // wait behind the lookups.
        QTRY_COMPARE(car->edit(u"carno"_qs)->text(), u"A1"_qs);
        QCOMPARE(car->edit(u"sim"_qs)->text(), u"1390"_qs);

        // Still stalled; ending them aborts the transfers (the HTTP time-out is a minute), and
        // the lookups still queued never go out.
        QCOMPARE(longWork->activeThreadCount(), threads);
        owner.reset();
        QTRY_COMPARE(longWork->activeThreadCount(), 0);
        // The number has not grown: the two queued lookups were dropped without a request.
        QCOMPARE(addresses.requests().size(), threads);
        // The callbacks of lookups that ended with their owner are never called.
        QCOMPARE(answered, 0);
    }

    void switchUserClosesQueryAndRecordWindows()
    {
        // Windows opened for one user carry that user's credentials: they go when the user
        // changes, and the next user starts without them.
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,1,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        MainWindow *main = env.app->main();
        QVERIFY(main->isVisible());
        main->action(u"警情查询"_qs)->trigger();
        main->action(u"里程统计"_qs)->trigger();
        // Record windows are opened through the view's signals, the query windows through the menu
        // actions.
        Q_EMIT fleetViews(main)->companyRecordRequested(u"1"_qs);
        Q_EMIT fleetViews(main)->vehicleRecordRequested(u"11"_qs);
        // QPointer turns null when its window is deleted, so the check below sees deletion and not
        // mere hiding.
        QPointer<QWidget> alarms = openWindow<AlarmQueryWindow>();
        QPointer<QWidget> unit = openWindow<UnitRecordWindow>();
        QPointer<QWidget> vehicle = openWindow<VehicleRecordWindow>();
        QVERIFY(alarms && unit && vehicle);
        main->action(u"切换用户"_qs)->trigger();
        QTRY_VERIFY(!alarms && !unit && !vehicle);
        env.typeAndLogin(u"admin"_qs, u"admin123"_qs);
        QVERIFY(main->isVisible());
        // The record window opens afresh, for the new user.
        Q_EMIT fleetViews(main)->vehicleRecordRequested(u"11"_qs);
        QVERIFY(openWindow<VehicleRecordWindow>());
    }

    // What the last user left pending at "切换用户" (lines received but not yet handled, windows
    // whose requests are on their way): none of it reaches the hidden session or the next user.
    void nothingOfTheLastUserReachesTheNext_data()
    {
        // A row fills one column or the other: lines that wait in the queue, or a window whose
        // request is still on its way.
        QTest::addColumn<QString>("lines"); // queued at the switch, one per line
        QTest::addColumn<QString>("window"); // open at the switch, its request held
        QTest::newRow("CS_LOGINEND") << u"CS_LOGINEND"_qs << QString();
        QTest::newRow("CS_LOGINREPLAY") << u"CS_LOGINREPLAY 2,1,0"_qs << QString();
        QTest::newRow("SC_OK, CS_INFO")
            << u"SC_OK\nCS_INFO G1,0,一队,V2,豫A00002,139,D2,2024-01-01_10:00:00,0,0,0,0,,113.6,"
               "34.7"_qs
            << QString();
        QTest::newRow("SC_GETPIC") << u"SC_GETPIC D1,1,0,pic/1.jpg"_qs << QString();
        QTest::newRow("fence save in flight") << QString() << u"fence"_qs;
        QTest::newRow("playback walk") << QString() << u"playback"_qs;
    }
    void nothingOfTheLastUserReachesTheNext()
    {
        QFETCH(QString, lines);
        QFETCH(QString, window);
        Env env;
        const QByteArray settings = gbk::encode(
            u"<?xml version=\"1.0\" encoding=\"GBK\"?><root><Setting>"
            "<updata>http://%addr:%port/dbserver/up</updata>"
            "<historyurl>http://%addr:%port/track?%s,%s,%s</historyurl>"
            "<getposition>http://%addr:%port/pos?%s,%s</getposition></Setting></root>"_qs);
        // The track has three points, so the playback walk has three places to look up and stops
        // at the first one while /pos is held.
        env.http.setRoute([settings](const QByteArray &target) -> QByteArray {
            if (target.contains("QueryNum=Q001"))
                return settings;
            if (target.startsWith("/track"))
                return gbk::encode(
                    u"<?xml version=\"1.0\" encoding=\"GBK\"?><Root><carPosition>"
                    "<item><车牌号>豫A00001</车牌号><东经>113.6</东经><北纬>34.7</北纬></item>"
                    "<item><车牌号>豫A00001</车牌号><东经>113.7</东经><北纬>34.7</北纬></item>"
                    "<item><车牌号>豫A00001</车牌号><东经>113.8</东经><北纬>34.7</北纬></item>"
                    "</carPosition></Root>"_qs);
            if (target.startsWith("/pos"))
                return gbk::encode(u"郑州"_qs);
            return "<root><resultCode>0</resultCode><fid>9</fid></root>";
        });
        // Used once, for the first user, who gets a list with one vehicle. The next user gets a
        // bare login reply, so any vehicle found afterwards would have come from the first user.
        env.monitor.answer("$WGX,LOGIN,",
            gbk::encode(u"CS_LOGINREPLAY 2,1,0\r\nCS_INFO G1,0,一队\r\n"
                        "CS_INFO G1,0,一队,V1,豫A00001,139,D1,2024-01-01_10:00:00,0,0,0,0,,113.6,"
                        "34.7\r\nCS_LOGINEND"_qs),
            true);
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        MainWindow *main = env.app->main();
        Session &session = main->session();
        QVERIFY(main->isVisible());
        QTRY_COMPARE(session.fleet()->vehicleCount(), 1);

        QList<QPointer<QWidget>> windows;
        if (window == u"fence") {
            main->action(u"围栏管理"_qs)->trigger();
            auto *manager = openWindow<FenceManagerWindow>();
            QVERIFY(manager);
            FenceEditDialog *editor = manager->editor();
            editor->editNewFence(0, u"116.1,39.1;116.2,39.2;"_qs);
            editor->nameEdit->setText(u"甲"_qs);
            editor->switches[0]->setChecked(true);
            // The save request is accepted and its answer kept back until release(), so the window
            // closes with the request open.
            env.http.hold("/dbserver/up");
            editor->save();
            windows << manager << editor;
        } else if (window == u"playback") {
            main->action(u"MapInfo地图"_qs)->trigger();
            main->action(u"轨迹回放"_qs)->trigger();
            auto *playback = openWindow<TrackPlaybackWindow>();
            QVERIFY(playback);
            playback->plateBox->setCurrentText(u"豫A00001"_qs);
            QSignalSpy found(playback, &TrackPlaybackWindow::queryFinished);
            playback->search();
            QVERIFY(found.wait(10000));
            QCOMPARE(found.first().first().toInt(), 3);
            // Held only after the track has been loaded, so that the walk and not the search is
            // what is interrupted.
            env.http.hold("/pos");
            playback->lookupAllPlaces();
            windows << playback;
        }
        // The request must have reached the service before the switch, or the row would not test
        // an open request.
        if (!window.isEmpty())
            QTRY_COMPARE(env.http.held(), 1);
        // The lines wait in the queue, unhandled: the drain needs a turn of the event loop.
        const QStringList queued = lines.split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : queued)
            env.monitor.send(gbk::encode(line) + "\r\n");
        // Sleeping keeps the event loop still, so the lines pile up unhandled. The deadline keeps
        // a lost line from hanging the test.
        QDeadlineTimer deadline(10000);
        while (session.monitor()->pendingLines() < queued.size() && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(session.monitor()->pendingLines(), queued.size());

        // Counts taken right before the switch separate what was sent and shown for the first user
        // from what comes later.
        const qsizetype requestsBefore = env.http.requests().size();
        const qsizetype boxesBefore = env.boxes.size();
        // Connected before the switch, so that they also catch signals raised while it runs.
        QSignalSpy notices(&session, &Session::notice);
        QSignalSpy listEnds(session.fleet(), &FleetModel::vehicleListComplete);
        QSignalSpy pictures(session.dispatcher(), &Dispatcher::pictureReceived);
        main->action(u"切换用户"_qs)->trigger();
        // Checked without a wait: the windows are deleted by the time the switch returns.
        for (const QPointer<QWidget> &w : windows)
            QVERIFY(!w);
        QTRY_COMPARE(session.monitor()->pendingLines(), 0);
        // Nobody is logged in (closing the login window ends the program), the fleet stays
        // empty and nothing is told or sent for the last user.
        QVERIFY(!session.state().loggedIn);
        QCOMPARE(session.fleet()->vehicleCount(), 0);
        QCOMPARE(listEnds.size(), 0);
        QCOMPARE(pictures.size(), 0);
        QCOMPARE(notices.size(), 0);

        // The answers of the last user's requests arrive; then the next user logs in.
        env.http.release();
        env.typeAndLogin(u"admin"_qs, u"admin123"_qs);
        QVERIFY(main->isVisible());
        QVERIFY(session.state().loggedIn);
        QCOMPARE(session.fleet()->vehicleCount(), 0);
        QCOMPARE(env.boxTexts().mid(boxesBefore), QStringList());
        QCOMPARE(notices.size(), 0);
        // No request of the last user's went out afterwards: no place of the walk, no fence
        // post or list, no picture.
        for (const HttpPeer::Request &r : env.http.requests().mid(requestsBefore)) {
            const QByteArray target = r.target();
            QVERIFY2(!target.startsWith("/pos") && !target.startsWith("/dbserver/up")
                    && !target.contains("Q022") && !target.contains("pic/"),
                target.constData());
        }
    }

    void exitAsksFirst()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        MainWindow *main = env.app->main();
        // Env turns the question off, so that the other tests can close the program without it.
        main->setExitConfirmed(true);
        // The answer Cancel has to leave the main window open. The box is still recorded in Env,
        // so its wording can be checked.
        appdialogs::setHook([&](const appdialogs::Request &r) {
            env.boxes << r;
            return QMessageBox::Cancel;
        });
        main->close();
        QVERIFY(main->isVisible());
        QCOMPARE(env.boxTexts(), QStringList {u"提示|确定退出系统吗？"_qs});
        QCOMPARE(env.boxes[0].icon, QMessageBox::Warning);
        appdialogs::setHook([&](const appdialogs::Request &r) {
            env.boxes << r;
            return QMessageBox::Ok;
        });
        main->close();
        QVERIFY(!main->isVisible());
        // Leaving for good closes the connection and empties the settings.
        QTRY_VERIFY(env.monitor.clientClosed());
        QVERIFY(main->session().settings().isEmpty());
    }

    void macRegistration()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        // Set after the login, because the same peer has just served the settings query.
        env.http.setReply(gbk::encode(
            u"<?xml version=\"1.0\" encoding=\"GBK\"?><root><msg>添加成功</msg></root>"_qs));
        MacRegistrationDialog *mac = env.app->mac();
        mac->macEdit()->setText(u"00-1A-2B"_qs);
        mac->contactEdit()->setText(u"王五"_qs);
        mac->companyEdit()->setText(u"A&B运输"_qs);
        // Made before the save, so that the signal cannot be missed.
        QSignalSpy ended(mac, &MacRegistrationDialog::saveEnded);
        QPushButton *save = saveButton(mac);
        mac->saveClick();
        // The button stays disabled while the request runs, so a second click cannot send the
        // registration twice.
        QVERIFY(!save->isEnabled());
        QVERIFY(ended.wait(10000));
        QVERIFY(save->isEnabled());
        QCOMPARE(env.boxes.size(), 1);
        QCOMPARE(env.boxes[0].text, u"添加成功"_qs);
        const auto r = env.http.requests().last();
        TextCipher cipher;
        // The address is the `updata` setting with "_xy" appended, and the user's credentials
        // travel encrypted in the query.
        QCOMPARE(r.line(),
            "POST /dbserver/up_xy?UserName=" + cipher.encryptToHex(u"demo"_qs).toLatin1()
                + "&PassWord=" + cipher.encryptToHex(u"demo123"_qs).toLatin1() + " HTTP/1.0");
        QVERIFY(r.body.contains("%3Ctype%3EUT001%3C%2Ftype%3E"));
        // The text is escaped twice, first for XML and then for the form: "A&B" becomes "A&amp;B"
        // and then "A%26amp%3BB".
        QVERIFY(r.body.contains("%3Ccname%3EA%26amp%3BB"));
        // The hyphens are percent-encoded too: "00-1A" is sent as "00%2D1A".
        QVERIFY(r.body.contains("%3Cmac%3E00%2D1A%2D2B%3C%2Fmac%3E"));
    }

    void macRegistrationLeftDuringRequest()
    {
        // The service never answers: leaving the window drops the registration, no box follows.
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        env.http.setSilent(true);
        // Searches all requests, since the settings query of the login is in the list as well.
        const auto posted = [&env] {
            for (const auto &r : env.http.requests()) {
                if (r.line().startsWith("POST /dbserver/up_xy"))
                    return true;
            }
            return false;
        };
        MacRegistrationDialog *mac = env.app->mac();
        mac->macEdit()->setText(u"00-1A-2B"_qs);
        env.boxes.clear();
        mac->saveClick();
        // saveClick() returns with the request still open; the dialog says so and its button is
        // disabled.
        QVERIFY(mac->busy());
        QVERIFY(!saveButton(mac)->isEnabled());
        // The dialog is left only after the request has reached the service, so a transfer really
        // is under way.
        QTRY_VERIFY(posted());
        mac->reject();
        // Leaving ends the registration at once, and the button is ready for the next use.
        QVERIFY(!mac->busy());
        QVERIFY(saveButton(mac)->isEnabled());
        QTest::qWait(300);
        QVERIFY(env.boxes.isEmpty());
    }

    void reconnectAfterSilenceLogsInAgain()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        // A reconnect sends a different command from the first login, so it needs an answer of its
        // own.
        env.monitor.answer("CS_RELOGIN ", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        MainWindow *main = env.app->main();
        QVERIFY(main->isVisible());
        // Set after the login and short enough for the peer's silence to be taken for a dead link
        // within the test.
        main->session().monitor()->setIntervals(600000, 50, 300);
        QTRY_COMPARE(env.monitor.connections(), 2);
        TextCipher cipher;
        // value(1) is the data of the second connection, which has to begin with the relogin line
        // for the same user.
        QTRY_VERIFY(env.monitor.received().value(1).startsWith(
            MonitorLink::reloginLine(cipher, u"demo"_qs, u"demo123"_qs).toLatin1() + "\r\n"));
        QTRY_COMPARE(statusPanel(main)->text(), u"状态：正常"_qs);
        QVERIFY(
            logRichEdit(main)->toPlainText().contains(u" 连接读取数据超时，系统将尝试重新连接"_qs));
        QVERIFY(main->isVisible());
        // The loss and the return of the link go to the log and the status panel; no box
        // interrupts the operator.
        QVERIFY(env.boxes.isEmpty());
    }

    void vehicleListArrivesAfterLogin()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,1,0");
        // The peer's answer to the request that the client sends once the list is complete.
        env.monitor.answer("CS_GETLOGINUSER ", "SC_REPLAY D100," + gbk::encode(u"终端应答"_qs));
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        MainWindow *main = env.app->main();
        env.monitor.send(
            gbk::encode(u"CS_INFO G1,0,总公司\r\nCS_INFO G1,0,总公司,V1,苏A12345,13900000000,D100,"
                        "2024-01-02_03:04:05,30,90,100\r\nCS_LOGINEND\r\n"_qs));
        QTRY_COMPARE(main->session().fleet()->vehicleCount(), 1);
        // Line ends on both sides make sure that the command stands on a line of its own.
        QTRY_VERIFY(env.monitor.received().value(0).contains("\r\nCS_GETLOGINUSER demo\r\n"));
        // The line names the device D100, and the log shows its plate. That needs the vehicle list
        // to be in the fleet already.
        QTRY_VERIFY(logRichEdit(main)->toPlainText().contains(u" 车辆：苏A12345;终端应答"_qs));
        env.monitor.send("CS_CONTEST\r\n");
        QTRY_VERIFY(logRichEdit(main)->toPlainText().contains(u" 链路保持应答"_qs));
        QCOMPARE(statusPanel(main)->text(), u"状态：正常"_qs);
    }

    void refreshAsksForTheListAgain()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,1,0");
        const QByteArray list = gbk::encode(
            u"CS_INFO G1,0,总公司\r\nCS_INFO G1,0,总公司,V1,苏A12345,13900000000,D100,"
            "2024-01-02_03:04:05,30,90,100\r\nCS_LOGINEND"_qs);
        // The refresh asks with a command of its own, and this answer holds the list without a
        // login reply.
        env.monitor.answer("CS_LOGINGETINFO ", list);
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        MainWindow *main = env.app->main();
        env.monitor.send(list + "\r\n");
        QTRY_COMPARE(main->session().fleet()->vehicleCount(), 1);
        fleetViews(main)->runMenuEntry(u"刷新"_qs, false);
        // The model is emptied at once, and a new connection asks for the whole list again.
        QCOMPARE(main->session().fleet()->vehicleCount(), 0);
        QTRY_COMPARE(env.monitor.connections(), 2);
        TextCipher cipher;
        // The second connection starts with the list request, which carries the encrypted
        // credentials.
        QTRY_VERIFY(env.monitor.received().value(1).startsWith("CS_LOGINGETINFO "
            + cipher.encryptToHex(u"demo"_qs).toLatin1() + ','
            + cipher.encryptToHex(u"demo123"_qs).toLatin1() + ",2018.138\r\n"));
        QTRY_COMPARE(main->session().fleet()->vehicleCount(), 1);
        // The refresh leaves the user logged in although the connection was replaced.
        QVERIFY(main->session().state().loggedIn);
    }

    void settingsRefreshRewritesCache()
    {
        Env env;
        env.monitor.answer("$WGX,LOGIN,", "CS_LOGINREPLAY 2,0,0");
        env.typeAndLogin(u"demo"_qs, u"demo123"_qs);
        MainWindow *main = env.app->main();
        // Asks for a setting and waits for the answer. The optional tells "no answer yet" from an
        // empty answer, which is what an unknown name gets.
        auto settingWithRefresh = [&](const QString &name) {
            std::optional<QString> value;
            main->session().withSetting(name, main, [&](const QString &v) { value = v; });
            // When QTRY_VERIFY fails it returns without a value, which a lambda returning QString
            // does not allow; the inner lambda takes that return.
            [&] { QTRY_VERIFY(value.has_value()); }();
            return value.value_or(u"(no answer)"_qs);
        };
        QCOMPARE(settingWithRefresh(u"gmapurl"_qs), u"http://127.0.0.1/g"_qs);
        QCOMPARE(env.http.requests().size(), 1); // found without a refresh
        // A name that is not found makes the session query the service once more, and the request
        // count goes from 1 to 2. The name is still unknown then, so the answer is empty.
        QCOMPARE(settingWithRefresh(u"nosuch"_qs), QString());
        QCOMPARE(env.http.requests().size(), 2);
        QStringList cached;
        QVERIFY(UserSettingsFile(env.dir, main->session().cipher()).load(u"demo"_qs, cached));
        // Stored as sent (placeholders are filled on lookup), getaddrurl kept like any other.
        QCOMPARE(cached,
            (QStringList {u"updata=http://%addr:%port/dbserver/up"_qs,
                u"getaddrurl=http://a/%s,%s"_qs, u"getaddrurl=http://b/%s,%s"_qs,
                u"gmapurl=http://%addr/g"_qs}));
        QCOMPARE(main->session().settings().lookupSetting(u"gmapurl"_qs), u"http://127.0.0.1/g"_qs);
        // A refused refresh tells the operator.
        env.http.setReply(
            gbk::encode(u"<root><resultCode>9</resultCode><msg>会话已过期</msg></root>"_qs));
        QSignalSpy refreshed(&main->session(), &Session::settingsRefreshed);
        // The result says only that the refresh was started; its outcome comes with the signal.
        QVERIFY(main->session().refreshSettings());
        QVERIFY(refreshed.wait(10000));
        // A refusal is reported twice: to the caller through the signal and to the operator in a
        // box with the service's own text.
        QVERIFY(!refreshed.at(0).at(0).value<SettingsRefresh>().ok());
        QCOMPARE(env.boxTexts(), QStringList {u"提示|会话已过期"_qs});
    }

    void macTransportFailureIsAnError()
    {
        Env env;
        // No login is needed: the address is put straight into the settings, with a port where no
        // service is expected to answer.
        env.app->main()->session().settings().append(u"updata=http://127.0.0.1:1/up"_qs);
        QSignalSpy ended(env.app->mac(), &MacRegistrationDialog::saveEnded);
        env.app->mac()->saveClick();
        QVERIFY(ended.wait(10000));
        QCOMPARE(env.boxes.size(), 1);
        // A request that fails on the way is an error, whereas an answer from the service is shown
        // as a hint under 提示.
        QCOMPARE(env.boxes[0].caption, u"错误"_qs);
        QVERIFY(!env.boxes[0].text.isEmpty());
    }
};

// The tests use real widgets, so this main makes a QApplication and not just a QCoreApplication.
QTEST_MAIN(tst_Login)
#include "tst_login.moc"

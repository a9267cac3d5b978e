// End to end: the real windows against the service simulator and its fault drills.
#include "app/session.h"
#include "app/ui/application.h"
#include "app/ui/loginwindow.h"
#include "app/ui/mainwindow.h"
#include "fleet/fleetmodel.h"
#include "fleetsimprocess.h"
#include "link/monitorlink.h"
#include "mainprobe.h"
#include "widgets/appdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Each test builds a Run, which owns a simulator process with its own folder and database and a
// whole Application. Faults are asked for through the simulator's command line, and outcomes are
// read from the windows, the captured boxes and the simulator's log.
class tst_Fleetsim : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Declared first and so destroyed last: the database, log and configuration of the other
        // members lie in this folder.
        QTemporaryDir tmp;
        QString dir;
        FleetSimProcess sim;
        int monitorPort = 0;
        int queryPort = 0;
        QStringList boxes;
        std::unique_ptr<Application> app;

        // The simulator has to run first, because its two ports go into the configuration, and the
        // configuration has to be written before the Application is built on that folder. Returns
        // false as soon as one step fails. An override replaces the monitor port in the file only.
        bool start(const QStringList &drills, const QByteArray &serverPortOverride = {})
        {
            dir = tmp.path() + u'/';
            if (!sim.start(dir + u"sim.sqlite"_qs,
                    QStringList {u"--log"_qs, dir + u"sim.log"_qs} + drills))
                return false;
            monitorPort = sim.monitorPort;
            queryPort = sim.queryPort;
            if (!monitorPort || !queryPort)
                return false;
            QFile f(dir + u"config.properties"_qs);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            // A null override means "use the real port"; "0" is not null and is written as given.
            f.write("[sys]\r\nserverip=127.0.0.1\r\ndbserverport=" + QByteArray::number(queryPort)
                + "\r\nserverport="
                + (serverPortOverride.isNull() ? QByteArray::number(monitorPort)
                                               : serverPortOverride)
                + "\r\n");
            f.close();
            // Answers each box with OK instead of letting it wait for a person, and records it for
            // the test.
            appdialogs::setHook([this](const appdialogs::Request &r) {
                boxes << r.caption + u'|' + r.text;
                return QMessageBox::Ok;
            });
            app = std::make_unique<Application>(dir);
            app->main()->session().loginSequence().setWaitMs(3000);
            app->main()->setExitConfirmed(false);
            app->start();
            return true;
        }
        ~Run()
        {
            // The hook captures this object, so it goes first. The Application is then destroyed
            // while the simulator still runs, so it does not see its server vanish.
            appdialogs::setHook({});
            app.reset();
            sim.stop();
        }
        // The click only starts the login. The wait ends when the login is over, whether it
        // succeeded or not, so the caller checks which.
        void login(const QString &user, const QString &password)
        {
            app->login()->usernameedit()->setText(user);
            app->login()->passwordedit()->setText(password);
            QTest::mouseClick(app->login()->loginbut(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!app->main()->session().loginRunning(), 30000);
        }
        bool loginUsable() const
        {
            return app->login()->isVisible() && app->login()->loginbut()->isEnabled()
                && !app->main()->isVisible();
        }
    };

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions, so a missing simulator shows
    // as one clear failure.
    void initTestCase()
    {
        // The build makes the simulator before this test.
        QVERIFY(QFileInfo::exists(QStringLiteral(FLEETSIM_BINARY)));
    }

    void loginOutcomes_data()
    {
        QTest::addColumn<QStringList>("drills");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: logged in
        QTest::newRow("demo logs in") << QStringList() << u"demo"_qs << u"demo123"_qs << QString();
        QTest::newRow("admin logs in")
            << QStringList() << u"admin"_qs << u"admin123"_qs << QString();
        QTest::newRow("code 1") << QStringList {u"--login-code"_qs, u"1"_qs} << u"demo"_qs
                                << u"demo123"_qs << u"提示|用户或密码错误请重新登录！"_qs;
        // The first reply is code 3 and the repeat gets the normal one, so the operator sees no
        // box. Without the "once" drill, as in the next row, the repeat gets code 3 too and the
        // login fails.
        QTest::newRow("code 3 once: repeated silently")
            << QStringList {u"--login-code"_qs, u"3"_qs, u"--login-code-once"_qs} << u"demo"_qs
            << u"demo123"_qs << QString();
        QTest::newRow("code 3 again on the repeat") << QStringList {u"--login-code"_qs,
            u"3"_qs} << u"demo"_qs << u"demo123"_qs << u"提示|登录失败！"_qs;
        // The simulator stays silent, so the three seconds set in start() run out.
        QTest::newRow("no reply within the wait")
            << QStringList {u"--silent-after"_qs, u"0"_qs} << u"demo"_qs << u"demo123"_qs
            << u"提示|连接服务器超时，请进检查网络"_qs;
        QTest::newRow("garbage and split writes")
            << QStringList {u"--split-writes"_qs, u"--garbage-every"_qs, u"3"_qs} << u"demo"_qs
            << u"demo123"_qs << QString();
    }
    void loginOutcomes()
    {
        QFETCH(QStringList, drills);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Run run;
        QVERIFY(run.start(drills));
        run.login(user, password);
        if (message.isEmpty()) {
            QCOMPARE(run.boxes, QStringList());
            QVERIFY(run.app->main()->isVisible());
            QCOMPARE(statusPanel(run.app->main())->text(), u"状态：正常"_qs);
            // The vehicle list comes after the login reply, so it is waited for.
            QTRY_VERIFY_WITH_TIMEOUT(run.app->main()->session().fleet()->vehicleCount() > 0, 10000);
            // Pictures of the window are saved only when the variable names a folder, and only for
            // the two rows without drills.
            const QString shots = qEnvironmentVariable("ROVLANE_SHOT_DIR");
            if (!shots.isEmpty() && drills.isEmpty()) {
                run.app->main()->session().monitor()->setIntervals(1000, 10000, 180000);
                QTest::qWait(2500);
                run.app->main()->findChild<QTabWidget *>(u"bottomTabs"_qs)->setCurrentIndex(3);
                QVERIFY(run.app->main()->grab().save(shots + u"/loggedin-"_qs + user + u".png"_qs));
            }
        } else {
            QCOMPARE(run.boxes, QStringList {message});
            QVERIFY(run.loginUsable());
        }
    }

    void refusedLogin()
    {
        Run run;
        QVERIFY(run.start({}));
        run.login(u"demo"_qs, u"wrongpass"_qs);
        QCOMPARE(run.boxes.size(), 1);
        // The query service refuses it with its own message.
        QCOMPARE(run.boxes[0], u"提示|用户名或密码错误"_qs);
        QVERIFY(run.loginUsable());
        // And the window still works for the right password.
        run.boxes.clear();
        run.login(u"demo"_qs, u"demo123"_qs);
        QCOMPARE(run.boxes, QStringList());
        QVERIFY(run.app->main()->isVisible());
    }

    void serverAddressMissing()
    {
        Run run;
        // A monitor port of 0 in the configuration counts as a missing server address, although
        // the simulator is running.
        QVERIFY(run.start({}, "0"));
        run.login(u"demo"_qs, u"demo123"_qs);
        QCOMPARE(run.boxes, QStringList {u"提示|服务器地址错误，请进行配置"_qs});
        QVERIFY(run.loginUsable());
    }

    void reconnect_data()
    {
        QTest::addColumn<QStringList>("drills");
        QTest::newRow("server closes") << QStringList {u"--close-after-lines"_qs, u"5"_qs};
        QTest::newRow("server falls silent") << QStringList {u"--silent-after"_qs, u"1"_qs};
    }
    void reconnect()
    {
        QFETCH(QStringList, drills);
        Run run;
        QVERIFY(run.start(drills));
        run.login(u"demo"_qs, u"demo123"_qs);
        QVERIFY2(run.app->main()->isVisible(), qPrintable(run.boxes.join(u'/')));
        // Set after the login, so that only the silence afterwards is judged by the short
        // intervals and the time-out comes within the ten seconds allowed below.
        run.app->main()->session().monitor()->setIntervals(600000, 100, 1000);
        // A server that drops every connection may take the "normal" state away again at once:
        // what counts is that the link came back to it.
        QSignalSpy states(&run.app->main()->session(), &Session::statusText);
        QTRY_VERIFY_WITH_TIMEOUT(logRichEdit(run.app->main())
                                     ->toPlainText()
                                     .contains(u"连接读取数据超时，系统将尝试重新连接"_qs),
            10000);
        // Looks through the states collected since the spy was made, not just the latest one.
        const auto backToNormal = [&states] {
            for (const QList<QVariant> &s : states) {
                if (s.value(0).toString() == u"状态：正常"_qs)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(backToNormal(), 5000);
        // The simulator logs the line once it has read it, a moment after the client sent it.
        const auto simLog = [&run] {
            // Opens the file anew on each call, as the simulator keeps writing to it. A file that
            // cannot be opened gives an empty text, and the polling goes on.
            QFile log(run.dir + u"sim.log"_qs);
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        };
        // The client comes back with the relogin command, not with another first login.
        QTRY_VERIFY(simLog().contains("recv CS_RELOGIN "));
    }
};

QTEST_MAIN(tst_Fleetsim)
#include "tst_fleetsim.moc"

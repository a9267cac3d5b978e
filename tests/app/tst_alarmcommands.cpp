// End to end: alarms, terminal commands, parameters and duty checks of the real windows against
// the service simulator, checked by the lines the simulator records as received.
#include "alarms/alarmlistmodel.h"
#include "alarms/ui/alarmwindow.h"
#include "alarms/ui/overspeedticker.h"
#include "app/dispatcher.h"
#include "app/session.h"
#include "app/ui/application.h"
#include "app/ui/loginwindow.h"
#include "app/ui/mainwindow.h"
#include "commands/parameterlist.h"
#include "commands/trackingset.h"
#include "commands/ui/dispatchmessagedialog.h"
#include "commands/ui/parameterdialogs.h"
#include "commands/ui/parameterresultwindow.h"
#include "commands/ui/vehiclecommands.h"
#include "fleet/fleetmodel.h"
#include "fleet/grouptreemodel.h"
#include "fleet/ui/grouptreepanel.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "fleetsimprocess.h"
#include "mainprobe.h"
#include "maps/ui/localmapwindow.h"
#include "queries/ui/dutycheckanswerdialog.h"
#include "queries/ui/vehiclerecordwindow.h"
#include "widgets/appdialogs.h"
#include "widgets/dialogrunner.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// The tests share one application and one simulator and run in the order they are declared.
// Vehicles checked in initTestCase() serve the later tests, and the command log only grows, so a
// test either compares the full list for a prefix or counts from a noted start. The test that
// deletes the alarm window stands last.
class tst_AlarmCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Declared before m_app, so on destruction the application goes first and the simulator after
    // it.
    FleetSimProcess m_sim;
    std::unique_ptr<Application> m_app;
    // The message boxes asked since init(), as "caption|text" or as the text alone, depending on
    // the hook in place.
    QStringList m_boxes;
    // What the first hook answers; Yes and Ok both mean consent, and the hook picks the one the
    // box offers.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    QStringList m_checked; // device numbers checked in the tree, in tree order

    MainWindow *main() const { return m_app->main(); }
    Session &session() const { return main()->session(); }
    QString logPath() const { return m_tmp.filePath(QStringLiteral("commands.log")); }

    // Lines the simulator received that begin with one of the prefixes, in order.
    QStringList received(const QStringList &prefixes) const
    {
        // The file is read afresh on each call, so a QTRY macro around received() sees lines
        // written while it waits. A file that can't be opened counts as no lines.
        QFile f(logPath());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            for (const QString &p : prefixes) {
                // Callers end a prefix with a space: "CS_SETPAR " does not match a "CS_SETPAR_PUB
                // " line, which would otherwise be counted too.
                if (line.startsWith(p)) {
                    out << line;
                    // A line that matches two prefixes is listed once.
                    break;
                }
            }
        }
        return out;
    }

    // One line per checked vehicle, in the order of m_checked. For devices A, B and C, prefix "X "
    // and tail ",1" give "X A,1", "X B,1" and "X C,1".
    QStringList expectedFor(const QString &prefix, const QString &tail) const
    {
        QStringList out;
        for (const QString &d : m_checked)
            out << prefix + d + tail;
        return out;
    }

    // Lists a node before its children and goes down each branch before the next sibling, which is
    // the order the tree shows from top to bottom.
    static void walk(GroupTreeModel *tree, const QModelIndex &parent, QList<const GroupNode *> &out)
    {
        for (int r = 0; r < tree->rowCount(parent); ++r) {
            const QModelIndex i = tree->index(r, 0, parent);
            out << tree->nodeAt(i);
            walk(tree, i, out);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(QStringLiteral(FLEETSIM_BINARY)));
        const QString dir = m_tmp.path() + u'/';
        // The simulator starts before the configuration is written, because the file needs the
        // ports it listens on. The 40 vehicles requested here are the number awaited after the
        // login.
        QVERIFY(m_sim.start(dir + u"sim.sqlite"_qs,
            {u"--log"_qs, dir + u"sim.log"_qs, u"--command-log"_qs, logPath(), u"--no-outages"_qs,
                u"--period"_qs, u"1"_qs, u"--alarm-drill"_qs, u"8"_qs, u"--check-station-every"_qs,
                u"2"_qs, u"--vehicles"_qs, u"40"_qs}));
        QFile f(dir + u"config.properties"_qs);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[sys]\r\nserverip=127.0.0.1\r\ndbserverport=" + QByteArray::number(m_sim.queryPort)
            + "\r\nserverport=" + QByteArray::number(m_sim.monitorPort) + "\r\n");
        f.close();
        // Turns m_answer into a button the box has: with Yes set, a box without a Yes button gets
        // Ok, and with Ok set, a box with one gets Yes. No is returned unchanged to both kinds.
        appdialogs::setHook([this](const appdialogs::Request &r) {
            m_boxes << r.caption + u'|' + r.text;
            if (r.buttons & QMessageBox::Yes)
                return m_answer == QMessageBox::Ok ? QMessageBox::Yes : m_answer;
            return m_answer == QMessageBox::Yes ? QMessageBox::Ok : m_answer;
        });
        // Created after the configuration file is closed, since it is given the directory that
        // holds it.
        m_app = std::make_unique<Application>(dir);
        session().loginSequence().setWaitMs(5000);
        main()->setExitConfirmed(false);
        m_app->start();
        m_app->login()->usernameedit()->setText(u"admin"_qs);
        m_app->login()->passwordedit()->setText(u"admin123"_qs);
        QTest::mouseClick(m_app->login()->loginbut(), Qt::LeftButton);
        // Login and fleet data come over the network, so both are awaited, the window first and
        // then the vehicle count.
        QTRY_VERIFY_WITH_TIMEOUT(main()->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(session().fleet()->vehicleCount(), 40, 10000);

        // Three vehicles of different groups, one of them in a nested group, checked in the tree.
        GroupTreeModel *tree = fleetViews(main())->treeModel();
        QList<const GroupNode *> nodes;
        walk(tree, {}, nodes);
        QSet<const GroupNode *> parents;
        bool nested = false;
        for (const GroupNode *n : std::as_const(nodes)) {
            // Skips groups, a second vehicle of a group already used, and everything once three
            // are found.
            if (n->isGroup || parents.contains(n->parent) || m_checked.size() == 3)
                continue;
            // A vehicle is nested when its group has a parent of its own.
            const bool deep = n->parent && n->parent->parent;
            // The last place is kept for a nested vehicle. If the first two came from top-level
            // groups, further top-level vehicles are passed over until a nested one turns up.
            if (m_checked.size() == 2 && !nested && !deep)
                continue;
            nested = nested || deep;
            parents.insert(n->parent);
            m_checked << n->deviceNo;
            // nodeAt() results are kept as const pointers, but setCheckState() takes a non-const
            // node.
            session().fleet()->setCheckState(const_cast<GroupNode *>(n), Qt::Checked);
        }
        QCOMPARE(m_checked.size(), 3);
        QVERIFY(nested);
    }

    void cleanupTestCase()
    {
        // The hooks live outside this object and some capture it, so they are removed before it
        // goes. The application is then destroyed while the simulator still runs.
        dialogrunner::setHook({});
        dialogrunner::setInputHook({});
        appdialogs::setHook({});
        m_app.reset();
        m_sim.stop();
    }

    // Runs before each test. It does not touch the dialog hooks, so those stay as the previous
    // test left them unless a test sets its own.
    void init()
    {
        m_answer = QMessageBox::Yes;
        m_boxes.clear();
    }

    void parameterSettingOverTree()
    {
        dialogrunner::setHook([](QDialog *d) {
            d->accept(); // the dialog's own OK: builds its text
            return d->result();
        });
        fleetViews(main())->runMenuEntry(u"夜间禁行设置"_qs, true);
        // Read without waiting: the question is asked inside runMenuEntry(), so the hook has
        // recorded it by the time the call returns.
        QCOMPARE(m_boxes.last(), u"提示|确定对“车辆列表”中选择车辆，禁行时段参数设置吗？"_qs);
        const QStringList expected = expectedFor(u"CS_SETPAR "_qs, u",F0D7|0=01020000050000"_qs);
        // The lines travel to another process and through its log file, so the comparison is
        // repeated until they are there.
        QTRY_COMPARE_WITH_TIMEOUT(received({u"CS_SETPAR "_qs}), expected, 5000);
        QTRY_VERIFY(logRichEdit(main())->toPlainText().contains(u"禁行时段参数设置发送成功"_qs));

        // Answered "No", and a cancelled dialog: nothing more goes out.
        m_answer = QMessageBox::No;
        fleetViews(main())->runMenuEntry(u"疲劳驾驶设置"_qs, true);
        m_answer = QMessageBox::Yes;
        dialogrunner::setHook([](QDialog *) { return int(QDialog::Rejected); });
        fleetViews(main())->runMenuEntry(u"报警参数设置"_qs, true);
        fleetViews(main())->runMenuEntry(u"限速设置"_qs, true);

        // The fatigue dialog with its presets, then the alarm speed with letters as the speed.
        dialogrunner::setHook([](QDialog *d) {
            // One hook serves both dialogs: an edit the open dialog lacks is found as null and
            // skipped.
            if (auto *e = d->findChild<QLineEdit *>(u"speedEdit"_qs))
                e->setText(u"abc"_qs);
            if (auto *e = d->findChild<QLineEdit *>(u"secondsEdit"_qs))
                e->setText(u"20"_qs);
            d->accept();
            return d->result();
        });
        fleetViews(main())->runMenuEntry(u"疲劳驾驶设置"_qs, true);
        fleetViews(main())->runMenuEntry(u"限速设置"_qs, true);
        const QStringList fatigue
            = expectedFor(u"CS_SETPAR_PUB "_qs, u",;0057|4=3840;0058|4=E100;0059|4=04B0"_qs);
        // The full list is compared, so it also covers the refused run above: had that one sent
        // its commands, there would be six lines instead of three.
        QTRY_COMPARE_WITH_TIMEOUT(received({u"CS_SETPAR_PUB "_qs}), fatigue, 5000);
        // The speed "abc" goes out as 0 and the seconds as 20, giving the tail ",0,20". The
        // cancelled run of the same entry would show here as extra lines.
        QTRY_COMPARE_WITH_TIMEOUT(
            received({u"CS_LIMITSPEED "_qs}), expectedFor(u"CS_LIMITSPEED "_qs, u",0,20"_qs), 5000);
        // Still the three lines from the start, so neither the cancelled dialog nor the later
        // commands added one with this prefix.
        QCOMPARE(received({u"CS_SETPAR "_qs}), expected);
    }

    void intervalAndTracking()
    {
        dialogrunner::setInputHook(
            [](const QString &caption, const QString &, const QString &preset) {
                // ok is true only if caption and preset are the expected ones. A wrong one looks
                // like a cancelled input, nothing is sent, and the wait below fails.
                return dialogrunner::Input {
                    caption == u"设置定时回传时间间隔..." && preset == u"30", u"45.5"_qs};
            });
        fleetViews(main())->runMenuEntry(u"自动回位"_qs, true);
        // The input "45.5" is sent as the whole number 46.
        QTRY_COMPARE_WITH_TIMEOUT(
            received({u"SS_GPSINTERVAL "_qs}), expectedFor(u"SS_GPSINTERVAL "_qs, u",46"_qs), 5000);
        dialogrunner::setInputHook([](const QString &, const QString &, const QString &) {
            // Confirmed input that is not a number: it must end in the log message awaited below.
            return dialogrunner::Input {true, u"12s"_qs};
        });
        fleetViews(main())->runMenuEntry(u"自动回位"_qs, true);
        QTRY_VERIFY(
            logRichEdit(main())->toPlainText().contains(u"输入的时间格式错误，请重新设置"_qs));

        TrackingSet *tracking = main()->vehicleCommands()->trackingSet();
        fleetViews(main())->runMenuEntry(u"跟踪"_qs, true);
        // The set's text has a comma at both ends as well as between devices: A, B and C give
        // ",A,B,C,". Once tracking is cancelled it is empty, with no commas left.
        QCOMPARE(tracking->text(), u","_qs + m_checked.join(u',') + u","_qs);
        fleetViews(main())->runMenuEntry(u"取消跟踪"_qs, true);
        QVERIFY(tracking->text().isEmpty());
    }

    void dispatchMessageOverTree()
    {
        // Counts the boxes: 1 is the selection question, 2 and 3 are the first two vehicles, and 4
        // is the third vehicle, which gets Cancel.
        int asked = 0;
        appdialogs::setHook([&](const appdialogs::Request &r) {
            m_boxes << r.text;
            // The selection question, then one per vehicle: the third is cancelled.
            return ++asked <= 3 ? QMessageBox::Ok : QMessageBox::Cancel;
        });
        dialogrunner::setHook([](QDialog *d) {
            // The cast is unchecked, so while this hook is set only entries that open this dialog
            // may be run.
            static_cast<DispatchMessageDialog *>(d)->setText(u"请回站"_qs);
            d->accept();
            return d->result();
        });
        fleetViews(main())->runMenuEntry(u"语音调度"_qs, true);
        const QString hex = session().cipher().encryptToHex(u"请回站"_qs);
        // Exactly two lines, so the cancelled third vehicle got nothing. The full list can be
        // compared because no earlier test sends this command.
        QTRY_COMPARE_WITH_TIMEOUT(received({u"CS_GPRSMSG "_qs}),
            (QStringList {u"CS_GPRSMSG "_qs + m_checked[0] + u',' + hex,
                u"CS_GPRSMSG "_qs + m_checked[1] + u',' + hex}),
            5000);
        // "天气" is live: the main window hands the dialog the weather panel's values.
        QVERIFY(main()->vehicleCommands()->messageDialog()->weatherButton()->isEnabled());
        // The box hook above refers to the local counter, so the shared one must replace it before
        // this function returns. init() also drops the recorded boxes.
        init();
        initTestCaseHook();
    }

    void parameterQueryAnswer()
    {
        FleetModel *fleet = session().fleet();
        const VehicleRecord *v = fleet->vehicleByDevice(m_checked[0]);
        QVERIFY(v);
        // The query is for a single vehicle: one line is expected below although three vehicles
        // are checked.
        fleetViews(main())->listPanel()->selectVehicle(v);
        fleetViews(main())->runMenuEntry(u"参数查询"_qs, true);
        QTRY_COMPARE_WITH_TIMEOUT(
            received({u"CS_QUERYPAR "_qs}), QStringList {u"CS_QUERYPAR "_qs + m_checked[0]}, 5000);
        ParameterResultWindow *result = nullptr;
        // The window appears with the answer, so the search is repeated on each try and its result
        // kept for the checks that follow.
        QTRY_VERIFY_WITH_TIMEOUT(
            (result = main()->findChild<ParameterResultWindow *>()) != nullptr, 5000);
        QCOMPARE(
            result->windowTitle(), u"终端参数查询结果("_qs + v->plate + u',' + v->deviceNo + u')');
        QCOMPARE(result->grid()->item(0, 0)->text(), u"终端心跳"_qs);
        // The answer has ended the request; a query still marked as pending would fail here.
        QVERIFY(!session().dispatcher()->parameterQueryPending());
        result->close();
    }

    void alarmsRaisedAndCancelled()
    {
        AlarmWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = main()->findChild<AlarmWindow *>()) != nullptr, 5000);
        QVERIFY(window->isDocked());
        AlarmListModel *rows = window->model();
        QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() >= 8, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!main()->findChild<OverspeedTicker *>()->text().isEmpty(), 10000);
        // The ticker draws its own caption: the plain label must not show it a second time.
        QVERIFY(main()->findChild<OverspeedTicker *>()->isVisible());
        for (const QLabel *label : main()->findChildren<QLabel *>())
            QVERIFY(!label->isVisible() || label->text() != u"超速报警车辆："_qs);
        // Alarms still queued for the view are part of "all"; count them as the monitor will.
        rows->flush();
        // Counts vehicles, not rows: uncancelled rows for "A1", "a1" and "B2" make two devices, so
        // two cancel commands are expected. Rows already cancelled add none.
        QSet<QString> devices;
        for (int i = 0; i < rows->rowCount(); ++i) {
            if (!rows->row(i)->cancelled)
                devices.insert(rows->row(i)->deviceNo.toLower());
        }
        // Noted before the signal, so that only the commands it causes are counted.
        const int before = int(received({u"CS_CANCELALARM "_qs}).size());
        Q_EMIT window->cancelAllRequested();
        // The simulator goes on raising alarms, so a new overspeed may fill the ticker again
        // once the event loop turns: look at it before that.
        QVERIFY(main()->findChild<OverspeedTicker *>()->text().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(
            int(received({u"CS_CANCELALARM "_qs}).size()) - before, int(devices.size()), 5000);
        // The simulator logs the pair's second line a moment after the first.
        QTRY_COMPARE_WITH_TIMEOUT(received({u"CS_CONFIRMALARM "_qs}).size(),
            received({u"CS_CANCELALARM "_qs}).size(), 5000);
    }

    // "车辆属性" and the double click of the alarm rows, beside the fleet views' record commands.
    void alarmRowsReachRecordsAndMap()
    {
        // Two rows are the minimum here, since two different vehicles are needed.
        AlarmWindow *window = alarmWindowWith(2);
        QVERIFY(window);
        AlarmListModel *rows = window->model();
        // Two rows of different vehicles.
        QList<int> picked;
        // Takes the first row and the next one with another device: for devices A, A, B it picks
        // rows 0 and 2. The isEmpty() test comes first because picked[0] does not exist until
        // then.
        for (int i = 0; i < rows->rowCount() && picked.size() < 2; ++i) {
            if (picked.isEmpty() || rows->row(i)->deviceNo != rows->row(picked[0])->deviceNo)
                picked << i;
        }
        QCOMPARE(picked.size(), 2);
        // Looks at visible windows only, so a closed one that still exists is not counted.
        const auto carWindows = [] {
            QList<VehicleRecordWindow *> out;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *c = qobject_cast<VehicleRecordWindow *>(w); c && c->isVisible())
                    out << c;
            }
            return out;
        };
        QCOMPARE(carWindows().size(), 0);
        QAction *properties = nullptr;
        for (QAction *a : window->findChild<QMenu *>(u"alarmPopupMenu"_qs)->actions()) {
            if (a->text() == u"车辆属性")
                properties = a;
        }
        QVERIFY(properties);
        // Selects by the row's own position and not by i, so the test does not rely on the two
        // being equal.
        const auto selectRow = [&](int i) {
            window->list()->setCurrentIndex(
                window->list()->model()->index(rows->row(i)->position, 1));
        };
        // The device must belong to the fleet, as the result is used without a null check. The id
        // becomes an int to match recordId().
        const auto idOf = [this](const QString &deviceNo) {
            return session().fleet()->vehicleByDevice(deviceNo)->vehicleId.toInt();
        };
        // The record of the row's vehicle, read from the service; the next one loads into it.
        for (int i : picked) {
            selectRow(i);
            properties->trigger();
            // One window after the second vehicle as well, which shows that it was reused.
            QCOMPARE(carWindows().size(), 1);
            VehicleRecordWindow *car = carWindows().first();
            // The id is set as soon as the command returns, while the plate comes with the
            // service's answer and is awaited.
            QCOMPARE(car->recordId(), idOf(rows->row(i)->deviceNo));
            QTRY_COMPARE(car->edit(u"carno"_qs)->text(), rows->row(i)->plate);
        }
        // A double click in the group tree loads into the same window.
        FleetViews *views = fleetViews(main());
        GroupTreeModel *tree = views->treeModel();
        const GroupNode *first = session().fleet()->treeVehicleById(
            QString::number(idOf(rows->row(picked[0])->deviceNo)));
        QVERIFY(first);
        // Emitting the view's signal runs the connected handler directly, without needing the
        // row's place on the screen.
        Q_EMIT views->treePanel()->groupcarlist()->doubleClicked(tree->indexOf(first));
        QCOMPARE(carWindows().size(), 1);
        QTRY_COMPARE(carWindows().first()->edit(u"carno"_qs)->text(), first->name);
        // "属性" opens windows of their own: to edit over the tree, read only over the list.
        views->treePanel()->selectNode(first);
        views->runMenuEntry(u"属性"_qs, true);
        QCOMPARE(carWindows().size(), 2);
        views->runMenuEntry(u"属性"_qs, false);
        const QList<VehicleRecordWindow *> open = carWindows();
        // The shared window plus one from each of the two calls; the second argument chooses
        // between tree and list.
        QCOMPARE(open.size(), 3);
        int readOnly = 0;
        for (VehicleRecordWindow *c : open) {
            QTRY_COMPARE(c->edit(u"carno"_qs)->text(), first->name);
            // A read-only window is recognised by its toolbar having been hidden explicitly, which
            // isHidden() reports whatever the state of the window around it.
            readOnly += c->findChild<QToolBar *>()->isHidden() ? 1 : 0;
        }
        QCOMPARE(readOnly, 1);
        for (VehicleRecordWindow *c : open)
            c->close();
        QTRY_COMPARE(carWindows().size(), 0);

        // A double click on a row shows the vehicle centred on the current map (the local one
        // here: it needs no page).
        appdialogs::setHook([](const appdialogs::Request &) { return QMessageBox::Ok; });
        QAction *local = main()->action(u"MapInfo地图"_qs);
        QVERIFY(local);
        local->trigger();
        LocalMapWindow *map = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((map = main()->findChild<LocalMapWindow *>()) != nullptr, 5000);
        initTestCaseHook();
        const AlarmRow *row = rows->row(picked[1]);
        QPointF at;
        // The vehicle must not be on the map yet, or finding it after the double click would prove
        // nothing.
        QVERIFY(!map->vehiclePosition(row->plate, &at));
        Q_EMIT window->list()->doubleClicked(window->list()->model()->index(row->position, 1));
        QVERIFY(map->vehiclePosition(row->plate, &at));
        const VehicleRecord *v = session().fleet()->vehicleByDevice(row->deviceNo);
        // The marker has to match the fleet's position almost exactly, while the map's centre may
        // differ by up to 0.01.
        QVERIFY(qAbs(at.x() - v->lon) < 1e-6 && qAbs(at.y() - v->lat) < 1e-6);
        QVERIFY(qAbs(map->centreLongitude() - v->lon) < 0.01);
        QVERIFY(qAbs(map->centreLatitude() - v->lat) < 0.01);
    }

    void dutyCheckAnswered()
    {
        DutyCheckAnswerDialog *window = nullptr;
        // The search is repeated on each try, and && keeps isVisible() from being called on null.
        QTRY_VERIFY_WITH_TIMEOUT(
            (window = main()->findChild<DutyCheckAnswerDialog *>()) && window->isVisible(), 8000);
        QCOMPARE(window->windowTitle(), u"查岗应答"_qs);
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(window->findChild<QLineEdit *>(u"fromEdit"_qs)->text(), u"监控中心值班长"_qs);
        // Read before the click, because the answer line has to carry the id of the question that
        // was shown.
        const int id = window->state().id;
        // The blanks around the answer are there to be trimmed: the expected line encrypts the
        // text without them.
        window->answerEdit()->setText(u"  在岗 "_qs);
        QTest::mouseClick(window->findChild<QPushButton *>(u"onDutyButton"_qs), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        const QString line = u"CS_CHECKSTATIONRES "_qs + QString::number(id) + u','
            + session().cipher().encryptToHex(u"在岗"_qs);
        // Looks for this one line among those received, so answers with other ids do not matter.
        QTRY_VERIFY_WITH_TIMEOUT(received({u"CS_CHECKSTATIONRES "_qs}).contains(line), 5000);
        // The service passes the answer on; the notice shows it.
        QTRY_VERIFY_WITH_TIMEOUT(
            logRichEdit(main())->toPlainText().contains(u"查岗应答信息"_qs), 5000);
        // The log is plain text, so "<br>" is expected as literal characters and not as a line
        // break.
        QVERIFY(logRichEdit(main())->toPlainText().contains(u"<br>内容：在岗"_qs));
    }

    // "语音调度" of the alarm window goes to the checked rows' vehicles; a window that goes while
    // the message dialog is open (a user switch deletes it) is not touched afterwards.
    void alarmDispatchOutlivesItsWindow()
    {
        AlarmWindow *window = alarmWindowWith(1);
        QVERIFY(window);
        AlarmListModel *rows = window->model();
        rows->setAllChecked(true);
        // One message per vehicle: several checked rows of the same device, in upper or lower
        // case, count once.
        QSet<QString> devices;
        for (const AlarmRow *r : rows->checkedRows())
            devices.insert(r->deviceNo.toLower());
        QVERIFY(!devices.isEmpty());
        const QString text = u"请回站"_qs;
        // dispatchMessageOverTree() has left lines with this prefix, so the new ones are counted
        // from here.
        const qsizetype before = received({u"CS_GPRSMSG "_qs}).size();
        // Becomes null when the window is deleted, which the raw pointer would not show.
        QPointer<AlarmWindow> guard(window);
        bool removeWindow = false;
        dialogrunner::setHook([&](QDialog *d) {
            // Deletes the window while its own dispatch is still waiting for the dialog. The first
            // run leaves the flag false and sends normally.
            if (removeWindow)
                delete guard.data();
            static_cast<DispatchMessageDialog *>(d)->setText(text);
            d->accept();
            return d->result();
        });
        Q_EMIT window->dispatchRequested();
        QTRY_COMPARE_WITH_TIMEOUT(
            received({u"CS_GPRSMSG "_qs}).size() - before, devices.size(), 5000);

        removeWindow = true;
        Q_EMIT window->dispatchRequested();
        // Shows that the hook really ran and deleted the window. From here on neither window nor
        // rows may be used.
        QVERIFY(!guard);
        // A line sent after it arrives after anything the dispatch could have sent.
        const qsizetype sent = received({u"CS_GPRSMSG "_qs}).size();
        QVERIFY(session().sendLine(u"CS_GPRSMSG end"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(received({u"CS_GPRSMSG end"_qs}).size() == 1, 5000);
        // The marker has the same prefix and counts as the one extra line; a second would mean the
        // interrupted dispatch had sent something.
        QCOMPARE(received({u"CS_GPRSMSG "_qs}).size(), sent + 1);
        // The hook refers to locals of this function, so it must not outlast the call.
        dialogrunner::setHook({});
    }

private:
    // The alarm window once it has at least `count` rows, the queued ones shown; null if not.
    AlarmWindow *alarmWindowWith(int count)
    {
        AlarmWindow *window = nullptr;
        // Turns the event loop for up to 15 seconds, looking the window up again each time because
        // it may not exist at first.
        const bool ready = QTest::qWaitFor(
            [&] {
                window = main()->findChild<AlarmWindow *>();
                return window && window->model()->rowCount() >= count;
            },
            15000);
        if (!ready)
            return nullptr;
        window->model()->flush();
        return window;
    }

    // Brings back a recording hook after a test used its own. It answers Yes where the box offers
    // it and Ok otherwise, without looking at m_answer, so setting that to No has no effect once
    // this is in place.
    void initTestCaseHook()
    {
        appdialogs::setHook([this](const appdialogs::Request &r) {
            m_boxes << r.caption + u'|' + r.text;
            return (r.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp file and not in
// a header.
QTEST_MAIN(tst_AlarmCommands)
#include "tst_alarmcommands.moc"

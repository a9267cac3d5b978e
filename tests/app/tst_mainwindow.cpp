// The main window shell: options that write their keys, the message log, the desktop alert.
#include "app/desktopalert.h"
#include "app/notifier.h"
#include "app/tfrmappinit.h"
#include "app/tfrmlogin.h"
#include "app/tfrmmac.h"
#include "app/tfrmmain.h"
#include "app/tfrmwelcome.h"
#include "core/configstore.h"
#include "fleet/fleetviews.h"
#include "fleet/grouptreepanel.h"
#include "fleet/vehiclelistpanel.h"
#include "fleet/vehiclelistview.h"
#include "maps/citypanel.h"
#include "maps/ntuwgs.h"
#include "link/dispatcher.h"
#include "platform/exesuffix.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QToolBar>

class tst_MainWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir tmp;
    std::unique_ptr<Tfrmmain> main;

private Q_SLOTS:
    void init()
    {
        main = std::make_unique<Tfrmmain>(tmp.path() + u'/');
    }
    void cleanup() { main.reset(); }

    void layout()
    {
        QCOMPARE(main->windowTitle(), u"Quenmark---北斗车辆监控管理信息系统"_qs);
        const QStringList captions{u"统计查询"_qs, u"车辆定位"_qs, u"车辆跟踪"_qs, u"抓拍图像"_qs, u"语音调度"_qs,
                                   u"区域查车"_qs, u"解除警情"_qs, u"系统设置"_qs, u"切换用户"_qs, u"关  闭"_qs,
                                   u"更换外观"_qs, u"切换地图"_qs, u"围栏管理"_qs};
        QStringList got;
        for (QAction *a : main->mainToolBar()->actions())
            got << a->text();
        QCOMPARE(got, captions);
        const auto tabs = [](QTabWidget *w) {
            QStringList t;
            for (int i = 0; i < w->count(); ++i)
                t << w->tabText(i);
            return t;
        };
        QCOMPARE(tabs(main->findChild<QTabWidget *>(u"sideTabs"_qs)),
                 (QStringList{u"分组"_qs, u"功能选项"_qs, u"城市地图"_qs}));
        QCOMPARE(tabs(main->findChild<QTabWidget *>(u"bottomTabs"_qs)),
                 (QStringList{u"车辆监控"_qs, u"报警监控"_qs, u"图片监控"_qs, u"日志监控"_qs, u"司机信息"_qs}));
        QVERIFY(main->groupPage() && main->monitorPage() && main->cityPage());
        QCOMPARE(main->logRichEdit()->objectName(), u"logRichEdit"_qs);
        QCOMPARE(main->mmo1()->objectName(), u"mmo1"_qs);
        main->show();
        QCOMPARE(main->picsize1()->currentText(), u"大"_qs);
        QCOMPARE(main->picsize1()->count(), 4);
    }

    void startupPlacesFleetAndMapParts()
    {
        const QString dir = tmp.path() + u'/';
        QVERIFY(QFile::exists(dir + u"res/map/51map.htm"_qs));
        QVERIFY(QFile::exists(dir + u"res/map/mapres/images/car2/car0.png"_qs));
        QVERIFY(QFile::exists(dir + u"res/map/mapres/images/car2/alarm.gif"_qs));
        QVERIFY(main->offsetConverter() && main->offsetConverter()->recordCount() > 0);
        QVERIFY(main->monitorPage()->isAncestorOf(main->fleetViews()->listPanel()));
        QVERIFY(main->groupPage()->isAncestorOf(main->fleetViews()->treePanel()));
        QVERIFY(main->cityPage()->isAncestorOf(main->cityPanel()));
        QVERIFY(main->cityPanel()->treeView()->model()->rowCount() > 0);
        main->show();
        QCOMPARE(main->fleetViews()->listPanel()->stateBox()->currentText(), u"忽略过滤"_qs);
    }

    void columnLayoutRestoredAndSavedAtExit()
    {
        main.reset();
        const QString dir = tmp.path() + u'/';
        {
            ConfigStore config(dir);
            config.write(u"HeaderColumns"_qs, u"1,1,1,1,1,1,0,"_qs); // column 4 shown, 6 hidden
            config.write(u"gpsgridwidth"_qs, u"9,9,9,9,,333,"_qs);
        }
        main = std::make_unique<Tfrmmain>(dir);
        QTableView *view = main->fleetViews()->listPanel()->gpslistview();
        QVERIFY(!view->isColumnHidden(4));
        QVERIFY(view->isColumnHidden(6));
        QCOMPARE(view->columnWidth(5), 333);
        QCOMPARE(view->columnWidth(0), 120); // columns 0 to 3 keep their built-in widths
        view->setColumnWidth(8, 77);
        main->setExitConfirmed(false);
        main->close();
        const QStringList widths = ConfigStore(dir).read(u"gpsgridwidth"_qs).split(u',');
        QCOMPARE(widths.value(8), u"77"_qs);
        QCOMPARE(widths.size(), 27); // 26 entries, each followed by a comma
        QVERIFY(!ConfigStore(dir).read(u"gpsgridpos"_qs).isEmpty());
    }

    void optionBoxesWriteTheirKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("全车描点") << u"showtomap"_qs;
        QTest::newRow("警情声音提醒") << u"alarmreplay"_qs;
        QTest::newRow("弹出提示框") << u"showdlg"_qs;
        QTest::newRow("自动更新位置") << u"autopos"_qs;
    }
    void optionBoxesWriteTheirKeys()
    {
        QFETCH(QString, key);
        QCheckBox *box = nullptr;
        for (QCheckBox *b : main->findChildren<QCheckBox *>()) {
            if (b->text() == QString::fromUtf8(QTest::currentDataTag()))
                box = b;
        }
        QVERIFY(box);
        box->setChecked(!box->isChecked());
        QCOMPARE(main->config().read(key), box->isChecked() ? u"1"_qs : u"0"_qs);
        box->setChecked(!box->isChecked());
        QCOMPARE(main->config().read(key), box->isChecked() ? u"1"_qs : u"0"_qs);
    }

    void notifyWritesTimedLogLines()
    {
        main->notifier()->notify(u"提示"_qs, u"车辆：苏A1;设置成功"_qs);
        const QString text = main->logRichEdit()->toPlainText();
        QVERIFY2(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d 车辆：苏A1;设置成功$"_qs).match(text).hasMatch(), qPrintable(text));
    }

    void logIsEmptiedBeyondLimit()
    {
        Notifier *n = main->notifier();
        for (int i = 0; i < Notifier::MaxLogLines; ++i)
            n->appendLog(QString::number(i));
        QCOMPARE(main->logRichEdit()->document()->blockCount(), 1000);
        n->appendLog(u"x"_qs); // 1000 lines: not more than the limit yet
        QCOMPARE(main->logRichEdit()->document()->blockCount(), 1001);
        n->notify(u"提示"_qs, u"after"_qs);
        QCOMPARE(main->logRichEdit()->document()->blockCount(), 1);
        QVERIFY(main->logRichEdit()->toPlainText().endsWith(u" after"_qs));
    }

    void desktopAlertOnlyWhenChecked()
    {
        main->CheckBox1()->setChecked(false);
        main->notifier()->notify(u"提示"_qs, u"one"_qs);
        QVERIFY(!main->notifier()->alert() || !main->notifier()->alert()->isVisible());
        main->CheckBox1()->setChecked(true);
        QCOMPARE(main->config().read(u"showdlg"_qs), u"1"_qs);
        main->notifier()->notify(u"提示"_qs, u"a<b>c<br>d"_qs);
        DesktopAlert *alert = main->notifier()->alert();
        QVERIFY(alert && alert->isVisible());
        // Markup from the service is shown as text; only the line breaks are kept.
        QVERIFY(alert->messageText().endsWith(u" a&lt;b&gt;c<br>d"_qs));
        QVERIFY(alert->messageText().startsWith(u"<br><br>    "_qs));
        QVERIFY(alert->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(alert->windowFlags() & Qt::FramelessWindowHint);
        alert->setStayMs(50);
        alert->showMessage(u"short"_qs);
        QTRY_VERIFY(!alert->isVisible());
        // Unchecking stops the alerts at once.
        main->CheckBox1()->setChecked(false);
        main->notifier()->notify(u"提示"_qs, u"two"_qs);
        QVERIFY(!alert->isVisible());
        QCOMPARE(main->config().read(u"showdlg"_qs), u"0"_qs);
    }

    void showdlgRestoredAtStart()
    {
        main->CheckBox1()->setChecked(true);
        main.reset();
        main = std::make_unique<Tfrmmain>(tmp.path() + u'/');
        QVERIFY(main->CheckBox1()->isChecked());
        QVERIFY(main->notifier()->popupEnabled());
        main->CheckBox1()->setChecked(false);
    }

    void statusFromDispatcher()
    {
        main->dispatcher()->handleLine(u"SC_OK"_qs);
        QCOMPARE(main->statusPanel()->text(), u"状态：正常"_qs);
        main->dispatcher()->handleLine(u"CS_CONTEST"_qs);
        QVERIFY(main->logRichEdit()->toPlainText().endsWith(u" 链路保持应答"_qs));
    }

    void settingsDialogWritesOnOk()
    {
        Tfrmappinit dialog(main.get());
        dialog.show();
        dialog.Edit1()->setText(u" 10.2.3.4 "_qs);
        dialog.Edit2()->setText(u"7200"_qs);
        dialog.edit3()->setText(u"30002"_qs);
        dialog.okClick();
        QCOMPARE(main->config().read(u"serverip"_qs), u"10.2.3.4"_qs);
        QCOMPARE(main->config().read(u"serverport"_qs), u"7200"_qs);
        QCOMPARE(main->config().read(u"dbserverport"_qs), u"30002"_qs);
        QCOMPARE(main->config().read(u"nettype"_qs), u"0"_qs);
        // Shown again: the saved values, and "取消" writes nothing.
        Tfrmappinit again(main.get());
        again.show();
        QCOMPARE(again.Edit1()->text(), u"10.2.3.4"_qs);
        again.Edit1()->setText(u"9.9.9.9"_qs);
        again.reject();
        QCOMPARE(main->config().read(u"serverip"_qs), u"10.2.3.4"_qs);
        // The next login uses them.
        main->reloadServerSettings();
        QCOMPARE(main->state().serverAddress, u"10.2.3.4"_qs);
        QCOMPARE(main->state().monitorPort, 7200);
    }

    void upgradeStartsTheUpdaterWhenPresent()
    {
        Tfrmlogin login(main.get());
        const QString marker = tmp.path() + u"/started.txt"_qs;
        login.upgradeClick(); // no updater: nothing happens
        QTest::qWait(100);
        QVERIFY(!QFile::exists(marker));
        const QString updater = tmp.path() + u'/' + platform::programFileName(u"Update"_qs);
        QFile f(updater);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"" + marker.toUtf8() + "\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        login.upgradeClick();
        const auto written = [&] {
            QFile m(marker);
            return m.open(QIODevice::ReadOnly) ? QString::fromUtf8(m.readAll()) : QString();
        };
        QTRY_VERIFY(!written().isEmpty());
        QCOMPARE(written(),
                 main->state().uploadUrl + u'|' + platform::programFileName(u"Rovlane"_qs) + u'|');
        QFile::remove(updater);
    }

    void screenshot()
    {
        main->resize(1359, 720);
        main->show();
        main->logRichEdit()->appendPlainText(u"10:00:00 链路保持应答"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        const QString out = qEnvironmentVariable("ROVLANE_SHOT_DIR");
        if (out.isEmpty())
            return;
        QVERIFY(main->grab().save(out + u"/mainwindow.png"_qs));
        main->findChild<QTabWidget *>(u"sideTabs"_qs)->setCurrentIndex(1);
        QVERIFY(main->grab().save(out + u"/options.png"_qs));
        Tfrmlogin login(main.get());
        login.show();
        QVERIFY(login.grab().save(out + u"/login.png"_qs));
        TfrmWelcome welcome;
        welcome.show();
        QVERIFY(welcome.grab().save(out + u"/welcome.png"_qs));
        Tfrmappinit settings(main.get());
        settings.show();
        QVERIFY(settings.grab().save(out + u"/settings.png"_qs));
        Tfrmmac mac(main.get());
        mac.show();
        QVERIFY(mac.grab().save(out + u"/mac.png"_qs));
        main->notifier()->alert();
        DesktopAlert alert;
        alert.showMessage(u"<br><br>    10:00:00 车辆：苏A12345;设置成功"_qs);
        QVERIFY(alert.grab().save(out + u"/alert.png"_qs));
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"

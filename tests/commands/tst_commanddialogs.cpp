/*
 * Drives the command dialogs, the fence editor and the alarm options page through their own
 * widgets and compares the text they build or store. Message boxes go to a hook that notes their
 * text in m_boxes and answers Ok, so a warning becomes a value to compare instead of a window that
 * waits for a user. The hook is set before each test and removed after it. Stored input is written
 * to a temporary folder before the dialog or page that uses it is constructed.
 */
#include "alarms/ui/alarmoptionspage.h"
#include "commands/confini.h"
#include "commands/ui/dispatchmessagedialog.h"
#include "commands/ui/parameterdialogs.h"
#include "core/configstore.h"
#include "core/gbk.h"
#include "maps/ui/fenceeditdialog.h"
#include "maps/ui/turnpointspeeddialog.h"
#include "widgets/appdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

class TestCommandDialogs : public QObject
{
    Q_OBJECT
    QStringList m_boxes;

private Q_SLOTS:
    void init()
    {
        m_boxes.clear();
        appdialogs::setHook([this](const appdialogs::Request &r) {
            m_boxes << r.text;
            return QMessageBox::Ok;
        });
    }
    // Qt Test calls this after a failed test as well, so the hook does not stay behind with its
    // pointer to this object.
    void cleanup() { appdialogs::setHook({}); }

    void autoPhotoStaysOpenWithoutChannel()
    {
        AutoPhotoDialog dialog;
        dialog.show();
        dialog.findChild<QCheckBox *>(QStringLiteral("timedOn"))->setChecked(true);
        dialog.findChild<QCheckBox *>(QStringLiteral("timedChannel1"))->setChecked(false);
        QTest::mouseClick(
            dialog.findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        QCOMPARE(m_boxes, QStringList {"请选择需要定时拍照的通道"});
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result().isEmpty());
        dialog.findChild<QCheckBox *>(QStringLiteral("timedChannel2"))->setChecked(true);
        QTest::mouseClick(
            dialog.findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        // The sum is 2 + 65536 + 131072 + 3840 = 200450, so the expected text is 64|4=200450; now
        // that the second channel is chosen.
        QCOMPARE(dialog.result(), QStringLiteral("64|4=%1;").arg(2 + 65536 + 131072 + 0xF00));
    }

    void cancelledDialogBuildsNothing()
    {
        FatigueDialog dialog;
        dialog.show();
        QTest::mouseClick(
            dialog.findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(dialog.result().isEmpty());
    }

    void nightSpeedStoredValues()
    {
        QTemporaryDir dir;
        QFile f(confini::path(dir.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[YJCS]\r\ntime1=21:00\r\ntime2=bad\r\nnum1=90\r\n");
        f.close();
        NightSpeedDialog dialog(dir.path());
        // Reading stopped at the bad time: the first time read, the rest as designed.
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(dialog.findChild<QTimeEdit *>(QStringLiteral("startTime"))->time(), QTime(21, 0));
        QCOMPARE(dialog.findChild<QTimeEdit *>(QStringLiteral("endTime"))->time(), QTime(6, 0));
        // The 90 stored after the bad time is not taken over; the box keeps 0.
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("daySpeedBox"))->value(), 0);
        dialog.show();
        QTest::mouseClick(
            dialog.findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        // 210000 and 060000 are the start and end times shown above, each with its seconds.
        QCOMPARE(dialog.result(), QStringLiteral("F0D6|0=0150210000060000;55|4=0000"));
        // OK also writes the times back, which replaces the bad one with the 06:00 the dialog fell
        // back to.
        QCOMPARE(IniFile(confini::path(dir.path())).read("YJCS", "time2"), QStringLiteral("06:00"));
    }

    void messagePresetsAndWeather()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("res");
        QFile f(dir.filePath("res/info.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is GBK, not UTF-8, and its final line break adds no empty preset.
        f.write(gbk::encode(QStringLiteral("请回站\r\n注意安全\r\n")));
        f.close();
        DispatchMessageDialog dialog(dir.path());
        QCOMPARE(dialog.presets(), (QStringList {"请回站", "注意安全"}));
        // Without a source there is nothing to insert, so the button is off until one is set.
        QVERIFY(!dialog.weatherButton()->isEnabled());
        dialog.setWeatherSource([] { return QStringLiteral("城市：深圳"); });
        QVERIFY(dialog.weatherButton()->isEnabled());
        dialog.weatherButton()->click();
        QCOMPARE(dialog.text(), QStringLiteral("城市：深圳"));
    }

    // "线路拐点速度" opened on route A: once the editor holds another fence, nothing of A's
    // segment values can reach it.
    void segmentWindowFollowsTheFence_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("another route listed") << 0;
        QTest::newRow("a new route drawn") << 1;
        QTest::newRow("a shape with its type") << 2;
    }
    void segmentWindowFollowsTheFence()
    {
        QFETCH(int, change);
        FenceEditDialog editor {FenceContext {}};
        FenceRecord a;
        a.areaid = 7;
        a.areatype = 3;
        a.points = QStringLiteral("113.1,34.1;113.2,34.2;");
        // One group of five values per point, each closed by a semicolon: two points, two groups.
        a.gdspeed = QStringLiteral("1,10,5,60,30;2,0,0,50,5;");
        editor.loadRecord(a);
        editor.routeButton->click();
        // Hidden windows are left out, since a closed one can exist until its deferred deletion.
        auto segmentWindows = [] {
            QList<TurnPointSpeedDialog *> out;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *s = qobject_cast<TurnPointSpeedDialog *>(w); s && s->isVisible())
                    out << s;
            return out;
        };
        QCOMPARE(segmentWindows().size(), 1);
        segmentWindows().first()->setValue(0, QStringLiteral("3,1,1,1,1"));

        const QString b = QStringLiteral("116.1,39.1;116.2,39.2;116.3,39.3;");
        if (change == 0) {
            FenceRecord r;
            r.areaid = 8;
            r.areatype = 3;
            r.points = b;
            r.gdspeed = QStringLiteral("0,0,0,0,0;0,0,0,0,0;0,0,0,0,0;");
            editor.loadRecord(r);
        } else if (change == 1) {
            editor.editNewFence(3, b);
        } else {
            editor.editFenceShape(3, b);
        }
        const QString held = editor.gdspeed;
        // The editor may close the window or refit it to the new fence. Accepting whatever is
        // still open must leave the held values as they are.
        for (TurnPointSpeedDialog *w : segmentWindows()) {
            QCOMPARE(w->grid->rowCount(), int(b.split(u';').size()));
            w->accept();
        }
        QCOMPARE(editor.gdspeed, held);
        // Windows waiting for deletion go now, so that they do not linger into the next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void alarmPageFallsBackAndSaves()
    {
        QTemporaryDir dir;
        ConfigStore config(dir.path());
        config.write(
            QLatin1String(ConfigKeys::AlarmStatus), QStringLiteral("超速报警,盗警,疲劳驾驶"));
        config.write(QLatin1String(ConfigKeys::AlarmType), QStringLiteral("盗警,"));
        QString appliedKinds;
        // Starts as true so that the false checked at the end has to come from the callback.
        bool appliedSound = true;
        // The first function returns an empty string, so the page falls back to the three kinds
        // stored under AlarmStatus.
        AlarmOptionsPage page(
            config, [] { return QString(); },
            [&](const QString &k, bool s) {
                appliedKinds = k;
                appliedSound = s;
            });
        page.load();
        // Loading may end after load() returns, so the list is read only once isLoaded() is true.
        QTRY_VERIFY(page.isLoaded());
        QListWidget *list = page.kindList();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
        // Nothing was stored for the sound, and it counts as on.
        QVERIFY(page.soundBox()->isChecked());
        list->item(2)->setCheckState(Qt::Checked);
        page.soundBox()->setChecked(false);
        page.save();
        // Kinds are saved in list order with a comma after each, the last included; the callback
        // gets the same text.
        QCOMPARE(
            config.read(QLatin1String(ConfigKeys::AlarmType)), QStringLiteral("盗警,疲劳驾驶,"));
        QCOMPARE(config.read(QLatin1String(ConfigKeys::AlarmReplay)), QStringLiteral("0"));
        QCOMPARE(appliedKinds, QStringLiteral("盗警,疲劳驾驶,"));
        QVERIFY(!appliedSound);
    }
};

QTEST_MAIN(TestCommandDialogs)
#include "tst_commanddialogs.moc"

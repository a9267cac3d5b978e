// The main window shell: options that write their keys, the message log, the desktop alert.
#include "../fleet/fleetfixture.h"
#include "app/dispatcher.h"
#include "app/session.h"
#include "app/ui/desktopalert.h"
#include "app/ui/loginwindow.h"
#include "app/ui/macregistrationdialog.h"
#include "app/ui/mainwindow.h"
#include "app/ui/notifier.h"
#include "app/ui/serveraddressdialog.h"
#include "app/ui/skindialog.h"
#include "app/ui/splashwindow.h"
#include "commands/trackingset.h"
#include "commands/ui/vehiclecommands.h"
#include "core/configstore.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetpopupmenu.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/grouptreepanel.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "fleet/ui/vehiclelistview.h"
#include "fleet/vehiclelistmodel.h"
#include "fleet/vehiclerecord.h"
#include "mainprobe.h"
#include "maps/ntuwgsconverter.h"
#include "maps/ui/citypanel.h"
#include "maps/ui/localmapwindow.h"
#include "platform/exesuffix.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>
#include <functional>

// Drives a real main window over a real session and checks what an operator would see: captions,
// icons, menus, the log, the alert and the settings that reach the program folder. Before a test
// runs, init() builds a fresh folder, a session on it and a window on that session, so settings
// written by one test don't reach the next. Tests act through the window's actions, panels and
// dialogs, then read the result from the widgets or from the configuration. Restart tests drop the
// window and build a second session on the same folder. The application's style sheet is shared by
// the whole process, so the skin test has to put it back.
class tst_MainWindow : public QObject
{
    Q_OBJECT
    // Each test gets a program folder of its own.
    std::unique_ptr<QTemporaryDir> tmp;
    // The window is built on a reference to this session, so the session has to outlive it.
    // Members are destroyed in reverse order of declaration, which takes the window down first.
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> main;

private Q_SLOTS:
    // Qt Test calls this before each test function, and again before each data row.
    void init()
    {
        // The window goes before its session is replaced; otherwise it would hold a reference to a
        // destroyed object.
        main.reset();
        tmp = std::make_unique<QTemporaryDir>();
        // The folder is passed with its closing slash, as in the other places here that build a
        // Session.
        session = std::make_unique<Session>(tmp->path() + u'/');
        main = std::make_unique<MainWindow>(*session);
    }
    // Only the window is dropped after a test. The session and the folder stay until the next
    // init() or the end of the run.
    void cleanup() { main.reset(); }

    void skinsApplyToEveryWindowAndAreRemembered()
    {
        SkinDialog dialog(main->session().config(), main.get());
        QListWidget *list = dialog.list();
        QStringList captions;
        for (int i = 0; i < list->count(); ++i)
            captions << list->item(i)->text();
        QCOMPARE(captions, (QStringList {u"经典"_qs, u"海蓝"_qs, u"银灰"_qs, u"夜间"_qs}));
        // Row 3 is the fourth caption, "夜间", which is stored under the key "night", so the list
        // order and the stored names have to stay in step.
        list->setCurrentRow(3);
        dialog.accept();
        QVERIFY(qApp->styleSheet().contains(u"QToolBar"_qs));
        QCOMPARE(main->session().config().read(u"skin"_qs), u"night"_qs);
        // An unknown skin keeps the current one.
        QVERIFY(!SkinDialog::apply(u"nosuch"_qs));
        QVERIFY(qApp->styleSheet().contains(u"#23272e"_qs));
        // The next start comes up in the remembered skin.
        qApp->setStyleSheet(QString());
        SkinDialog::applySaved(main->session().config());
        QVERIFY(qApp->styleSheet().contains(u"#23272e"_qs));
        // The default skin is an empty style sheet. Applying it last also leaves the shared
        // application unstyled for the tests that follow.
        QVERIFY(SkinDialog::apply(u"default"_qs));
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    void noCommandIsDeadOrDisabled()
    {
        // A command reaches its feature through its triggered signal, or through a menu whose
        // entries do. Hidden entries (the two hidden map kinds, "打开" outside the local map)
        // are left out.
        struct Peek : QObject
        {
            using QObject::receivers;
        };
        // Failures are collected rather than reported at once, so a single run names every dead
        // command.
        QStringList dead;
        // A std::function, because the lambda calls itself for the entries of a menu and a plain
        // auto lambda can't refer to its own name.
        std::function<void(QAction *, const QString &)> check
            = [&](QAction *a, const QString &where) {
                  // A skipped action's menu is not entered either, so entries below a hidden
                  // action go unchecked.
                  if (a->isSeparator() || qobject_cast<QWidgetAction *>(a) || !a->isVisible()
                      || a->text().isEmpty())
                      return;
                  // Through a pointer to QObject's member: no cast to a type `a` is not.
                  const auto receiversOf = &Peek::receivers;
                  // QObject::receivers() is protected; the using-declaration in Peek makes its
                  // address available. The signature must match triggered(bool) exactly, since
                  // receivers are looked up by that string.
                  const int receivers = (a->*receiversOf)(SIGNAL(triggered(bool)));
                  // An action with a menu may have no receiver of its own, because its entries are
                  // checked in turn below. Being disabled counts as dead in both cases.
                  if (!a->isEnabled() || (!a->menu() && receivers == 0))
                      dead << where + a->text();
                  // The path grows with the depth, so an entry is reported like "切换地图/百度地图" after
                  // the toolbar's name.
                  if (a->menu()) {
                      for (QAction *entry : a->menu()->actions())
                          check(entry, where + a->text() + u'/');
                  }
              };
        for (QToolBar *bar : main->findChildren<QToolBar *>()) {
            for (QAction *a : bar->actions())
                check(a, bar->objectName() + u':');
        }
        QVERIFY2(dead.isEmpty(), qPrintable(dead.join(u", "_qs)));
    }

    void toolbarIconsAreCrispAtDoubleScale()
    {
        for (QToolBar *bar : main->findChildren<QToolBar *>()) {
            for (QAction *a : bar->actions()) {
                if (a->isSeparator() || a->text().isEmpty() || qobject_cast<QWidgetAction *>(a))
                    continue;
                QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
                // Drawn from vectors: a 200 % pixmap is made at its own size, not scaled up.
                const QPixmap big = a->icon().pixmap(QSize(48, 48));
                // QIcon::pixmap() may return less than the size asked for but doesn't enlarge a
                // bitmap, so getting the full 48 by 48 shows that the icon can really be drawn
                // that large.
                QVERIFY2(big.size() == QSize(48, 48), qPrintable(a->text()));
            }
        }
    }

    // Every button of the map toolbar: its caption, its icon and what it does on the map agree.
    void mapToolbarCaptionIconAndWorkAgree_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("work"); // what the local map shows afterwards
        QTest::newRow("放大") << u"放大"_qs << u"zoomin"_qs << u"zoom in"_qs;
        QTest::newRow("缩小") << u"缩小"_qs << u"zoomout"_qs << u"zoom out"_qs;
        // An empty "work" means that none of the observed effects may occur: no tool chosen, the
        // shape kept, nothing saved.
        QTest::newRow("全图") << u"全图"_qs << u"fullmap"_qs << QString();
        QTest::newRow("测距") << u"测距"_qs << u"measure"_qs << u"measure"_qs;
        QTest::newRow("清除") << u"清除"_qs << u"clear"_qs << u"clear"_qs;
        QTest::newRow("保存") << u"保存"_qs << u"save"_qs << u"save"_qs;
        QTest::newRow("刷新") << u"刷新"_qs << u"refresh"_qs << QString();
        QTest::newRow("打开") << u"打开"_qs << u"open"_qs << u"open"_qs;
    }
    void mapToolbarCaptionIconAndWorkAgree()
    {
        QFETCH(QString, caption);
        QFETCH(QString, icon);
        QFETCH(QString, work);
        QAction *a = main->action(caption);
        QVERIFY(a);
        // QIcon has no equality operator, so both icons are rendered at the same size and their
        // pixels compared.
        const auto image = [](const QIcon &i) { return i.pixmap(QSize(16, 16)).toImage(); };
        QCOMPARE(image(a->icon()), image(QIcon(u":/ui/icons/"_qs + icon + u".svg"_qs)));

        // The local map shows what each button did.
        QAction *point = main->action(u"添加标注"_qs);
        QVERIFY(point && !point->isVisible()); // no map yet
        // Opening the local map creates the window as a descendant of the main window, which is
        // how findChild() reaches it.
        main->action(u"MapInfo地图"_qs)->trigger();
        auto *map = main->findChild<LocalMapWindow *>();
        QVERIFY(map);
        QVERIFY(!point->isVisible()); // the local map reports no picked points
        // One shape is put on the map so that "清除" has something to remove: the count goes from 1
        // to 0 for that row and stays 1 for the others.
        map->addSegment(116.3, 39.9, 116.4, 39.95);
        QCOMPARE(map->shapeCount(), 1);
        QFile config(tmp->filePath(u"config.properties"_qs));
        // The file is opened and read afresh on each call, so the answer reflects what has reached
        // the disk, not what the session holds in memory.
        const auto saved = [&config] {
            config.open(QIODevice::ReadOnly);
            const bool found = config.readAll().contains("mapinfozoom");
            config.close();
            return found;
        };
        // Opening the map must not write the key by itself, or the later check for "保存" would
        // prove nothing.
        QVERIFY(!saved());
        if (work == u"open") {
            QVERIFY(a->isVisible());
            return; // it asks for a geoset file
        }
        a->trigger();
        // These five lines compare two truth values, so they also fail when a button does
        // something extra. For "清除" the tool must be none of the three, the count must be 0 and
        // the file must still lack the key.
        QCOMPARE(map->currentTool() == LocalMapWindow::ZoomInTool, work == u"zoom in");
        QCOMPARE(map->currentTool() == LocalMapWindow::ZoomOutTool, work == u"zoom out");
        QCOMPARE(map->currentTool() == LocalMapWindow::MeasureTool, work == u"measure");
        QCOMPARE(map->shapeCount() == 0, work == u"clear");
        QCOMPARE(saved(), work == u"save");
    }

    // "车辆跟踪" and "跟踪" over the list follow the row only while a map window exists.
    void trackingAListRowNeedsAMapWindow()
    {
        FleetModel *fleet = main->session().fleet();
        fleet->setLoggedIn(true);
        // The first line carries only the group; the second repeats its three fields and adds the
        // vehicle's. endOfList() then closes the list.
        fleet->lines().applyVehicleInfo(u"G1,0,总公司"_qs);
        fleet->lines().applyVehicleInfo(
            u"G1,0,总公司,V1,苏A12345,13900000000,D100,2024-01-02_03:04:05,30,90,100"_qs);
        fleet->endOfList();
        const VehicleRecord *v = nullptr;
        // The assignment is part of the polled condition, so the lookup is repeated while events
        // are processed, until the vehicle is there or the wait runs out. v keeps the pointer from
        // the successful attempt.
        QTRY_VERIFY((v = fleet->vehicleByDevice(u"D100"_qs)) != nullptr);
        fleetViews(main)->listPanel()->selectVehicle(v);
        TrackingSet *tracking = main->vehicleCommands()->trackingSet();
        // Without a map window the command still logs its success message, but the tracking set
        // stays empty.
        main->action(u"车辆跟踪"_qs)->trigger();
        QVERIFY(tracking->text().isEmpty());
        QVERIFY(logRichEdit(main)->toPlainText().contains(
            u"已成功设置监控列表中选中的车辆为跟踪车辆。"_qs));
        // The pop-up entry is a second way to the same feature and has to follow the same rule.
        fleetViews(main)->runMenuEntry(u"跟踪"_qs, false);
        QVERIFY(tracking->text().isEmpty());

        // From here a map window exists, and the same two commands with the same selected row now
        // put the device number into the set.
        main->action(u"MapInfo地图"_qs)->trigger();
        main->action(u"车辆跟踪"_qs)->trigger();
        QCOMPARE(tracking->text(), u"D100"_qs);
        // Emptied in between, so the second D100 can only come from the pop-up entry and not be
        // left over from the toolbar command.
        tracking->clear();
        fleetViews(main)->runMenuEntry(u"跟踪"_qs, false);
        QCOMPARE(tracking->text(), u"D100"_qs);
    }

    // The toolbars and their drop-downs, entry by entry: the features' own registrations come
    // out in the order, with the captions, icons, states, keys and tips the window had when it
    // made them itself.
    void toolbarsAndMenusAsBefore()
    {
        // Flattens a toolbar into one text row per action, with the entries of its menu after it.
        // Tags follow the caption in a fixed order: state, checkable, key, tip. A hidden checkable
        // entry reads "切换地图/谷歌地图 hidden checkable".
        const auto describe = [](QToolBar *bar) {
            QStringList rows;
            const auto row = [&rows, bar](QAction *a, const QString &where) {
                QString r = where + a->text();
                // Qt reports a hidden entry as disabled.
                if (!a->isVisible())
                    r += u" hidden"_qs;
                else if (!a->isEnabled())
                    r += u" disabled"_qs;
                if (a->isCheckable())
                    r += u" checkable"_qs;
                if (!a->shortcut().isEmpty())
                    r += u" key:"_qs + a->shortcut().toString(QKeySequence::PortableText);
                // An action without a tip of its own returns one made from its text, so just the
                // explicitly set tips show up in the rows.
                if (a->toolTip() != a->text())
                    r += u" tip:"_qs + a->toolTip();
                // Menu entries have no button on the bar, so the lookup gives null and they skip
                // these checks. The expected lists contain neither "unreachable" nor "delayed", so
                // either tag makes the comparison fail.
                if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a))) {
                    if (button->focusPolicy() != Qt::TabFocus
                        || button->accessibleName() != a->text())
                        r += u" unreachable"_qs;
                    // With another pop-up mode a plain click would not open the menu straight
                    // away.
                    if (a->menu() && button->popupMode() != QToolButton::InstantPopup)
                        r += u" delayed"_qs;
                }
                rows << r;
            };
            // Separators and embedded widgets carry no command and are left out, so the lists
            // below don't show where they stand.
            for (QAction *a : bar->actions()) {
                if (a->isSeparator() || qobject_cast<QWidgetAction *>(a))
                    continue;
                row(a, QString());
                if (QMenu *menu = a->menu()) {
                    for (QAction *entry : menu->actions())
                        row(entry, a->text() + u'/');
                }
            }
            return rows;
        };
        // The platform's usual keys, where it has them.
        const auto key = [](QKeySequence::StandardKey k) {
            const QKeySequence sequence(k);
            // A platform may have no binding for a standard key. The expected row then has no key
            // tag, just as describe() adds none for an empty shortcut.
            return sequence.isEmpty() ? QString()
                                      : u" key:"_qs + sequence.toString(QKeySequence::PortableText);
        };
        QCOMPARE(describe(mainToolBar(main)),
            (QStringList {u"统计查询"_qs, u"统计查询/轨迹回放"_qs, u"统计查询/历史图片"_qs,
                u"统计查询/里程统计"_qs, u"统计查询/警情查询"_qs, u"统计查询/日志查询"_qs,
                u"统计查询/司机插卡查询"_qs, u"车辆定位"_qs, u"车辆跟踪"_qs, u"抓拍图像"_qs,
                u"语音调度"_qs, u"区域查车 tip:仅适用51地图"_qs, u"解除警情"_qs, u"系统设置"_qs,
                u"切换用户"_qs, u"关  闭"_qs + key(QKeySequence::Quit), u"更换外观"_qs,
                u"切换地图"_qs, u"切换地图/51地图 checkable"_qs,
                u"切换地图/谷歌地图 hidden checkable"_qs, u"切换地图/MapInfo地图 checkable"_qs,
                u"切换地图/MapAbc hidden checkable"_qs, u"切换地图/百度地图 checkable"_qs,
                u"切换地图/高德地图 checkable"_qs, u"围栏管理 tip:仅适用51地图"_qs}));
        QCOMPARE(describe(probe::named<QToolBar>(main, "mapToolBar")),
            (QStringList {u"放大"_qs + key(QKeySequence::ZoomIn),
                u"缩小"_qs + key(QKeySequence::ZoomOut), u"全图"_qs, u"测距"_qs, u"清除"_qs,
                u"添加标注 hidden"_qs, u"保存"_qs, u"刷新"_qs + key(QKeySequence::Refresh),
                u"打开 hidden"_qs}));
        // The top toolbar's icons, as the window drew them.
        const std::pair<const char16_t *, const char16_t *> icons[] = {{u"统计查询", u"stats"},
            {u"车辆定位", u"locate"}, {u"车辆跟踪", u"track"}, {u"抓拍图像", u"camera"},
            {u"语音调度", u"voice"}, {u"区域查车", u"areasearch"}, {u"解除警情", u"cancelalarm"},
            {u"系统设置", u"settings"}, {u"切换用户", u"switchuser"}, {u"关  闭", u"close"},
            {u"更换外观", u"skin"}, {u"切换地图", u"maps"}, {u"围栏管理", u"fence"}};
        // Rendered at one common size so that the images can be compared pixel by pixel.
        const auto image = [](const QIcon &i) { return i.pixmap(QSize(24, 24)).toImage(); };
        for (const auto &[caption, icon] : icons) {
            QAction *a = main->action(QString::fromUtf16(caption));
            QVERIFY(a);
            QCOMPARE(image(a->icon()),
                image(QIcon(u":/ui/icons/"_qs + QString::fromUtf16(icon) + u".svg"_qs)));
        }
        // The map toolbar's label (and the ticker that takes its place) stays after the buttons.
        const QList<QAction *> mapBar = probe::named<QToolBar>(main, "mapToolBar")->actions();
        // The nine map buttons, hidden ones included, take indexes 0 to 8, so the separator has to
        // be at 9. A feature adding a button must move this number too.
        QVERIFY(mapBar.at(9)->isSeparator());
    }

    // The pop-up menu the features filled, over the list and the tree, by user level.
    void popupEntries_data()
    {
        QTest::addColumn<bool>("fromTree");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("visible");
        // The entries in head and photo are expected in all four rows; what differs by side and
        // level is written out in the row itself.
        const QStringList head {u"参数查询"_qs, u"报警参数设置"_qs, u"疲劳驾驶设置"_qs,
            u"夜间限速设置"_qs, u"夜间禁行设置"_qs, u"自动拍照设置"_qs};
        const QStringList photo {u"抓拍图像"_qs, u"1路摄像头"_qs, u"2路摄像头"_qs, u"语音调度"_qs,
            u"跟踪"_qs, u"取消跟踪"_qs};
        // Level 1 adds "自动回位" and "限速设置" between the two common blocks; levels 2 and 3 don't get
        // them.
        QTest::newRow("list, level 1") << false << 1
                                       << head + QStringList {u"自动回位"_qs, u"限速设置"_qs}
                + photo + QStringList {u"设置显示列"_qs, u"属性"_qs, u"刷新"_qs};
        // "设置显示列" belongs to the list and is absent from both tree rows.
        QTest::newRow("list, level 2")
            << false << 2 << head + photo + QStringList {u"设置显示列"_qs, u"属性"_qs, u"刷新"_qs};
        QTest::newRow("tree, level 1")
            << true << 1
            << head + QStringList {u"自动回位"_qs, u"限速设置"_qs} + photo
                + QStringList {u"显示车辆"_qs, u"设置监控车辆"_qs, u"添加单位"_qs, u"添加车辆"_qs,
                    u"用户管理"_qs, u"属性"_qs, u"刷新"_qs};
        // Compared with level 1, the tree at level 3 also loses "添加单位", "添加车辆" and "用户管理".
        QTest::newRow("tree, level 3") << true << 3
                                       << head + photo
                + QStringList {u"显示车辆"_qs, u"设置监控车辆"_qs, u"属性"_qs, u"刷新"_qs};
    }
    void popupEntries()
    {
        QFETCH(bool, fromTree);
        QFETCH(int, level);
        QFETCH(QStringList, visible);
        FleetPopupMenu &menu = *fleetViews(main)->popupMenu();
        menu.prepare(fromTree ? FleetPopupMenu::FromTree : FleetPopupMenu::FromList, level);
        QCOMPARE(menu.visibleEntries(), visible);
        // Opening again from the other side and another level resets the entries.
        menu.prepare(
            fromTree ? FleetPopupMenu::FromList : FleetPopupMenu::FromTree, level == 1 ? 0 : 1);
        // For "list, level 2" the call before this one was the tree at level 1, which shows more
        // entries. Going back must hide those again, so prepare() has to set both states and not
        // just reveal entries.
        menu.prepare(fromTree ? FleetPopupMenu::FromTree : FleetPopupMenu::FromList, level);
        QCOMPARE(menu.visibleEntries(), visible);
        // Separators stand where they stood: after "取消跟踪", "设置显示列" and "属性".
        QStringList sections {QString()};
        // actions() returns hidden entries as well, so this split is the same for every level and
        // side. Three separators give four sections.
        for (QAction *a : menu.actions()) {
            if (a->isSeparator())
                sections << QString();
            else
                sections.last() += a->text() + u' ';
        }
        QCOMPARE(sections.size(), 4);
        // A space follows each caption in a section, so it is part of the expected ending.
        QVERIFY(sections[0].endsWith(u"取消跟踪 "_qs));
        QVERIFY(sections[1].endsWith(u"设置显示列 "_qs));
        QVERIFY(sections[2].endsWith(u"属性 "_qs));
        QCOMPARE(sections[3], u"刷新 "_qs);
    }

    void layout()
    {
        QCOMPARE(main->windowTitle(), u"Quenmark---北斗车辆监控管理信息系统"_qs);
        // "关  闭" has two spaces inside; the caption has to match exactly here and wherever an
        // action is looked up by it.
        const QStringList captions {u"统计查询"_qs, u"车辆定位"_qs, u"车辆跟踪"_qs, u"抓拍图像"_qs,
            u"语音调度"_qs, u"区域查车"_qs, u"解除警情"_qs, u"系统设置"_qs, u"切换用户"_qs,
            u"关  闭"_qs, u"更换外观"_qs, u"切换地图"_qs, u"围栏管理"_qs};
        QStringList got;
        for (QAction *a : mainToolBar(main)->actions())
            got << a->text();
        QCOMPARE(got, captions);
        const auto tabs = [](QTabWidget *w) {
            QStringList t;
            for (int i = 0; i < w->count(); ++i)
                t << w->tabText(i);
            return t;
        };
        QCOMPARE(tabs(main->findChild<QTabWidget *>(u"sideTabs"_qs)),
            (QStringList {u"分组"_qs, u"功能选项"_qs, u"城市地图"_qs}));
        QCOMPARE(tabs(main->findChild<QTabWidget *>(u"bottomTabs"_qs)),
            (QStringList {
                u"车辆监控"_qs, u"报警监控"_qs, u"图片监控"_qs, u"日志监控"_qs, u"司机信息"_qs}));
        QVERIFY(groupPage(main) && monitorPage(main) && cityPage(main));
        QCOMPARE(logRichEdit(main)->objectName(), u"logRichEdit"_qs);
        QCOMPARE(driverMemo(main)->objectName(), u"mmo1"_qs);
        // Showing the window sets the picture size box, so its current text is read only
        // afterwards.
        main->show();
        QCOMPARE(pictureSizeBox(main)->currentText(), u"大"_qs);
        QCOMPARE(pictureSizeBox(main)->count(), 4);
    }

    void startupPlacesFleetAndMapParts()
    {
        const QString dir = tmp->path() + u'/';
        // The temporary folder began empty, so these files are there because starting the session
        // and the window put them there.
        QVERIFY(QFile::exists(dir + u"res/map/51map.htm"_qs));
        QVERIFY(QFile::exists(dir + u"res/map/mapres/images/car2/car0.png"_qs));
        QVERIFY(QFile::exists(dir + u"res/map/mapres/images/car2/alarm.gif"_qs));
        QVERIFY(main->session().offsetConverter()
            && main->session().offsetConverter()->recordCount() > 0);
        // Checks placement, not just existence: a panel that was created but never put into its
        // tab page would fail.
        QVERIFY(monitorPage(main)->isAncestorOf(fleetViews(main)->listPanel()));
        QVERIFY(groupPage(main)->isAncestorOf(fleetViews(main)->treePanel()));
        QVERIFY(cityPage(main)->isAncestorOf(cityPanel(main)));
        QVERIFY(cityPanel(main)->treeView()->model()->rowCount() > 0);
        main->show();
        // The filter box gets its starting choice when the window is shown.
        QCOMPARE(fleetViews(main)->listPanel()->stateBox()->currentText(), u"忽略过滤"_qs);
    }

    // A restore from the task bar keeps what the operator chose; a real showing (a login)
    // resets the boxes, and the list follows the filter box.
    void restoreKeepsPictureSizeAndFilter()
    {
        FleetModel *fleet = main->session().fleet();
        fleet->setLoggedIn(true);
        fleet->lines().applyVehicleInfo(
            fixture::vline(u"G1"_qs, u"一队"_qs, u"V1"_qs, u"京A1"_qs, u"D1"_qs));
        // One hour back is old enough for the second vehicle to fall outside "在线车辆": the filtered
        // list has 1 row and the unfiltered one 2.
        const QString old = fixture::stamp(QDateTime::currentDateTime().addSecs(-3600));
        fleet->lines().applyVehicleInfo(
            fixture::vline(u"G1"_qs, u"一队"_qs, u"V2"_qs, u"京A2"_qs, u"D2"_qs, {{7, old}}));
        fleet->endOfList();
        VehicleListPanel *list = fleetViews(main)->listPanel();
        main->show();
        // The window must really be on screen before it is minimized and restored.
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        pictureSizeBox(main)->setCurrentIndex(0);
        list->stateBox()->setCurrentIndex(0);
        // Setting the index from code doesn't emit activated(), which QComboBox sends for a choice
        // by the user, so it is emitted by hand to make the list filter.
        Q_EMIT list->stateBox()->activated(0);
        QCOMPARE(list->model()->rowCount(), 1);

        main->setWindowState(Qt::WindowMinimized);
        main->setWindowState(Qt::WindowNoState);
        QCOMPARE(pictureSizeBox(main)->currentText(), u"小"_qs);
        QCOMPARE(list->stateBox()->currentText(), u"在线车辆"_qs);
        QCOMPARE(list->model()->rowCount(), 1);

        // Hiding and showing is the real showing: both boxes go back to their defaults and the
        // second vehicle returns to the list.
        main->hide();
        main->show();
        QCOMPARE(pictureSizeBox(main)->currentText(), u"大"_qs);
        QCOMPARE(list->stateBox()->currentText(), u"忽略过滤"_qs);
        QCOMPARE(list->model()->rowCount(), 2);
    }

    void columnLayoutRestoredAndSavedAtExit()
    {
        main.reset();
        const QString dir = tmp->path() + u'/';
        {
            // The store lives in its own block, so it is gone before the new session is built on
            // the same folder.
            ConfigStore config(dir);
            config.write(u"HeaderColumns"_qs, u"1,1,1,1,1,1,0,"_qs); // column 4 shown, 6 hidden
            // Entry 4 is empty and entry 5 is 333. The 9s in entries 0 to 3 are there to be
            // ignored: column 0 is still 120 wide below.
            config.write(u"gpsgridwidth"_qs, u"9,9,9,9,,333,"_qs);
        }
        main.reset();
        session = std::make_unique<Session>(dir);
        main = std::make_unique<MainWindow>(*session);
        QTableView *view = fleetViews(main)->listPanel()->gpslistview();
        QVERIFY(!view->isColumnHidden(4));
        QVERIFY(view->isColumnHidden(6));
        QCOMPARE(view->columnWidth(5), 333);
        QCOMPARE(view->columnWidth(0), 120); // columns 0 to 3 keep their built-in widths
        // Changed after the start, so the value found later must have been written by closing the
        // window.
        view->setColumnWidth(8, 77);
        main->setExitConfirmed(false);
        main->close();
        // A new store reads the folder again, which shows that the layout was written out and not
        // merely kept in the session.
        const QStringList widths = ConfigStore(dir).read(u"gpsgridwidth"_qs).split(u',');
        QCOMPARE(widths.value(8), u"77"_qs);
        // split() keeps the empty piece after the last comma, hence 27 parts for 26 entries.
        QCOMPARE(widths.size(), 27); // 26 entries, each followed by a comma
        QVERIFY(!ConfigStore(dir).read(u"gpsgridpos"_qs).isEmpty());
    }

    void optionBoxesWriteTheirKeys_data()
    {
        // The row's name doubles as the check box's caption, so the column needs to hold only the
        // configuration key.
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
            // The data tag is a UTF-8 char string and has to be decoded before it is compared with
            // the caption.
            if (b->text() == QString::fromUtf8(QTest::currentDataTag()))
                box = b;
        }
        QVERIFY(box);
        // Toggled twice, so both "1" and "0" are seen being written whatever the starting state
        // was, and the box ends as it began.
        box->setChecked(!box->isChecked());
        QCOMPARE(main->session().config().read(key), box->isChecked() ? u"1"_qs : u"0"_qs);
        box->setChecked(!box->isChecked());
        QCOMPARE(main->session().config().read(key), box->isChecked() ? u"1"_qs : u"0"_qs);
    }

    void notifyWritesTimedLogLines()
    {
        notifier(main)->notify(u"提示"_qs, u"车辆：苏A1;设置成功"_qs);
        const QString text = logRichEdit(main)->toPlainText();
        // Anchored at both ends, the pattern takes the whole log: one line with the time, a space
        // and the text. The title "提示" doesn't go into it.
        QVERIFY2(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d 车辆：苏A1;设置成功$"_qs)
                     .match(text)
                     .hasMatch(),
            qPrintable(text));
    }

    void logIsEmptiedBeyondLimit()
    {
        Notifier *n = notifier(main);
        // The first line fills the empty document's only block, so this many appends give as many
        // blocks, 1000.
        for (int i = 0; i < Notifier::MaxLogLines; ++i)
            n->appendLog(QString::number(i));
        QCOMPARE(logRichEdit(main)->document()->blockCount(), 1000);
        n->appendLog(u"x"_qs); // 1000 lines: not more than the limit yet
        QCOMPARE(logRichEdit(main)->document()->blockCount(), 1001);
        // The length is tested before the new line is added. At 1000 lines "x" still went in and
        // made 1001; now 1001 exceeds the limit, so the log is emptied and "after" becomes its
        // only line.
        n->notify(u"提示"_qs, u"after"_qs);
        QCOMPARE(logRichEdit(main)->document()->blockCount(), 1);
        QVERIFY(logRichEdit(main)->toPlainText().endsWith(u" after"_qs));
    }

    void desktopAlertOnlyWhenChecked()
    {
        popupPromptBox(main)->setChecked(false);
        notifier(main)->notify(u"提示"_qs, u"one"_qs);
        // The alert may not have been created yet, so null is accepted as well as hidden.
        QVERIFY(!notifier(main)->alert() || !notifier(main)->alert()->isVisible());
        popupPromptBox(main)->setChecked(true);
        QCOMPARE(main->session().config().read(u"showdlg"_qs), u"1"_qs);
        // The text mixes a tag to be escaped with a line break to be kept: "<b>" comes out as
        // "&lt;b&gt;" while "<br>" stays.
        notifier(main)->notify(u"提示"_qs, u"a<b>c<br>d"_qs);
        DesktopAlert *alert = notifier(main)->alert();
        QVERIFY(alert && alert->isVisible());
        // Markup from the service is shown as text; only the line breaks are kept.
        QVERIFY(alert->messageText().endsWith(u" a&lt;b&gt;c<br>d"_qs));
        QVERIFY(alert->messageText().startsWith(u"<br><br>    "_qs));
        QVERIFY(alert->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(alert->windowFlags() & Qt::FramelessWindowHint);
        // A short stay lets the test watch the alert close by itself without a long wait.
        alert->setStayMs(50);
        alert->showMessage(u"short"_qs);
        QTRY_VERIFY(!alert->isVisible());
        // Unchecking stops the alerts at once.
        popupPromptBox(main)->setChecked(false);
        // The alert object from before still exists; a notification with the box unchecked must
        // not show it again.
        notifier(main)->notify(u"提示"_qs, u"two"_qs);
        QVERIFY(!alert->isVisible());
        QCOMPARE(main->session().config().read(u"showdlg"_qs), u"0"_qs);
    }

    void showdlgRestoredAtStart()
    {
        popupPromptBox(main)->setChecked(true);
        main.reset();
        main.reset();
        // The same folder with a new session: the checked state can only come back through the
        // saved configuration.
        session = std::make_unique<Session>(tmp->path() + u'/');
        main = std::make_unique<MainWindow>(*session);
        QVERIFY(popupPromptBox(main)->isChecked());
        // The box and the notifier are checked separately, because restoring the box alone would
        // not bring the alerts back.
        QVERIFY(notifier(main)->popupEnabled());
        popupPromptBox(main)->setChecked(false);
    }

    void statusFromDispatcher()
    {
        // Lines are handed straight to the dispatcher, so no connection is needed. "SC_OK" ends in
        // the status panel, "CS_CONTEST" in the log.
        main->session().dispatcher()->handleLine(u"SC_OK"_qs);
        QCOMPARE(statusPanel(main)->text(), u"状态：正常"_qs);
        main->session().dispatcher()->handleLine(u"CS_CONTEST"_qs);
        QVERIFY(logRichEdit(main)->toPlainText().endsWith(u" 链路保持应答"_qs));
    }

    void settingsDialogWritesOnOk()
    {
        ServerAddressDialog dialog(main->session());
        dialog.show();
        // The spaces around the address are deliberate: the stored value must be trimmed.
        dialog.addressEdit()->setText(u" 10.2.3.4 "_qs);
        dialog.monitorPortEdit()->setText(u"7200"_qs);
        dialog.queryPortEdit()->setText(u"30002"_qs);
        dialog.okClick();
        QCOMPARE(main->session().config().read(u"serverip"_qs), u"10.2.3.4"_qs);
        QCOMPARE(main->session().config().read(u"serverport"_qs), u"7200"_qs);
        QCOMPARE(main->session().config().read(u"dbserverport"_qs), u"30002"_qs);
        // Nothing in the test touches this setting, yet confirming the dialog writes it too.
        QCOMPARE(main->session().config().read(u"nettype"_qs), u"0"_qs);
        // Shown again: the saved values, and "取消" writes nothing.
        ServerAddressDialog again(main->session());
        again.show();
        QCOMPARE(again.addressEdit()->text(), u"10.2.3.4"_qs);
        again.addressEdit()->setText(u"9.9.9.9"_qs);
        again.reject();
        QCOMPARE(main->session().config().read(u"serverip"_qs), u"10.2.3.4"_qs);
        // The next login uses them.
        main->session().reloadServerSettings();
        // Reloading carries the saved settings into the session's state, where the port is a
        // number and no longer text.
        QCOMPARE(main->session().state().serverAddress, u"10.2.3.4"_qs);
        QCOMPARE(main->session().state().monitorPort, 7200);
    }

    void upgradeStartsTheUpdaterWhenPresent()
    {
        LoginWindow login(main->session());
        const QString marker = tmp->path() + u"/started.txt"_qs;
        login.upgradeClick(); // no updater: nothing happens
        // That nothing happens can't be polled for, so a fixed pause gives a wrongly started
        // program time to leave its marker.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(marker));
        const QString updater = tmp->path() + u'/' + platform::programFileName(u"Update"_qs);
        QFile f(updater);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A small shell script takes the updater's place. printf repeats its format for each
        // argument, so the arguments A and B would leave "A|B|" in the marker file.
        f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"" + marker.toUtf8() + "\"\n");
        f.close();
        // Without the execute permission the system would refuse to start the script.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        login.upgradeClick();
        // Returns an empty text both while the file is missing and while it is still empty,
        // because the shell creates it before printf writes.
        const auto written = [&] {
            QFile m(marker);
            return m.open(QIODevice::ReadOnly) ? QString::fromUtf8(m.readAll()) : QString();
        };
        // The script runs as a process of its own, so its result is waited for.
        QTRY_VERIFY(!written().isEmpty());
        // The closing bar after each argument makes the comparison exact: the updater gets two
        // arguments, the upload address and then the program's own file name.
        QCOMPARE(written(),
            main->session().state().uploadUrl + u'|' + platform::programFileName(u"Rovlane"_qs)
                + u'|');
        QFile::remove(updater);
    }

    void screenshot()
    {
        main->resize(1359, 720);
        main->show();
        logRichEdit(main)->appendPlainText(u"10:00:00 链路保持应答"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        const QString out = qEnvironmentVariable("ROVLANE_SHOT_DIR");
        // Without the variable the test ends here, having checked only that the window comes up;
        // pictures are taken on request.
        if (out.isEmpty())
            return;
        QVERIFY(main->grab().save(out + u"/mainwindow.png"_qs));
        // Tab 1 is "功能选项", the page with the option boxes.
        main->findChild<QTabWidget *>(u"sideTabs"_qs)->setCurrentIndex(1);
        QVERIFY(main->grab().save(out + u"/options.png"_qs));
        LoginWindow login(main->session());
        login.show();
        QVERIFY(login.grab().save(out + u"/login.png"_qs));
        SplashWindow welcome;
        welcome.show();
        QVERIFY(welcome.grab().save(out + u"/welcome.png"_qs));
        ServerAddressDialog settings(main->session());
        settings.show();
        QVERIFY(settings.grab().save(out + u"/settings.png"_qs));
        MacRegistrationDialog mac(main->session());
        mac.show();
        QVERIFY(mac.grab().save(out + u"/mac.png"_qs));
        notifier(main)->alert();
        DesktopAlert alert;
        // The text is given in the finished form the notifier produces, with two line breaks and
        // four spaces in front, because the alert is used directly here.
        alert.showMessage(u"<br><br>    10:00:00 车辆：苏A12345;设置成功"_qs);
        QVERIFY(alert.grab().save(out + u"/alert.png"_qs));
    }
};

// Creates the QApplication that the widgets and qApp need, then runs the tests. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"

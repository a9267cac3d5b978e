// The terminal commands on their own: a fleet, its views and the places the main window would
// offer, the lines caught as they go out.
#include "../fleet/fleetfixture.h"
#include "commands/commandlines.h"
#include "commands/trackingset.h"
#include "commands/ui/vehiclecommands.h"
#include "fleet/ui/fleetpopupmenu.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/notifysink.h"
#include "widgets/actionregistry.h"

#include <QTest>
#include <QToolBar>
#include <QWidget>

namespace {
struct Notices : NotifySink
{
    QStringList texts;
    void notify(const QString &title, const QString &text) override
    {
        texts << title + u':' + text;
    }
    void appendLog(const QString &) override { }
};

struct Commands
{
    FleetModel fleet;
    FleetViews views {&fleet};
    QWidget window;
    QToolBar bar;
    ToolBarHost host {&bar};
    ActionRegistry actions;
    Notices notices;
    QStringList events; // lines sent and marks, in order
    VehicleCommands commands {[this](const QString &line) {
                                  events << line;
                                  return true;
                              },
        notices, TextCipher(), QString(), &views, &window};

    Commands()
    {
        actions.offer(ActionPlace::MainToolBar, &host);
        actions.offer(ActionPlace::FleetPopup, views.popupMenu());
        commands.registerActions(actions);
        fleet.setLoggedIn(true);
        for (const char *d : {"D1", "D2", "D3"}) {
            const QString dev = QString::fromLatin1(d);
            fleet.lines().applyVehicleInfo(
                fixture::vline(u"G1"_qs, u"一队"_qs, u"V"_qs + dev, u"P"_qs + dev, dev));
        }
        fleet.endOfList();
    }
    void check(const char *device)
    {
        GroupTreeModel *tree = views.treeModel();
        tree->setData(tree->indexOf(fleet.treeVehicleById(u"V"_qs + QLatin1String(device))),
            Qt::Checked, Qt::CheckStateRole);
    }
};
} // namespace

class tst_VehicleCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // What the commands put on the toolbar and in the pop-up menu, in order, without a window
    // that knows them.
    void registersItsEntries()
    {
        Commands c;
        QStringList buttons;
        for (QAction *a : c.bar.actions())
            buttons << a->text();
        QCOMPARE(buttons,
            (QStringList {u"车辆定位"_qs, u"车辆跟踪"_qs, u"语音调度"_qs, u"解除警情"_qs}));
        FleetPopupMenu *menu = c.views.popupMenu();
        menu->prepare(FleetPopupMenu::FromTree, 2);
        QCOMPARE(menu->visibleEntries(),
            (QStringList {u"参数查询"_qs, u"报警参数设置"_qs, u"疲劳驾驶设置"_qs,
                u"夜间限速设置"_qs, u"夜间禁行设置"_qs, u"自动拍照设置"_qs, u"语音调度"_qs,
                u"跟踪"_qs, u"取消跟踪"_qs}));
        menu->prepare(FleetPopupMenu::FromList, 1);
        QVERIFY(menu->visibleEntries().contains(u"自动回位"_qs));
        QVERIFY(menu->visibleEntries().contains(u"限速设置"_qs));
    }

    // The answer to "参数查询" is matched by the pending mark alone: it is set before the line.
    void parameterQueryMarksItsAnswerFirst()
    {
        Commands c;
        QObject::connect(&c.commands, &VehicleCommands::parameterQueryStarted, &c.window,
            [&c] { c.events << u"pending"_qs; });
        c.views.listPanel()->selectVehicle(c.fleet.vehicleByDevice(u"D2"_qs));
        c.views.runMenuEntry(u"参数查询"_qs, false);
        QCOMPARE(c.events, (QStringList {u"pending"_qs, commandlines::queryPar(u"D2"_qs)}));
    }

    // "跟踪" over the tree follows the checked vehicles, over the list the focused row; the
    // toolbar's "车辆定位" asks the focused row for its position.
    void entriesWorkOnWhereTheMenuOpened()
    {
        Commands c;
        c.check("D1");
        c.check("D3");
        c.views.listPanel()->selectVehicle(c.fleet.vehicleByDevice(u"D2"_qs));
        TrackingSet *tracking = c.commands.trackingSet();
        c.views.runMenuEntry(u"跟踪"_qs, true);
        QCOMPARE(tracking->text(), TrackingSet::selectionText({u"D1"_qs, u"D3"_qs}));
        c.views.runMenuEntry(u"跟踪"_qs, false);
        QCOMPARE(tracking->text(), u"D2"_qs);
        c.views.runMenuEntry(u"取消跟踪"_qs, true);
        QVERIFY(tracking->text().isEmpty());
        c.actions.action(u"commands.locate")->trigger();
        QCOMPARE(c.events, QStringList {commandlines::getDistance(u"D2"_qs)});
        QCOMPARE(c.notices.texts.last(),
            u"提示:"_qs + commandlines::successText(u"PD2"_qs, u",定位、查询里程命令发送成功"_qs));
    }
};

QTEST_MAIN(tst_VehicleCommands)
#include "tst_vehiclecommands.moc"

/*
 * Drives the vehicle list, the group tree, the pop-up menu and the column chooser much as a user
 * would and checks what they show, select, write out and report. Most tests build a Views, which
 * ties one FleetModel to its views and puts a model tester on both item models; vehicles then
 * enter as text lines through the fleet, not through the models. endOfList or flushChanges comes
 * before checks that read the unit choices or the search items. Signals are counted with spies, so
 * an action that runs twice fails as well as one that is lost.
 */
#include "core/gbk.h"
#include "fleet/ui/columnsetupdialog.h"
#include "fleet/ui/drivermemo.h"
#include "fleet/ui/fleetdelegates.h"
#include "fleet/ui/fleetpopupmenu.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/grouptreepanel.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "fleet/ui/vehiclelistview.h"
#include "fleetfixture.h"
#include "widgets/actionregistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

using namespace fixture;
using namespace vehiclecolumns;

namespace {
// Member order matters: views is given the address of fleet, and the testers are given models that
// views hands out, so each is built after what it needs and destroyed before it.
struct Views
{
    FleetModel fleet;
    FleetViews views {&fleet};
    ActionRegistry actions;
    QAbstractItemModelTester listTester {
        views.listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester treeTester {
        views.treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    Views()
    {
        // The pop-up menu as the main window offers it, with the fleet's own entries.
        actions.offer(ActionPlace::FleetPopup, views.popupMenu());
        views.addMenuEntries(actions);
        fleet.setLoggedIn(true);
        list()->resize(1300, 400);
        tree()->resize(272, 400);
    }
    VehicleListPanel *list() const { return views.listPanel(); }
    GroupTreePanel *tree() const { return views.treePanel(); }
    VehicleListView *view() const { return views.listPanel()->gpslistview(); }
    VehicleListModel *model() const { return views.listModel(); }
    // Device numbers of the rows as the list shows them, top to bottom; hidden vehicles are
    // missing, so this checks filters as well as sorting.
    QStringList order() const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->vehicleAt(r)->deviceNo;
        return out;
    }
    // Clicks the middle of the section, since a press near an edge would start a resize instead.
    // The position is taken in viewport terms, so it follows scrolling and moved columns.
    void clickHeader(int column)
    {
        QHeaderView *h = view()->horizontalHeader();
        const QPoint p(
            h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
    // o maps a value's position in the vehicle line to its text: 0 is the unit id, 2 the unit
    // name, 4 the plate. What is left out gets a default, so D1 becomes vehicle id VD1 with plate
    // PD1 in unit G1.
    void add(const QString &dev, QMap<int, QString> o)
    {
        const QString gid = o.value(0, QStringLiteral("G1"));
        fleet.lines().applyVehicleInfo(vline(gid, o.value(2, QStringLiteral("甲")),
            QStringLiteral("V") + dev, o.value(4, QStringLiteral("P") + dev), dev, o));
    }
};
// A feature's pop-up entry: what reached it, in order.
struct MenuFeature : QObject
{
    QList<FleetMenuRequest> requests;

    QAction *add(Views &v, const QString &id, const QString &caption, int section = 0,
        const QString &menu = {})
    {
        // The request is read from the views when the entry is triggered, not when it is added, so
        // it reflects the selection at that time. The lambda refers to v, which must still exist
        // at the last trigger.
        return v.actions.add({.id = id,
                                 .caption = caption,
                                 .place = ActionPlace::FleetPopup,
                                 .section = section,
                                 .menu = menu},
            this, [this, &v] { requests.append(v.views.menuRequest()); });
    }
};
} // namespace

class TestFleetViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void driverMemoEmptiedAbove1000();
    void defaultLayout();
    void headerSorting_data();
    void headerSorting();
    void sortingIsStable();
    void filters();
    void staleRowTurnsOfflineWhenPainted();
    void showCheckedVehicles();
    void quickSearchWrapsAround();
    void quickSearchFromItemUsesPlate();
    void typingMovesToQuickSearch();
    void selectionInStep();
    void paintingColours();
    void exportBytes();
    void csvFileName_data();
    void csvFileName();
    void columnLayoutRoundTrip();
    void menuEntriesCarryTheirIds();
    void columnLayoutStoredValues();
    void columnChooser();
    void popupCommands();
    void searchItemsKeepTyping();
    void toolbarCommands();
    void treePanelLayout();
    void treeCheckByMouseAndKey();
    void deepChainInTheTree();
    void serialColumnStaysPut();
    void searchBoxFiltersItems();
    void screenshots();
};

void TestFleetViews::defaultLayout()
{
    Views v;
    QHeaderView *h = v.view()->horizontalHeader();
    for (int c = 0; c < ColumnCount; ++c) {
        QCOMPARE(v.model()->headerData(c, Qt::Horizontal).toString(), caption(c));
        // visualIndex is the place on screen, c the column's fixed number in the model; the two
        // differ once columns are moved.
        QCOMPARE(h->visualIndex(c), defaultPosition(c));
        QCOMPARE(v.view()->isColumnHidden(c), !defaultVisible(c));
        // Asked of the panel, because a header reports a size of 0 for a hidden section.
        QCOMPARE(v.list()->columnWidth(c), defaultWidth(c));
        QCOMPARE(
            h->sectionResizeMode(c), fixedWidth(c) ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    QCOMPARE(h->visualIndex(SerialNo), 0);
    QCOMPARE(h->sectionSize(Plate), 120);
    QCOMPARE(v.model()->headerData(5, Qt::Horizontal, Qt::ToolTipRole).toString(),
        QStringLiteral("拖动可改变位置"));
    QCOMPARE(v.model()->headerData(11, Qt::Horizontal, Qt::ToolTipRole).toString(),
        QStringLiteral("绿行、红停、黄报警、灰离线"));
    QVERIFY(!v.model()->headerData(12, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(v.view()->verticalHeader()->defaultSectionSize(), 20);
    QCOMPARE(v.view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(v.view()->showGrid());
    QCOMPARE(v.view()->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(v.list()->stateBox()->currentText(), QStringLiteral("忽略过滤"));
    QCOMPARE(v.list()->unitBox()->currentText(), QStringLiteral("全部"));
    QVERIFY(v.tree()->groupcarlist()->isHeaderHidden());
}

// The clicks of a row are made one after the other on a fresh list. A second click on the same
// column turns the direction to descending.
void TestFleetViews::headerSorting_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QStringList>("order");
    // Added in the order D1..D4.
    QTest::newRow("place ascending") << QList<int> {Place} << QStringList {"D2", "D1", "D3", "D4"};
    // The places sort by pinyin, bao, fu, nan, not by code point, which would put 南 first. D1 and
    // D3 share a place and keep their order in both directions.
    QTest::newRow("place descending")
        << QList<int> {Place, Place} << QStringList {"D4", "D1", "D3", "D2"};
    // a2, B1, b4, C3; with case the capitals would come first and give D1, D3, D2, D4.
    QTest::newRow("plate without case")
        << QList<int> {Plate} << QStringList {"D2", "D1", "D4", "D3"};
    QTest::newRow("serial number does nothing")
        << QList<int> {SerialNo} << QStringList {"D1", "D2", "D3", "D4"};
    // The click on the serial number between the two does not reset anything, so the second click
    // on the place still turns it to descending.
    QTest::newRow("serial keeps direction")
        << QList<int> {Place, SerialNo, Place} << QStringList {"D4", "D1", "D3", "D2"};
    QTest::newRow("longitude leaves order")
        << QList<int> {Longitude} << QStringList {"D1", "D2", "D3", "D4"};
    // 5, 10, 10, 30; compared as text, 5 would come last.
    QTest::newRow("speed by value") << QList<int> {Speed} << QStringList {"D4", "D1", "D3", "D2"};
    QTest::newRow("mileage numbers")
        << QList<int> {Mileage} << QStringList {"D3", "D4", "D1", "D2"};
    // D2 and D4 have an empty value 23 and so no 4G mark, which ranks below a mark.
    QTest::newRow("4G greater") << QList<int> {Video4G} << QStringList {"D2", "D4", "D1", "D3"};
    QTest::newRow("time by value")
        << QList<int> {ReportTime} << QStringList {"D4", "D3", "D2", "D1"};
    QTest::newRow("cameras by value")
        << QList<int> {Cameras} << QStringList {"D3", "D1", "D2", "D4"};
    // Two clicks left the direction descending, and the change to the plate keeps it: C3, b4, B1,
    // a2.
    QTest::newRow("new column keeps direction")
        << QList<int> {Place, Place, Plate} << QStringList {"D3", "D4", "D1", "D2"};
}

void TestFleetViews::headerSorting()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, order);
    Views v;
    v.list()->show();
    // One reading of the clock for all four, so the report times stay exactly ten seconds apart.
    const QDateTime now = QDateTime::currentDateTime();
    v.add("D1", {{4, "B1"}, {8, "10"}, {10, "100"}, {11, "2"}, {7, stamp(now.addSecs(-10))}});
    v.add("D2",
        {{4, "a2"}, {8, "30"}, {10, "200"}, {11, "3"}, {23, ""}, {7, stamp(now.addSecs(-20))}});
    v.add("D3", {{4, "C3"}, {8, "10"}, {10, "20"}, {11, "1"}, {7, stamp(now.addSecs(-30))}});
    v.add(
        "D4", {{4, "b4"}, {8, "5"}, {10, "30"}, {11, "5"}, {23, ""}, {7, stamp(now.addSecs(-40))}});
    const char *places[] = {"福田", "宝安", "福田", "南山"};
    for (int i = 0; i < 4; ++i)
        v.fleet.lines().applyPlaceText(
            QStringLiteral("D%1,%2").arg(i + 1).arg(QString::fromUtf8(places[i])));
    for (const int c : clicks)
        v.clickHeader(c);
    QCOMPARE(v.order(), order);
}

void TestFleetViews::sortingIsStable()
{
    Views v;
    // Equal keys in both directions keep their previous order.
    for (int i = 0; i < 9; ++i)
        v.add(QString("D%1").arg(i), {{10, i % 3 ? "x" : "5"}, {2, i < 5 ? "乙" : "甲"}});
    const QStringList before = v.order();
    v.model()->headerClicked(Company);
    // 甲 sorts before 乙 by pinyin, jia before yi, so D5 to D8 move up as a block. Ranking by code
    // point would leave 乙 first.
    QCOMPARE(v.order(), (QStringList {"D5", "D6", "D7", "D8", "D0", "D1", "D2", "D3", "D4"}));
    v.model()->headerClicked(Company);
    // Descending is not a reversed list: the blocks change places while D0 to D4 and D5 to D8 keep
    // their own order.
    QCOMPARE(v.order(), (QStringList {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8"}));
    // Mileage texts that are not numbers compare equal to everything: nothing moves.
    v.model()->headerClicked(Mileage);
    QCOMPARE(v.order(), before);
}

void TestFleetViews::filters()
{
    Views v;
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    v.add("D1", {{0, "G1"}, {2, "甲"}});
    v.add("D2", {{0, "G2"}, {2, "乙"}, {7, stamp(old)}});
    v.add("D3", {{0, "G1"}, {2, "甲"}, {7, stamp(old)}});
    v.fleet.endOfList();
    QCOMPARE(v.list()->unitBox()->count(), 3);
    // setCurrentIndex does not emit activated, which stands for a choice by the user, so the
    // helper emits it itself.
    auto choose = [](QComboBox *box, const QString &text) {
        box->setCurrentIndex(box->findText(text));
        Q_EMIT box->activated(box->currentIndex());
    };
    choose(v.list()->unitBox(), "甲");
    QCOMPARE(v.model()->rowCount(), 2);
    // The two filters add up: 甲 leaves D1 and D3, and of these only D1 has a fresh report.
    choose(v.list()->stateBox(), "在线车辆");
    QCOMPARE(v.order(), QStringList {"D1"});
    choose(v.list()->stateBox(), "离线车辆");
    QCOMPARE(v.order(), QStringList {"D3"});
    choose(v.list()->unitBox(), "全部");
    QCOMPARE(v.model()->rowCount(), 2);
    choose(v.list()->stateBox(), "忽略过滤");
    QCOMPARE(v.model()->rowCount(), 3);
    // A unit gone from the box takes its filter with it.
    choose(v.list()->unitBox(), "甲");
    QCOMPARE(v.model()->rowCount(), 2);
    v.list()->setGroupChoices({"全部", "乙"});
    QCOMPARE(v.list()->unitBox()->currentText(), QStringLiteral("全部"));
    QCOMPARE(v.model()->rowCount(), 3);
    // Rows added later are shown whatever the filter.
    choose(v.list()->stateBox(), "离线车辆");
    v.fleet.lines().applyPosition(pline("N", "NEW"));
    QVERIFY(v.order().contains("NEW"));
}

void TestFleetViews::staleRowTurnsOfflineWhenPainted()
{
    Views v;
    v.list()->show();
    // 10 minutes and a few seconds: the list rule (rounded minutes) still says online.
    v.add("D1", {{7, stamp(QDateTime::currentDateTime().addSecs(-605))}});
    v.add("D2", {});
    QCOMPARE(v.fleet.vehicleByDevice(u"D1")->status, QStringLiteral("正常"));
    // Entry 0 keeps online rows. Set from code it emits no activated signal, so the filter is run
    // by hand.
    v.list()->stateBox()->setCurrentIndex(0);
    v.list()->applyFilter();
    QCOMPARE(v.model()->rowCount(), 2);
    // 605 seconds round to 10 minutes, which passes the list's rule; painting applies a stricter
    // one and writes the new status into the record, so a paint has to happen before the next
    // check.
    v.view()->grab(); // paint
    QCOMPARE(v.fleet.vehicleByDevice(u"D1")->status, QStringLiteral("离线"));
    QCOMPARE(v.fleet.vehicleByDevice(u"D2")->status, QStringLiteral("正常"));
    QCOMPARE(v.model()->rowCount(), 2); // hidden only when the filter runs again
    v.list()->applyFilter();
    QCOMPARE(v.order(), QStringList {"D2"});
}

void TestFleetViews::showCheckedVehicles()
{
    Views v;
    v.add("D1", {});
    v.add("D2", {});
    v.add("D3", {});
    v.fleet.endOfList();
    GroupTreeModel *tree = v.views.treeModel();
    tree->setData(tree->indexOf(v.fleet.treeVehicleById(u"VD2")), Qt::Checked, Qt::CheckStateRole);
    // The second argument tells where the menu was opened: true over the tree, false over the
    // list.
    v.views.runMenuEntry(QStringLiteral("设置监控车辆"), true);
    QCOMPARE(v.order(), QStringList {"D2"});
    tree->setData(
        tree->indexOf(v.fleet.treeVehicleById(u"VD2")), Qt::Unchecked, Qt::CheckStateRole);
    // With no vehicle checked the command shows the whole list instead of an empty one.
    v.views.showCheckedVehicles();
    QCOMPARE(v.model()->rowCount(), 3);
}

void TestFleetViews::quickSearchWrapsAround()
{
    Views v;
    v.add("D1", {{4, "粤A001"}});
    v.add("D2", {{4, "京B003"}});
    v.add("D3", {{4, "粤A002"}, {5, "77777"}});
    QSignalSpy found(v.list(), &VehicleListPanel::vehicleFound);
    // The key is trimmed and compared without case, so 粤a0 finds 粤A001 and 粤A002.
    v.list()->searchBox()->setEditText(QStringLiteral("  粤a0 "));
    QVERIFY(v.list()->quickSearch());
    QCOMPARE(v.list()->currentVehicle()->deviceNo, QStringLiteral("D1"));
    // Each search starts behind the current row, so a repeated search walks on from D1 to D3.
    QVERIFY(v.list()->quickSearch());
    QCOMPARE(v.list()->currentVehicle()->deviceNo, QStringLiteral("D3"));
    QVERIFY(v.list()->quickSearch()); // wraps from the last row
    QCOMPARE(v.list()->currentVehicle()->deviceNo, QStringLiteral("D1"));
    QCOMPARE(found.count(), 3);
    QCOMPARE(v.view()->selectionModel()->selectedRows().size(), 1);
    // SIM number and device number match too; no match changes nothing.
    v.list()->searchBox()->setEditText(QStringLiteral("7777"));
    QVERIFY(v.list()->quickSearch());
    QCOMPARE(v.list()->currentVehicle()->deviceNo, QStringLiteral("D3"));
    v.list()->searchBox()->setEditText(QStringLiteral("nothing"));
    QVERIFY(!v.list()->quickSearch());
    QCOMPARE(v.list()->currentVehicle()->deviceNo, QStringLiteral("D3"));
    // Only blanks stand before the comma, so the key is empty; an empty key finds nothing, though
    // it is part of every text.
    v.list()->searchBox()->setEditText(QStringLiteral(" , "));
    QVERIFY(!v.list()->quickSearch());
    // Three hits by plate and one by SIM number; the two failed searches announced nothing.
    QCOMPARE(found.count(), 4);
}

void TestFleetViews::quickSearchFromItemUsesPlate()
{
    // The part before the first comma, trimmed; a text without a comma is taken whole.
    QCOMPARE(VehicleListPanel::searchKey(" 粤A002 ,139,D3,v01"), QStringLiteral("粤A002"));
    QCOMPARE(VehicleListPanel::searchKey("plain"), QStringLiteral("plain"));
    Views v;
    v.add("D1", {{4, "粤A002X"}});
    v.add("D2", {{4, "粤A002"}});
    v.fleet.flushChanges();
    QCOMPARE(v.list()->searchBox()->count(), 2);
    // Picking an item searches for its plate part; Enter and the pick run one search.
    QSignalSpy found(v.list(), &VehicleListPanel::vehicleFound);
    // Both plates contain 粤A002, so the search from the top stops at D1, whichever of the two
    // items was picked.
    v.list()->searchBox()->setCurrentIndex(1);
    Q_EMIT v.list()->searchBox()->activated(1);
    Q_EMIT v.list()->searchBox()->lineEdit()->returnPressed();
    // The result may come only from the event loop, so it is waited for; the pause below gives a
    // second search the time to show itself.
    QTRY_COMPARE(found.count(), 1);
    QCOMPARE(v.list()->currentVehicle()->deviceNo, QStringLiteral("D1"));
    QTest::qWait(20);
    QCOMPARE(found.count(), 1);
}

void TestFleetViews::typingMovesToQuickSearch()
{
    Views v;
    v.add("D1", {});
    v.list()->show();
    QApplication::setActiveWindow(v.list());
    // Keyboard focus needs an active window; without the wait hasFocus would depend on the window
    // system's timing.
    QVERIFY(QTest::qWaitForWindowActive(v.list()));
    v.view()->setFocus();
    QTest::keyClick(v.view(), Qt::Key_K, {}, -1);
    QCOMPARE(v.list()->searchBox()->currentText(), QStringLiteral("k"));
    QVERIFY(v.list()->searchBox()->hasFocus() || v.list()->searchBox()->lineEdit()->hasFocus());
    // The cursor stands behind the letter, so the next key continues the word.
    QCOMPARE(v.list()->searchBox()->lineEdit()->cursorPosition(), 1);
    // Other keys stay with the list.
    v.view()->setFocus();
    QTest::keyClick(v.view(), Qt::Key_Down);
    QVERIFY(v.view()->hasFocus());
}

void TestFleetViews::selectionInStep()
{
    Views v;
    v.add("D1", {});
    v.add("D2", {});
    v.fleet.lines().applyPosition(pline("X", "D9")); // list only
    v.fleet.endOfList();
    // selected counts what the outside hears; the other two count moves inside each view. One step
    // each proves that the list and the tree, which follow one another, do not send a selection
    // back and forth.
    QSignalSpy selected(&v.views, &FleetViews::vehicleSelected);
    QSignalSpy treeChanged(
        v.tree()->groupcarlist()->selectionModel(), &QItemSelectionModel::currentChanged);
    QSignalSpy listChanged(v.view()->selectionModel(), &QItemSelectionModel::currentRowChanged);

    v.list()->selectVehicle(v.fleet.vehicleByDevice(u"D2"));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(v.tree()->currentNode(), v.fleet.treeVehicleById(u"VD2"));
    QCOMPARE(listChanged.count(), 1);
    QCOMPARE(treeChanged.count(), 1);

    v.tree()->selectNode(v.fleet.treeVehicleById(u"VD1"));
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.last()[0].toString(), QStringLiteral("D1"));
    QCOMPARE(v.list()->currentVehicle()->deviceNo, QStringLiteral("D1"));
    QCOMPARE(v.view()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(listChanged.count(), 2);
    QCOMPARE(treeChanged.count(), 2);

    // Group entries are ignored; a list-only vehicle leaves the tree alone.
    v.tree()->selectNode(v.fleet.groupById(u"G1"));
    QCOMPARE(selected.count(), 2);
    QCOMPARE(v.list()->currentVehicle()->deviceNo, QStringLiteral("D1"));
    // D9 has no tree entry, so the tree stays on G1 from the step before.
    v.list()->selectVehicle(v.fleet.vehicleByDevice(u"D9"));
    QCOMPARE(selected.count(), 3);
    QCOMPARE(v.tree()->currentNode(), v.fleet.groupById(u"G1"));
}

void TestFleetViews::paintingColours()
{
    Views v;
    v.list()->show();
    v.add("D1", {});
    v.add("D2", {{7, stamp(QDateTime::currentDateTime().addSecs(-3600))}});
    v.add("D3", {});
    v.fleet.lines().applyPosition(pline("P", "D3", {{9, "超速报警"}}));
    v.list()->selectVehicle(v.fleet.vehicleByDevice(u"D1"));
    // Makes Place the current cell of the selected row, because its text is coloured unlike that
    // of its neighbours.
    v.view()->setCurrentIndex(v.model()->index(0, Place));
    QStyleOptionViewItem opt;
    opt.widget = v.view();
    opt.palette = v.view()->palette();
    const QPalette &pal = opt.palette;
    QCOMPARE(VehicleListDelegate::background(opt, v.model()->index(0, 0)),
        pal.color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(VehicleListDelegate::background(opt, v.model()->index(1, 0)),
        pal.color(QPalette::ToolTipBase));
    QCOMPARE(
        VehicleListDelegate::background(opt, v.model()->index(2, 0)), pal.color(QPalette::Base));
    QCOMPARE(VehicleListDelegate::textColour(opt, v.model()->index(0, 0)), QColor(Qt::red));
    const QColor bg = pal.color(QPalette::Active, QPalette::Highlight);
    // The current cell takes the inverse of the highlight: on (48, 140, 198) the text would be
    // (207, 115, 57).
    QCOMPARE(VehicleListDelegate::textColour(opt, v.model()->index(0, Place)),
        QColor(255 - bg.red(), 255 - bg.green(), 255 - bg.blue()));
    QCOMPARE(
        VehicleListDelegate::textColour(opt, v.model()->index(1, 0)), VehicleListModel::skyBlue);
    // The dot tells the state: dark green for online, sky blue for offline and yellow for an
    // alarm.
    QCOMPARE(v.model()->index(0, SerialNo).data(VehicleListModel::StatusDotRole).value<QColor>(),
        QColor(0, 128, 0));
    QCOMPARE(v.model()->index(1, SerialNo).data(VehicleListModel::StatusDotRole).value<QColor>(),
        VehicleListModel::skyBlue);
    QCOMPARE(v.model()->index(2, SerialNo).data(VehicleListModel::StatusDotRole).value<QColor>(),
        QColor(255, 255, 0));
    QCOMPARE(v.model()->index(2, SerialNo).data().toString(), QStringLiteral("3"));
    QCOMPARE(v.model()->index(2, Alarm).data().toString(), QStringLiteral("超速报警"));
    QCOMPARE(v.model()->index(1, Alarm).data().toString(), QStringLiteral("正常"));
    // Tree: online green, offline sky blue.
    GroupTreeModel *tree = v.views.treeModel();
    QCOMPARE(
        tree->indexOf(v.fleet.treeVehicleById(u"VD2")).data(Qt::ForegroundRole).value<QColor>(),
        VehicleListModel::skyBlue);
    QVERIFY(tree->indexOf(v.fleet.treeVehicleById(u"VD1")).data(Qt::ForegroundRole).value<QColor>()
        != VehicleListModel::skyBlue);
}

void TestFleetViews::exportBytes()
{
    Views v;
    v.add("D1", {{7, "2024-05-01_10:20:30"}, {4, "粤B\"1"}, {21, "1"}, {23, ""}});
    // The position line comes later and wins: the export shows 10:20:31, not the 10:20:30 of the
    // vehicle line.
    v.fleet.lines().applyPosition(
        pline("x", "D1", {{2, "2024-05-01_10:20:31"}, {3, "113.25"}, {4, "22.5"}}));
    v.add("D2", {{21, "2"}, {7, "2024-05-01_10:00:00"}, {13, "113"}, {14, "22"}, {12, "司机"}});
    v.list()->stateBox()->setCurrentIndex(1); // hides both: the export still has them
    v.list()->applyFilter();
    // A hidden column is still exported, as the expected rows show.
    v.view()->setColumnHidden(Place, true);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    QVERIFY(v.list()->writeCsv(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Header cells stand in plain quotes, data cells get a blank on both sides inside them, and
    // each line ends with a comma before its line break.
    QString expected = QStringLiteral(
        "\"车牌\",\"更新时间\",\"状态\",\"警情\",\"Acc状态\",\"位置\",\"公司\",\"驾驶员信息\","
        "\"摄像头\",\"速度\","
        "\"方向\",\"序号\",\"里程\",\"卡号\",\"设备号\",\"车主姓名\",\"车主电话\",\"东经\","
        "\"北纬\",\"当前驾驶员\","
        "\"限速\",\"线路\",\"运输类型\",\"4G标识\",\"安装日期\",\"道路信息\",\r\n");
    auto row = [](const QStringList &cells) {
        QString s;
        for (const QString &c : cells)
            s += QStringLiteral("\" ") + c + QStringLiteral(" \",");
        return s + QStringLiteral("\r\n");
    };
    expected += row({"粤B\"1", "2024-05-01 10:20:31", "正常", "正常", "ACC开;定位", "福田区", "甲",
        "张三 A照", "2", "40.50", "180", "1", "2000", "13900000000", "D1", "王五", "13800138000",
        "113.25", "22.5", "李四", "80", "R1", "客运", "", "2020-01-01", "深南大道"});
    // D2 had no position line: its coordinates come from values 13 and 14 of the vehicle line.
    expected += row({"PD2", "2024-05-01 10:00:00", "离线", "正常", "", "", "甲", "司机", "2",
        "12.50", "90", "2", "1000", "13900000000", "D2", "王五", "13800138000", "113", "22", "李四",
        "80", "R1", "货运", "4G", "2020-01-01", ""});
    // Compared cell by cell first, so a failure shows the one cell that differs; the comparison of
    // all bytes further down would not.
    const QStringList got = gbk::decode(bytes).split(QStringLiteral("\r\n"));
    const QStringList want = expected.split(QStringLiteral("\r\n"));
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        const QStringList g = got[i].split(u',');
        const QStringList w = want[i].split(u',');
        // Bounded by the shorter line, so a missing cell does not run off the end but fails the
        // count below.
        for (qsizetype k = 0; k < qMin(g.size(), w.size()); ++k)
            QCOMPARE(g[k], w[k]);
        QCOMPARE(g.size(), w.size());
    }
    QCOMPARE(bytes, gbk::encode(expected));
    // Checks literal bytes, because an error in the GBK encoder could be on both sides of the
    // comparison above.
    QVERIFY(bytes.contains("\xb3\xb5\xc5\xc6")); // "车牌" in GBK
}

// The extension is added unless the name already ends in it, in capitals or not; another one such
// as .txt stays part of the name.
void TestFleetViews::csvFileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("name");
    QTest::newRow("no extension") << "/tmp/a"
                                  << "/tmp/a.csv";
    QTest::newRow("csv") << "/tmp/a.csv"
                         << "/tmp/a.csv";
    QTest::newRow("upper case") << "/tmp/a.CSV"
                                << "/tmp/a.CSV";
    QTest::newRow("other") << "/tmp/a.txt"
                           << "/tmp/a.txt.csv";
}

void TestFleetViews::csvFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, name);
    QCOMPARE(VehicleListPanel::csvFileName(chosen), name);
}

void TestFleetViews::columnLayoutRoundTrip()
{
    // Only these three texts pass from a to b; a is gone before b is built.
    QString vis, widths, positions;
    {
        Views a;
        QHeaderView *h = a.view()->horizontalHeader();
        a.view()->setColumnHidden(Place, true);
        a.view()->setColumnHidden(SimNo, false);
        h->resizeSection(Speed, 77);
        h->resizeSection(Route, 140);
        h->moveSection(h->visualIndex(Company), 5);
        h->moveSection(h->visualIndex(RoadInfo), 8);
        vis = a.list()->headerColumnsText();
        widths = a.list()->widthsText();
        positions = a.list()->positionsText();
    }
    // Each value is followed by a comma, the last one too, so there are as many commas as columns.
    QCOMPARE(vis.count(u','), ColumnCount);
    QVERIFY(vis.startsWith(QStringLiteral("1,1,1,1,0,0,1,0,1,1,1,1,1,1,")));
    // The sixth width, 200, is that of the hidden Place: the texts must hold the width it will
    // have when shown, not the 0 of a hidden section.
    QVERIFY(widths.startsWith(QStringLiteral("120,130,50,80,100,200,50,100,50,77,")));
    Views b;
    b.list()->applyColumnLayout(vis, widths, positions);
    QCOMPARE(b.list()->headerColumnsText(), vis);
    QCOMPARE(b.list()->widthsText(), widths);
    QCOMPARE(b.list()->positionsText(), positions);
    QCOMPARE(b.view()->horizontalHeader()->sectionSize(Speed), 77);
    // The hidden column keeps its width for when it is shown again.
    b.view()->setColumnHidden(Place, false);
    QCOMPARE(b.view()->horizontalHeader()->sectionSize(Place), 200);
}

void TestFleetViews::columnLayoutStoredValues()
{
    Views v;
    QHeaderView *h = v.view()->horizontalHeader();
    // Columns 0 to 3 keep their built-in layout; 4 on take the values; junk is skipped.
    v.list()->applyColumnLayout(QStringLiteral("0,0,0,0,1,0"), QStringLiteral("9,9,9,9,,abc,66"),
        QStringLiteral("\"3\" 3 3 3 x"));
    // The leading zeros are passed over, so Plate stays visible and keeps 120 rather than 9.
    QVERIFY(!v.view()->isColumnHidden(Plate));
    QVERIFY(!v.view()->isColumnHidden(AccState));
    QVERIFY(v.view()->isColumnHidden(Place));
    QCOMPARE(h->sectionSize(Plate), 120);
    // Column 4 got an empty width and column 5 got abc, so both keep their own; the 66 after them
    // still reaches Company.
    QCOMPARE(v.list()->columnWidth(AccState), 100);
    QCOMPARE(v.list()->columnWidth(Place), 200);
    QCOMPARE(h->sectionSize(Company), 66);
    QCOMPARE(h->visualIndex(AccState), defaultPosition(AccState));
    // The fifth value is for AccState and moves it to place 2; the two empty texts are allowed.
    v.list()->applyColumnLayout(QString(), QString(), QStringLiteral("0,0,0,0,2"));
    QCOMPARE(h->visualIndex(AccState), 2);
}

void TestFleetViews::columnChooser()
{
    Views v;
    QSignalSpy stored(v.list(), &VehicleListPanel::headerColumnsChanged);
    // Has to be called before the dialog opens: the dialog blocks the caller in its own event
    // loop, and the timer set here fires inside that loop and answers it. Without it the test
    // would hang.
    auto answer = [](bool all, bool ok) {
        QTimer::singleShot(0, [all, ok] {
            auto *dlg = qobject_cast<ColumnSetupDialog *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("设置"));
            QCOMPARE(dlg->list()->count(), ColumnCount);
            // click flips the box, so it is first put to the opposite state; it then ends at all
            // and a real click has been sent, whatever the state before.
            dlg->selectAll()->setChecked(!all);
            dlg->selectAll()->click();
            if (ok)
                dlg->accept();
            else
                dlg->reject();
        });
    };
    answer(true, true);
    v.views.runMenuEntry(QStringLiteral("设置显示列"), false);
    QCOMPARE(stored.count(), 1);
    QCOMPARE(stored[0][0].toString(), QString("1,").repeated(ColumnCount));
    answer(false, false); // "取消" changes nothing
    v.list()->chooseColumns();
    QCOMPARE(stored.count(), 1);
    QVERIFY(!v.view()->isColumnHidden(RoadInfo));
    answer(false, true); // all off: column 0 stays
    v.list()->chooseColumns();
    QCOMPARE(stored.count(), 2);
    QCOMPARE(
        stored[1][0].toString(), QStringLiteral("1,") + QString("0,").repeated(ColumnCount - 1));
    QVERIFY(!v.view()->isColumnHidden(Plate));
}

void TestFleetViews::popupCommands()
{
    Views v;
    v.add("D1", {});
    v.add("D2", {});
    v.fleet.endOfList();
    QSignalSpy refresh(&v.views, &FleetViews::refreshRequested);
    MenuFeature feature;
    feature.add(v, u"commands.parameterQuery"_qs, u"参数查询"_qs);
    feature.add(v, u"media.camera1"_qs, u"1路摄像头"_qs);
    const QList<FleetMenuRequest> &commands = feature.requests;
    QSignalSpy company(&v.views, &FleetViews::companyRecordRequested);
    QSignalSpy vehicle(&v.views, &FleetViews::vehicleRecordRequested);
    QSignalSpy properties(&v.views, &FleetViews::vehiclePropertiesRequested);
    QSignalSpy info(&v.views, &FleetViews::vehicleInfoRequested);
    QSignalSpy activated(&v.views, &FleetViews::vehicleActivated);
    v.views.popupMenu()->entry(QStringLiteral("刷新"))->trigger();
    QCOMPARE(refresh.count(), 1);
    // Selects D2 in the list while D1 gets the check mark, so a request that mixed up the selected
    // and the checked vehicle would show.
    v.list()->selectVehicle(v.fleet.vehicleByDevice(u"D2"));
    GroupTreeModel *tree = v.views.treeModel();
    tree->setData(tree->indexOf(v.fleet.treeVehicleById(u"VD1")), Qt::Checked, Qt::CheckStateRole);
    v.views.runMenuEntry(QStringLiteral("参数查询"), false);
    QCOMPARE(commands.count(), 1);
    const auto r = commands[0];
    QCOMPARE(r.entry, QStringLiteral("参数查询"));
    QCOMPARE(r.id, u"commands.parameterQuery"_qs);
    QCOMPARE(r.deviceNo, QStringLiteral("D2"));
    QCOMPARE(r.vehicleId, QStringLiteral("VD2"));
    QCOMPARE(r.checkedDevices, QStringList {"D1"});
    QVERIFY(!r.fromTree);
    // "属性" over the list shows the record; over a tree vehicle it opens a window to edit it;
    // a double click on a tree vehicle loads the shared window; one on a list row goes to the map.
    v.views.runMenuEntry(QStringLiteral("属性"), false);
    QCOMPARE(info.count(), 1);
    QCOMPARE(info[0][0].toString(), QStringLiteral("VD2"));
    v.tree()->selectNode(v.fleet.treeVehicleById(u"VD1"));
    v.views.runMenuEntry(QStringLiteral("属性"), true);
    QCOMPARE(properties.count(), 1);
    QCOMPARE(properties[0][0].toString(), QStringLiteral("VD1"));
    QCOMPARE(vehicle.count(), 0);
    QTreeView *treeView = v.tree()->groupcarlist();
    const QModelIndex vd1 = tree->indexOf(v.fleet.treeVehicleById(u"VD1"));
    Q_EMIT treeView->doubleClicked(vd1);
    QCOMPARE(vehicle.count(), 1);
    QCOMPARE(vehicle[0][0].toString(), QStringLiteral("VD1"));
    Q_EMIT treeView->doubleClicked(tree->indexOf(v.fleet.groupById(u"G1")));
    QCOMPARE(vehicle.count(), 1);
    // viewRow is the record's row in the list, so the index is right in any sort order.
    Q_EMIT v.view()->doubleClicked(v.model()->index(v.fleet.vehicleByDevice(u"D2")->viewRow, 0));
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated[0][0].toString(), QStringLiteral("D2"));
    // One each for info, properties and vehicle: the double click on the group and the one in the
    // list opened no record.
    QCOMPARE(info.count() + properties.count() + vehicle.count() + company.count(), 3);
    v.tree()->selectNode(v.fleet.groupById(u"G1"));
    v.views.runMenuEntry(QStringLiteral("属性"), true);
    QCOMPARE(company.count(), 1);
    QCOMPARE(company[0][0].toString(), QStringLiteral("G1"));
    v.views.runMenuEntry(QStringLiteral("1路摄像头"), true);
    QCOMPARE(commands.last().groupId, QStringLiteral("G1"));
}

// An empty combo box takes the first item added as its current one and writes it into the edit
// line, which would wipe what the user is typing; the panel has to keep it.
void TestFleetViews::searchItemsKeepTyping()
{
    Views v;
    v.list()->searchBox()->setEditText(QStringLiteral("粤B"));
    v.add("D1", {});
    v.fleet.flushChanges();
    QCOMPARE(v.list()->searchBox()->count(), 1);
    QCOMPARE(v.list()->searchBox()->currentText(), QStringLiteral("粤B"));
}

void TestFleetViews::toolbarCommands()
{
    Views v;
    v.add("D1", {});
    v.list()->selectVehicle(v.fleet.vehicleByDevice(u"D1"));
    QSignalSpy tools(v.list(), &VehicleListPanel::toolCommand);
    const QStringList entries {"车辆定位", "车辆信息", "抓拍图像", "视频监控"};
    for (const QString &e : entries)
        v.list()->toolBar()->findChild<QAction *>(e)->trigger();
    QCOMPARE(tools.count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(VehicleListPanel::toolCaption(tools[i][0].value<ListTool>()), entries[i]);
        QCOMPARE(tools[i][1].toString(), QStringLiteral("D1"));
    }
    // Focus by Tab only, so a click on a button does not take the keyboard from the list.
    for (QAction *a : v.list()->toolBar()->actions())
        QCOMPARE(v.list()->toolBar()->widgetForAction(a)->focusPolicy(), Qt::TabFocus);
}

void TestFleetViews::treePanelLayout()
{
    Views v;
    v.fleet.setUserLevel(0);
    // Unit E gets no vehicle, so its row has to be hidden while G1 stays.
    v.fleet.lines().applyVehicleInfo(u"E,0,空单位");
    v.add("D1", {});
    v.fleet.endOfList();
    v.tree()->show();
    QTreeView *t = v.tree()->groupcarlist();
    // The column follows the width of the tree, less 20 pixels, but perhaps only once the events
    // of showing or resizing are handled, hence the retry.
    QTRY_COMPARE(t->columnWidth(0), t->width() - 20);
    const GroupNode *empty = v.fleet.groupById(u"E");
    QVERIFY(t->isRowHidden(empty->row, QModelIndex()));
    QVERIFY(!t->isRowHidden(v.fleet.groupById(u"G1")->row, QModelIndex()));
    v.tree()->resize(300, 400);
    QTRY_COMPARE(t->columnWidth(0), t->width() - 20);
    QCOMPARE(t->sizeHintForRow(0), 20);
}

void TestFleetViews::treeCheckByMouseAndKey()
{
    Views v;
    v.add("D1", {});
    v.add("D2", {});
    v.fleet.endOfList();
    v.tree()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.tree()));
    QTreeView *t = v.tree()->groupcarlist();
    // Rows under a closed group have no rectangle, and the click below needs that of D1.
    t->expandAll();
    GroupTreeModel *m = v.views.treeModel();
    const QModelIndex d1 = m->indexOf(v.fleet.treeVehicleById(u"VD1"));
    const QModelIndex group = m->indexOf(v.fleet.groupById(u"G1"));
    // A click on the check box of the first vehicle.
    QStyleOptionViewItem opt;
    opt.initFrom(t);
    opt.rect = t->visualRect(d1);
    // Without this flag the style leaves no room for a check box and the rectangle would be empty.
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, t);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(d1.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(group.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    // Space on the group checks every vehicle below it.
    t->setCurrentIndex(group);
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Space);
    QCOMPARE(group.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(v.fleet.checkedDevices().size(), 2);
}

void TestFleetViews::deepChainInTheTree()
{
    // 100,000 groups, each nested in the last, with a vehicle at the bottom and one part way
    // down: the view lays out expanded rows by recursion, so revealing and expanding must stay
    // within bounds.
    FleetModel fleet;
    FleetViews views(&fleet);
    fleet.setLoggedIn(true);
    constexpr int depth = 100000;
    // G0 names G-1, which does not exist, as its parent and so becomes the top of the chain; every
    // later group hangs below the one before.
    for (int i = 0; i < depth; ++i)
        fleet.lines().applyVehicleInfo(QStringLiteral("G%1,G%2,组%1").arg(i).arg(i - 1));
    fleet.lines().applyVehicleInfo(vline(QStringLiteral("G%1").arg(depth - 1), u"底"_qs, "V1", "P1",
        "D1", {{1, QStringLiteral("G%1").arg(depth - 2)}}));
    fleet.lines().applyVehicleInfo(vline(u"G20"_qs, u"中"_qs, "V2", "P2", "D2", {{1, u"G19"_qs}}));
    fleet.endOfList();
    views.treePanel()->resize(272, 400);
    views.treePanel()->show();
    QVERIFY(QTest::qWaitForWindowExposed(views.treePanel()));
    QTreeView *t = views.treePanel()->groupcarlist();

    // A vehicle within reach is shown and selected, its groups expanded.
    views.listPanel()->selectVehicle(fleet.vehicleByDevice(u"D2"));
    QCoreApplication::processEvents();
    QCOMPARE(views.treePanel()->currentNode(), fleet.treeVehicleById(u"V2"));
    QVERIFY(t->isExpanded(views.treeModel()->indexOf(fleet.groupById(u"G19"))));
    // repaint paints at once instead of queueing, so a recursion that is too deep would fail here
    // and not later.
    t->viewport()->repaint();

    // One too deep for the view: its deepest group within reach is selected instead.
    views.listPanel()->selectVehicle(fleet.vehicleByDevice(u"D1"));
    QCoreApplication::processEvents();
    t->viewport()->repaint();
    // Which group the view stops at is left open; the walk up from V1 only asks that it lies on
    // the way to that vehicle.
    const GroupNode *current = views.treePanel()->currentNode();
    QVERIFY(current && current->isGroup);
    bool above = false;
    for (const GroupNode *n = fleet.treeVehicleById(u"V1"); n; n = n->parent)
        above = above || n == current;
    QVERIFY(above);

    // "*" expands below the top group only as deep as the view can lay out.
    t->setCurrentIndex(views.treeModel()->indexOf(fleet.topLevel().front()));
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Asterisk);
    QCoreApplication::processEvents();
    t->viewport()->repaint();
    QVERIFY(t->isExpanded(views.treeModel()->indexOf(fleet.groupById(u"G100"))));
    QVERIFY(!t->isExpanded(
        views.treeModel()->indexOf(fleet.groupById(QStringLiteral("G%1").arg(depth - 2)))));
}

void TestFleetViews::serialColumnStaysPut()
{
    Views v;
    v.list()->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.list()));
    QHeaderView *h = v.view()->horizontalHeader();
    auto centre = [h](int column) {
        return QPoint(
            h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    };
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, centre(SerialNo));
    // Pressing on the serial column switches dragging off for the whole header, so this press
    // cannot move it; after the release it comes back, possibly a little later, hence the retry.
    QVERIFY(!h->sectionsMovable());
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, centre(SerialNo));
    QTRY_VERIFY(h->sectionsMovable());
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, centre(Place));
    QVERIFY(h->sectionsMovable());
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, centre(Place));
}

void TestFleetViews::searchBoxFiltersItems()
{
    Views v;
    v.add("D1", {{4, "粤A001"}});
    v.add("D2", {{4, "京B003"}, {5, "13811112222"}});
    v.add("D3", {{4, "粤A002"}});
    v.fleet.flushChanges();
    QCompleter *c = v.list()->searchBox()->completer();
    QVERIFY(c);
    // The completer looks for the text at any place in the item and without case: a00 is inside
    // 粤A001 and 粤A002, 1111 inside the SIM number of D2.
    c->setCompletionPrefix(QStringLiteral("a00"));
    QCOMPARE(c->completionCount(), 2);
    c->setCompletionPrefix(QStringLiteral("1111"));
    QCOMPARE(c->completionCount(), 1);
    QCOMPARE(c->currentCompletion(), QStringLiteral("京B003,13811112222,D2,v01"));
}

// Fills a fleet with a spread of states and saves pictures of it; only the saving is checked, not
// what the pictures show.
void TestFleetViews::screenshots()
{
    Views v;
    v.fleet.setUserLevel(1);
    const QDateTime now = QDateTime::currentDateTime();
    const char *groups[] = {"深圳运输", "广州客运", "东莞物流"};
    v.fleet.lines().applyVehicleInfo(u"G0,0,总公司");
    for (int g = 0; g < 3; ++g)
        v.fleet.lines().applyVehicleInfo(
            QStringLiteral("G%1,G0,%2").arg(g + 1).arg(QString::fromUtf8(groups[g])));
    // Each vehicle reported a minute before the one added ahead of it, up to 29 minutes back, so
    // the list holds online and offline vehicles.
    for (int i = 0; i < 30; ++i) {
        const int g = i % 3;
        v.fleet.lines().applyVehicleInfo(
            vline(QString("G%1").arg(g + 1), QString::fromUtf8(groups[g]), QString("V%1").arg(i),
                QString("粤B%1").arg(10000 + i * 37), QString("D%1").arg(i),
                {{1, "G0"}, {7, stamp(now.addSecs(-i * 60))}, {21, i % 2 ? "1" : "2"},
                    {23, i % 4 ? "" : "v"}}));
    }
    v.fleet.endOfList();
    // Every fourth vehicle gets a position; for 0, 8, 16 and 24 it carries an alarm, for the
    // others value 9 is 0.
    for (int i = 0; i < 30; i += 4)
        v.fleet.lines().applyPosition(
            pline("", QString("D%1").arg(i), {{9, i % 8 ? "0" : "超速报警"}}));
    v.fleet.flushChanges();
    v.tree()->groupcarlist()->expandAll();
    v.list()->selectVehicle(v.fleet.vehicleByDevice(u"D4"));
    v.list()->resize(1359, 225);
    v.tree()->resize(272, 500);
    v.list()->show();
    v.tree()->show();
    const QString dir = QStringLiteral(ROVLANE_BINARY_DIR "/fleet-shots");
    QDir().mkpath(dir);
    QVERIFY(v.list()->grab().save(dir + "/list.png"));
    QVERIFY(v.tree()->grab().save(dir + "/tree.png"));
    ColumnSetupDialog chooser(QStringList {"车牌", "更新时间", "状态"}, {true, false, true});
    chooser.show();
    QVERIFY(chooser.grab().save(dir + "/chooser.png"));
    v.views.popupMenu()->prepare(FleetPopupMenu::FromTree, 1);
    // The menu is never opened here, so it has to be given its size before it is grabbed.
    v.views.popupMenu()->adjustSize();
    QVERIFY(v.views.popupMenu()->grab().save(dir + "/menu.png"));
}

void TestFleetViews::driverMemoEmptiedAbove1000()
{
    QPlainTextEdit memo;
    // The first text fills the block an empty document already has, so 1000 texts give exactly
    // 1000 blocks.
    for (int i = 0; i < 1000; ++i)
        appendDriverMemo(&memo, QString::number(i));
    QCOMPARE(memo.document()->blockCount(), 1000);
    // The limit is checked before appending and 1000 is not above it, so a still goes in as block
    // 1001; the next call finds 1001, empties the memo and leaves only b.
    appendDriverMemo(&memo, QStringLiteral("a"));
    QCOMPARE(memo.document()->blockCount(), 1001);
    appendDriverMemo(&memo, QStringLiteral("b"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("b"));
}

// Each entry of the pop-up menu reaches the one feature that registered it, with its own id,
// whatever its caption; a submenu that only holds entries runs nothing.
void TestFleetViews::menuEntriesCarryTheirIds()
{
    Views v;
    v.add("D1", {});
    v.fleet.endOfList();
    MenuFeature commands, media;
    QAction *parameters = commands.add(v, u"commands.parameterQuery"_qs, u"参数查询"_qs);
    QAction *voice = commands.add(v, u"commands.dispatch"_qs, u"语音调度"_qs);
    // The submenu is added without a receiver, and the camera entry goes below it by its id.
    v.actions.add(
        {.id = u"media.cameras"_qs, .caption = u"抓拍图像"_qs, .place = ActionPlace::FleetPopup});
    QAction *camera = media.add(v, u"media.camera1"_qs, u"1路摄像头"_qs, 0, u"media.cameras"_qs);
    for (QAction *action : {parameters, camera, voice}) {
        // camera belongs to media and the other two to commands; each trigger must add to the
        // owner's list and leave the other's length alone.
        MenuFeature &owner = action == camera ? media : commands;
        MenuFeature &other = action == camera ? commands : media;
        const qsizetype before = other.requests.size();
        QCOMPARE(v.views.popupMenu()->entry(action->text()), action);
        action->trigger();
        QCOMPARE(owner.requests.last().id, ActionRegistry::idOf(action));
        QCOMPARE(owner.requests.last().entry, action->text());
        QCOMPARE(other.requests.size(), before);
    }
    QCOMPARE(commands.requests.size(), 2);
    QCOMPARE(media.requests.size(), 1);
    // Still two and one afterwards: running the submenu's own caption adds no request.
    v.views.runMenuEntry(u"抓拍图像"_qs, true);
    QCOMPARE(commands.requests.size() + media.requests.size(), 3);
}

QTEST_MAIN(TestFleetViews)
#include "tst_fleetviews.moc"

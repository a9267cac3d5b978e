/*
 * Checks the city tree model and the panel that shows it, against a small hand-made table and
 * against the table built into the program. The fixture is joined to text, encoded as GBK and
 * loaded; the tests then look at rows and parents, at the map centre found for a node and at
 * search hits. The model keeps its search position from one findCity call to the next, so the
 * order of those calls is part of what is expected. Each test builds its own model, and the last
 * one drives a visible panel with keys and clicks.
 */
#include "core/gbk.h"
#include "maps/citytreemodel.h"
#include "maps/ui/citypanel.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

// Puts CRLF between the lines but none after the last, so the loader also meets a final line
// without an end.
QByteArray cityTable(const QStringList &lines)
{
    return gbk::encode(lines.join(QStringLiteral("\r\n")));
}

// A small tree in the table's form: provinces without coordinates, as the map centre rule expects.
const QStringList Fixture {
    QStringLiteral("0,1,中国,0,0,0"),
    QStringLiteral("1,110000,北京市,0,0,1"),
    QStringLiteral("110000,110101,东城区,41900000,14382000,110000"),
    QStringLiteral("110000,110108,海淀区,41863925,14396630,110000"),
    QStringLiteral("1,410000,河南省,0,0,1"),
    QStringLiteral("410000,410100,郑州市,40954000,12452000,410000"),
    QStringLiteral("410100,410102,中原区,40900000,12450000,410100"),
    QStringLiteral("410000,410200,开封市,41018000,12283000,410000"),
    QStringLiteral("1,999000,无坐标省,0,0,1"),
    QStringLiteral("999000,999100,无坐标市,0,0,999000"),
    QStringLiteral("999100,999101,无坐标县,0,1,999100"),
    QStringLiteral("999101,999102,零镇,0,5,999101"),
    QStringLiteral("999102,999103,深村,1000,2000,999102"),
    QStringLiteral("1,888000,坏坐标,abc,0x10,1"),
    QStringLiteral("1,777000,空省,0,0,1"),
    QStringLiteral("too,few,fields"),
    QStringLiteral(""),
    QStringLiteral("555555,555556,孤儿,1,1,555555"),
};

// Returns the first node of that name, or null when there is none. The node belongs to the model,
// so the pointer must not outlive it. Names in the fixture are unique, which lets the tests use
// them as keys.
const CityNode *byName(const CityTreeModel &model, const QString &name)
{
    for (int i = 0; i < model.nodeCount(); ++i) {
        if (model.nodeAt(i)->name == name)
            return model.nodeAt(i);
    }
    return nullptr;
}

} // namespace

// QTest runs the private slots in the order they are declared. A slot whose name ends in _data is
// not a test of its own: it supplies the rows for the slot of the same name, which then runs once
// per row.
class TestCityTree : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loading();
    void garbageTables_data();
    void garbageTables();
    void centre_data();
    void centre();
    void searchFixture();
    void searchProgramTable();
    void programTableIsTrue();
    void panel();
};

void TestCityTree::loading()
{
    CityTreeModel model;
    // Attached before the load, so that it also watches the signals the model sends while it
    // fills. In QtTest mode a broken model rule is reported as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(cityTable(Fixture));
    // The fixture has 18 lines; the one with three fields and the empty one give no node, which
    // leaves 16.
    QCOMPARE(model.nodeCount(), 16);
    QCOMPARE(model.rowCount(), 2); // 中国 and the orphan, whose parent was never loaded
    const QModelIndex china = model.index(0, 0);
    QCOMPARE(china.data().toString(), QStringLiteral("中国"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("孤儿"));
    // Beijing, Henan, the province without coordinates, the one with bad coordinates and the empty
    // one; Henan is therefore row 1 below.
    QCOMPARE(model.rowCount(china), 5);
    const QModelIndex henan = model.index(1, 0, china);
    QCOMPARE(henan.data().toString(), QStringLiteral("河南省"));
    // Going down to a child and back up must give an equal index, or a view would lose its place
    // in the tree.
    QCOMPARE(model.parent(model.index(0, 0, henan)), henan);
    const CityNode *zhongyuan = byName(model, QStringLiteral("中原区"));
    QVERIFY(zhongyuan);
    QCOMPARE(zhongyuan->id, QStringLiteral("410102"));
    QCOMPARE(zhongyuan->parentId, QStringLiteral("410100"));
    QCOMPARE(zhongyuan->x, QStringLiteral("40900000"));
    QCOMPARE(zhongyuan->y, QStringLiteral("12450000"));
    // indexOf and node must undo each other, since the panel test finds its rows by this route.
    QCOMPARE(model.indexOf(zhongyuan).data().toString(), QStringLiteral("中原区"));
    QCOMPARE(model.node(model.indexOf(zhongyuan)), zhongyuan);

    // LF-only line ends read the same.
    CityTreeModel lf;
    lf.load(gbk::encode(Fixture.join(QLatin1Char('\n'))));
    QCOMPARE(lf.nodeCount(), 16);
}

void TestCityTree::garbageTables_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("nodes");
    QTest::newRow("empty") << QByteArray() << 0;
    // The explicit length of 14 is needed because the data starts with a NUL byte, where a plain C
    // string would end. Of its lines one has four fields, one is empty and one has five empty
    // fields; a single node is expected.
    QTest::newRow("binary") << QByteArray("\x00\xff\x81,\x01,,\n\r\n,,,,", 14) << 1;
    // A node that names itself as parent must be kept without becoming its own ancestor, as walks
    // up or down the tree would then not end.
    QTest::newRow("self parent") << cityTable({"5,5,自己,0,0"}) << 1;
    // Both lines with id 1 stay as nodes, and the child that refers to this id is loaded too:
    // three in all.
    QTest::newRow("repeated id") << cityTable({"0,1,甲,0,0", "0,1,乙,0,0", "1,2,丙,0,0"}) << 3;
}

void TestCityTree::garbageTables()
{
    QFETCH(QByteArray, table);
    QFETCH(int, nodes);
    CityTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(table);
    QCOMPARE(model.nodeCount(), nodes);
    // A hit is ruled out just for the empty table. For the other rows the search has to return,
    // whatever it finds.
    QVERIFY(!model.findCity(QStringLiteral("zz")) || nodes > 0);
}

void TestCityTree::centre_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("centres");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::newRow("own coordinates")
        << "海淀区" << true << 41863925 / 360000.0 << 14396630 / 360000.0;
    // Henan has 0,0, so its first child Zhengzhou stands in for it: 40954000 / 360000 is about
    // 113.76 degrees and 12452000 / 360000 about 34.59.
    QTest::newRow("河南省 uses its first child")
        << "河南省" << true << 40954000 / 360000.0 << 12452000 / 360000.0;
    // From the province the walk goes down to 0,0, then 0,1, then 0,5. The second step is passed
    // over although its y is 1, and the third is taken although its x is 0, so the village at
    // 1000,2000 below it is not reached.
    QTest::newRow("third step used as it is") << "无坐标省" << true << 0.0 << 5 / 360000.0;
    // The texts differ from "0", so they count as the node's own coordinates and then convert to
    // 0. The next row, with real zeros and no child, has no centre at all.
    QTest::newRow("not a number gives 0") << "坏坐标" << true << 0.0 << 0.0;
    QTest::newRow("no child") << "空省" << false << 0.0 << 0.0;
    // China and Beijing both have 0,0, so the second step, Dongcheng, gives the centre.
    QTest::newRow("root walks down")
        << "中国" << true << 41900000 / 360000.0 << 14382000 / 360000.0;
}

void TestCityTree::centre()
{
    QFETCH(QString, name);
    QFETCH(bool, centres);
    QFETCH(double, lon);
    QFETCH(double, lat);
    CityTreeModel model;
    model.load(cityTable(Fixture));
    // Starts outside the expected values, so a call that reports success without setting the
    // results fails the comparison.
    double gotLon = -1;
    double gotLat = -1;
    QCOMPARE(CityTreeModel::cityCentre(byName(model, name), gotLon, gotLat), centres);
    if (centres) {
        QCOMPARE(gotLon, lon);
        QCOMPARE(gotLat, lat);
    }
    QVERIFY(!CityTreeModel::cityCentre(nullptr, gotLon, gotLat));
}

void TestCityTree::searchFixture()
{
    CityTreeModel model;
    model.load(cityTable(Fixture));
    // Names and initials alike; each search continues after the previous hit.
    QCOMPARE(model.findCity(QStringLiteral("bj"))->name, QStringLiteral("北京市"));
    QCOMPARE(model.findCity(QStringLiteral("区"))->name, QStringLiteral("东城区"));
    QCOMPARE(model.findCity(QStringLiteral("区"))->name, QStringLiteral("海淀区"));
    // Another key does not restart the search: it goes on after Haidian. Capitals match the
    // lower-case initials.
    QCOMPARE(model.findCity(QStringLiteral("ZZ"))->name, QStringLiteral("郑州市"));
    // Blanks around the key are dropped. The hit is the district after Zhengzhou, again because
    // the position is shared by all keys.
    QCOMPARE(model.findCity(QStringLiteral("  区 "))->name, QStringLiteral("中原区"));
    QCOMPARE(model.findCity(QStringLiteral("区")), nullptr); // end of the tree
    QCOMPARE(
        model.findCity(QStringLiteral("区"))->name, QStringLiteral("东城区")); // starts at the top
    QCOMPARE(model.findCity(QString()), nullptr);
    QCOMPARE(model.findCity(QStringLiteral("   ")), nullptr);
    QCOMPARE(byName(model, QStringLiteral("中原区"))->initials, QStringLiteral("zyq"));
}

void TestCityTree::searchProgramTable()
{
    CityTreeModel model;
    QVERIFY(model.loadFromResource());
    QVERIFY(model.nodeCount() > 3000);
    QCOMPARE(model.nodeAt(0)->name, QStringLiteral("中国"));
    QVERIFY(model.loadFromResource()); // loaded once: a second call keeps the tree
    const CityNode *first = model.findCity(QStringLiteral("bj"));
    QVERIFY(first);
    QCOMPARE(first->name, QStringLiteral("北京市"));
    QCOMPARE(first->initials, QStringLiteral("bjs"));
    // The order value must grow with each hit, which proves that the search moves forward and that
    // this loop ends. The null that ends it also sends the next search back to the top.
    int previous = first->order;
    int hits = 1;
    while (const CityNode *next = model.findCity(QStringLiteral("bj"))) {
        QVERIFY(next->order > previous);
        QVERIFY(next->initials.contains(QStringLiteral("bj"))
            || next->name.contains(QStringLiteral("bj")));
        previous = next->order;
        ++hits;
    }
    QVERIFY(hits > 1);
    QCOMPARE(model.findCity(QStringLiteral("bj")), first);
    // This search starts after the Beijing hit just above, so it relies on Henan coming later in
    // the table.
    const CityNode *henan = model.findCity(QStringLiteral("河南省"));
    QVERIFY(henan);
    QVERIFY(henan->children.size() >= 17);
    double lon = 0;
    double lat = 0;
    QVERIFY(CityTreeModel::cityCentre(henan, lon, lat));
    QVERIFY(lon > 110 && lon < 117 && lat > 31 && lat < 37); // within Henan
}

// Every coordinate of the shipped table is a place inside China's box and near its parent.
void TestCityTree::programTableIsTrue()
{
    CityTreeModel model;
    QVERIFY(model.loadFromResource());
    int located = 0;
    QSet<QString> ids;
    for (int i = 0; i < model.nodeCount(); ++i) {
        const CityNode *node = model.nodeAt(i);
        // Just the first node may lack a parent; a second one would be an orphan whose parent id
        // is not in the table.
        QVERIFY(node->parent || i == 0);
        QVERIFY2(!ids.contains(node->id), qPrintable(node->id));
        ids.insert(node->id);
        QVERIFY(!node->name.isEmpty());
        // Nodes with 0,0 have no place of their own and are left out, but their id, name and
        // parent have been checked by now.
        if (node->x == QLatin1String("0") && node->y == QLatin1String("0"))
            continue;
        const double lon = node->x.toDouble() / 360000.0;
        const double lat = node->y.toDouble() / 360000.0;
        QVERIFY2(lon > 73 && lon < 136 && lat > 3 && lat < 54, qPrintable(node->name));
        ++located;
        // A located place lies near its located ancestors (Inner Mongolia spans 25 degrees).
        for (const CityNode *up = node->parent; up; up = up->parent) {
            // An ancestor without a place is stepped over rather than ending the walk, so a
            // district is still compared with the nodes further up.
            if (up->x == QLatin1String("0"))
                continue;
            const double d
                = std::hypot(up->x.toDouble() / 360000.0 - lon, up->y.toDouble() / 360000.0 - lat);
            QVERIFY2(d < 20.0, qPrintable(node->name + QLatin1Char('/') + up->name));
        }
    }
    QVERIFY(located > 1000);
}

void TestCityTree::panel()
{
    CityTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(cityTable(Fixture));
    CityPanel panel(&model);
    panel.resize(260, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Created after the panel is shown, so a centring during the set-up is not in the counts
    // below.
    QSignalSpy centred(&panel, &CityPanel::centreRequested);
    QTreeView *tree = panel.findChild<QTreeView *>(QStringLiteral("cityviewlist1"));
    QLineEdit *key = panel.findChild<QLineEdit *>(QStringLiteral("citykey"));
    QVERIFY(tree && key);
    QVERIFY(tree->isExpanded(model.index(0, 0))); // the first top-level node
    // Closed before the search, so that finding it open afterwards proves the search opened it.
    QVERIFY(!tree->isExpanded(model.indexOf(byName(model, QStringLiteral("郑州市")))));

    // Enter in the box searches; the hit is selected, its parents expanded, the map centred once.
    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("zy"));
    QTest::keyClick(key, Qt::Key_Return);
    const QModelIndex hit = model.indexOf(byName(model, QStringLiteral("中原区")));
    QCOMPARE(tree->currentIndex(), hit);
    QVERIFY(tree->selectionModel()->isSelected(hit));
    QVERIFY(tree->isExpanded(hit.parent()));
    QCOMPARE(centred.size(), 1);
    QCOMPARE(centred.at(0).at(0).toDouble(), 40900000 / 360000.0);

    // The button searches again from after the hit: nothing more, so nothing changes.
    panel.findChild<QPushButton *>()->click();
    QCOMPARE(tree->currentIndex(), hit);
    QCOMPARE(centred.size(), 1);

    // Moving the focused node centres on the new one; a province centres on its first child.
    tree->setCurrentIndex(model.indexOf(byName(model, QStringLiteral("河南省"))));
    QCOMPARE(centred.size(), 2);
    // The signal carries longitude first and latitude second, both in degrees.
    QCOMPARE(centred.at(1).at(0).toDouble(), 40954000 / 360000.0);
    QCOMPARE(centred.at(1).at(1).toDouble(), 12452000 / 360000.0);
    // Keyboard: Down moves to the next node and centres there.
    tree->setFocus();
    // The search left Henan expanded, so the next visible row is its first child, Zhengzhou. With
    // Henan closed, Down would go to the next province.
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(model.node(tree->currentIndex())->name, QStringLiteral("郑州市"));
    QCOMPARE(centred.size(), 3);
}

// The panel is a widget, so the application object made here must be one with a GUI.
QTEST_MAIN(TestCityTree)
#include "tst_citytree.moc"

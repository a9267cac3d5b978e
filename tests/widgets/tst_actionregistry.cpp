// The action registry: entries land in order of their positions whatever order the features
// register in, drop-downs come alive with their first entry, and a trigger reaches only the
// handler registered for it.
#include "widgets/actionregistry.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {
// A toolbar offered as a place, as the main window offers its own.
struct Place
{
    QToolBar bar;
    ToolBarHost host {&bar};
    ActionRegistry registry;
    explicit Place(ActionPlace place) { registry.offer(place, &host); }
};
} // namespace

class tst_ActionRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entriesTakeTheirPositions_data()
    {
        QTest::addColumn<QList<int>>("order"); // registration order, by position
        QTest::newRow("in order") << QList<int> {10, 20, 30, 40};
        QTest::newRow("reversed") << QList<int> {40, 30, 20, 10};
        QTest::newRow("mixed") << QList<int> {30, 10, 40, 20};
    }
    void entriesTakeTheirPositions()
    {
        QFETCH(QList<int>, order);
        Place place(ActionPlace::MapToolBar);
        QToolBar &bar = place.bar;
        ActionRegistry &registry = place.registry;
        bar.addSeparator();
        bar.addWidget(new QLabel(u"label"_qs)); // the window's own, after every command
        QList<int> ran;
        for (int position : order) {
            registry.add({.id = u"test."_qs + QString::number(position),
                             .caption = QString::number(position),
                             .place = ActionPlace::MapToolBar,
                             .position = position,
                             .icon = u"zoomin"_qs},
                this, [&ran, position] { ran << position; });
        }
        QStringList got;
        for (QAction *a : bar.actions())
            got << (a->isSeparator() ? u"|"_qs : a->text());
        QCOMPARE(got, (QStringList {u"10"_qs, u"20"_qs, u"30"_qs, u"40"_qs, u"|"_qs, QString()}));
        for (int position : order) {
            QAction *a = registry.action(u"test."_qs + QString::number(position));
            QCOMPARE(ActionRegistry::idOf(a), u"test."_qs + QString::number(position));
            QVERIFY(a->isEnabled());
            auto *button = qobject_cast<QToolButton *>(bar.widgetForAction(a));
            QVERIFY(button);
            QCOMPARE(button->focusPolicy(), Qt::TabFocus);
            QCOMPARE(button->accessibleName(), a->text());
            a->trigger();
            QCOMPARE(ran, QList<int> {position});
            ran.clear();
        }
    }

    // A drop-down stays disabled until a feature puts an entry into it; entries of two features
    // share it in position order and each reaches only its own handler.
    void dropDownSharedByFeatures()
    {
        Place place(ActionPlace::MainToolBar);
        QToolBar &bar = place.bar;
        ActionRegistry &registry = place.registry;
        QAction *menu = registry.add(
            {.id = u"menu"_qs, .caption = u"统计查询"_qs, .position = 10, .icon = u"stats"_qs});
        QVERIFY(!menu->isEnabled());
        QVERIFY(!menu->menu());
        QObject queries, maps;
        int queryRuns = 0, mapRuns = 0;
        QAction *query = registry.add(
            {.id = u"queries.a"_qs, .caption = u"警情查询"_qs, .position = 40, .menu = u"menu"_qs},
            &queries, [&queryRuns] { ++queryRuns; });
        QVERIFY(menu->isEnabled());
        QAction *playback = registry.add(
            {.id = u"maps.b"_qs, .caption = u"轨迹回放"_qs, .position = 10, .menu = u"menu"_qs},
            &maps, [&mapRuns] { ++mapRuns; });
        QCOMPARE(menu->menu()->actions(), (QList<QAction *> {playback, query}));
        QCOMPARE(qobject_cast<QToolButton *>(bar.widgetForAction(menu))->popupMode(),
            QToolButton::InstantPopup);
        query->trigger();
        QCOMPARE(queryRuns, 1);
        QCOMPARE(mapRuns, 0);
        playback->trigger();
        QCOMPARE(queryRuns, 1);
        QCOMPARE(mapRuns, 1);
    }

    void keysAndIcons()
    {
        Place place(ActionPlace::MainToolBar);
        QAction *close = place.registry.add({.id = u"close"_qs,
                                                .caption = u"关  闭"_qs,
                                                .icon = u"close"_qs,
                                                .shortcut = QKeySequence::Quit},
            this, [] {});
        QCOMPARE(close->shortcut(), QKeySequence(QKeySequence::Quit));
        QCOMPARE(close->shortcutContext(), Qt::WindowShortcut);
        const auto image = [](const QIcon &i) { return i.pixmap(QSize(16, 16)).toImage(); };
        QCOMPARE(image(close->icon()), image(QIcon(u":/ui/icons/close.svg"_qs)));
        QVERIFY(!close->icon().isNull());
    }
};

QTEST_MAIN(tst_ActionRegistry)
#include "tst_actionregistry.moc"

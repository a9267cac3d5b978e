#pragma once
// The commands of the features and the places they go. A feature registers each command it
// carries out once (an id, the operator's caption, an icon, the place and its position there)
// with what it does; the main window and the fleet views offer the places and know no feature's
// command. A trigger reaches the one feature that registered the entry.
#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

class QToolBar;
class QWidget;

// Where the main window lets the features put their commands.
enum class ActionPlace {
    MainToolBar, // the top toolbar and the drop-down menus of its buttons
    MapToolBar, // the toolbar above the map
    FleetPopup, // the pop-up menu of the vehicle list and the group tree
};

// The drop-down the main window itself offers on the top toolbar ("统计查询").
inline constexpr QStringView StatisticsMenuId = u"main.statistics";

struct ActionSpec
{
    QString id = {}; // unique; code finds the entry by it, never by its caption
    QString caption = {};
    ActionPlace place = ActionPlace::MainToolBar;
    // Order within the place: by section, then by position. Pop-up menus put a separator
    // between sections.
    int section = 0;
    int position = 0;
    QString icon = {}; // name under ":/ui/icons/", for toolbar buttons
    QString menu = {}; // id of the entry whose drop-down or submenu holds this one
    QKeySequence::StandardKey shortcut = QKeySequence::UnknownKey;
};

// What offers a place: puts a registered action where its spec says, in order.
class ActionHost
{
public:
    virtual ~ActionHost() = default;
    // `holder` is the registered entry named by spec.menu, or null for the place itself.
    virtual void place(QAction *action, const ActionSpec &spec, QAction *holder) = 0;
};

class ActionRegistry : public QObject
{
    Q_OBJECT
public:
    explicit ActionRegistry(QObject *parent = nullptr);
    ~ActionRegistry() override;

    void offer(ActionPlace place, ActionHost *host);

    // An entry that only holds others (a drop-down, a submenu): disabled until one arrives.
    QAction *add(const ActionSpec &spec);
    // An entry that runs `f` on each trigger, in `context`'s lifetime.
    template <typename Context, typename Functor>
    QAction *add(const ActionSpec &spec, const Context *context, Functor f)
    {
        QAction *a = add(spec);
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, context, std::move(f));
        return a;
    }
    QAction *action(QStringView id) const;

    // The id an action was registered with.
    static QString idOf(const QAction *action);
    static int sectionOf(const QAction *action);
    // Inserts `action` into `container` before the first entry that comes after it; entries not
    // registered (separators, labels the window put there) come after every registered one.
    static void insertInOrder(QWidget *container, QAction *action);

private:
    ActionHost *m_hosts[3] = {};
    QHash<QString, QPointer<QAction>> m_actions;
};

// A toolbar offered as a place: buttons in order, each reachable with Tab and named for screen
// readers by its caption; an entry with a holder goes into the holder's drop-down menu.
class ToolBarHost : public ActionHost
{
public:
    explicit ToolBarHost(QToolBar *bar);
    void place(QAction *action, const ActionSpec &spec, QAction *holder) override;

private:
    QToolBar *m_bar;
};

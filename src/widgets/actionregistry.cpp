/*
 * Creates the commands, remembers them by id and hands each to the host of its place, which
 * inserts it in order. The sort key travels with the action as dynamic properties, so insertion
 * needs only the container's own action list. Hosts have to be offered before commands are added,
 * and a holder before its entries. A drop-down menu is made when its first entry arrives.
 */
#include "widgets/actionregistry.h"

#include "core/logging.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <optional>
#include <utility>

namespace {
const char IdProperty[] = "actionId";
const char SectionProperty[] = "actionSection";
const char PositionProperty[] = "actionPosition";

// An action without the section property was not created by the registry; nothing is returned,
// which is distinct from section 0.
std::optional<std::pair<int, int>> orderOf(const QAction *a)
{
    const QVariant section = a->property(SectionProperty);
    if (!section.isValid())
        return std::nullopt;
    return std::pair(section.toInt(), a->property(PositionProperty).toInt());
}
} // namespace

ActionRegistry::ActionRegistry(QObject *parent)
    : QObject(parent)
{ }

ActionRegistry::~ActionRegistry() = default;

// The host is kept as a plain pointer and not owned, so it must outlive later add() calls; a
// second offer for a place replaces the first.
void ActionRegistry::offer(ActionPlace place, ActionHost *host)
{
    m_hosts[static_cast<int>(place)] = host;
}

QAction *ActionRegistry::add(const ActionSpec &spec)
{
    Q_ASSERT_X(!m_actions.contains(spec.id), "ActionRegistry", "an id registered twice");
    auto *a = new QAction(spec.caption, this);
    if (!spec.icon.isEmpty())
        a->setIcon(QIcon(QStringLiteral(":/ui/icons/") + spec.icon + QStringLiteral(".svg")));
    if (spec.shortcut != QKeySequence::UnknownKey) {
        a->setShortcut(QKeySequence(spec.shortcut));
        a->setShortcutContext(Qt::WindowShortcut);
    }
    a->setProperty(IdProperty, spec.id);
    a->setProperty(SectionProperty, spec.section);
    a->setProperty(PositionProperty, spec.position);
    // An entry is enabled by what carries it out, a holder by its first entry.
    a->setEnabled(false);
    // Hosts may give the action another parent, which can then delete it; the QPointer entry turns
    // null in that case.
    m_actions.insert(spec.id, a);
    QAction *holder = spec.menu.isEmpty() ? nullptr : m_actions.value(spec.menu);
    Q_ASSERT_X(spec.menu.isEmpty() || holder, "ActionRegistry", "a menu not registered before");
    // Without a host the action is still registered and returned, but shown nowhere.
    if (ActionHost *host = m_hosts[static_cast<int>(spec.place)])
        host->place(a, spec, holder);
    else
        qCWarning(lcApp) << "no place offered for the command" << spec.id;
    return a;
}

QAction *ActionRegistry::action(QStringView id) const
{
    return m_actions.value(id.toString());
}

QString ActionRegistry::idOf(const QAction *action)
{
    return action->property(IdProperty).toString();
}

int ActionRegistry::sectionOf(const QAction *action)
{
    return action->property(SectionProperty).toInt();
}

void ActionRegistry::insertInOrder(QWidget *container, QAction *action)
{
    const auto key = orderOf(action);
    QAction *before = nullptr;
    for (QAction *other : container->actions()) {
        const auto otherKey = orderOf(other);
        // Pairs compare by section, then position: (0,20) goes before (1,5). Equal keys do not
        // stop the search, so they keep their order of arrival.
        if (!otherKey || (key && *otherKey > *key)) {
            before = other;
            break;
        }
    }
    // With before still null, insertAction appends.
    container->insertAction(before, action);
}

ToolBarHost::ToolBarHost(QToolBar *bar)
    : m_bar(bar)
{ }

void ToolBarHost::place(QAction *action, const ActionSpec &, QAction *holder)
{
    if (!holder) {
        action->setParent(m_bar);
        // The bar creates the button on insertion, so widgetForAction finds it only after this.
        ActionRegistry::insertInOrder(m_bar, action);
        // Buttons are reachable with Tab like every other control.
        if (auto *button = qobject_cast<QToolButton *>(m_bar->widgetForAction(action))) {
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(action->text());
        }
        return;
    }
    QMenu *menu = holder->menu();
    if (!menu) {
        menu = new QMenu(m_bar->window());
        // setMenu takes no ownership; the window, as parent, deletes the menu.
        holder->setMenu(menu);
        if (auto *button = qobject_cast<QToolButton *>(m_bar->widgetForAction(holder)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
    action->setParent(menu);
    ActionRegistry::insertInOrder(menu, action);
    // Repeated for each entry, this lifts the disabled state add() gave the holder.
    holder->setEnabled(true);
}

/*
 * Keeps the entries of a shared pop-up menu sorted, separated and filtered. Each entry carries its
 * display rule as dynamic properties; prepare() reads them before the menu opens and sets the
 * visibility. Triggering an entry records it first, so that its command can ask which entry and
 * which origin it runs for.
 */
#include "fleet/ui/fleetpopupmenu.h"

namespace {
const char ShownProperty[] = "fleetMenuShown";
const char AdministratorsProperty[] = "fleetMenuAdministrators";
} // namespace

FleetPopupMenu::FleetPopupMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("fleetPopupMenu"));
}

void FleetPopupMenu::setShown(QAction *entry, Shown where, bool administratorsOnly)
{
    entry->setProperty(ShownProperty, static_cast<int>(where));
    entry->setProperty(AdministratorsProperty, administratorsOnly);
}

void FleetPopupMenu::place(QAction *action, const ActionSpec &spec, QAction *holder)
{
    action->setObjectName(spec.caption);
    // Connected before the feature's command, so the command finds its entry.
    connect(action, &QAction::triggered, this, [this, action] { m_current = action; });
    if (holder) {
        QMenu *sub = holder->menu();
        if (!sub) {
            sub = new QMenu(holder->text(), this);
            holder->setMenu(sub);
        }
        // The submenu belongs to this menu, so entry() still finds the action by its recursive
        // search.
        action->setParent(sub);
        ActionRegistry::insertInOrder(sub, action);
        holder->setEnabled(true);
        return;
    }
    action->setParent(this);
    // A new entry can shift the section borders, so the separators are dropped and set again
    // below. actions() returns a copy, which the removal does not disturb.
    for (QAction *a : actions()) {
        if (a->isSeparator()) {
            removeAction(a);
            delete a;
        }
    }
    ActionRegistry::insertInOrder(this, action);
    const QList<QAction *> entries = actions();
    // Sections 1, 1, 2, 3 get a separator before the third and the fourth entry.
    for (qsizetype i = 1; i < entries.size(); ++i) {
        if (ActionRegistry::sectionOf(entries[i]) != ActionRegistry::sectionOf(entries[i - 1]))
            insertSeparator(entries[i]);
    }
}

QAction *FleetPopupMenu::entry(const QString &text) const
{
    return findChild<QAction *>(text);
}

void FleetPopupMenu::prepare(Origin origin, int userLevel)
{
    m_origin = origin;
    const auto apply = [origin, userLevel](QAction *a) {
        // An entry never given to setShown() has no properties; they read as 0 and false, which
        // means everywhere and for all users.
        const auto shown = static_cast<Shown>(a->property(ShownProperty).toInt());
        // The comparison holds for a list entry over the list and for a tree entry over the tree
        // (false == false).
        const bool here = shown == Everywhere || (shown == ListOnly) == (origin == FromList);
        a->setVisible(here && (!a->property(AdministratorsProperty).toBool() || userLevel == 1));
    };
    for (QAction *a : actions()) {
        if (a->isSeparator())
            continue;
        apply(a);
        if (QMenu *sub = a->menu()) {
            for (QAction *s : sub->actions())
                apply(s);
        }
    }
}

QStringList FleetPopupMenu::visibleEntries() const
{
    QStringList out;
    for (QAction *a : actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        out.append(a->text());
        if (QMenu *sub = a->menu()) {
            for (QAction *s : sub->actions()) {
                if (s->isVisible())
                    out.append(s->text());
            }
        }
    }
    return out;
}

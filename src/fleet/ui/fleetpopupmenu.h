#pragma once
// The pop-up menu shared by the vehicle list and the group tree. It holds no command of its own:
// features register their entries (ActionPlace::FleetPopup) and say where each is shown.
#include "widgets/actionregistry.h"

#include <QMenu>

class FleetPopupMenu : public QMenu, public ActionHost
{
    Q_OBJECT
public:
    enum Origin { FromList, FromTree };
    // Where an entry is offered; everywhere unless its feature says otherwise.
    enum Shown { Everywhere, ListOnly, TreeOnly };

    explicit FleetPopupMenu(QWidget *parent = nullptr);

    // An entry shown only over one of the views, or only to administrators (user level 1).
    static void setShown(QAction *entry, Shown where, bool administratorsOnly = false);

    // ActionHost: in order of section and position, a separator between sections; an entry
    // with a holder goes into the holder's submenu. Entries are named by their captions.
    void place(QAction *action, const ActionSpec &spec, QAction *holder) override;

    // Shows and hides entries for where the menu opens and the user level.
    void prepare(Origin origin, int userLevel);
    // Where the menu opened last (what an entry's command works on).
    Origin origin() const { return m_origin; }
    void setOrigin(Origin origin) { m_origin = origin; }
    // The entry by its caption ("1路摄像头" and "2路摄像头" are inside "抓拍图像").
    QAction *entry(const QString &text) const;
    // The entry triggered last: set before its command runs.
    QAction *currentEntry() const { return m_current; }
    // Texts of the entries visible now, in menu order.
    QStringList visibleEntries() const;

private:
    Origin m_origin = FromList;
    QAction *m_current = nullptr;
};

#pragma once
// The pop-up menu shared by the vehicle list and the group tree.
#include <QMenu>

class FleetPopupMenu : public QMenu
{
    Q_OBJECT
public:
    enum Origin { FromList, FromTree };

    explicit FleetPopupMenu(QWidget *parent = nullptr);

    // Shows and hides entries for where the menu opens and the user level.
    void prepare(Origin origin, int userLevel);
    // The entry by its text ("1路摄像头" and "2路摄像头" are inside "抓拍图像").
    QAction *entry(const QString &text) const;
    // Texts of the entries visible now, in menu order.
    QStringList visibleEntries() const;

Q_SIGNALS:
    void entryTriggered(const QString &text);
};

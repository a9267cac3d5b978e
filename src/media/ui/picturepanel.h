#pragma once
// The tab "图片监控": the picture list `gpspiclist` and the browser `imgShow1` showing the
// focused picture.
#include "media/photocapture.h"

#include <QWidget>

class FleetModel;
class PictureBrowser;
class QTreeView;

class PicturePanel : public QWidget
{
    Q_OBJECT
public:
    PicturePanel(const QString &programDir, FleetModel *fleet, QWidget *parent = nullptr);

    PictureListModel *pictures() const { return m_pictures; }
    QTreeView *gpspiclist() const { return m_list; }
    PictureBrowser *browser() const { return m_browser; }

    // The address is complete ("%addr" filled, base URL in front).
    void addPicture(
        const QString &deviceNo, const QString &address, int channel, const QDateTime &taken);

private:
    void showFocused();

    FleetModel *m_fleet;
    PictureListModel *m_pictures;
    QTreeView *m_list;
    PictureBrowser *m_browser;
};

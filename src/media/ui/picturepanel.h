#pragma once
// The tab "图片监控": the picture list `gpspiclist` and the browser `imgShow1` showing the
// focused picture.
#include "media/photocapture.h"

#include <QWidget>

class FleetModel;
class PictureBrowser;
class QSplitter;
class QTreeView;

class PicturePanel : public QWidget
{
    Q_OBJECT
public:
    PicturePanel(const QString &programDir, FleetModel *fleet, QWidget *parent = nullptr);

    PictureListModel *pictures() const { return m_pictures; }
    QTreeView *gpspiclist() const { return m_list; }
    // Made when first asked for or shown: the first web view starts the web engine, which the
    // program's start should not wait for.
    PictureBrowser *browser();

    // The address is complete ("%addr" filled, base URL in front).
    void addPicture(
        const QString &deviceNo, const QString &address, int channel, const QDateTime &taken);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showFocused();

    QString m_programDir;
    FleetModel *m_fleet;
    PictureListModel *m_pictures;
    QSplitter *m_splitter;
    QTreeView *m_list;
    PictureBrowser *m_browser = nullptr;
};

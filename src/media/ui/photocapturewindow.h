#pragma once
// The photo capture window "图像抓拍": the requested photographs beside a browser collecting
// every picture that arrives while the window lives.
#include "media/photocapture.h"

#include <QWidget>

class PictureBrowser;
class QTreeView;

class PhotoCaptureWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PhotoCaptureWindow(const QString &programDir, QWidget *parent = nullptr);

    PhotoTaskModel *tasks() const { return m_tasks; }
    PictureBrowser *browser() const { return m_browser; }

    void registerPhotoTask(const QString &plate, const QString &deviceNo, int channel);
    // The arrival time.
    QDateTime pictureArrived(const QString &deviceNo, const QString &address, int channel);
    void pictureFailed(const QString &keyText, const QString &status);

private:
    PhotoTaskModel *m_tasks;
    QTreeView *m_list;
    PictureBrowser *m_browser;
};

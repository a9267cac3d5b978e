#pragma once
// Photographs and video: "抓拍图像" from the toolbars and the pop-up menu, "视频监控", the
// "图片监控" tab, the photo capture window and the pictures the dispatcher reports.
#include "app/ui/features/mainshell.h"
#include "media/photocapture.h"

#include <QObject>
#include <QPointer>

class PhotoCaptureWindow;
class PicturePanel;
struct PictureNotice;

class MediaFeature : public QObject
{
    Q_OBJECT
public:
    MediaFeature(const MainShell &shell, QObject *parent);

private:
    QList<PhotoTarget> targetOf(const QString &deviceNo) const;
    void photographFromMenu(int channel);
    void photograph(PhotoEntry entry, int channel, const QList<PhotoTarget> &targets);
    void openVideo(const QString &deviceNo);
    void pictureReceived(const PictureNotice &p);

    const MainShell m_shell;
    PicturePanel *m_pictures;
    QPointer<PhotoCaptureWindow> m_flow;
};

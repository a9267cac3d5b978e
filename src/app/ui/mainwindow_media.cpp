// Photographs and video: the "抓拍图像" and "视频监控" entries, the "图片监控" tab, the photo
// capture window and the dispatcher's picture signals.
#include "app/dispatcher.h"
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "media/photocapture.h"
#include "media/ui/photocapturewindow.h"
#include "media/ui/picturepanel.h"
#include "media/ui/videowindow.h"
#include "widgets/appdialogs.h"

#include <QAction>
#include <QComboBox>
#include <QLayout>
#include <QToolBar>

// Three lambdas, target, photograph and openVideo, do the work, and every entry point below only
// chooses what to pass them. The connections hold copies of the lambdas, so these remain usable
// after this function returns.
void MainWindow::wireMedia()
{
    FleetModel *fleet = m_session.fleet();
    // The picture page must already have a layout, as it is used without a check.
    m_pictures = new PicturePanel(m_session.programDir(), fleet, m_picturePage);
    m_picturePage->layout()->addWidget(m_pictures);

    // Turns a device number into a list of one target or none. An empty number or an unknown
    // device gives an empty list, so callers need no check of their own.
    const auto target = [fleet](const QString &deviceNo) {
        QList<PhotoTarget> targets;
        if (const VehicleRecord *v
            = deviceNo.isEmpty() ? nullptr : fleet->vehicleByDevice(deviceNo))
            targets.append({v->plate, v->deviceNo, v->cameraCount});
        return targets;
    };
    // The hooks are made for each request, and the picture size is read from the combo box at that
    // moment, so a changed size counts from the next request on.
    const auto photograph = [this](
                                PhotoEntry entry, int channel, const QList<PhotoTarget> &targets) {
        PhotoHooks hooks;
        hooks.confirm = [this](const QString &question) {
            return appdialogs::show(this,
                       {QMessageBox::Warning, QStringLiteral("提示"), question,
                           QMessageBox::Yes | QMessageBox::No})
                == QMessageBox::Yes;
        };
        hooks.send = [this](const QString &line) { return m_session.sendLine(line); };
        hooks.notify
            = [this](const QString &text) { m_session.notify(QStringLiteral("提示"), text); };
        // The capture window is created with the first registered task and used again while m_flow
        // is set. The picture signals at the end therefore have to check for it.
        hooks.registerTask = [this](const PhotoTarget &t, int ch) {
            if (!m_flow)
                m_flow = new PhotoCaptureWindow(m_session.programDir());
            m_flow->registerPhotoTask(t.plate, t.deviceNo, ch);
        };
        requestPhoto(entry, channel, targets, photo::photoSize(m_picSize->currentIndex()), hooks);
    };
    // An unknown vehicle is passed over silently, while a known one without a video number gets a
    // warning. Each successful call opens another window.
    const auto openVideo = [this, fleet](const QString &deviceNo) {
        const VehicleRecord *v = deviceNo.isEmpty() ? nullptr : fleet->vehicleByDevice(deviceNo);
        if (!v)
            return;
        if (v->videoNo.isEmpty()) {
            appdialogs::show(this,
                {QMessageBox::Warning, QStringLiteral("提示"),
                    QStringLiteral("该车辆不支持3G视频播放，请添加“3G视频号”！"), QMessageBox::Ok});
            return;
        }
        auto *window = new VideoWindow(m_session.programDir(),
            [this](const QString &text) { m_session.notify(QStringLiteral("提示"), text); });
        window->setVehicle(v->plate, v->videoNo);
        window->show();
    };

    VehicleListPanel *list = m_fleetViews->listPanel();
    if (QAction *photo = action(QStringLiteral("抓拍图像"))) {
        photo->setEnabled(true);
        connect(photo, &QAction::triggered, this, [list, target, photograph] {
            // With no current row the empty number goes through target and yields an empty list.
            const VehicleRecord *v = list->currentVehicle();
            photograph(PhotoEntry::Toolbar, 0, target(v ? v->deviceNo : QString()));
        });
    }
    // Entries are told apart by their caption; others are ignored here, such as "车辆信息", which
    // wireQueries handles on the same signal.
    connect(list, &VehicleListPanel::toolCommand, this,
        [target, photograph, openVideo](const QString &entry, const QString &deviceNo) {
            if (entry == u"抓拍图像")
                photograph(PhotoEntry::Toolbar, 0, target(deviceNo));
            else if (entry == u"视频监控")
                openVideo(deviceNo);
        });
    connect(m_fleetViews, &FleetViews::menuCommand, this,
        [target, photograph](const FleetMenuRequest &r) {
            // Channels count from 0: Camera1 gives 0 and Camera2 gives 1. Every other menu entry
            // gives -1 and is left to the other receivers of this signal.
            const int channel = r.id == FleetMenuEntry::Camera1 ? 0
                : r.id == FleetMenuEntry::Camera2               ? 1
                                                                : -1;
            if (channel < 0)
                return;
            // From the list the request concerns one vehicle, from the tree all checked ones.
            if (!r.fromTree) {
                photograph(PhotoEntry::ListMenu, channel, target(r.deviceNo));
                return;
            }
            QList<PhotoTarget> checked;
            // Unknown devices add nothing: three checked devices, one of them without a record,
            // give two targets.
            for (const QString &device : r.checkedDevices)
                checked += target(device);
            photograph(PhotoEntry::TreeMenu, channel, checked);
        });

    Dispatcher *dispatcher = m_session.dispatcher();
    // Once the capture window exists, the time it returns replaces the one in the notice, so it
    // must be asked before the picture is added to the panel.
    connect(dispatcher, &Dispatcher::pictureReceived, this, [this](const PictureNotice &p) {
        QDateTime taken = p.time;
        if (m_flow)
            taken = m_flow->pictureArrived(p.deviceNo, p.address, p.channel);
        m_pictures->addPicture(p.deviceNo, p.address, p.channel, taken);
    });
    connect(dispatcher, &Dispatcher::pictureError, this, [this](const QString &key) {
        if (m_flow)
            m_flow->pictureFailed(key, QStringLiteral("图片接收错误"));
    });
}

/*
 * Connects the photograph and video commands of the toolbar, the vehicle list and the fleet pop-up
 * menu to the media windows. Every photograph command ends in photograph(), with its vehicles
 * looked up by targetOf(), and requestPhoto reaches the dialogs, the link and the capture window
 * only through the hooks built there. The capture window is created when the first task is
 * registered and is held by the user's scope. Pictures from the dispatcher pass through that
 * window if it exists, and go to the picture panel in either case.
 */
#include "app/ui/features/mediafeature.h"

#include "app/dispatcher.h"
#include "app/session.h"
#include "fleet/fleetmodel.h"
#include "fleet/ui/fleetviews.h"
#include "fleet/ui/vehiclelistpanel.h"
#include "link/userscope.h"
#include "media/ui/photocapturewindow.h"
#include "media/ui/picturepanel.h"
#include "media/ui/videowindow.h"
#include "widgets/actionregistry.h"
#include "widgets/appdialogs.h"

#include <QComboBox>
#include <QLayout>

MediaFeature::MediaFeature(const MainShell &shell, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
    , m_pictures(
          new PicturePanel(shell.session.programDir(), shell.session.fleet(), shell.picturePage))
{
    // picturePage must already have its layout when this constructor runs, because the panel is
    // added without a check.
    shell.picturePage->layout()->addWidget(m_pictures);

    VehicleListPanel *list = shell.fleetViews->listPanel();
    shell.actions.add({.id = QStringLiteral("media.photograph"),
                          .caption = QStringLiteral("抓拍图像"),
                          .position = 40,
                          .icon = QStringLiteral("camera")},
        this, [this, list] {
            // The vehicle is read at the press, so the current selection counts. With none
            // selected, the empty number becomes an empty target list, and photograph() still runs
            // with it.
            const VehicleRecord *v = list->currentVehicle();
            photograph(PhotoEntry::Toolbar, 0, targetOf(v ? v->deviceNo : QString()));
        });
    connect(
        list, &VehicleListPanel::toolCommand, this, [this](ListTool tool, const QString &deviceNo) {
            // QueriesFeature listens to the same signal for its own tool, so anything other than
            // these two is passed over here.
            if (tool == ListTool::Photograph)
                photograph(PhotoEntry::Toolbar, 0, targetOf(deviceNo));
            else if (tool == ListTool::Video)
                openVideo(deviceNo);
        });
    // "抓拍图像" of the pop-up menu: a submenu, one entry a camera.
    const QString cameras = QStringLiteral("media.cameras");
    // This entry has no handler. The camera entries below attach to it by giving its id as their
    // menu.
    shell.actions.add({.id = cameras,
        .caption = QStringLiteral("抓拍图像"),
        .place = ActionPlace::FleetPopup,
        .position = 90});
    const std::pair<const char16_t *, const char16_t *> channels[]
        = {{u"media.camera1", u"1路摄像头"}, {u"media.camera2", u"2路摄像头"}};
    // The handlers carry the zero-based channel while ids and captions count from one: channel 0
    // is "media.camera1" at position 10, channel 1 is "media.camera2" at position 20.
    for (int channel = 0; channel < 2; ++channel) {
        shell.actions.add({.id = QString::fromUtf16(channels[channel].first),
                              .caption = QString::fromUtf16(channels[channel].second),
                              .place = ActionPlace::FleetPopup,
                              .position = (channel + 1) * 10,
                              .menu = cameras},
            this, [this, channel] { photographFromMenu(channel); });
    }

    Dispatcher *dispatcher = shell.session.dispatcher();
    connect(dispatcher, &Dispatcher::pictureReceived, this, &MediaFeature::pictureReceived);
    // Until a task has been registered there is no capture window, and the error is dropped.
    connect(dispatcher, &Dispatcher::pictureError, this, [this](const QString &key) {
        if (m_flow)
            m_flow->pictureFailed(key, QStringLiteral("图片接收错误"));
    });
}

void MediaFeature::photographFromMenu(int channel)
{
    // The menu serves both views. Over the list it means the one vehicle in the request, over the
    // tree the ticked ones.
    const FleetMenuRequest r = m_shell.fleetViews->menuRequest();
    if (!r.fromTree) {
        photograph(PhotoEntry::ListMenu, channel, targetOf(r.deviceNo));
        return;
    }
    QList<PhotoTarget> checked;
    // A ticked device that the fleet does not know adds nothing, so the targets can be fewer than
    // the ticks, or none.
    for (const QString &device : r.checkedDevices)
        checked += targetOf(device);
    photograph(PhotoEntry::TreeMenu, channel, checked);
}

// Gives one target, or an empty list for an empty or unknown device number. Callers can therefore
// append the result or pass it on without a null test.
QList<PhotoTarget> MediaFeature::targetOf(const QString &deviceNo) const
{
    QList<PhotoTarget> targets;
    const FleetModel *fleet = m_shell.session.fleet();
    if (const VehicleRecord *v = deviceNo.isEmpty() ? nullptr : fleet->vehicleByDevice(deviceNo))
        targets.append({v->plate, v->deviceNo, v->cameraCount});
    return targets;
}

void MediaFeature::photograph(PhotoEntry entry, int channel, const QList<PhotoTarget> &targets)
{
    Session &session = m_shell.session;
    QWidget *window = m_shell.window;
    PhotoHooks hooks;
    // Only Yes counts as consent; every other answer gives false.
    hooks.confirm = [window](const QString &question) {
        return appdialogs::show(window,
                   {QMessageBox::Warning, QStringLiteral("提示"), question,
                       QMessageBox::Yes | QMessageBox::No})
            == QMessageBox::Yes;
    };
    hooks.send = [&session](const QString &line) { return session.sendLine(line); };
    hooks.notify
        = [&session](const QString &text) { session.notify(QStringLiteral("提示"), text); };
    // Created here and not in the constructor, so the window exists only once a task is to be
    // registered. m_flow is a QPointer: when the window is destroyed it reads null, and the next
    // task makes a new one.
    hooks.registerTask = [this](const PhotoTarget &t, int ch) {
        if (!m_flow)
            m_flow = m_shell.session.userScope()->hold(
                new PhotoCaptureWindow(m_shell.session.programDir()));
        m_flow->registerPhotoTask(t.plate, t.deviceNo, ch);
    };
    // The picture size is taken from the combo box at this moment; a later change there affects
    // the next request only.
    requestPhoto(
        entry, channel, targets, photo::photoSize(m_shell.pictureSize->currentIndex()), hooks);
}

void MediaFeature::openVideo(const QString &deviceNo)
{
    const VehicleRecord *v
        = deviceNo.isEmpty() ? nullptr : m_shell.session.fleet()->vehicleByDevice(deviceNo);
    // An empty or unknown device number ends here without a message; the prompt below is for a
    // known vehicle that has no video number.
    if (!v)
        return;
    if (v->videoNo.isEmpty()) {
        appdialogs::show(m_shell.window,
            {QMessageBox::Warning, QStringLiteral("提示"),
                QStringLiteral("该车辆不支持3G视频播放，请添加“3G视频号”！"), QMessageBox::Ok});
        return;
    }
    Session &session = m_shell.session;
    // Each call makes its own window, so several vehicles can be watched side by side. The
    // callback captures the session and not this feature, so the session must outlive the window.
    auto *window = session.userScope()->hold(new VideoWindow(session.programDir(),
        [&session](const QString &text) { session.notify(QStringLiteral("提示"), text); }));
    window->setVehicle(v->plate, v->videoNo);
    window->show();
}

void MediaFeature::pictureReceived(const PictureNotice &p)
{
    // The notice's time stands only while no capture window exists. Otherwise the time returned by
    // pictureArrived replaces it, so the window has to be told before the panel gets the picture.
    QDateTime taken = p.time;
    if (m_flow)
        taken = m_flow->pictureArrived(p.deviceNo, p.address, p.channel);
    m_pictures->addPicture(p.deviceNo, p.address, p.channel, taken);
}

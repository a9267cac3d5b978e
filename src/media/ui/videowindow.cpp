/*
 * Builds the video window and turns its clicks, menu entries and resizes into calls on a
 * VideoController and its players. The controller answers with layout and selection signals, on
 * which the window places and recolours the panels; the players send back notices, download
 * progress and recording lists. The panels are placed by hand from computed rectangles, so an
 * event filter on the area and the panels handles resizing, selection, mode switching and the
 * context menu. The event handlers use the controller unchecked, so it must exist before the
 * window is shown.
 */
#include "media/ui/videowindow.h"

#include "media/ui/qtvideoplayer.h"
#include "platform/shellopen.h"
#include "widgets/appdialogs.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Makes the label for a control and names the control for screen readers from the same text. The
// full-width colon is taken out first, so "车牌号：" on screen gives the accessible name "车牌号".
QLabel *buddyLabel(const QString &text, QWidget *control, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(control);
    QString name = text;
    name.remove(u'：');
    control->setAccessibleName(name);
    return label;
}
} // namespace

// The order matters: the players come first because the controller takes their list, then the
// controller's signals are connected, and panel 0 is selected last so that the highlight handler
// runs on finished panels. The player handlers read m_progress only when they fire, so the bar may
// be created further down.
VideoWindow::VideoWindow(const QString &programDir, std::function<void(const QString &)> notify,
    PlayerFactory factory, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_programDir(programDir)
    , m_notify(std::move(notify))
{
    setObjectName(QStringLiteral("Tfrmvideo"));
    setWindowTitle(QStringLiteral("视频播放"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *top = new QHBoxLayout;
    m_channel = new QComboBox(this);
    // The position in this list is the value passed to openVideo: 0 means all cameras and 1 to 6 a
    // single one, so index 3 plays channel 2. New entries must keep that order.
    m_channel->addItems({QStringLiteral("全部摄像头"), QStringLiteral("第一路摄像头"),
        QStringLiteral("第二路摄像头"), QStringLiteral("第三路摄像头"),
        QStringLiteral("第四路摄像头"), QStringLiteral("第五路摄像头"),
        QStringLiteral("第六路摄像头")});
    m_plate = new QLineEdit(this);
    m_plate->setReadOnly(true);
    m_minutes = new QSpinBox(this);
    m_minutes->setRange(1, 1440);
    m_minutes->setValue(1);
    m_protocol = new QComboBox(this);
    m_protocol->setObjectName(QStringLiteral("protocol"));
    m_protocol->addItems({QStringLiteral("mdvr"), QStringLiteral("n9m")});
    m_protocol->setAccessibleName(QStringLiteral("协议"));
    auto *openButton = new QPushButton(QStringLiteral("打开视频"), this);
    auto *closeButton = new QPushButton(QStringLiteral("全部关闭视频"), this);
    top->addWidget(buddyLabel(QStringLiteral("视频通道号："), m_channel, this));
    top->addWidget(m_channel);
    top->addWidget(buddyLabel(QStringLiteral("车牌号："), m_plate, this));
    top->addWidget(m_plate);
    top->addWidget(buddyLabel(QStringLiteral("默认播放时长（分）："), m_minutes, this));
    top->addWidget(m_minutes);
    top->addWidget(m_protocol);
    top->addWidget(openButton);
    top->addWidget(closeButton);
    top->addStretch(1);

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("videoArea"));
    m_area->setMinimumSize(320, 240);
    m_area->installEventFilter(this);
    const video::Settings settings = video::Settings::load(programDir);
    QList<VideoPlayer *> players;
    for (int i = 0; i < video::PlayerCount; ++i) {
        auto *panel = new QFrame(m_area);
        panel->setObjectName(QStringLiteral("player%1").arg(i + 1));
        panel->setFrameShape(QFrame::Box);
        panel->setFocusPolicy(Qt::StrongFocus);
        panel->setAccessibleName(QStringLiteral("视频%1").arg(i + 1));
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Qt::black);
        panel->setPalette(pal);
        auto *l = new QVBoxLayout(panel);
        l->setContentsMargins(3, 3, 3, 3);
        m_panels.append(panel);
        VideoPlayer *p = factory ? factory(panel) : nullptr;
        if (!p) {
            auto *real = new QtVideoPlayer(panel);
            real->setService(settings.serverIp, settings.serverPort);
            p = real;
        }
        players.append(p);
        panel->installEventFilter(this);
        // Views that the player put into the panel cover it and get the mouse events themselves,
        // so they are filtered as well. This has to follow the player's creation; children added
        // later are not covered.
        for (QWidget *child : panel->findChildren<QWidget *>())
            child->installEventFilter(this);
        connect(p, &VideoPlayer::notice, this, [this](const QString &text) { m_notify(text); });
        connect(p, &VideoPlayer::downloadProgress, this, [this](qint64 received, qint64 total) {
            // With an unknown total, the range 0 to 0 makes the bar show a busy state. Otherwise
            // progress is counted in thousandths, which keeps large byte counts within int:
            // 1,500,000 of 6,000,000 bytes gives 250.
            m_progress->setRange(0, total > 0 ? 1000 : 0);
            if (total > 0)
                m_progress->setValue(int(received * 1000 / total));
        });
        connect(p, &VideoPlayer::downloadFinished, this,
            [this](const QString &path, const QString &error) {
                // The range is set again because the bar may still be in the busy state, where a
                // value would not show. An empty path is the sign of failure.
                m_progress->setRange(0, 1000);
                m_progress->setValue(path.isEmpty() ? 0 : 1000);
                m_notify(path.isEmpty()
                        ? QStringLiteral("录像下载失败：") + error
                        : QStringLiteral("录像已下载到 ") + QDir::toNativeSeparators(path));
            });
    }
    m_controller = new VideoController(players, settings, this);
    connect(m_controller, &VideoController::layoutChanged, this, &VideoWindow::layoutPlayers);
    // A plain box frame is drawn in the WindowText colour, so changing that palette entry lights
    // up the chosen panel in yellow and greys the others.
    connect(m_controller, &VideoController::selectionChanged, this, [this](int selected) {
        for (int i = 0; i < m_panels.size(); ++i) {
            QPalette pal = m_panels[i]->palette();
            pal.setColor(
                QPalette::WindowText, i == selected ? QColor(255, 200, 0) : QColor(90, 90, 90));
            m_panels[i]->setPalette(pal);
        }
    });
    // Only the first player is listened to, because historyQuery runs the search on it.
    connect(players.first(), &VideoPlayer::searchFinished, this, &VideoWindow::showRecordings);
    connect(m_minutes, &QSpinBox::valueChanged, m_controller, &VideoController::setPlayMinutes);
    connect(openButton, &QPushButton::clicked, this, [this] {
        m_controller->openVideo(
            m_channel->currentIndex(), video::protocolCodeByName(m_protocol->currentText()));
    });
    connect(closeButton, &QPushButton::clicked, m_controller, &VideoController::closeAll);

    auto *tabs = new QTabWidget(this);
    auto *history = new QWidget(tabs);
    auto *hl = new QVBoxLayout(history);
    auto *queryRow = new QHBoxLayout;
    m_date = new QDateEdit(QDate::currentDate(), history);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_start = new QTimeEdit(QTime(0, 0, 0), history);
    m_start->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_end = new QTimeEdit(QTime(23, 59, 59), history);
    m_end->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto *queryButton = new QPushButton(QStringLiteral("查询"), history);
    queryRow->addWidget(buddyLabel(QStringLiteral("查询日期："), m_date, history));
    queryRow->addWidget(m_date);
    queryRow->addWidget(buddyLabel(QStringLiteral("开始时间："), m_start, history));
    queryRow->addWidget(m_start);
    queryRow->addWidget(buddyLabel(QStringLiteral("结束时间："), m_end, history));
    queryRow->addWidget(m_end);
    queryRow->addWidget(queryButton);
    m_progress = new QProgressBar(history);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setAccessibleName(QStringLiteral("下载进度"));
    queryRow->addWidget(m_progress);
    queryRow->addStretch(1);
    m_records = new QTreeWidget(history);
    m_records->setObjectName(QStringLiteral("recordings"));
    m_records->setAccessibleName(QStringLiteral("录像列表"));
    m_records->setRootIsDecorated(false);
    m_records->setHeaderLabels(
        {QStringLiteral("通道号"), QStringLiteral("时间段"), QStringLiteral("文件名")});
    m_records->setContextMenuPolicy(Qt::CustomContextMenu);
    hl->addLayout(queryRow);
    hl->addWidget(m_records);
    tabs->addTab(history, QStringLiteral("历史视频查询"));
    connect(queryButton, &QPushButton::clicked, this, &VideoWindow::query);

    m_playerMenu = new QMenu(this);
    using P = PlayerEntry;
    const std::pair<P, const char *> playerEntries[] = {{P::PlayLocalFile, "回放本地文件"},
        {P::SoundOn, "声音开"}, {P::SoundOff, "声音关"}, {P::PausePlayback, "暂停回放"},
        {P::ResumePlayback, "恢复播放"}, {P::StopPlayback, "停止回放"}, {P::Snapshot, "抓图"},
        {P::Record, "录像"}, {P::StopRecording, "停止"}, {P::Talk, "对讲"},
        {P::StopTalk, "停止对讲"}, {P::Close, "关闭"}, {P::CloseAll, "全部关闭"}};
    // The lambda copies the enum value, since the table is a local that is gone by the time the
    // menu is used.
    for (const auto &[entry, caption] : playerEntries) {
        connect(m_playerMenu->addAction(QString::fromUtf8(caption)), &QAction::triggered, this,
            [this, entry] { runPlayerEntry(entry); });
    }
    m_recordMenu = new QMenu(this);
    using R = RecordingEntry;
    const std::pair<R, const char *> recordingEntries[]
        = {{R::Download, "下载"}, {R::StopDownload, "停止下载"}, {R::Play, "历史回放"},
            {R::PausePlayback, "暂停回放"}, {R::StopPlayback, "停止回放"}, {R::Snapshot, "抓图"}};
    for (const auto &[entry, caption] : recordingEntries) {
        connect(m_recordMenu->addAction(QString::fromUtf8(caption)), &QAction::triggered, this,
            [this, entry] { runRecordingEntry(entry); });
    }
    // A scroll area reports this position in the coordinates of its viewport; mapping from the
    // tree itself would shift the menu by the header's height.
    connect(m_records, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_recordMenu->popup(m_records->viewport()->mapToGlobal(pos));
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_area, 1);
    layout->addWidget(tabs);
    tabs->setMaximumHeight(220);
    resize(960, 760);
    m_controller->select(0);
}

// Covers deletion without a close event, for example through a parent. After a normal close it
// runs closeAll a second time, when the talk flags are already down. The controller is a child
// object and still alive here, because QWidget's destructor deletes the children later.
VideoWindow::~VideoWindow()
{
    if (m_controller)
        m_controller->closeAll();
}

QWidget *VideoWindow::panel(int i) const
{
    return m_panels.at(i);
}

// Sets the device for the next open, query or talk and opens nothing itself. Index 1 is "n9m" in
// the order the constructor filled the box.
void VideoWindow::setVehicle(const QString &plate, const QString &videoNo)
{
    m_plate->setText(plate);
    m_controller->setDevice(videoNo, plate);
    if (video::isN9m(videoNo))
        m_protocol->setCurrentIndex(1);
}

// Gets the rectangles for the current area, mode and selection. An empty one hides its panel,
// which then keeps its old geometry. The list is indexed directly, so it must hold an entry for
// each panel.
void VideoWindow::layoutPlayers()
{
    const QList<QRect> rects
        = video::panelRects(m_area->size(), m_controller->mode(), m_controller->selected());
    for (int i = 0; i < m_panels.size(); ++i) {
        m_panels[i]->setVisible(!rects[i].isEmpty());
        if (!rects[i].isEmpty())
            m_panels[i]->setGeometry(rects[i]);
    }
}

// Showing the window puts the query date back to today and drops the start times of open streams,
// so the time limit applies to a stream only after it reports opening again.
void VideoWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutPlayers();
    m_date->setDate(QDate::currentDate());
    m_controller->clearOpenTimes();
}

void VideoWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPlayers();
}

void VideoWindow::closeEvent(QCloseEvent *event)
{
    m_controller->closeAll();
    QWidget::closeEvent(event);
}

// Finds the panel that is the watched object or holds it; the panels are siblings, so at most one
// matches. Events of the area itself match none and go on to the base class.
bool VideoWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        layoutPlayers();
    int index = -1;
    for (int i = 0; i < m_panels.size(); ++i) {
        if (watched == m_panels[i] || m_panels[i]->isAncestorOf(qobject_cast<QWidget *>(watched)))
            index = i;
    }
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_controller->select(index);
        break;
    // Selecting first makes the single view show the panel under the mouse. Returning true ends
    // the event here; if a child view let it through to its panel, this filter would run again and
    // toggle the mode straight back.
    case QEvent::MouseButtonDblClick:
        m_controller->select(index);
        m_controller->toggleMode();
        return true;
    case QEvent::ContextMenu:
        m_controller->select(index);
        m_playerMenu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    case QEvent::FocusIn:
        m_controller->select(index);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QString VideoWindow::chooseFile(FileKind kind, const QString &folder)
{
    if (m_chooser)
        return m_chooser(kind, folder);
    switch (kind) {
    case FileKind::OpenVideo:
        return QFileDialog::getOpenFileName(this, QStringLiteral("回放本地文件"), folder,
            QStringLiteral("全部文件 (*);;视频文件 (*.vdo)"));
    case FileKind::SaveRecording:
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("录像"), folder, QStringLiteral("全部文件 (*);;视频文件 (*.vdo)"));
    case FileKind::SaveSnapshot:
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("抓图"), folder, QStringLiteral("图片 (*.bmp)"));
    }
    return {};
}

void VideoWindow::runPlayerEntry(PlayerEntry entry)
{
    VideoPlayer *p = m_controller->selectedPlayer();
    switch (entry) {
    case PlayerEntry::PlayLocalFile: {
        const QString file = chooseFile(FileKind::OpenVideo, m_controller->settings().path);
        if (!file.isEmpty())
            p->playFile(file, video::LocalFileCode, 0);
        break;
    }
    case PlayerEntry::SoundOn:
    case PlayerEntry::SoundOff:
        p->setSound(entry == PlayerEntry::SoundOn);
        break;
    case PlayerEntry::PausePlayback:
    case PlayerEntry::ResumePlayback:
        p->pausePlayback(entry == PlayerEntry::PausePlayback);
        break;
    case PlayerEntry::StopPlayback:
        p->stopPlayback();
        break;
    case PlayerEntry::Snapshot: {
        QString file = chooseFile(FileKind::SaveSnapshot, m_controller->settings().path);
        if (file.isEmpty())
            return;
        file = video::snapshotFileName(file);
        if (!p->snapshot(file)) {
            m_notify(QStringLiteral("抓图失败：没有可保存的画面或文件无法写入"));
            return;
        }
        platform::shellOpen(file);
        break;
    }
    case PlayerEntry::Record: {
        QString file = chooseFile(FileKind::SaveRecording, m_controller->settings().path);
        if (file.isEmpty())
            return;
        file = video::recordingFileName(file);
        const QString folder = QFileInfo(file).absolutePath();
        QDir().mkpath(folder);
        // The chosen folder becomes the default for later dialogs: a file "/video/trip1" gives
        // "/video". The settings are copied so that only the path changes. This happens before
        // recording starts, so the folder is remembered even when the recording fails.
        video::Settings s = m_controller->settings();
        s.path = folder;
        m_controller->setSettings(s);
        video::Settings::savePath(m_programDir, folder);
        if (!p->startRecording(file))
            m_notify(QStringLiteral("无法录像到文件：") + QDir::toNativeSeparators(file));
        break;
    }
    case PlayerEntry::StopRecording:
        p->stopRecording();
        break;
    case PlayerEntry::Talk:
        m_controller->talk();
        break;
    case PlayerEntry::StopTalk:
        m_controller->stopTalk();
        break;
    case PlayerEntry::Close:
        m_controller->closeSelected();
        break;
    case PlayerEntry::CloseAll:
        m_controller->closeAll();
        break;
    }
}

// Column 2 holds the file name, as showRecordings fills the rows. With no current row the result
// is empty, and download and playback then do nothing.
QString VideoWindow::selectedRecording() const
{
    const QTreeWidgetItem *item = m_records->currentItem();
    return item ? item->text(2) : QString();
}

void VideoWindow::runRecordingEntry(RecordingEntry entry)
{
    const QString file = selectedRecording();
    switch (entry) {
    case RecordingEntry::Download:
        if (file.isEmpty())
            return;
        m_progress->setRange(0, 0);
        // The download runs on player 0, the one historyQuery opened and searched with, whichever
        // panel is selected. Playback below uses the selected player instead.
        m_controller->player(0)->download(file, video::downloadFolder());
        break;
    case RecordingEntry::Play:
        if (!file.isEmpty())
            m_controller->selectedPlayer()->playFile(file, 0, 1);
        break;
    case RecordingEntry::PausePlayback:
        m_controller->selectedPlayer()->pausePlayback(true);
        break;
    case RecordingEntry::StopPlayback:
        m_controller->selectedPlayer()->stopPlayback();
        break;
    // In the menu as it has always been, with nothing behind them on a recording.
    case RecordingEntry::StopDownload:
    case RecordingEntry::Snapshot:
        break;
    }
}

// Only starts the query; the answer comes through searchFinished to showRecordings. Old rows are
// removed at once so that they can't be taken for the new result.
void VideoWindow::query()
{
    m_records->clear();
    m_controller->historyQuery(m_date->date(), m_start->time(), m_end->time());
}

void VideoWindow::showRecordings(const QString &text, const QString &error)
{
    // Cleared again because two queries can be answered one after the other, and their rows would
    // otherwise add up.
    m_records->clear();
    if (!error.isEmpty()) {
        m_notify(QStringLiteral("录像查询失败：") + error);
        return;
    }
    const video::RecordingList list = video::parseRecordingList(text);
    for (const video::Recording &r : list.rows)
        new QTreeWidgetItem(m_records, {r.channel, r.period, r.file});
    if (list.rejected > 0)
        m_notify(QStringLiteral("录像列表中有 %1 项格式不正确，已略过").arg(list.rejected));
    if (m_records->topLevelItemCount() > 0)
        m_records->setCurrentItem(m_records->topLevelItem(0));
}

/*
 * Shows one update to the operator and lets them start and stop it. The update button creates an
 * UpdateJob, moves it to m_thread and connects its signals to the widgets; as the job lives on
 * another thread, the signals arrive queued and the widgets are touched on the window's thread.
 * The job's finished signal leads to onFinished, which emits done or, after a refusal, keeps the
 * window open. Closing and destroying the window both go through stopWorker.
 */
#include "updater/ui/updaterwindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The picture on the left: a download arrow over a disc, drawn so it stays crisp at any scale.
QPixmap wizardPicture(qreal ratio)
{
    const QSize size(120, 220);
    // The drawing below uses logical units: with ratio 1.5 the pixmap has 180 by 330 device pixels
    // and the painter scales the 120 by 220 picture to it. The ratio has to be set before the
    // painter is opened.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(QColor(0x1f, 0x4e, 0x79));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x75, 0xb6));
    p.drawEllipse(QRectF(15, 60, 90, 90));
    QPainterPath arrow;
    arrow.moveTo(52, 75);
    arrow.lineTo(68, 75);
    arrow.lineTo(68, 105);
    arrow.lineTo(82, 105);
    arrow.lineTo(60, 132);
    arrow.lineTo(38, 105);
    arrow.lineTo(52, 105);
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.fillRect(QRectF(38, 138, 44, 5), Qt::white);
    return pixmap;
}

} // namespace

UpdaterWindow::UpdaterWindow(update::UpdateRequest request, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
{
    setWindowTitle(QStringLiteral("Update - Tellvane"));
    auto *picture = new QLabel(this);
    picture->setPixmap(wizardPicture(devicePixelRatioF()));
    picture->setAlignment(Qt::AlignTop);

    auto *heading = new QLabel(QStringLiteral("欢迎使用 gps系统 升级向导"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    auto *text = new QLabel(QStringLiteral("升级程序会更新你的软件 -- "), this);
    m_progress = new QProgressBar(this);
    // An empty bar until the download starts; a range of 0 to 0 would show it as busy.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setAccessibleName(QStringLiteral("下载进度"));
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setAccessibleName(QStringLiteral("升级日志"));
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    m_notice->setAccessibleName(QStringLiteral("升级提示"));
    m_notice->hide();
    m_update = new QPushButton(QStringLiteral("立即升级"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_update);
    buttons->addWidget(m_cancel);
    auto *right = new QVBoxLayout;
    right->addWidget(heading);
    right->addWidget(text);
    right->addWidget(m_progress);
    right->addWidget(m_log, 1);
    right->addWidget(m_notice);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(right, 1);

    resize(520, 280);
    setFixedSize(sizeHint().expandedTo(QSize(520, 280)));
    // Centring uses rect(), so the final size has to be set before this.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(m_update, &QPushButton::clicked, this, &UpdaterWindow::btnUpdateClick);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}

UpdaterWindow::~UpdaterWindow()
{
    // Covers a window destroyed without being closed: a QThread must not be destroyed while it
    // runs.
    stopWorker();
}

void UpdaterWindow::btnUpdateClick()
{
    // m_job stays set until stopWorker, so a second call does not start a second job.
    if (m_job)
        return;
    m_update->setEnabled(false);
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    // The connection to the thread's finished signal deletes it instead.
    m_job = new update::UpdateJob(m_request);
    m_job->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_job, &QObject::deleteLater);
    connect(m_job, &update::UpdateJob::logLine, this,
        [this](const QString &line) { m_log->appendPlainText(line); });
    connect(m_job, &update::UpdateJob::downloadStarted, this, [this](qint64 length) {
        // No announced length: a busy bar until the end.
        m_progress->setRange(0, length > 0 ? int(qMin<qint64>(length, INT_MAX)) : 0);
    });
    // A maximum of 0 is the busy bar, which has no value to show. The value is capped because
    // setValue ignores anything outside the range.
    connect(m_job, &update::UpdateJob::downloadProgress, this, [this](qint64 received) {
        if (m_progress->maximum() > 0)
            m_progress->setValue(int(qMin<qint64>(received, m_progress->maximum())));
    });
    // The job emits this before finished, so onFinished already sees the flag.
    connect(m_job, &update::UpdateJob::refused, this, [this](const QString &reason) {
        m_waitForOperator = true;
        m_notice->setText(reason);
        m_notice->show();
    });
    connect(m_job, &update::UpdateJob::finished, this, &UpdaterWindow::onFinished);
    m_thread.start();
    // Queued, so that run executes in m_thread; a direct call would block the window for the whole
    // download.
    QMetaObject::invokeMethod(m_job, &update::UpdateJob::run, Qt::QueuedConnection);
}

void UpdaterWindow::onFinished(bool updated)
{
    m_cancel->setText(QStringLiteral("完成"));
    if (m_progress->maximum() == 0)
        m_progress->setRange(0, 1);
    if (m_waitForOperator) {
        m_cancel->setFocus();
        return;
    }
    Q_EMIT done(updated);
}

void UpdaterWindow::stopWorker()
{
    // Called directly, since a job busy in run would not get to a queued call. The thread's event
    // loop can act on quit only after run has returned, so wait may block for a while.
    if (m_job)
        m_job->cancel();
    m_thread.quit();
    m_thread.wait();
    // The job is deleted as the thread finishes, so the pointer must not be kept. The destructor's
    // call after closeEvent then finds nothing left to stop.
    m_job = nullptr;
}

void UpdaterWindow::closeEvent(QCloseEvent *event)
{
    // The job's working file goes with it.
    stopWorker();
    event->accept();
}

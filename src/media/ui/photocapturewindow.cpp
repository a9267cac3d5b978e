/*
 * Shows the list of requested photographs beside a browser page that gathers the pictures as they
 * arrive. A request adds or renews a row in the task model and brings the window forward. An
 * arriving picture is matched to its task by device and channel, and only a match is passed on to
 * the page. A failure changes the task's row and leaves the page alone.
 */
#include "media/ui/photocapturewindow.h"

#include "media/ui/picturebrowser.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

PhotoCaptureWindow::PhotoCaptureWindow(const QString &programDir, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_tasks(new PhotoTaskModel(this))
{
    setObjectName(QStringLiteral("TfrmFlow"));
    setWindowTitle(QStringLiteral("图像抓拍"));
    // Closing deletes the window along with its tasks and page, so a pointer kept elsewhere does
    // not outlive the close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *listLabel = new QLabel(QStringLiteral("  任务列表："), left);
    m_list = new QTreeView(left);
    m_list->setObjectName(QStringLiteral("tasklist"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setModel(m_tasks);
    m_list->setAccessibleName(QStringLiteral("任务列表"));
    listLabel->setBuddy(m_list);
    leftLayout->addWidget(listLabel);
    leftLayout->addWidget(m_list);
    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *pageLabel = new QLabel(QStringLiteral("  图像浏览"), right);
    m_browser = new PictureBrowser(programDir, right);
    m_browser->setObjectName(QStringLiteral("imgShow"));
    m_browser->setAccessibleName(QStringLiteral("图像浏览"));
    pageLabel->setBuddy(m_browser);
    rightLayout->addWidget(pageLabel);
    rightLayout->addWidget(m_browser, 1);
    // Extra width goes to the browser pane at index 1; the list, at index 0, keeps its stretch of
    // 0.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({330, 720});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    resize(1060, 600);
    // Loaded once, here: loadPage() empties the queue of waiting page calls, so a later call would
    // lose pictures. Those that arrive during the load wait in the browser.
    m_browser->loadPage();
}

void PhotoCaptureWindow::registerPhotoTask(
    const QString &plate, const QString &deviceNo, int channel)
{
    const int row = m_tasks->registerTask(plate, deviceNo, channel, QDateTime::currentDateTime());
    // The row is a new one or that of an earlier request for the same vehicle and channel, so a
    // repeat moves the focus back to it.
    m_list->setCurrentIndex(m_tasks->index(row, 0));
    show();
    raise();
}

QDateTime PhotoCaptureWindow::pictureArrived(
    const QString &deviceNo, const QString &address, int channel)
{
    // One reading of the clock serves the task, the page and the caller, so the three times agree.
    // It is returned even when no task matches.
    const QDateTime now = QDateTime::currentDateTime();
    if (const PhotoTask *t = m_tasks->pictureArrived(deviceNo, address, channel, now))
        m_browser->addImage(
            t->name, address, now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), 0);
    return now;
}

void PhotoCaptureWindow::pictureFailed(const QString &keyText, const QString &status)
{
    m_tasks->pictureFailed(keyText, status, QDateTime::currentDateTime());
}

/*
 * Shows a local HTML page and calls its script functions, holding the calls back until the page
 * has loaded. loadPage() starts a fresh page with an empty queue, and a successful load runs the
 * queued scripts in order and then announces pageReady. Links that ask for a new window get a
 * PictureWindow, which takes its title from the page it shows.
 */
#include "media/ui/picturebrowser.h"

#include "core/programfolder.h"
#include "media/photocapture.h"

#include <QFileInfo>
#include <QVBoxLayout>
#include <QWebEngineSettings>

PictureWindow::PictureWindow(QWidget *owner)
    : QWidget(owner, Qt::Window)
    , m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("PictureWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("图像"));
    m_view->setAccessibleName(QStringLiteral("图像"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    connect(m_view, &QWebEngineView::titleChanged, this, [this](const QString &title) {
        // An empty title keeps the one already shown, so the window is not left without a name.
        if (!title.isEmpty())
            setWindowTitle(title);
    });
    resize(800, 600);
}

PictureBrowser::PictureBrowser(const QString &programDir, QWidget *parent)
    : QWebEngineView(parent)
    , m_programDir(programDir)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    // The page is a local file; the pictures it shows are on the service.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // After a failed load the queue is kept and later calls still join it; only the next
        // loadPage() empties it.
        m_ready = ok;
        if (!ok)
            return;
        // The queue runs before pageReady, so calls made by a listener come after those already
        // waiting. With m_ready set above, they run at once.
        for (const QString &script : std::as_const(m_pending))
            page()->runJavaScript(script);
        m_pending.clear();
        Q_EMIT pageReady();
    });
}

bool PictureBrowser::loadPage()
{
    const QString path = programPath(m_programDir, QStringLiteral("res\\Show.html"));
    // From here calls wait for the new page, and those meant for the page before it are dropped.
    // Anything to be shown has to be added after loadPage().
    m_ready = false;
    m_pending.clear();
    if (!QFileInfo::exists(path)) {
        setHtml(QString());
        return false;
    }
    load(QUrl::fromLocalFile(path));
    return true;
}

void PictureBrowser::addImage(const QString &car, const QString &path, const QString &dt, double dn)
{
    runWhenReady(photo::addimgScript(car, path, dt, dn));
}

void PictureBrowser::runWhenReady(const QString &script)
{
    if (m_ready)
        page()->runJavaScript(script);
    else
        m_pending.append(script);
}

// The new window belongs to the top-level window, not to this view. It deletes itself when closed,
// so the pointer given out by the signal is good only until then.
QWebEngineView *PictureBrowser::createWindow(QWebEnginePage::WebWindowType)
{
    // The engine loads the link's address into the view returned here.
    auto *w = new PictureWindow(window());
    w->show();
    Q_EMIT pictureWindowOpened(w);
    return w->view();
}

// A resize during loading is dropped, not queued. The typeof test keeps a page without divreset
// from raising a script error.
void PictureBrowser::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
    // The page's own resize handler calls divreset too; this covers a page that missed it.
    if (m_ready)
        page()->runJavaScript(QStringLiteral("if (typeof divreset === 'function') divreset();"));
}

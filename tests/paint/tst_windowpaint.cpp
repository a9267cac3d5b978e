// Every window of its own that holds a web page, shown on a real X server (run under Xvfb by
// CTest) and read back from the screen: none may stay black. A widget's own grab() renders the
// widget again and would pass while the screen shows nothing.
#include "app/ui/webrendering.h"
#include "core/startupfiles.h"
#include "maps/mapresources.h"
#include "maps/ntuwgsconverter.h"
#include "maps/ui/trackplaybackwindow.h"
#include "maps/ui/webmapwindow.h"
#include "media/ui/photocapturewindow.h"
#include "media/ui/picturebrowser.h"
#include "media/ui/picturepanel.h"
#include "media/ui/videowindow.h"
#include "queries/querycontext.h"
#include "queries/ui/picturequerywindow.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <memory>

namespace {

// The share of pixels of the screen's rectangle that are (near) black.
double blackShare(QWidget *w, const QRect &local)
{
    // The coordinates are turned into screen coordinates because window 0 is grabbed, the whole
    // screen. The result is what the X server shows at that place, including anything lying over
    // the widget.
    const QRect global(w->mapToGlobal(local.topLeft()), local.size());
    const QImage image
        = w->screen()
              ->grabWindow(0, global.x(), global.y(), global.width(), global.height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
    // A failed grab counts as fully black, so it can't let a check pass.
    if (image.isNull())
        return 1;
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // RGB32 stores one QRgb per pixel, which makes the cast of the scan line valid. A pixel
        // counts as black when its three channels are all below 16: (15,15,15) counts, (16,0,0)
        // does not.
        for (int x = 0; x < image.width(); ++x)
            black += qRed(line[x]) < 16 && qGreen(line[x]) < 16 && qBlue(line[x]) < 16;
    }
    return double(black) / double(qint64(image.width()) * image.height());
}

} // namespace

// Slots run in order of declaration. initTestCase prepares the program folder and opens the map
// that stays on screen; each later slot builds one window, waits for its page where it has one,
// and hands it to checkPainted.
class TestWindowPaint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void playbackWindow();
    void pictureQueryWindow();
    void photoCaptureWindow();
    void picturePanel();
    void pictureWindow();
    void videoWindow();

private:
    // Shows the window, then checks its client area and the page's area on the screen, again
    // after a resize.
    void checkPainted(QWidget *window, QWebEngineView *page);
    bool paints(QWidget *w, const QRect &area);

    QTemporaryDir m_dir;
    // Ends with a slash.
    QString m_home;
    NtuWgsConverter m_wgs;
    // Stays open during the whole run, so the other windows are painted while a page already
    // exists.
    std::unique_ptr<WebMapWindow> m_mainMap;
};

void TestWindowPaint::initTestCase()
{
    // Other platform plugins, such as offscreen, have no X screen to read back.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_dir.isValid());
    m_home = m_dir.path() + u'/';
    StartupFiles::createFolders(m_home);
    StartupFiles::writeMissingResources(m_home);
    const ExtractResult unpacked = unpackMapArchive(m_home);
    QVERIFY2(unpacked.complete, qPrintable(unpacked.error));
    // The main window's map is the first window with a page; the others come after it.
    m_mainMap
        = std::make_unique<WebMapWindow>(WebMapKind::Generic, m_home, m_wgs, MapSettingsAccess {});
    m_mainMap->setGeometry(0, 0, 500, 400);
    // The spy is attached before show() so that an early signal is not missed.
    QSignalSpy loaded(m_mainMap.get(), &WebMapWindow::pageLoaded);
    m_mainMap->show();
    QVERIFY(loaded.wait(30000));
    checkPainted(m_mainMap.get(), m_mainMap->mapview());
}

void TestWindowPaint::cleanupTestCase()
{
    // Frees the map while QApplication still exists, which widgets need.
    m_mainMap.reset();
}

bool TestWindowPaint::paints(QWidget *w, const QRect &area)
{
    // Polls while events are processed, for up to 20 seconds, because a page reaches the screen
    // some time after it has loaded. More than 1% of the area must not be black: for 700 x 560,
    // over 3920 of the 392000 pixels.
    return QTest::qWaitFor([&] { return blackShare(w, area) < 0.99; }, 20000);
}

void TestWindowPaint::checkPainted(QWidget *window, QWebEngineView *page)
{
    window->show();
    window->raise();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Toolbars or borders alone can satisfy the check of the whole window, so the page's own
    // rectangle is checked separately.
    QVERIFY2(paints(window, window->rect()), qPrintable(window->windowTitle()));
    if (page)
        QVERIFY2(paints(page, page->rect()), qPrintable(window->windowTitle()));
    window->resize(window->width() + 80, window->height() + 60);
    QVERIFY2(paints(window, window->rect()), qPrintable(window->windowTitle()));
    if (page)
        QVERIFY2(paints(page, page->rect()), qPrintable(window->windowTitle()));
}

void TestWindowPaint::playbackWindow()
{
    TrackPlaybackWindow::Context c;
    // The window gets its map through this factory, and the map becomes a child of the widget
    // passed in.
    c.createMap = [this](QWidget *parent) {
        return new WebMapWindow(WebMapKind::Generic, m_home, m_wgs, MapSettingsAccess {}, parent);
    };
    TrackPlaybackWindow w(std::move(c));
    // The main map ends at x = 500, so starting at 520 keeps the two from covering each other in
    // the grab.
    w.setGeometry(520, 0, 700, 560);
    auto *map = qobject_cast<WebMapWindow *>(w.map());
    QVERIFY(map);
    QSignalSpy loaded(map, &WebMapWindow::pageLoaded);
    w.show();
    QVERIFY(loaded.wait(30000));
    checkPainted(&w, map->mapview());
}

void TestWindowPaint::pictureQueryWindow()
{
    QueryContext c;
    c.access.programDir = m_home;
    PictureQueryWindow w(c);
    w.setGeometry(520, 0, 700, 500);
    QVERIFY(w.browser());
    QSignalSpy ready(w.browser(), &PictureBrowser::pageReady);
    w.show();
    QVERIFY(ready.wait(30000));
    checkPainted(&w, w.browser());
}

void TestWindowPaint::photoCaptureWindow()
{
    PhotoCaptureWindow w(m_home);
    // The window lives on the stack; deleting itself on close would free memory that was never
    // allocated with new.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setGeometry(520, 0, 800, 500);
    QSignalSpy ready(w.browser(), &PictureBrowser::pageReady);
    w.show();
    QVERIFY(ready.wait(30000));
    checkPainted(&w, w.browser());
}

void TestWindowPaint::picturePanel()
{
    PicturePanel w(m_home, nullptr);
    w.setGeometry(520, 0, 800, 400);
    QSignalSpy ready(w.browser(), &PictureBrowser::pageReady);
    w.browser()->loadPage();
    w.show();
    QVERIFY(ready.wait(30000));
    checkPainted(&w, w.browser());
}

void TestWindowPaint::pictureWindow()
{
    const QString file = m_dir.filePath(QStringLiteral("picture.png"));
    QImage picture(320, 240, QImage::Format_RGB32);
    // A light colour, far above the black limit. At its own size the picture fills 76800 of the
    // 200000 pixels of a 500 x 400 area, so even a black surround leaves the share near 0.62.
    picture.fill(QColor(200, 220, 250));
    QVERIFY(picture.save(file));
    PictureWindow w(nullptr);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setGeometry(520, 0, 500, 400);
    QSignalSpy loaded(w.view(), &QWebEngineView::loadFinished);
    w.view()->load(QUrl::fromLocalFile(file));
    w.show();
    QVERIFY(loaded.wait(30000));
    checkPainted(&w, w.view());
}

void TestWindowPaint::videoWindow()
{
    VideoWindow w(m_home, [](const QString &) {});
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setGeometry(520, 0, 800, 600);
    // No page is passed, so just the window's whole client area is checked, before and after the
    // resize.
    checkPainted(&w, nullptr);
}

// Written out instead of using a QTest macro, so that the rendering choice fits between creating
// the application and the first window.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // As the program does before its first window.
    webrendering::choose();
    TestWindowPaint test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowpaint.moc"

// The generated picture page in a real browser engine: layout by width and safe captions.
#include "core/programfolder.h"
#include "core/startupfiles.h"
#include "pageeval.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

// Qt Test runs initTestCase() first, which fills the folder both tests load from. Each test then
// opens its own view through loadPage(), so its picture ids count from 0 again and no picture is
// left from the other test.
class TestPicturePage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void layoutFollowsWidth();
    void captionsAndAddressesAreInert();

private:
    QVariant eval(const QString &script);
    void loadPage(int width);
    QTemporaryDir m_dir;
    // Declared after m_dir, so the view is destroyed before the temporary folder is removed.
    std::unique_ptr<QWebEngineView> m_view;
};

QVariant TestPicturePage::eval(const QString &script)
{
    // Without an answer the value is invalid and converts to 0, false or an empty string, so a
    // comparison with a real value fails instead of hanging.
    return evaluateInPage(m_view->page(), script);
}

void TestPicturePage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString home = m_dir.path() + QLatin1Char('/');
    StartupFiles::createFolders(home);
    StartupFiles::writeMissingResources(home);
}

void TestPicturePage::loadPage(int width)
{
    m_view = std::make_unique<QWebEngineView>();
    m_view->resize(width, 1200);
    m_view->show();
    // The spy has to exist before load() is called, or an early loadFinished would be missed.
    QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
    m_view->load(QUrl::fromLocalFile(programPath(m_dir.path(), QStringLiteral("res\\Show.html"))));
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    // The page learns its width some time after resize(), so this polls until both agree. The
    // layout is worked out from that width, and pictures added earlier could land in the wrong
    // columns.
    QTRY_COMPARE_WITH_TIMEOUT(
        eval(QStringLiteral("document.documentElement.clientWidth")).toInt(), width, 10000);
}

void TestPicturePage::layoutFollowsWidth()
{
    loadPage(700);
    QCOMPARE(eval(QStringLiteral("document.title")).toString(), QStringLiteral("图像"));
    // arg() fills each %1 in the script, so i = 1 gives plate 京A12341, address p1.jpg and second
    // 01.
    for (int i = 0; i < 3; ++i)
        eval(QStringLiteral(
            "addimg('京A1234%1', 'http://127.0.0.1/p%1.jpg', '2024-01-01 10:00:0%1', 0)")
                 .arg(i));
    // Gives top before left, so "270px,10px" is the second row, first column.
    auto pos = [this](const QString &id) {
        return eval(QStringLiteral("(function(){var e=document.getElementById('%1');"
                                   "return e.style.top+','+e.style.left;})()")
                        .arg(id))
            .toString();
    };
    // Two pictures per row at 700 px; the third starts the second row at top 270.
    QCOMPARE(pos(QStringLiteral("container0")), QStringLiteral("10px,10px"));
    // Cells start at 10,10 and step 340 px across and 260 px down: 10 + 340 = 350 here, and 10 +
    // 260 = 270 for the next row.
    QCOMPARE(pos(QStringLiteral("container1")), QStringLiteral("10px,350px"));
    QCOMPARE(pos(QStringLiteral("container2")), QStringLiteral("270px,10px"));
    QCOMPARE(pos(QStringLiteral("title2")), QStringLiteral("480px,20px"));
    QCOMPARE(eval(QStringLiteral("document.getElementById('title1').textContent")).toString(),
        QStringLiteral(" 车牌：京A12341;时间：2024-01-01 10:00:01"));
    QCOMPARE(eval(QStringLiteral("document.querySelector('#container1 a').href")).toString(),
        QStringLiteral("http://127.0.0.1/p1.jpg"));
    QCOMPARE(eval(QStringLiteral("document.querySelector('#container1 a').target")).toString(),
        QStringLiteral("_blank"));
    QCOMPARE(
        eval(QStringLiteral("document.querySelector('#container1 table').className")).toString(),
        QStringLiteral("pictable"));

    // Narrower: one per row after divreset.
    m_view->resize(500, 1200);
    QTRY_COMPARE_WITH_TIMEOUT(
        eval(QStringLiteral("document.documentElement.clientWidth")).toInt(), 500, 10000);
    eval(QStringLiteral("divreset()"));
    // With one column the index is the row: 10 + 1 * 260 = 270, then 10 + 2 * 260 = 530.
    QCOMPARE(pos(QStringLiteral("container1")), QStringLiteral("270px,10px"));
    QCOMPARE(pos(QStringLiteral("container2")), QStringLiteral("530px,10px"));
    QCOMPARE(pos(QStringLiteral("title1")), QStringLiteral("480px,20px"));

    // Narrower than one cell still gives one column.
    m_view->resize(200, 1200);
    QTRY_COMPARE_WITH_TIMEOUT(
        eval(QStringLiteral("document.documentElement.clientWidth")).toInt(), 200, 10000);
    eval(QStringLiteral("divreset()"));
    // 200 px is less than one 340 px step, yet the second picture still goes to the second row and
    // not to an undefined place.
    QCOMPARE(pos(QStringLiteral("container1")), QStringLiteral("270px,10px"));
}

void TestPicturePage::captionsAndAddressesAreInert()
{
    loadPage(700);
    eval(QStringLiteral("addimg('<b id=\"inj\">x</b>', 'javascript:alert(1)', 'now', 0)"));
    // The markup in the plate must not become an element; the next check finds it as literal text
    // in the caption.
    QCOMPARE(eval(QStringLiteral("document.getElementById('inj') === null")).toBool(), true);
    QCOMPARE(eval(QStringLiteral("document.getElementById('title0').textContent")).toString(),
        QStringLiteral(" 车牌：<b id=\"inj\">x</b>;时间：now"));
    // A javascript: address is replaced, while the relative one below is kept and resolves against
    // the page's own folder.
    QCOMPARE(eval(QStringLiteral("document.querySelector('#container0 a').href")).toString(),
        QStringLiteral("about:blank"));
    eval(QStringLiteral("addimg('c', 'pics/1.jpg', 'now', 0)"));
    QVERIFY(eval(QStringLiteral("document.querySelector('#container1 img').src"))
                .toString()
                .endsWith(QStringLiteral("/res/pics/1.jpg")));
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute counts only when set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestPicturePage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picturepage.moc"

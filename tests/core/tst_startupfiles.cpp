/*
 * Checks that the files a program folder needs are created at startup from resources carried by
 * the program, and that files already there are left alone. Each test gets its own empty folder;
 * most call createFolders() and then writeMissingResources(), in that order, and compare the files
 * with what loadResource() returns. The later tests cover extractResource(), which does replace
 * its target, and look inside the written page, picture and sound to see that they can be used.
 */
#include "core/gbk.h"
#include "core/programfolder.h"
#include "core/resourcefiles.h"
#include "core/startupfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

class TestStartupFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void createsFolders();
    void writesMissingResources_data();
    void writesMissingResources();
    void neverOverwrites();
    void unwritableFolderSkipped();
    void alarmGifOnlyWhenCarried();
    void extractResourceReplacesAndFailsQuietly();
    void generatedFilesAreUsable();

private:
    static QByteArray readAll(const QString &path);
    // A pointer, so that init() can put a new folder in place for each test; the assignment
    // deletes the one before.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends with a slash, so relative names can be appended directly.
    QString m_home;
};

// A file that can't be opened reads as empty. Callers that compare with a resource should
// therefore know that the resource isn't empty itself.
QByteArray TestStartupFiles::readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestStartupFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = m_dir->path() + QLatin1Char('/');
}

void TestStartupFiles::createsFolders()
{
    StartupFiles::createFolders(m_home);
    for (const char *folder : {"data", "res/css", "res/images", "sound", "logs"})
        QVERIFY2(QFileInfo(m_home + QLatin1String(folder)).isDir(), folder);
    StartupFiles::createFolders(m_home); // again: nothing changes, nothing fails
}

void TestStartupFiles::writesMissingResources_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("type");
    // The relative paths use backslashes; programPath() turns them into local ones.
    QTest::newRow("page") << "res\\Show.html"
                          << "PICHTM";
    QTest::newRow("background") << "res\\images\\bg.jpg"
                                << "PICIMG";
    QTest::newRow("style sheet") << "res\\css\\style.css"
                                 << "PICCSS";
    QTest::newRow("alarm sound") << "sound\\alarm.wav"
                                 << "SOUNDFILE";
}

void TestStartupFiles::writesMissingResources()
{
    QFETCH(QString, relative);
    QFETCH(QString, type);
    StartupFiles::createFolders(m_home);
    StartupFiles::writeMissingResources(m_home);
    bool ok = false;
    const QByteArray expected = loadResource(type, QStringLiteral("MYDB"), &ok);
    QVERIFY(ok);
    // Without this check a missing file and an empty resource would compare as equal.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(readAll(programPath(m_home, relative)), expected);
}

void TestStartupFiles::neverOverwrites()
{
    StartupFiles::createFolders(m_home);
    const QString css = programPath(m_home, QStringLiteral("res\\css\\style.css"));
    {
        // The inner block closes the file, so its text is on disk before the startup code looks at
        // the folder.
        QFile f(css);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("body { color: green }");
    }
    StartupFiles::writeMissingResources(m_home);
    QCOMPARE(readAll(css), QByteArray("body { color: green }"));
    // One file that is already there must not keep the other missing ones from being written.
    QVERIFY(QFileInfo::exists(programPath(m_home, QStringLiteral("res\\Show.html"))));

    // An operator's edited page also survives the next start.
    const QString page = programPath(m_home, QStringLiteral("res\\Show.html"));
    {
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<html>mine</html>");
    }
    StartupFiles::writeMissingResources(m_home);
    QCOMPARE(readAll(page), QByteArray("<html>mine</html>"));
}

void TestStartupFiles::unwritableFolderSkipped()
{
    // A plain file where the folder should be: no folder can be made there, even as root.
    {
        QFile blocker(m_home + QStringLiteral("sound"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // "sound" can't become a folder here. The checks below want the blocking file kept and the
    // other folders and files made all the same.
    StartupFiles::createFolders(m_home);
    StartupFiles::writeMissingResources(m_home);
    QVERIFY(QFileInfo(m_home + QStringLiteral("sound")).isFile());
    QVERIFY(QFileInfo(m_home + QStringLiteral("data")).isDir());
    QVERIFY(QFileInfo::exists(programPath(m_home, QStringLiteral("res\\css\\style.css"))));
    QVERIFY(QFileInfo::exists(programPath(m_home, QStringLiteral("res\\Show.html"))));
}

void TestStartupFiles::alarmGifOnlyWhenCarried()
{
    const QString gif
        = programPath(m_home, QStringLiteral("res\\map\\mapres\\images\\car2\\alarm.gif"));
    // createFolders() isn't called first, so when the picture is carried this call has to make the
    // deep folder path itself.
    StartupFiles::writeAlarmGifIfMissing(m_home);
    bool carried = false;
    const QByteArray bytes
        = loadResource(QStringLiteral("ALARMGIF"), QStringLiteral("MYDB"), &carried);
    // The picture is optional in a build. Without it no file may appear, not even an empty one.
    if (carried)
        QCOMPARE(readAll(gif), bytes);
    else
        QVERIFY(!QFileInfo::exists(gif));
}

void TestStartupFiles::extractResourceReplacesAndFailsQuietly()
{
    const QString target = m_home + QStringLiteral("out.html");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old content that is longer than nothing");
    }
    // The whole content is compared, so leftovers of the old text behind the new would show.
    QVERIFY(extractResource(QStringLiteral("PICHTM"), QStringLiteral("MYDB"), target));
    QCOMPARE(readAll(target), loadResource(QStringLiteral("PICHTM"), QStringLiteral("MYDB")));

    QVERIFY(!extractResource(
        QStringLiteral("NOSUCH"), QStringLiteral("MYDB"), m_home + QStringLiteral("x")));
    // A failed extraction must not leave an empty target file behind.
    QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("x")));
    // out.html is a file, so nothing can be created below it, even by root.
    QVERIFY(!extractResource(QStringLiteral("PICHTM"), QStringLiteral("MYDB"),
        m_home + QStringLiteral("out.html/inside")));
    // Starts as true, so the check below proves that a failed load sets it to false.
    bool ok = true;
    QVERIFY(loadResource(QStringLiteral("NOSUCH"), QStringLiteral("MYDB"), &ok).isEmpty());
    QVERIFY(!ok);

    const QString exe = m_home + QStringLiteral("prog");
    QVERIFY(extractExecutable(QStringLiteral("SOUNDFILE"), QStringLiteral("MYDB"), exe));
    QVERIFY(QFileInfo(exe).isExecutable());
}

void TestStartupFiles::generatedFilesAreUsable()
{
    StartupFiles::createFolders(m_home);
    StartupFiles::writeMissingResources(m_home);

    // The page names gb2312, a subset of GBK, so it is decoded as GBK before Chinese text is
    // searched for in it.
    const QString page
        = gbk::decode(readAll(programPath(m_home, QStringLiteral("res\\Show.html"))));
    QVERIFY(page.contains(QStringLiteral("charset=gb2312")));
    QVERIFY(page.contains(QStringLiteral("<title>图像</title>")));
    QVERIFY(page.contains(QStringLiteral("href=\"css/style.css\"")));
    QVERIFY(page.contains(QStringLiteral("onresize=\"divreset()\"")));
    QVERIFY(page.contains(QStringLiteral("id=\"aa\"")));
    QVERIFY(page.contains(QStringLiteral(" 车牌：")));

    QImage bg;
    QVERIFY(bg.load(programPath(m_home, QStringLiteral("res\\images\\bg.jpg")), "JPG"));
    QCOMPARE(bg.size(), QSize(1, 800));

    const QByteArray wav = readAll(programPath(m_home, QStringLiteral("sound\\alarm.wav")));
    QVERIFY(wav.startsWith("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // The fixed offsets hold for the plain 44-byte WAV header: total size at 4, format at 20,
    // bytes per second at 28, data size at 40.
    QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1)); // PCM
    // The RIFF size doesn't count the 8 bytes of its own tag and size field.
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    const quint32 dataBytes = qFromLittleEndian<quint32>(wav.constData() + 40);
    QCOMPARE(dataBytes, quint32(wav.size() - 44));
    // Data bytes divided by bytes per second give the playing time: 16000 bytes at 16000 per
    // second would be one second. The limits keep the alarm audible but short.
    const double seconds = double(dataBytes) / qFromLittleEndian<quint32>(wav.constData() + 28);
    QVERIFY(seconds > 0.3 && seconds < 3.0);
}

QTEST_GUILESS_MAIN(TestStartupFiles)
#include "tst_startupfiles.moc"

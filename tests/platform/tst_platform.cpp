/*
 * Checks the platform helpers against real files and processes: program names, opening files and
 * URLs, finding and ending processes by name, and alarm sounds. Child processes are copies of
 * /bin/sleep under unique names, or this test program itself started with --idle-child, which main
 * answers by sleeping instead of running tests. Desktop requests are caught by a URL handler, so
 * no browser opens. The slots share one temporary folder, apart from the script test, which has
 * its own.
 */
#include "platform/alarmsound.h"
#include "platform/exesuffix.h"
#include "platform/processes.h"
#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

// Stands in for the desktop. QDesktopServices calls the handler by method name, so open must
// remain a slot taking a QUrl.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

class TestPlatform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void executableSuffix();
    void shellActions();
    void shellOpenStartsProgramWithParameters();
    void shellOpenHandsDocumentsAndUrlsToDesktop();
    void findsAndTerminatesByName();
    void findsReplacedProgram();
    void neverListsOrEndsItself();
    void alarmSoundFiles_data();
    void alarmSoundFiles();
    void alarmSoundPlaysOnlyWav();

private:
    // Returns the path of the copy, or an empty string if copying failed; callers then skip their
    // test.
    static QString copyOfSleep(const QString &dir, const QString &name);
    QTemporaryDir m_dir;
};

QString TestPlatform::copyOfSleep(const QString &dir, const QString &name)
{
    const QString target = dir + QLatin1Char('/') + name;
    // QFile::copy refuses to overwrite, so an older copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral("/bin/sleep"), target))
        return {};
    QFile(target).setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return target;
}

void TestPlatform::executableSuffix()
{
#ifdef Q_OS_WIN
    QCOMPARE(platform::programFileName(QStringLiteral("Update")), QStringLiteral("Update.exe"));
#else
    QCOMPARE(platform::programFileName(QStringLiteral("Update")), QStringLiteral("Update"));
#endif
}

void TestPlatform::shellActions()
{
    const QString doc = m_dir.filePath(QStringLiteral("page.html"));
    QFile f(doc);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file stays empty; existing without being a program is enough to be treated as a
    // document.
    f.close();
    QCOMPARE(platform::shellActionFor(doc), platform::ShellAction::OpenDocument);
    QCOMPARE(
        platform::shellActionFor(QStringLiteral("/bin/sh")), platform::ShellAction::StartProgram);
    QCOMPARE(platform::shellActionFor(QStringLiteral("http://127.0.0.1/x.jpg")),
        platform::ShellAction::OpenUrl);
    QCOMPARE(platform::shellActionFor(m_dir.filePath(QStringLiteral("missing"))),
        platform::ShellAction::Missing);
    QCOMPARE(platform::shellActionFor(QString()), platform::ShellAction::Missing);
    QVERIFY(!platform::shellOpen(m_dir.filePath(QStringLiteral("missing")), QStringLiteral("a")));
}

void TestPlatform::shellOpenStartsProgramWithParameters()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("prog"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Records its arguments and its working folder, then renames the record into place.
    f.write("#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > out.tmp\n"
            "pwd >> out.tmp\n"
            "mv out.tmp out.txt\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The parameter string must arrive as three arguments: the URL, "Rovlane x" as one argument
    // without its quotes, and ;rm as plain text. If a shell interpreted the string, the semicolon
    // would end the command.
    QVERIFY(platform::shellOpen(
        script, QStringLiteral("http://h:30001/dbserver/up \"Rovlane x\" ;rm")));
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    // Waits for the renamed file, since out.tmp could be read half written.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
    QFile result(out);
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(result.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The last line is the working folder, expected to be the script's own. The canonical path is
    // compared because pwd may print a temporary folder with its symbolic links resolved.
    QCOMPARE(lines,
        QStringList({QStringLiteral("http://h:30001/dbserver/up"), QStringLiteral("Rovlane x"),
            QStringLiteral(";rm"), QDir(dir.path()).canonicalPath()}));
}

void TestPlatform::shellOpenHandsDocumentsAndUrlsToDesktop()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString doc = m_dir.filePath(QStringLiteral("Show.html"));
    QFile f(doc);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    QVERIFY(platform::shellOpen(
        QStringLiteral("http://127.0.0.1:30001/pic/1.jpg"), QStringLiteral("ignored")));
    QVERIFY(platform::shellOpen(doc));
    // Handlers are registered for the whole process, and catcher is local to this test, so both
    // are removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The parameter given with the URL must leave no trace in what the desktop receives.
    QCOMPARE(catcher.urls,
        QList<QUrl>(
            {QUrl(QStringLiteral("http://127.0.0.1:30001/pic/1.jpg")), QUrl::fromLocalFile(doc)}));
}

void TestPlatform::findsAndTerminatesByName()
{
    // The process id keeps parallel runs from finding each other's sleepers. It also makes the
    // name long: with id 4242 it has 16 characters, while Linux keeps just 15 in a process's short
    // name.
    const QString name = QStringLiteral("rvl-sleeper-%1").arg(QCoreApplication::applicationPid());
    const QString program = copyOfSleep(m_dir.path(), name);
    if (program.isEmpty())
        QSKIP("no /bin/sleep to copy");
    QProcess a, b;
    a.start(program, {QStringLiteral("60")});
    b.start(program, {QStringLiteral("60")});
    QVERIFY(a.waitForStarted() && b.waitForStarted());

    QList<qint64> ids = platform::processIdsByName(name);
    // The order of the ids is not part of the contract, so both lists are sorted before comparing.
    std::sort(ids.begin(), ids.end());
    QList<qint64> expected {a.processId(), b.processId()};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(ids, expected);
    // A name lacking its last character must not match, which rules out prefix matching and
    // comparing with the shortened name.
    QVERIFY(platform::processIdsByName(name.left(name.size() - 1)).isEmpty());

    QCOMPARE(platform::terminateByName(name), 2);
    // Waiting also reaps the children, so no zombie is left to be listed below.
    QVERIFY(a.waitForFinished(5000));
    QVERIFY(b.waitForFinished(5000));
    QVERIFY(platform::processIdsByName(name).isEmpty());
    QCOMPARE(platform::terminateByName(name), 0);
}

void TestPlatform::findsReplacedProgram()
{
    // The updater ends the client after its program file has been replaced.
    const QString name = QStringLiteral("rvl-replaced-%1").arg(QCoreApplication::applicationPid());
    const QString program = copyOfSleep(m_dir.path(), name);
    if (program.isEmpty())
        QSKIP("no /bin/sleep to copy");
    QProcess p;
    p.start(program, {QStringLiteral("60")});
    QVERIFY(p.waitForStarted());
    // The process keeps running from the deleted file. Linux then reports its executable path with
    // " (deleted)" appended, and the lookup must still match the plain name.
    QVERIFY(QFile::remove(program));
    QCOMPARE(platform::processIdsByName(name), QList<qint64> {p.processId()});
    QCOMPARE(platform::terminateByName(name), 1);
    QVERIFY(p.waitForFinished(5000));
}

void TestPlatform::neverListsOrEndsItself()
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QProcess twin;
    // The twin runs the same executable, so the name matches both processes and the exclusion must
    // work by process id.
    twin.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--idle-child")});
    QVERIFY(twin.waitForStarted());
    const QList<qint64> ids = platform::processIdsByName(self);
    QVERIFY(!ids.contains(QCoreApplication::applicationPid()));
    QVERIFY(ids.contains(twin.processId()));
    // At least one rather than exactly one, since another run of this test may be going on.
    // Reaching the next line shows that the caller was spared.
    QVERIFY(platform::terminateByName(self) >= 1);
    QVERIFY(twin.waitForFinished(5000));
}

// The mp3 row shows that existing is not enough, the missing row that a good suffix is not enough,
// and the upper-case row that case is ignored.
void TestPlatform::alarmSoundFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("wav") << "alarm.wav" << true << true;
    QTest::newRow("upper-case WAV") << "ALARM.WAV" << true << true;
    QTest::newRow("mid") << "alarm.mid" << true << true;
    QTest::newRow("avi") << "alarm.avi" << true << true;
    QTest::newRow("mp3") << "alarm.mp3" << true << false;
    QTest::newRow("missing") << "none.wav" << false << false;
}

void TestPlatform::alarmSoundFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, created);
    QFETCH(bool, accepted);
    const QString path = m_dir.filePath(name);
    if (created) {
        // The file is closed at the end of this block and has no content, so acceptance can't
        // depend on what is inside.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(platform::isAlarmSoundFile(path), accepted);
}

void TestPlatform::alarmSoundPlaysOnlyWav()
{
    platform::AlarmSound sound;
    QVERIFY(!sound.play(m_dir.filePath(QStringLiteral("missing.wav"))));
    // A mid file passes isAlarmSoundFile, yet play must refuse it.
    const QString mid = m_dir.filePath(QStringLiteral("x.mid"));
    QFile m(mid);
    QVERIFY(m.open(QIODevice::WriteOnly));
    m.close();
    QVERIFY(!sound.play(mid));

    // A tiny valid PCM file: 0.1 s of silence.
    const QString wav = m_dir.filePath(QStringLiteral("beep.wav"));
    QFile w(wav);
    QVERIFY(w.open(QIODevice::WriteOnly));
    // At 8000 samples a second and 2 bytes each, 1600 bytes are 800 samples, or 0.1 s.
    const quint32 rate = 8000, bytes = 1600;
    // Values are written in the host's byte order, which matches RIFF on little-endian machines.
    auto le32 = [&w](quint32 v) { w.write(reinterpret_cast<const char *>(&v), 4); };
    auto le16 = [&w](quint16 v) { w.write(reinterpret_cast<const char *>(&v), 2); };
    w.write("RIFF");
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8, plus 1600 of data,
    // gives 1636.
    le32(36 + bytes);
    w.write("WAVEfmt ");
    // The format block is 16 bytes long: PCM, one channel, the sample rate, 16000 bytes a second,
    // 2 bytes a frame, 16 bits a sample.
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    w.write("data");
    le32(bytes);
    w.write(QByteArray(bytes, '\0'));
    // Closing flushes the data, so play finds the complete file.
    w.close();
    QVERIFY(sound.play(wav));
    QVERIFY(sound.play(wav)); // again while playing: restarts
    sound.stop();
    QVERIFY(!sound.isPlaying());
}

int main(int argc, char *argv[])
{
    // Checked before the application object exists, so the twin needs no display and runs no
    // tests. The 60 seconds limit how long it lingers if nobody ends it.
    if (argc == 2 && qstrcmp(argv[1], "--idle-child") == 0) {
        QThread::sleep(60);
        return 0;
    }
    QGuiApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"

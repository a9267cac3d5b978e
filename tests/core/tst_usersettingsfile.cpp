/*
 * Tests where a user's settings file lives, what is in it, and how the program folder around it is
 * chosen and made. UserSettingsFile keeps one file per user under data/, named by the encrypted
 * user name and holding one encrypted setting per line. The folder tests follow the path of a
 * start: dataHomeFor() finds the user's data folder, chooseProgramFolder() picks between
 * ROVLANE_HOME, the executable's folder and that one, and prepareProgramFolder() creates and tries
 * out the result. Real folders with real modes are used, so cases that rest on a read-only folder
 * are skipped for root.
 */
#include "core/programfolder.h"
#include "core/usersettingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

class TestUserSettingsFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pathForm_data();
    void pathForm();
    void roundTrip();
    void loadAppendsAndToleratesGarbage();
    void removeIsQuietWhenMissing();
    void programPaths_data();
    void programPaths();
    void programFolderFromEnvironment();
    void programFolderChoice_data();
    void programFolderChoice();
    void ensureFolderCreatesParents();
    void dataHome_data();
    void dataHome();
    void installedWithoutDataHomeHasNoFolder();
    void programFolderIsPrivate();
    void unusableProgramFolder_data();
    void unusableProgramFolder();
};

void TestUserSettingsFile::pathForm_data()
{
    QTest::addColumn<QString>("user");
    // 16 digits for each started block of 8 GBK bytes: "dispatch" fits in one, "dispatch1" needs
    // two.
    QTest::addColumn<int>("hexDigits");
    QTest::newRow("1 byte") << "a" << 16;
    QTest::newRow("8 bytes") << "dispatch" << 16;
    QTest::newRow("4 chinese = 8 bytes") << "调度员甲" << 16;
    QTest::newRow("9 bytes") << "dispatch1" << 32;
}

void TestUserSettingsFile::pathForm()
{
    QFETCH(QString, user);
    QFETCH(int, hexDigits);
    const TextCipher cipher;
    const UserSettingsFile file(QStringLiteral("/prog/"), cipher);
    const QString path = file.path(user);
    QVERIFY(path.startsWith(QStringLiteral("/prog/data/")));
    QVERIFY(path.endsWith(QStringLiteral(".dll")));
    // Cuts out the bare name: "/prog/data/" has 11 characters in front and ".dll" has 4 behind.
    const QString hex = path.mid(11, path.size() - 11 - 4);
    QCOMPARE(hex.size(), hexDigits);
    QCOMPARE(hex, cipher.encryptToHex(user));
    // The user name can be got back from the file name, given the same key.
    QCOMPARE(cipher.decryptFromHex(hex), user);
}

void TestUserSettingsFile::roundTrip()
{
    QTemporaryDir dir;
    const TextCipher cipher;
    const UserSettingsFile file(dir.path() + QLatin1Char('/'), cipher);
    // The last setting is empty on purpose. It encrypts to nothing and is saved as a blank line,
    // which load() passes over.
    const QStringList settings {QStringLiteral("serverurladdr=http://10.0.0.1:30001/dbserver/"),
        QStringLiteral("getposurl=http://h/pos?x=%1&y=%2"), QStringLiteral("名称=北斗"), QString()};
    QVERIFY(file.save(QStringLiteral("demo"), settings)); // creates data/
    QVERIFY(file.exists(QStringLiteral("demo")));

    QFile raw(file.path(QStringLiteral("demo")));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = bytes.split('\n');
    // The text ends in a line break, so splitting yields one empty piece after the four lines: 5
    // in all.
    QCOMPARE(lines.size(), settings.size() + 1);
    // trimmed() takes off the CR that splitting at LF leaves behind.
    QCOMPARE(QString::fromLatin1(lines.first().trimmed()), cipher.encryptToHex(settings.first()));

    // Starts with an entry of its own to show that load() appends to the list and doesn't clear
    // it.
    QStringList loaded {QStringLiteral("kept=1")};
    QVERIFY(file.load(QStringLiteral("demo"), loaded));
    // Three of the four settings come back, since the empty one is lost as a blank line.
    QCOMPARE(loaded, QStringList {QStringLiteral("kept=1")} + settings.mid(0, 3));

    // Another key reads a different file name and garbage from this one.
    const UserSettingsFile other(dir.path() + QLatin1Char('/'), TextCipher(QStringLiteral("k2")));
    // The file name depends on the key, so after a change of key the old files are no longer
    // found.
    QVERIFY(!other.exists(QStringLiteral("demo")));
}

void TestUserSettingsFile::loadAppendsAndToleratesGarbage()
{
    QTemporaryDir dir;
    const TextCipher cipher;
    const UserSettingsFile file(dir.path(), cipher);
    QStringList none;
    // No file for this user: the call fails and the list stays as it was.
    QVERIFY(!file.load(QStringLiteral("nobody"), none));
    QVERIFY(none.isEmpty());

    // save() would create this folder, but here the file is written by hand.
    QVERIFY(ensureFolder(dir.filePath(QStringLiteral("data"))));
    QFile f(file.path(QStringLiteral("u")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Upper-case digits must be accepted as well as the lower-case ones that the cipher writes.
    f.write(cipher.encryptToHex(QStringLiteral("a=1")).toUpper().toLatin1() + "\r\n");
    // The pair "zz" decodes to one zero byte, less than a block. The line still counts as an
    // entry, hence the empty string in the expected list, while the blank line below adds none.
    f.write("zz\r\n"); // not hex: decrypts to nothing
    f.write("\r\n"); // blank line
    f.write(cipher.encryptToHex(QStringLiteral("b=2")).toLatin1()); // no final break
    f.close();
    QStringList loaded;
    QVERIFY(file.load(QStringLiteral("u"), loaded));
    QCOMPARE(loaded, QStringList({QStringLiteral("a=1"), QString(), QStringLiteral("b=2")}));
}

void TestUserSettingsFile::removeIsQuietWhenMissing()
{
    QTemporaryDir dir;
    const UserSettingsFile file(dir.path(), TextCipher());
    // Removing what isn't there counts as success, because the wanted state is already reached.
    QVERIFY(file.remove(QStringLiteral("x")));
    QVERIFY(file.save(QStringLiteral("x"), {QStringLiteral("a=b")}));
    QVERIFY(QFileInfo::exists(file.path(QStringLiteral("x"))));
    QVERIFY(file.remove(QStringLiteral("x")));
    QVERIFY(!QFileInfo::exists(file.path(QStringLiteral("x"))));
}

void TestUserSettingsFile::programPaths_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    // The rows fix four rules: backslashes become slashes, a slash missing after the folder is
    // added, a leading separator of the relative part doesn't double it, and a trailing one is
    // kept.
    QTest::newRow("backslashes") << "/opt/r/"
                                 << "res\\css\\style.css"
                                 << "/opt/r/res/css/style.css";
    QTest::newRow("no trailing slash") << "/opt/r"
                                       << "sound\\alarm.wav"
                                       << "/opt/r/sound/alarm.wav";
    QTest::newRow("leading backslash") << "/opt/r/"
                                       << "\\data\\"
                                       << "/opt/r/data/";
    QTest::newRow("forward slashes") << "/opt/r/"
                                     << "res/Show.html"
                                     << "/opt/r/res/Show.html";
}

void TestUserSettingsFile::programPaths()
{
    QFETCH(QString, dir);
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QCOMPARE(programPath(dir, relative), expected);
}

void TestUserSettingsFile::programFolderFromEnvironment()
{
    QTemporaryDir dir;
    // Kept so that the variable can be put back for later tests in this process.
    const QByteArray old = qgetenv("ROVLANE_HOME");
    qputenv("ROVLANE_HOME", dir.path().toLocal8Bit());
    QCOMPARE(programFolder(), QDir(dir.path()).absolutePath() + QLatin1Char('/'));
    qunsetenv("ROVLANE_HOME");
    // Without the variable the answer depends on where the test program lies, so nothing but the
    // closing slash is checked.
    QVERIFY(programFolder().endsWith(QLatin1Char('/')));
    if (!old.isEmpty())
        qputenv("ROVLANE_HOME", old);
}

void TestUserSettingsFile::programFolderChoice_data()
{
    // "<tmp>" stands for a writable temporary folder, "<ro>" for a read-only one in it.
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("expected");
    // Judged by the executable's folder alone. In the second row it is true although ROVLANE_HOME
    // decides the program folder.
    QTest::addColumn<bool>("installed");
    QTest::newRow("ROVLANE_HOME set") << "<tmp>/home"
                                      << "<tmp>"
                                      << "<tmp>/home/" << false;
    QTest::newRow("ROVLANE_HOME beats an installed folder") << "<tmp>/home"
                                                            << "/usr/lib/rovlane"
                                                            << "<tmp>/home/" << true;
    QTest::newRow("writable executable's folder") << ""
                                                  << "<tmp>"
                                                  << "<tmp>/" << false;
    // A program below /usr keeps its files in "rovlane" under the data home instead of beside the
    // executable.
    QTest::newRow("installed under /usr") << ""
                                          << "/usr/lib/rovlane"
                                          << "/data/home/rovlane/" << true;
    QTest::newRow("/usr/bin") << ""
                              << "/usr/bin/"
                              << "/data/home/rovlane/" << true;
    // A folder that can't be written to is treated like an installed one, wherever it lies.
    QTest::newRow("read-only folder") << ""
                                      << "<ro>"
                                      << "/data/home/rovlane/" << true;
    QTest::newRow("/usrlocal is no /usr") << ""
                                          << "<tmp>/usrlocal"
                                          << "<tmp>/usrlocal/" << false;
}

void TestUserSettingsFile::programFolderChoice()
{
    QFETCH(QString, home);
    QFETCH(QString, exeDir);
    QFETCH(QString, expected);
    QFETCH(bool, installed);
    QTemporaryDir dir;
    const QString ro = dir.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(ro) && QDir().mkpath(dir.filePath(QStringLiteral("usrlocal"))));
    // Reading and entering stay allowed; just creating files inside is blocked.
    QVERIFY(QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Mode bits don't stop root from writing, so this row would fail there for no fault of the
    // code.
    if (exeDir == QLatin1String("<ro>") && ::geteuid() == 0)
        QSKIP("root may write any folder");
    // Takes its text by value because replace() changes the string in place. The fetched columns
    // stay as they are and can be filled in again.
    auto fill = [&](QString text) {
        return text.replace(QLatin1String("<ro>"), ro).replace(QLatin1String("<tmp>"), dir.path());
    };
    QCOMPARE(chooseProgramFolder(fill(home), fill(exeDir), QStringLiteral("/data/home")),
        fill(expected));
    QCOMPARE(isInstalledFolder(fill(exeDir)), installed);
    // Makes the folder writable again before dir goes out of scope and deletes it.
    QFile::setPermissions(
        ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestUserSettingsFile::ensureFolderCreatesParents()
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    QVERIFY(ensureFolder(deep));
    QVERIFY(QFileInfo(deep).isDir());
    // A folder that already exists is a success, with or without a closing slash.
    QVERIFY(ensureFolder(deep + QLatin1Char('/')));
    // A plain file in the middle of a path can't be turned into a folder, so the call below has to
    // report failure.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!ensureFolder(dir.filePath(QStringLiteral("file/sub"))));
    // An empty path is refused and not taken as the current folder.
    QVERIFY(!ensureFolder(QString()));
}

void TestUserSettingsFile::dataHome_data()
{
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    // The rows fix the order: an absolute XDG_DATA_HOME first, then .local/share below an absolute
    // HOME. Relative values count as not set, and an empty result means that there is no data
    // home.
    QTest::newRow("XDG_DATA_HOME wins") << "/x/data"
                                        << "/home/op"
                                        << "/x/data";
    QTest::newRow("HOME's .local/share") << ""
                                         << "/home/op"
                                         << "/home/op/.local/share";
    QTest::newRow("trailing slash") << ""
                                    << "/home/op/"
                                    << "/home/op/.local/share";
    QTest::newRow("relative XDG_DATA_HOME ignored") << "data"
                                                    << "/home/op"
                                                    << "/home/op/.local/share";
    QTest::newRow("no HOME") << ""
                             << ""
                             << "";
    QTest::newRow("relative HOME") << ""
                                   << "op"
                                   << "";
    QTest::newRow("XDG_DATA_HOME without HOME") << "/x/data"
                                                << ""
                                                << "/x/data";
}

void TestUserSettingsFile::dataHome()
{
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QCOMPARE(dataHomeFor(xdgDataHome, home), expected);
}

void TestUserSettingsFile::installedWithoutDataHomeHasNoFolder()
{
    // With neither a variable nor a data home there is no place to write, and the empty result
    // says so. prepareProgramFolder() refuses that empty path, as the first row of
    // unusableProgramFolder_data() shows.
    QCOMPARE(
        chooseProgramFolder(QString(), QStringLiteral("/usr/lib/rovlane"), QString()), QString());
    // ROVLANE_HOME still names one.
    QCOMPARE(chooseProgramFolder(
                 QStringLiteral("/srv/r"), QStringLiteral("/usr/lib/rovlane"), QString()),
        QStringLiteral("/srv/r/"));
}

void TestUserSettingsFile::programFolderIsPrivate()
{
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    // Open to group and others for reading, so that a mode taken over from the parent would show
    // up in the new folders.
    QVERIFY(QFile::setPermissions(shared,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    // Read back from the disk instead of reusing the flags above, because Qt adds the bits of the
    // current user to its answer.
    const QFile::Permissions sharedMode = QFileInfo(shared).permissions();
    const QString folder = shared + QStringLiteral("/.local/share/rovlane/");
    QVERIFY(prepareProgramFolder(folder));
    const QFile::Permissions ownerOnly
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The folders made on the way count too: if just the last one were private, the names in its
    // parents would still be readable by others.
    for (const QString &made :
        {shared + QStringLiteral("/.local"), shared + QStringLiteral("/.local/share"), folder}) {
        QFileInfo info(made);
        QVERIFY2(info.isDir(), qPrintable(made));
        // Qt reports the user's bits as well as the owner's; only the group and others matter.
        QCOMPARE(info.permissions()
                & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            ownerOnly);
    }
    // An existing folder keeps its mode, and the write check leaves nothing behind.
    QVERIFY(prepareProgramFolder(shared));
    QCOMPARE(QFileInfo(shared).permissions(), sharedMode);
    // Hidden entries are listed as well, so a leftover test file with a leading dot would be
    // found.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

void TestUserSettingsFile::unusableProgramFolder_data()
{
    // "<tmp>" stands for a temporary folder holding a file "file" and a read-only folder "ro".
    QTest::addColumn<QString>("folder");
    // True for the rows that rest on mode bits, which root passes. A plain file in the way stops
    // root too, so those rows run for everybody.
    QTest::addColumn<bool>("needsNonRoot");
    QTest::newRow("no folder (no data home)") << "" << false;
    QTest::newRow("below a file") << "<tmp>/file/rovlane/" << false;
    QTest::newRow("a file itself") << "<tmp>/file" << false;
    QTest::newRow("below a read-only folder") << "<tmp>/ro/rovlane/" << true;
    QTest::newRow("a read-only folder") << "<tmp>/ro/" << true;
}

void TestUserSettingsFile::unusableProgramFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, needsNonRoot);
    // Comes before the setup, so a skipped row leaves nothing to clean up.
    if (needsNonRoot && ::geteuid() == 0)
        QSKIP("root may write any folder");
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString ro = dir.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkdir(ro));
    // Without the write bit nothing can be made in ro, but its content can still be listed for the
    // check below.
    QVERIFY(QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The placeholder is replaced in the fetched copy itself, since folder isn't used again.
    QVERIFY(!prepareProgramFolder(folder.replace(QLatin1String("<tmp>"), dir.path())));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("ro/rovlane"))));
    // A refused folder must be left as it was found, with no subfolder and no test file in it.
    QCOMPARE(
        QDir(ro).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QFile::setPermissions(
        ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestUserSettingsFile)
#include "tst_usersettingsfile.moc"

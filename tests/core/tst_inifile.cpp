/*
 * Tests reading and writing of INI text through IniFile, and the settings layer ConfigStore above
 * it, against real files in a temporary folder. Expected results are mostly exact file bytes, so
 * writeFile() and fileBytes() go round IniFile and touch the file directly. The folder is shared
 * by the whole run, and init() deletes the config file before each test so that none sees
 * another's data. The last test starts this same program a second time as a writer and kills it,
 * which is why main() is spelled out here instead of coming from a QTest macro.
 */
#include "core/configstore.h"
#include "core/gbk.h"
#include "core/inifile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Child mode of the kill test: write values, report, then wait to be killed.
static int runWriterChild(const QString &programDir)
{
    ConfigStore config(programDir);
    for (int i = 0; i < 20; ++i)
        config.write(QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i));
    // A non-ASCII value, so that the parent also checks encoded text after the kill and not just
    // plain letters and digits.
    config.write(QString::fromLatin1(ConfigKeys::City), QStringLiteral("北京"));
    QFile out;
    // On failure the child ends without a report, and the parent's wait for output then fails
    // instead of hanging.
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    // The report goes out after the last write() has returned, so from here on the parent may
    // expect the values in the file. The flush is needed because the child never exits normally: a
    // buffered line would stay in this process and the parent would time out.
    out.write("written\n");
    out.flush();
    // No return from here, so no destructor of config runs. Values that were saved just at
    // destruction would therefore be missing in the parent's check.
    for (;;)
        QThread::sleep(1);
}

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. init() also runs before each row, so rows start without a config file.
class TestIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readHandWritten_data();
    void readHandWritten();
    void keysAreDistinctInOrder();
    void writeKeepsOtherLines();
    void writeCreatesFileAndSection();
    void writeValueRoundTrip_data();
    void writeValueRoundTrip();
    void invalidGbkSurvivesWrite();
    void configDefaultsAndHeaderRepair();
    void firstStartWritesDataServerOnce();
    void cipherKeySetting();
    void killedWriterLosesNothing();

private:
    QString writeFile(const QByteArray &bytes);
    QByteArray fileBytes() const;
    // Lives as long as the test object; the folder and what is in it go away with it.
    QTemporaryDir m_dir;
    // Must name the same file that ConfigStore opens when it is given m_dir.path(); the
    // ConfigStore tests mix both views of it.
    QString m_path;
};

void TestIniFile::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("config.properties"));
    // The result is ignored because the file is normally missing before the first test.
    QFile::remove(m_path);
}

// Replaces the whole file and returns its path, or an empty string if it can't be opened. There is
// no text mode, so line breaks reach the disk as the test spells them, and f closes on return,
// before an IniFile reads.
QString TestIniFile::writeFile(const QByteArray &bytes)
{
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return m_path;
}

// A missing file and an empty one both give an empty array, so use exists() where the difference
// matters.
QByteArray TestIniFile::fileBytes() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TestIniFile::readHandWritten_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The second entry has blanks around the equals sign and after the value; "MapType = 3 " must
    // read as "3".
    const QByteArray basic = "[sys]\r\nserverip=10.0.0.1\r\nMapType = 3 \r\n";
    QTest::newRow("plain") << basic << "sys"
                           << "serverip"
                           << "10.0.0.1";
    QTest::newRow("key case") << basic << "SYS"
                              << "maptype"
                              << "3";
    QTest::newRow("absent key gives default") << basic << "sys"
                                              << "nothere"
                                              << "<default>";
    // Entries ahead of the first section header belong to no section, so the key isn't found
    // although it is in the file. ConfigStore's repairHeader() deals with such files.
    QTest::newRow("no header") << QByteArray("serverip=1.2.3.4\r\n") << "sys"
                               << "serverip"
                               << "<default>";
    QTest::newRow("double quotes") << QByteArray("[sys]\nk= \"  a b \" \n") << "sys"
                                   << "k"
                                   << "  a b ";
    QTest::newRow("single quotes") << QByteArray("[sys]\nk='x'\n") << "sys"
                                   << "k"
                                   << "x";
    // One outer pair of quotes is removed and no more: ""x"" gives "x" with its quotes still on.
    QTest::newRow("only one pair") << QByteArray("[sys]\nk=\"\"x\"\"\n") << "sys"
                                   << "k"
                                   << "\"x\"";
    QTest::newRow("unbalanced quote kept") << QByteArray("[sys]\nk=\"x\n") << "sys"
                                           << "k"
                                           << "\"x";
    QTest::newRow("first duplicate wins") << QByteArray("[sys]\nk=1\nK=2\n") << "sys"
                                          << "k"
                                          << "1";
    QTest::newRow("empty value") << QByteArray("[sys]\nk=\n") << "sys"
                                 << "k"
                                 << "";
    QTest::newRow("value with equals") << QByteArray("[sys]\nu=http://h/q?a=b\n") << "sys"
                                       << "u"
                                       << "http://h/q?a=b";
    // Lines without an equals sign, with an empty key or with an unclosed bracket are passed over.
    // "[broken" in particular must not end [sys], or k would be lost.
    QTest::newRow("garbage lines")
        << QByteArray("[sys]\n\x01\x02 junk\n=novalue\n[broken\nk=v\n") << "sys"
        << "k"
        << "v";
    QTest::newRow("other section") << QByteArray("[a]\nk=1\n[sys]\nk=2\n") << "sys"
                                   << "k"
                                   << "2";
    // Encoded at run time, so the file holds GBK bytes whatever encoding this source is stored in.
    QTest::newRow("gbk value") << (QByteArray("[sys]\ncity=") + gbk::encode(QStringLiteral("北京"))
        + "\r\n") << "sys"
                               << "city"
                               << "北京";
    // The stray lead byte and 0xFF must not swallow the line break after them, or k=ok would
    // vanish into the bad value.
    QTest::newRow("invalid gbk elsewhere") << QByteArray("[sys]\nbad=\x81\x20\xff\nk=ok\n") << "sys"
                                           << "k"
                                           << "ok";
    QTest::newRow("no final line break") << QByteArray("[sys]\nk=last") << "sys"
                                         << "k"
                                         << "last";
    QTest::newRow("empty file") << QByteArray() << "sys"
                                << "k"
                                << "<default>";
    // With two pairs of brackets the inner pair is part of the name, so section "[sys]" finds 2
    // and not the 1 from plain [sys].
    QTest::newRow("bracketed section name") << QByteArray("[sys]\nk=1\n[[sys]]\nk=2\n") << "[sys]"
                                            << "k"
                                            << "2";
    QTest::newRow("bracketed name is not the plain one") << QByteArray("[[sys]]\nk=2\n") << "sys"
                                                         << "k"
                                                         << "<default>";
}

void TestIniFile::readHandWritten()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeFile(file);
    // The default is a text that no row stores, which keeps "key absent" apart from "key present
    // with an empty value".
    QCOMPARE(IniFile(m_path).read(section, key, QStringLiteral("<default>")), expected);
}

void TestIniFile::keysAreDistinctInOrder()
{
    // B repeats b when case is ignored, so the first spelling stands for both. The order is that
    // of the file, not alphabetical, "junk" has no equals sign, and c belongs to another section.
    writeFile("[sys]\nb=1\na=2\nB=3\njunk\n[x]\nc=1\n");
    QCOMPARE(IniFile(m_path).keys(QStringLiteral("SYS")),
        QStringList({QStringLiteral("b"), QStringLiteral("a")}));
    QVERIFY(IniFile(m_path).keys(QStringLiteral("none")).isEmpty());
}

void TestIniFile::writeKeepsOtherLines()
{
    // The input has bare LF breaks and the expected output CRLF: a write renews the line breaks
    // but leaves the text of other lines alone, blanks around the equals sign included. The
    // replaced entry takes the caller's spelling, maptype, and the new key goes in front of the
    // blank line that closes the section.
    writeFile("; comment\n[sys]\nserverip = 1.1.1.1\nweird line\nMapType=2\n\n[other]\nk=v\n");
    IniFile ini(m_path);
    QVERIFY(ini.write(QStringLiteral("sys"), QStringLiteral("maptype"), QStringLiteral("5")));
    QVERIFY(ini.write(QStringLiteral("sys"), QStringLiteral("newkey"), QStringLiteral("n")));
    QCOMPARE(fileBytes(),
        QByteArray("; comment\r\n[sys]\r\nserverip = 1.1.1.1\r\nweird line\r\n"
                   "maptype=5\r\nnewkey=n\r\n\r\n[other]\r\nk=v\r\n"));
    QCOMPARE(ini.read(QStringLiteral("Sys"), QStringLiteral("MAPTYPE")), QStringLiteral("5"));
}

void TestIniFile::writeCreatesFileAndSection()
{
    IniFile ini(m_path);
    QVERIFY(!ini.exists());
    // A null string is stored as an empty value; the key must still be written and listed.
    QVERIFY(ini.write(QStringLiteral("sys"), QStringLiteral("k"), QString()));
    QCOMPARE(fileBytes(), QByteArray("[sys]\r\nk=\r\n"));
    QVERIFY(ini.keys(QStringLiteral("sys")).contains(QStringLiteral("k")));
    // An unknown section is added at the end of the file, together with its header.
    QVERIFY(ini.write(QStringLiteral("two"), QStringLiteral("a"), QStringLiteral("b")));
    QCOMPARE(fileBytes(), QByteArray("[sys]\r\nk=\r\n[two]\r\na=b\r\n"));

    // Writing creates the file but not its parent folders; it reports failure instead.
    IniFile nowhere(m_dir.filePath(QStringLiteral("missing/folder/x.ini")));
    QVERIFY(!nowhere.write(QStringLiteral("sys"), QStringLiteral("k"), QStringLiteral("v")));
}

void TestIniFile::writeValueRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << "abc"
                           << "abc";
    QTest::newRow("blanks kept by quoting") << "  a  "
                                            << "  a  ";
    // Reading strips one pair of quotes, so write() has to protect a value that carries its own.
    QTest::newRow("quoted kept") << "\"q\""
                                 << "\"q\"";
    QTest::newRow("chinese") << "超速报警,手动报警"
                             << "超速报警,手动报警";
    // CR and LF each become one blank, hence the two blanks in the result. Otherwise the text
    // after the break would be read as a separate password entry.
    QTest::newRow("line break cannot add a key") << "1.2.3.4\r\npassword=x"
                                                 << "1.2.3.4  password=x";
    QTest::newRow("float text") << "116.3975"
                                << "116.3975";
}

void TestIniFile::writeValueRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    IniFile ini(m_path);
    QVERIFY(ini.write(QStringLiteral("sys"), QStringLiteral("k"), value));
    QCOMPARE(ini.read(QStringLiteral("sys"), QStringLiteral("k")), readBack);
    // A single key left in the section proves that the value did not spill into a second line.
    QCOMPARE(ini.keys(QStringLiteral("sys")), QStringList {QStringLiteral("k")});
}

void TestIniFile::invalidGbkSurvivesWrite()
{
    // These bytes have no valid GBK reading. A write that decoded and encoded the whole file again
    // would alter them, so lines it doesn't change have to be kept as raw bytes.
    const QByteArray bad = "bad=\x81\x20\xff\xfe";
    writeFile("[sys]\r\n" + bad + "\r\n");
    IniFile ini(m_path);
    QVERIFY(!ini.read(QStringLiteral("sys"), QStringLiteral("bad")).isEmpty());
    QVERIFY(ini.write(QStringLiteral("sys"), QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(fileBytes(), "[sys]\r\n" + bad + "\r\nk=v\r\n");
}

void TestIniFile::configDefaultsAndHeaderRepair()
{
    const QString dir = m_dir.path();
    ConfigStore config(dir);
    QVERIFY(!config.fileExists());
    QVERIFY(!config.repairHeader()); // missing file stays missing
    QVERIFY(!config.fileExists());
    // read() falls back to the caller's default, while readOrDefault() below uses the store's own
    // built-in one.
    QCOMPARE(config.read(QString::fromLatin1(ConfigKeys::ServerIp), QStringLiteral("d")),
        QStringLiteral("d"));
    QCOMPARE(config.readOrDefault(QString::fromLatin1(ConfigKeys::City)), QStringLiteral("Dorvel"));
    QCOMPARE(config.readOrDefault(QStringLiteral("GOOGLEMAPTOPBOTTON")), QStringLiteral("-120"));
    QCOMPARE(
        config.readOrDefault(QString::fromLatin1(ConfigKeys::AlarmType)).split(u',').size(), 8);
    QVERIFY(config.readOrDefault(QString::fromLatin1(ConfigKeys::AlarmReplay)).isEmpty());

    writeFile("serverip=10.1.1.1\nmapType=1\n");
    // The entries are there but stand before any header, so they can't be found until the repair.
    QVERIFY(config.read(QString::fromLatin1(ConfigKeys::ServerIp)).isEmpty());
    QVERIFY(config.repairHeader());
    // The header is put in front with CRLF; the remaining bytes, LF breaks included, stay as they
    // were.
    QCOMPARE(fileBytes(), QByteArray("[sys]\r\nserverip=10.1.1.1\nmapType=1\n"));
    QCOMPARE(config.read(QString::fromLatin1(ConfigKeys::ServerIp)), QStringLiteral("10.1.1.1"));
    QCOMPARE(config.read(QString::fromLatin1(ConfigKeys::MapType)), QStringLiteral("1"));
    QVERIFY(config.repairHeader()); // second start changes nothing
    QCOMPARE(fileBytes(), QByteArray("[sys]\r\nserverip=10.1.1.1\nmapType=1\n"));

    writeFile(" [sys]\r\nk=v\r\n"); // not exactly "[sys]"
    QVERIFY(config.repairHeader());
    // The leading blank makes the first line differ from the expected header, so another one is
    // added above it.
    QCOMPARE(fileBytes(), QByteArray("[sys]\r\n [sys]\r\nk=v\r\n"));
}

void TestIniFile::firstStartWritesDataServerOnce()
{
    ConfigStore config(m_dir.path());
    QVERIFY(config.firstStart(QStringLiteral("http://h:30001/dbserver/QueryServer")));
    QCOMPARE(
        fileBytes(), QByteArray("[sys]\r\nDataServer=http://h:30001/dbserver/QueryServer\r\n"));
    // The second call reports that it wasn't a first start and must not replace the address
    // already stored.
    QVERIFY(!config.firstStart(QStringLiteral("http://other")));
    QCOMPARE(config.read(QStringLiteral("dataserver")),
        QStringLiteral("http://h:30001/dbserver/QueryServer"));
}

void TestIniFile::cipherKeySetting()
{
    ConfigStore config(m_dir.path());
    // The length is given because a plain literal would stop at the zero byte: seven letters and
    // one padding zero make the 8-byte key.
    QCOMPARE(cipherFrom(config).keyBytes(), QByteArray("mplorva\0", 8));
    QVERIFY(config.write(QString::fromLatin1(ConfigKeys::CipherKey), QStringLiteral("otherkey9")));
    // Nine characters are cut to the first eight.
    QCOMPARE(cipherFrom(config).keyBytes(), QByteArray("otherkey"));
    QVERIFY(config.write(QString::fromLatin1(ConfigKeys::CipherKey), QString()));
    // An empty setting counts as not set, so the built-in key comes back.
    QCOMPARE(cipherFrom(config).keyBytes(), QByteArray("mplorva\0", 8));
}

void TestIniFile::killedWriterLosesNothing()
{
    QProcess child;
    // Runs this executable again with the flag that main() looks for. Should a later check fail,
    // the destructor of child still ends the looping process.
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--ini-writer-child"), m_dir.path()});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(20000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("written"));
    // On Unix this is SIGKILL, so the child gets no chance to save anything late.
    child.kill();
    QVERIFY(child.waitForFinished(10000));

    ConfigStore config(m_dir.path());
    // A new store has just the file to go by. The keys are asked for as KEY0 to KEY19 though
    // written in lower case.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(config.read(QStringLiteral("KEY%1").arg(i)), QStringLiteral("value %1").arg(i));
    QCOMPARE(config.read(QStringLiteral("City")), QStringLiteral("北京"));
}

int main(int argc, char *argv[])
{
    // Has to come before qExec(): otherwise the child would run the tests itself and start
    // children of its own.
    if (argc == 3 && qstrcmp(argv[1], "--ini-writer-child") == 0) {
        QCoreApplication app(argc, argv);
        return runWriterChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestIniFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inifile.moc"

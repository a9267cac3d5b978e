/*
 * Checks how map archives are unpacked, packed and built by the mappack tool. Helpers build
 * archives byte by byte, which allows damage that the real packer would not produce, and a small
 * reader walks packed archives without using the extractor. The extraction tests work in temporary
 * folders and look at three things: the files written, the result counts, and that nothing appears
 * outside the unpack folder. Later tests take the same path with packArchive, with the tool run as
 * a process, and with the archive held in the program's resources.
 */
#include "core/gbk.h"
#include "maps/maparchive.h"
#include "maps/mapresources.h"
#include "maps/resourcestream.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one fixed-width field: a length byte, the text, then filler up to the width. "TERMOLA" in
// width 10 gives the byte 7, seven letters and two fillers. The text may have at most width - 1
// bytes, as the length byte takes one. A lengthByte of 0 or more replaces the true length, to
// forge a damaged field.
QByteArray field(const QByteArray &text, int width, int lengthByte = -1)
{
    QByteArray out;
    out.append(char(quint8(lengthByte < 0 ? text.size() : lengthByte)));
    out.append(text);
    out.append(width - out.size(), 'x'); // filler is undefined: never zero on purpose
    return out;
}

// An entry is a header of 10 + 255 + 20 = 285 bytes followed by the data. The size is written as
// decimal text; a null size means the true one, and passing another text lets a row claim a false
// size.
QByteArray entry(const QByteArray &path, const QByteArray &data,
    const QByteArray &marker = "TERMOLA", const QByteArray &size = {})
{
    return field(marker, 10) + field(path, 255)
        + field(size.isNull() ? QByteArray::number(data.size()) : size, 20) + data;
}

// The archive header is 10 bytes long: "FILE2" and five more that the tests fill with arbitrary
// letters.
QByteArray archive(const QByteArray &entries)
{
    return QByteArrayLiteral("FILE2abcde") + entries;
}

// Gives repeatable content in which neighbouring bytes differ, so lost or shifted data shows up in
// a comparison. Values wrap at 256: seed 'a' starts 97, 104, 111, and byte 23 is 97 + 161 = 258,
// stored as 2.
QByteArray bytes(int n, char seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// A file that can't be opened reads as empty, just like a file of size 0. Where that difference
// matters the caller must check separately that the file exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, and reports false when the file can't be opened or not every byte is
// taken.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Walks an archive's entries: (path, size) in order.
QList<QPair<QString, QByteArray>> entriesOf(const QByteArray &a)
{
    QList<QPair<QString, QByteArray>> out;
    // Skips the archive header. Each pair put in the list holds the decoded path and the data
    // itself.
    qsizetype pos = 10;
    while (pos + 285 <= a.size()) {
        // Offsets within an entry: the marker field takes 0 to 9, the path's length byte is at 10
        // with its text from 11, the size's length byte is at 265 with its text from 266, and the
        // data starts at 285. The marker is not looked at, so this is meant for well-formed
        // archives.
        const QByteArray path = a.mid(pos + 11, quint8(a[pos + 10]));
        const qsizetype size = a.mid(pos + 266, quint8(a[pos + 265])).toLongLong();
        out.append({gbk::decode(path), a.mid(pos + 285, size)});
        pos += 285 + size;
    }
    return out;
}

} // namespace

// The slots ending in _data feed the table-driven tests extract and targetPath; the others build
// their own input.
class TestMapArchive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void extract_data();
    void extract();
    void targetPath_data();
    void targetPath();
    void truncatedEntryKeepsOldFile();
    void unpackAgainLeavesEqualFiles();
    void packSortsAndRoundTrips();
    void packRejectsLongPath();
    void mappackRoundTrip();
    void missingResource();
    void programArchiveIsReadable();
    void damagedArchivesStayInside();
};

void TestMapArchive::extract_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QStringList>("preDirs"); // folders made below the unpack folder first
    QTest::addColumn<QVariantMap>("files"); // path below the unpack folder -> content
    QTest::addColumn<QStringList>("absent"); // paths (relative to the unpack folder) never written
    QTest::addColumn<int>("written");
    QTest::addColumn<bool>("complete");

    const QByteArray a = bytes(10, 'a');
    const QByteArray b = bytes(20, 'b');
    // A path with a drive letter loses all its folders, so neither "pages" nor "C:" may turn up
    // below the unpack folder.
    QTest::newRow("drive letter keeps the file name")
        << archive(entry("C:\\pages\\map\\51map.htm", a)) << QStringList()
        << QVariantMap {{"51map.htm", a}} << QStringList {"pages", "C:"} << 1 << true;
    QTest::newRow("folders are created")
        << archive(entry("mapres\\images\\car2\\car0.png", a)) << QStringList()
        << QVariantMap {{"mapres/images/car2/car0.png", a}} << QStringList() << 1 << true;
    QTest::newRow("size 0") << archive(entry("empty.js", {})) << QStringList()
                            << QVariantMap {{"empty.js", QByteArray()}} << QStringList() << 1
                            << true;
    // This row and the next lie on both sides of 2000 bytes, so that data which just fits and data
    // one byte longer are both covered.
    QTest::newRow("size 2000") << archive(entry("a.bin", bytes(2000, 'c'))) << QStringList()
                               << QVariantMap {{"a.bin", bytes(2000, 'c')}} << QStringList() << 1
                               << true;
    // The second entry shows that the reader stands at the right place after the longer data; one
    // byte off and its marker would not match.
    QTest::newRow("size 2001") << archive(entry("a.bin", bytes(2001, 'd')) + entry("b.bin", b))
                               << QStringList()
                               << QVariantMap {{"a.bin", bytes(2001, 'd')}, {"b.bin", b}}
                               << QStringList() << 2 << true;
    // The first entry stays written, but nothing after the bad marker is read, even though c.js
    // itself is well formed.
    QTest::newRow("bad marker stops")
        << archive(entry("a.js", a) + entry("b.js", b, "TERMOLB") + entry("c.js", a))
        << QStringList() << QVariantMap {{"a.js", a}} << QStringList {"b.js", "c.js"} << 1 << false;
    // Put together by hand because entry() has no way to set a false length byte. The field claims
    // 200 bytes where at most 9 fit.
    QTest::newRow("marker length byte beyond the field")
        << archive(entry("a.js", a) + field("TERMOLA", 10, 200) + field("b.js", 255)
               + field("20", 20) + b)
        << QStringList() << QVariantMap {{"a.js", a}} << QStringList {"b.js"} << 1 << false;
    // The size text ends in the letter O, not a zero, so it is no number. Without a size the start
    // of the next entry is unknown, and extraction has to end.
    QTest::newRow("non-numeric size ends")
        << archive(entry("a.js", a) + entry("b.js", b, "TERMOLA", "2O") + entry("c.js", a))
        << QStringList() << QVariantMap {{"a.js", a}} << QStringList {"b.js", "c.js"} << 1 << false;
    QTest::newRow("negative size ends")
        << archive(entry("a.js", a) + entry("b.js", b, "TERMOLA", "-5")) << QStringList()
        << QVariantMap {{"a.js", a}} << QStringList {"b.js"} << 1 << false;
    // Keeps the full header of b.js but 5 of its 20 data bytes; the half entry must not leave a
    // file.
    QTest::newRow("truncated data")
        << archive(entry("a.js", a) + entry("b.js", b).left(285 + 5)) << QStringList()
        << QVariantMap {{"a.js", a}} << QStringList {"b.js"} << 1 << false;
    QTest::newRow("truncated header")
        << archive(entry("a.js", a) + entry("b.js", b).left(100)) << QStringList()
        << QVariantMap {{"a.js", a}} << QStringList {"b.js"} << 1 << false;
    // An archive too short for its own header counts as one without entries: nothing is written,
    // and this is no error.
    QTest::newRow("shorter than the header")
        << QByteArray("FILE2") << QStringList() << QVariantMap() << QStringList() << 0 << true;
    QTest::newRow("header only") << archive({}) << QStringList() << QVariantMap() << QStringList()
                                 << 0 << true;
    // Refused paths are skipped, not treated as damage: their size is known, so reading goes on to
    // good.js and the result stays complete. "C:\\.." is refused too, since ".." is what remains
    // after the drive and folders are dropped.
    QTest::newRow("traversal is skipped")
        << archive(entry("..\\evil1.txt", a) + entry("mapres\\..\\..\\evil2.txt", a)
               + entry("\\evil3.txt", a) + entry("/tmp/evil4.txt", a) + entry("C:\\..", a)
               + entry("ok\\.\\good.js", b))
        << QStringList() << QVariantMap {{"ok/good.js", b}}
        << QStringList {"../evil1.txt", "../evil2.txt", "/evil3.txt", "evil3.txt", "/tmp/evil4.txt"}
        << 1 << true;
    // A folder named "taken" is made beforehand, so no file can be written under that name. A
    // failed write ends the extraction, unlike a refused path.
    QTest::newRow("unwritable target ends")
        << archive(entry("a.js", a) + entry("taken", b) + entry("c.js", a)) << QStringList {"taken"}
        << QVariantMap {{"a.js", a}} << QStringList {"c.js"} << 1 << false;
    // a.js already exists as a file from the first entry, so the folder needed for inner.js can't
    // be made.
    QTest::newRow("folder blocked by a file ends")
        << archive(entry("a.js", a) + entry("a.js\\inner.js", b) + entry("c.js", a))
        << QStringList() << QVariantMap {{"a.js", a}} << QStringList {"a.js/inner.js", "c.js"} << 1
        << false;
    QTest::newRow("GBK path") << archive(entry(gbk::encode(QStringLiteral("图片\\车.png")), a))
                              << QStringList() << QVariantMap {{QStringLiteral("图片/车.png"), a}}
                              << QStringList() << 1 << true;
}

// Unpacks one row's archive and compares counts, content and folders. QFETCH declares a local
// named archive, which hides the helper function of that name in here.
void TestMapArchive::extract()
{
    QFETCH(QByteArray, archive);
    QFETCH(QStringList, preDirs);
    QFETCH(QVariantMap, files);
    QFETCH(QStringList, absent);
    QFETCH(int, written);
    QFETCH(bool, complete);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The unpack folder lies three levels down in the temporary one, so a path that climbs out
    // with ".." still lands where the checks below can see it.
    const QString folder = tmp.filePath(QStringLiteral("root/res/map"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &dir : preDirs)
        QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + dir));

    const ExtractResult result = extractArchive(archive, folder);
    QCOMPARE(result.written, written);
    QCOMPARE(result.complete, complete);
    // An error text must be there exactly when the extraction is not complete.
    QCOMPARE(result.error.isEmpty(), complete);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        // Checked before the content, as a missing file would otherwise pass for the expected
        // empty one in the "size 0" row.
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        QCOMPARE(readFile(path), it.value().toByteArray());
    }
    for (const QString &path : absent) {
        const QString full
            = path.startsWith(QLatin1Char('/')) ? path : folder + QLatin1Char('/') + path;
        QVERIFY2(!QFileInfo(full).isFile(), qPrintable(full));
    }
    // Nothing lands beside the unpack folder.
    QCOMPARE(QDir(tmp.filePath(QStringLiteral("root/res")))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList {QStringLiteral("map")});
}

// An empty target means that the path is refused.
void TestMapArchive::targetPath_data()
{
    QTest::addColumn<QString>("archivePath");
    QTest::addColumn<QString>("target");
    QTest::newRow("relative") << "mapres\\a.js"
                              << "/u/mapres/a.js";
    QTest::newRow("drive") << "D:\\x\\y\\b.htm"
                           << "/u/b.htm";
    QTest::newRow("drive without folder") << "D:b.htm"
                                          << "/u/b.htm";
    QTest::newRow("dot parts") << ".\\a\\.\\b.js"
                               << "/u/a/b.js";
    // Refused although the result would stay inside the folder: a ".." part is not resolved,
    // wherever it stands.
    QTest::newRow("parent") << "a\\..\\b.js"
                            << "";
    QTest::newRow("leading parent") << "..\\b.js"
                                    << "";
    QTest::newRow("absolute") << "\\etc\\passwd"
                              << "";
    // A path that ends in a backslash names no file to write.
    QTest::newRow("folder only") << "mapres\\"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("dots only") << "."
                               << "";
    // The NUL is joined in as a QChar because a plain C string would end there.
    QTest::newRow("control character")
        << QStringLiteral("a\\b") + QChar(0) + QStringLiteral(".js") << "";
}

void TestMapArchive::targetPath()
{
    QFETCH(QString, archivePath);
    QFETCH(QString, target);
    QCOMPARE(archiveTargetPath(QStringLiteral("/u"), archivePath), target);
    // A slash at the end of the folder must not be doubled in the target.
    QCOMPARE(archiveTargetPath(QStringLiteral("/u/"), archivePath), target);
}

void TestMapArchive::truncatedEntryKeepsOldFile()
{
    QTemporaryDir tmp;
    QFile old(tmp.filePath(QStringLiteral("page.htm")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old page");
    // Closing writes out the buffered text, so the old page is on disk before the extraction looks
    // at it.
    old.close();
    const ExtractResult result
        = extractArchive(archive(entry("page.htm", bytes(5000, 'p')).left(285 + 3000)), tmp.path());
    QVERIFY(!result.complete);
    QCOMPARE(readFile(old.fileName()), QByteArray("old page"));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList {QStringLiteral("page.htm")});
}

void TestMapArchive::unpackAgainLeavesEqualFiles()
{
    QTemporaryDir tmp;
    const QByteArray packed = archive(
        entry("a.htm", "page a") + entry("mapres\\b.js", "script b") + entry("c.txt", "same size"));
    QCOMPARE(extractArchive(packed, tmp.path()).written, 3);
    const QString a = tmp.filePath(QStringLiteral("a.htm"));
    const QString c = tmp.filePath(QStringLiteral("c.txt"));
    // One file edited to another length, one to the same length, one left as it was.
    QVERIFY(writeFile(a, "edited page a"));
    // The new text has the same nine bytes in length, so comparing sizes alone would take the file
    // for unchanged.
    QVERIFY(writeFile(c, "SAME SIZE"));
    const ExtractResult again = extractArchive(packed, tmp.path());
    QVERIFY(again.complete);
    // An equal file still counts as written: of the three, just b.js is also counted as unchanged.
    QCOMPARE(again.written, 3);
    QCOMPARE(again.unchanged, 1);
    QCOMPARE(readFile(a), QByteArray("page a"));
    QCOMPARE(readFile(c), QByteArray("same size"));
    QCOMPARE(readFile(tmp.filePath(QStringLiteral("mapres/b.js"))), QByteArray("script b"));
}

void TestMapArchive::packSortsAndRoundTrips()
{
    // Given out of order and in mixed case, to show that sorting ignores case: amap.htm comes
    // before Baidu.htm, whereas plain byte order would put the capital B first.
    const QList<ArchiveEntry> entries {{QStringLiteral("mapres\\b.js"), "bb"},
        {QStringLiteral("Baidu.htm"), bytes(3000, 'x')}, {QStringLiteral("51map.htm"), "5"},
        {QStringLiteral("amap.htm"), {}}, {QStringLiteral("mapres\\A.js"), "a"}};
    QByteArray packed;
    QVERIFY(packArchive(entries, packed));
    QVERIFY(packed.startsWith("FILE2"));
    const auto walked = entriesOf(packed);
    QStringList paths;
    for (const auto &e : walked)
        paths << e.first;
    QCOMPARE(paths,
        (QStringList {"51map.htm", "amap.htm", "Baidu.htm", "mapres\\A.js", "mapres\\b.js"}));
    QCOMPARE(walked[2].second, bytes(3000, 'x'));

    QTemporaryDir tmp;
    const ExtractResult result = extractArchive(packed, tmp.path());
    QVERIFY(result.complete);
    // The count also covers amap.htm, whose empty content alone could not tell a written file from
    // a missing one.
    QCOMPARE(result.written, 5);
    for (const ArchiveEntry &e : entries)
        QCOMPARE(
            readFile(tmp.filePath(QString(e.path).replace(QLatin1Char('\\'), QLatin1Char('/')))),
            e.data);
}

// The path field has 255 bytes, one of them for the length, so 254 is the longest path that fits.
// A refused call gives an error text and leaves the caller's output as it was.
void TestMapArchive::packRejectsLongPath()
{
    QByteArray packed = "untouched";
    QString error;
    QVERIFY(!packArchive({{QString(255, QLatin1Char('a')), "x"}}, packed, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(packed, QByteArray("untouched"));
    QVERIFY(packArchive({{QString(254, QLatin1Char('a')), "x"}}, packed));
}

void TestMapArchive::mappackRoundTrip()
{
    QTemporaryDir tmp;
    // QVERIFY returns from the function it stands in, so a failure here leaves just this lambda.
    // The test is marked as failed but runs on.
    const auto write = [&](const QString &path, const QByteArray &data) {
        QVERIFY(QDir().mkpath(QFileInfo(tmp.filePath(path)).absolutePath()));
        QFile f(tmp.filePath(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(QStringLiteral("pages/51map.htm"), "<html>51</html>");
    write(QStringLiteral("pages/mapres/51map.js"), bytes(4500, 'j'));
    // Both folders hold a poi.ico at the same archive path, here and below, to settle which of
    // them wins.
    write(QStringLiteral("pages/mapres/images/car2/poi.ico"), "page version");
    write(QStringLiteral("gen/mapres/images/car2/car0.png"), bytes(300, 'c'));
    write(QStringLiteral("gen/mapres/images/car2/poi.ico"), bytes(2462, 'i'));
    write(QStringLiteral("node_modules/leaflet/dist/leaflet.js"), "L={}");
    // A line gives the source below node_modules and then the path in the archive. The empty line
    // and the text after a # must be ignored.
    write(QStringLiteral("npm-files.txt"),
        "# npm files\n\nleaflet/dist/leaflet.js   mapres/leaflet/leaflet.js  # the library\n");

    const QString out = tmp.filePath(QStringLiteral("out/map.archive"));
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("out"))));
    QProcess mappack;
    // The folder given second, gen, overrides pages where both have a file. The third does not
    // exist, and the tool must still succeed without it.
    mappack.start(QStringLiteral(MAPPACK_PATH),
        {"--output", out, "--depfile", out + ".d", "--dir", tmp.filePath("pages"), "--dir",
            tmp.filePath("gen"), "--dir", tmp.filePath("missing"), "--npm-list",
            tmp.filePath("npm-files.txt"), "--node-modules", tmp.filePath("node_modules")});
    QVERIFY(mappack.waitForFinished(30000));
    QCOMPARE(mappack.exitCode(), 0);

    const QByteArray packed = readFile(out);
    QStringList paths;
    for (const auto &e : entriesOf(packed))
        paths << e.first;
    QCOMPARE(paths,
        (QStringList {"51map.htm", "mapres\\51map.js", "mapres\\images\\car2\\car0.png",
            "mapres\\images\\car2\\poi.ico", "mapres\\leaflet\\leaflet.js"}));
    QTemporaryDir unpack;
    const ExtractResult result = extractArchive(packed, unpack.path());
    QVERIFY(result.complete);
    QCOMPARE(readFile(unpack.filePath("51map.htm")), QByteArray("<html>51</html>"));
    QCOMPARE(readFile(unpack.filePath("mapres/51map.js")), bytes(4500, 'j'));
    QCOMPARE(readFile(unpack.filePath("mapres/images/car2/poi.ico")),
        bytes(2462, 'i')); // generated wins
    QCOMPARE(readFile(unpack.filePath("mapres/leaflet/leaflet.js")), QByteArray("L={}"));
    const QByteArray depfile = readFile(out + ".d");
    // The depfile has to name both the list and the files it brings in, so that a change to either
    // leads to a new build of the archive.
    QVERIFY(depfile.contains("npm-files.txt"));
    QVERIFY(depfile.contains("leaflet.js"));

    // A listed npm file that is missing fails the build instead of leaving a page without it.
    write(QStringLiteral("npm-files.txt"), "leaflet/dist/nothere.js mapres/x.js\n");
    mappack.start(QStringLiteral(MAPPACK_PATH),
        {"--output", out, "--npm-list", tmp.filePath("npm-files.txt"), "--node-modules",
            tmp.filePath("node_modules")});
    QVERIFY(mappack.waitForFinished(30000));
    QVERIFY(mappack.exitCode() != 0);
    // The failed run must leave the earlier archive byte for byte as it was.
    QCOMPARE(readFile(out), packed);
}

void TestMapArchive::missingResource()
{
    // Starts non-empty to show that a failed load does not clear or change the caller's buffer.
    QByteArray stream = "kept";
    QVERIFY(!loadResourceStream(QStringLiteral("NOSUCHTYPE"), QStringLiteral("MYDB"), stream));
    QVERIFY(!loadResourceStream(QString(), QString(), stream));
    QCOMPARE(stream, QByteArray("kept"));
}

void TestMapArchive::programArchiveIsReadable()
{
    QByteArray stream;
    QVERIFY(loadResourceStream(QStringLiteral("MAP"), QStringLiteral("MYDB"), stream));
    QVERIFY(stream.startsWith("FILE2"));
    QTemporaryDir tmp;
    const ExtractResult result = unpackMapArchive(tmp.path());
    QVERIFY2(result.complete, qPrintable(result.error));
    // Equal counts mean that no entry of the program's own archive was refused for its path, since
    // skipped ones are not counted as written.
    QCOMPARE(result.written, int(entriesOf(stream).size()));
    QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("res/map"))).isDir());
    // Unpacking again replaces the files.
    QCOMPARE(unpackMapArchive(tmp.path()).written, result.written);
}

// Random damage to a valid archive: the extraction ends or goes on, never writes outside the
// folder and never crashes.
void TestMapArchive::damagedArchivesStayInside()
{
    QByteArray good;
    QVERIFY(
        packArchive({{QStringLiteral("a\\b.js"), bytes(3000, 'a')}, {QStringLiteral("c.htm"), "c"},
                        {QStringLiteral("d\\e\\f.png"), bytes(10, 'f')}},
            good));
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    QRandomGenerator random(5);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("unpack"));
    QVERIFY(QDir().mkpath(folder));
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = good;
        // bounded(8) gives 0 to 7, so one to eight bytes are overwritten. A drawn value may equal
        // the old one, which leaves that byte undamaged.
        const int flips = 1 + int(random.bounded(8));
        for (int i = 0; i < flips; ++i)
            damaged[int(random.bounded(int(damaged.size())))] = char(random.bounded(256));
        // Every third round is also cut to a random length, from 0 up to one byte less than the
        // whole.
        if (round % 3 == 0)
            damaged.truncate(int(random.bounded(int(damaged.size()))));
        // The result is ignored, as either outcome is allowed. All rounds share the folder, so
        // later ones also meet files and folders left by earlier ones.
        extractArchive(damaged, folder);
    }
    // One check at the end covers all 300 rounds, because anything written beside the folder would
    // still be there.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList {QStringLiteral("unpack")});
}

// No windows are used here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestMapArchive)
#include "tst_maparchive.moc"

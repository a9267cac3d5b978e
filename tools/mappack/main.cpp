// mappack: packs the map pages, the generated map files and the listed npm files into the map
// page archive that the client carries as resource MAP.
//
//   mappack --output FILE [--depfile FILE] [--dir ROOT]... [--npm-list LIST --node-modules DIR]
//
// Every file below each ROOT goes in under its path relative to ROOT. LIST lines read
// "<path below node_modules> <archive path>"; '#' starts a comment. A later input replaces an
// earlier one with the same path (letter case ignored), with a warning.
#include "maps/maparchive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <cstdio>

namespace {

// archivePath keeps the letter case it was given; the lower-case form serves only as the key in
// Collector.
struct Source
{
    QString archivePath; // backslashes
    QString file;
};

// Ends the process with status 1. Callers rely on it not returning: addNpmList(), for one, reads
// fields[1] right after its size check.
void fail(const QString &message)
{
    std::fprintf(stderr, "mappack: %s\n", qPrintable(message));
    std::exit(1);
}

// Gathers what goes into the archive and, separately, each path the result depends on. A file that
// is replaced leaves m_sources but stays in m_inputs, so the depfile still lists it.
class Collector
{
public:
    void add(const QString &archivePath, const QString &file)
    {
        QString path = archivePath;
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // Img/A.png and img/a.PNG both give the key img\a.png, so the later one takes over the
        // entry with its own spelling and file.
        const QString key = path.toLower();
        if (m_sources.contains(key))
            std::fprintf(stderr, "mappack: warning: %s replaces %s\n", qPrintable(file),
                qPrintable(m_sources[key].file));
        m_sources[key] = Source {path, file};
        m_inputs.insert(QFileInfo(file).absoluteFilePath());
    }
    void addInput(const QString &path) { m_inputs.insert(QFileInfo(path).absoluteFilePath()); }

    void addTree(const QString &root)
    {
        const QDir dir(root);
        // The test comes before addInput(), so a missing root is not listed as an input either.
        if (!dir.exists())
            return; // nothing generated yet
        addInput(root);
        // Folders are asked for as well, only to be recorded as inputs; hidden files are packed
        // like the others.
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QFileInfo info(file);
            if (info.isDir())
                addInput(file); // a file added later changes the folder
            else
                add(dir.relativeFilePath(file), file);
        }
    }

    // A missing list is skipped silently, but a list that exists must be correct: the first bad
    // line ends the run with its line number.
    void addNpmList(const QString &list, const QString &nodeModules)
    {
        QFile file(list);
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            fail(QStringLiteral("cannot read %1").arg(list));
        addInput(list);
        int lineNo = 0;
        while (!file.atEnd()) {
            ++lineNo;
            QString line = QString::fromUtf8(file.readLine());
            // A '#' cuts the line wherever it stands, so neither path can contain one.
            const qsizetype hash = line.indexOf(QLatin1Char('#'));
            if (hash >= 0)
                line.truncate(hash);
            // simplified() turns tabs and the line end into single spaces, so paths with spaces
            // cannot be listed. "lib/a.js   js/a.js # note" gives lib/a.js and js/a.js.
            const QStringList fields
                = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.isEmpty())
                continue;
            if (fields.size() != 2)
                fail(QStringLiteral("%1:%2: expected '<path below node_modules> <archive path>'")
                         .arg(list)
                         .arg(lineNo));
            // Compares whole path parts: lib/../a.js is refused, lib/a..b.js passes.
            if (fields[0].split(QLatin1Char('/')).contains(QLatin1String("..")))
                fail(QStringLiteral("%1:%2: '..' in the npm path").arg(list).arg(lineNo));
            const QString source = QDir(nodeModules).filePath(fields[0]);
            // False for a folder too, so each line has to name a single file.
            if (!QFileInfo(source).isFile())
                fail(QStringLiteral("%1:%2: %3 not found (run ./scripts/setup)")
                         .arg(list)
                         .arg(lineNo)
                         .arg(source));
            add(fields[1], source);
        }
    }

    // QMap returns its values in key order, so the entries come out sorted by lower-case path,
    // whatever order the folder walk had.
    QList<Source> sources() const { return m_sources.values(); }
    // The order of a QSet can differ from run to run; sorting keeps the depfile the same for the
    // same inputs.
    QStringList inputs() const
    {
        QStringList list(m_inputs.begin(), m_inputs.end());
        list.sort();
        return list;
    }

private:
    QMap<QString, Source> m_sources;
    QSet<QString> m_inputs;
};

QByteArray depfileEscape(const QString &path)
{
    QByteArray out;
    for (QChar c : path) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('#') || c == QLatin1Char('\\'))
            out.append('\\');
        else if (c == QLatin1Char('$'))
            out.append('$');
        out.append(QString(c).toUtf8());
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Packs the map pages into the map archive."));
    parser.addHelpOption();
    const QCommandLineOption outputOption(
        QStringLiteral("output"), QStringLiteral("Archive to write."), QStringLiteral("file"));
    const QCommandLineOption depfileOption(QStringLiteral("depfile"),
        QStringLiteral("Make-style list of the inputs to write."), QStringLiteral("file"));
    const QCommandLineOption dirOption(QStringLiteral("dir"),
        QStringLiteral("Folder mirrored into the archive."), QStringLiteral("root"));
    const QCommandLineOption npmListOption(QStringLiteral("npm-list"),
        QStringLiteral("List of npm files to copy."), QStringLiteral("list"));
    const QCommandLineOption nodeModulesOption(QStringLiteral("node-modules"),
        QStringLiteral("The node_modules folder."), QStringLiteral("dir"));
    parser.addOptions({outputOption, depfileOption, dirOption, npmListOption, nodeModulesOption});
    // Handles --help and unknown options itself and exits the program for them.
    parser.process(app);
    if (!parser.isSet(outputOption))
        fail(QStringLiteral("--output is required"));

    Collector collector;
    for (const QString &dir : parser.values(dirOption))
        collector.addTree(dir);
    // Comes after the folders, so a listed npm file replaces a folder file with the same archive
    // path.
    if (parser.isSet(npmListOption))
        collector.addNpmList(parser.value(npmListOption), parser.value(nodeModulesOption));

    // All files are held in memory together until the archive is packed.
    QList<ArchiveEntry> entries;
    for (const Source &source : collector.sources()) {
        QFile file(source.file);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1").arg(source.file));
        entries.append(ArchiveEntry {source.archivePath, file.readAll()});
    }
    QByteArray archive;
    QString error;
    if (!packArchive(entries, archive, &error))
        fail(error);

    const QString output = parser.value(outputOption);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an earlier archive untouched.
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly) || out.write(archive) != archive.size() || !out.commit())
        fail(QStringLiteral("cannot write %1").arg(output));

    // Written only once the archive is in place. The archive's absolute path is the target,
    // followed by one input per continued line.
    if (parser.isSet(depfileOption)) {
        QSaveFile dep(parser.value(depfileOption));
        QByteArray text = depfileEscape(QFileInfo(output).absoluteFilePath()) + ':';
        for (const QString &input : collector.inputs())
            text += " \\\n  " + depfileEscape(input);
        text += '\n';
        if (!dep.open(QIODevice::WriteOnly) || dep.write(text) != text.size() || !dep.commit())
            fail(QStringLiteral("cannot write %1").arg(parser.value(depfileOption)));
    }
    std::printf("mappack: %lld files, %lld bytes -> %s\n", qlonglong(entries.size()),
        qlonglong(archive.size()), qPrintable(output));
    return 0;
}

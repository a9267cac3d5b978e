#pragma once
// The map page archive: a flat run of files with fixed-width, length-prefixed text headers
// ("FILE2" header, then "TERMOLA" entries). The client unpacks it; mappack writes it.
// Qt Core only: the build tool mappack compiles this file too.
#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

struct ArchiveEntry
{
    QString path; // relative path with backslashes, e.g. "mapres\images\car2\car0.png"
    QByteArray data;
};

struct ExtractResult
{
    int written = 0; // files that now hold their entry: written, replaced or already equal
    int unchanged = 0; // of those, files that held the entry already and were left untouched
    int skipped = 0; // entries refused because their path would leave the folder
    bool complete = false; // true when the whole archive was walked without a fault
    QString error; // what ended the extraction early, empty when complete
};

// Unpacks the archive read from stream into folder. Never throws; a malformed entry, a bad marker
// or a write error ends the extraction and leaves the files already written.
ExtractResult extractArchive(QIODevice &stream, const QString &folder);
ExtractResult extractArchive(const QByteArray &archive, const QString &folder);

// The archive bytes of the entries, sorted by path without regard to letter case.
// Fails (returns false, with a message) when a path or a size does not fit its field.
bool packArchive(QList<ArchiveEntry> entries, QByteArray &out, QString *error = nullptr);

// Where an archive path lands below folder ('/'-separated, folder ending in '/'); empty when the
// entry must be skipped (parent references, absolute paths, no file name).
QString archiveTargetPath(const QString &folder, const QString &archivePath);

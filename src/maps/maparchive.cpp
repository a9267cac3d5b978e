#include "maps/maparchive.h"

#include "core/gbk.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

constexpr int HeaderSize = 10;
constexpr int MarkerWidth = 10;
constexpr int PathWidth = 255;
constexpr int SizeWidth = 20;
constexpr int EntryHeaderSize = MarkerWidth + PathWidth + SizeWidth;
constexpr int ChunkSize = 2000;
const QByteArray Marker = QByteArrayLiteral("TERMOLA");

// A length-prefixed text field: the length byte, then the text; whatever follows is filler.
QByteArray fieldText(const QByteArray &header, int offset, int width)
{
    const int length = std::min<int>(quint8(header.at(offset)), width - 1);
    return header.mid(offset + 1, length);
}

// Decimal size text; false for anything that is not a plain non-negative number.
bool parseSize(const QByteArray &text, qint64 &size)
{
    const QByteArray digits = text.trimmed();
    if (digits.isEmpty())
        return false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    size = digits.toLongLong(&ok);
    return ok;
}

void putField(QByteArray &out, const QByteArray &text, int width)
{
    out.append(char(quint8(text.size())));
    out.append(text);
    out.append(width - 1 - text.size(), '\0');
}

// Moves past count bytes of entry data; false when the archive ends first.
bool skipData(QIODevice &stream, qint64 count)
{
    if (count > stream.size() - stream.pos())
        return false;
    return stream.seek(stream.pos() + count);
}

} // namespace

QString archiveTargetPath(const QString &folder, const QString &archivePath)
{
    QString path = archivePath;
    // A path with a drive letter keeps its file name alone.
    if (path.contains(QLatin1Char(':'))) {
        const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('\\')),
            path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char(':'))});
        path = path.mid(cut + 1);
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The archive is outside input: nothing in it may point above or outside the folder.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return {};
    // Control characters (a NUL above all) name no file on either system.
    if (std::any_of(path.cbegin(), path.cend(), [](QChar c) { return c.unicode() < 0x20; }))
        return {};
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts.append(part);
    }
    if (parts.isEmpty())
        return {};
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    return base + parts.join(QLatin1Char('/'));
}

ExtractResult extractArchive(QIODevice &stream, const QString &folder)
{
    ExtractResult result;
    if (!stream.isOpen() || stream.isSequential() || stream.size() - stream.pos() < HeaderSize) {
        result.complete = stream.isOpen() && !stream.isSequential();
        return result;
    }
    stream.seek(stream.pos() + HeaderSize);

    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    while (stream.pos() < stream.size()) {
        const QByteArray header = stream.read(EntryHeaderSize);
        if (header.size() < EntryHeaderSize) {
            result.error = QStringLiteral("truncated entry header");
            return result;
        }
        const QByteArray marker = fieldText(header, 0, MarkerWidth);
        const QString path = gbk::decode(fieldText(header, MarkerWidth, PathWidth));
        qint64 size = 0;
        if (!parseSize(fieldText(header, MarkerWidth + PathWidth, SizeWidth), size)) {
            result.error = QStringLiteral("entry size is not a number");
            return result;
        }
        if (marker != Marker) {
            result.error = QStringLiteral("bad entry marker");
            return result;
        }

        const QString target = archiveTargetPath(folder, path);
        if (target.isEmpty()) {
            ++result.skipped;
            if (!skipData(stream, size)) {
                result.error = QStringLiteral("truncated entry data");
                return result;
            }
            continue;
        }
        // The archive is unpacked at every start: a file that already holds its entry is left
        // alone, which spares a write and a sync to disk for each.
        if (QFile existing(target); existing.size() == size && existing.open(QIODevice::ReadOnly)) {
            const qint64 start = stream.pos();
            if (stream.read(size) == existing.readAll()) {
                ++result.written;
                ++result.unchanged;
                continue;
            }
            stream.seek(start);
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            result.error = QStringLiteral("cannot create the folder of %1").arg(target);
            return result;
        }
        // Written beside the target and renamed when complete, so a truncated entry never
        // replaces a good file with half of one.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)) {
            result.error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
            return result;
        }
        qint64 due = size;
        while (due > 0) {
            const qint64 want = std::min<qint64>(ChunkSize, due);
            const qint64 got = stream.read(buffer.data(), want);
            if (got <= 0) {
                file.cancelWriting();
                result.error = QStringLiteral("truncated entry data");
                return result;
            }
            if (file.write(buffer.constData(), got) < got) {
                file.cancelWriting();
                result.error
                    = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
                return result;
            }
            due -= got;
        }
        if (!file.commit()) {
            result.error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
            return result;
        }
        ++result.written;
    }
    result.complete = true;
    return result;
}

ExtractResult extractArchive(const QByteArray &archive, const QString &folder)
{
    QByteArray copy = archive;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return extractArchive(buffer, folder);
}

bool packArchive(QList<ArchiveEntry> entries, QByteArray &out, QString *error)
{
    std::stable_sort(
        entries.begin(), entries.end(), [](const ArchiveEntry &a, const ArchiveEntry &b) {
            return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
        });
    QByteArray archive = QByteArrayLiteral("FILE2");
    archive.append(5, '\0');
    for (const ArchiveEntry &entry : std::as_const(entries)) {
        const QByteArray path = gbk::encode(entry.path);
        if (path.isEmpty() || path.size() > PathWidth - 1 || gbk::decode(path) != entry.path) {
            if (error)
                *error = QStringLiteral("path does not fit the archive: %1").arg(entry.path);
            return false;
        }
        putField(archive, Marker, MarkerWidth);
        putField(archive, path, PathWidth);
        putField(archive, QByteArray::number(entry.data.size()), SizeWidth);
        archive.append(entry.data);
    }
    out = archive;
    return true;
}

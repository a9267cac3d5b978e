// The map archive reader on arbitrary bytes: it may refuse, but it must never write outside
// its folder.
#include "fuzzsupport.h"
#include "maps/maparchive.h"

#include <QDir>
#include <QDirIterator>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    const QString base = fuzzsupport::scratch() + QStringLiteral("archive/");
    const QString folder = base + QStringLiteral("res/map/");
    QDir(base).removeRecursively();
    QDir().mkpath(folder);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ExtractResult result = extractArchive(bytes, folder);
    if (result.written < 0 || result.skipped < 0 || (result.complete && !result.error.isEmpty()))
        std::abort();
    // Nothing may land beside the folder.
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        if (it.next() != base + QStringLiteral("res"))
            std::abort();
    }
    QDirIterator res(
        base + QStringLiteral("res"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    while (res.hasNext()) {
        if (res.next() != base + QStringLiteral("res/map"))
            std::abort();
    }
    return 0;
}

/*
 * Loads the archive held in resource MAP and unpacks it into res/map, reporting a missing resource
 * through the returned result.
 */
#include "maps/mapresources.h"

#include "maps/resourcestream.h"

#include <QDir>

ExtractResult unpackMapArchive(const QString &programFolder)
{
    QByteArray archive;
    if (!loadResourceStream(QStringLiteral("MAP"), QStringLiteral("MYDB"), archive)) {
        ExtractResult missing;
        missing.error = QStringLiteral("resource MAP is missing");
        return missing;
    }
    const QString folder = QDir(programFolder).filePath(QStringLiteral("res/map"));
    // Creates missing parents too, and succeeds when the folder already exists.
    QDir().mkpath(folder);
    return extractArchive(archive, folder);
}

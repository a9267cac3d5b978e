#pragma once
// Start-up work on the map resources: unpacking the page archive below the program folder.
#include "maps/maparchive.h"

#include <QString>

// Unpacks resource MAP into "res/map/" below programFolder, replacing existing files. Never
// throws; a missing resource or a damaged archive ends the unpacking quietly (see the result).
ExtractResult unpackMapArchive(const QString &programFolder);

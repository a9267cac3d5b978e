#pragma once
// Writes a whole file so that it is on disk when the call returns and never half-written.
#include <QByteArray>
#include <QString>

// Replaces the file's content: temporary file, fsync, rename (or in place where the folder
// forbids new files). False on any failure; the old content then stays.
bool writeFileDurably(const QString &path, const QByteArray &bytes);

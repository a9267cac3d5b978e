#pragma once
// The simulator's log: one time-stamped line per event, to stderr or a file, from any thread.
#include <QString>

namespace simlog {
bool openFile(const QString &path, QString *error);
void write(const QString &text);
// A received monitoring line with the credentials of login lines masked.
QString maskCredentials(const QString &line);
} // namespace simlog

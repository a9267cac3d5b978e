#pragma once
// Running processes by program file name ("Rovlane" here, "Rovlane.exe" on Windows). The calling
// process is never listed nor ended.
#include <QList>
#include <QString>

namespace platform {

// Ids of the running processes whose program file has this name.
QList<qint64> processIdsByName(const QString &programFileName);

// Ends them: a polite request first, forced after graceMs. Returns how many are gone.
int terminateByName(const QString &programFileName, int graceMs = 3000);

} // namespace platform

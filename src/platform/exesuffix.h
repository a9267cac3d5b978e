#pragma once
// Program file names as the platform writes them: "Update" here is "Update.exe" on Windows.
#include <QString>

namespace platform {
QString executableSuffix();
QString programFileName(const QString &baseName); // "Update" -> "Update" or "Update.exe"
} // namespace platform

/*
 * Picks the suffix at build time: ".exe" on Windows, an empty string elsewhere.
 */
#include "platform/exesuffix.h"

namespace platform {

QString executableSuffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QString();
#endif
}

QString programFileName(const QString &baseName)
{
    return baseName + executableSuffix();
}

} // namespace platform

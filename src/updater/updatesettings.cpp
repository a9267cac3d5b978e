/*
 * Reads one on/off setting from the ini file, ignoring case and surrounding blanks; the folder
 * must already end with '/'.
 */
#include "updatesettings.h"

#include "core/inifile.h"

namespace update {

bool unsignedUpdatesAllowed(const QString &updaterDir)
{
    const QString value
        = IniFile(updaterDir + settingsFileName())
              .read(QStringLiteral("update"), QStringLiteral("AllowUnsignedUpdates"))
              .trimmed()
              .toLower();
    return value == u"1" || value == u"true" || value == u"yes";
}

} // namespace update

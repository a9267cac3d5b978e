/*
 * Wraps a settings store in two closures that hold it by reference and forward reads and writes.
 */
#include "maps/mapsettings.h"

#include "core/configstore.h"

MapSettingsAccess mapSettingsFrom(ConfigStore &store)
{
    return {[&store](const QString &key, const QString &defaultValue) {
                return store.read(key, defaultValue);
            },
        [&store](const QString &key, const QString &value) { store.write(key, value); }};
}

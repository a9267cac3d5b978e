#pragma once
// How a map window reads and writes its saved view (zoom and centre keys of the client's
// settings), so that windows need not know the settings store.
#include <QString>
#include <functional>

class ConfigStore;

struct MapSettingsAccess
{
    std::function<QString(const QString &key, const QString &defaultValue)> read;
    std::function<void(const QString &key, const QString &value)> write;

    QString value(const QString &key, const QString &defaultValue) const
    {
        return read ? read(key, defaultValue) : defaultValue;
    }
    void setValue(const QString &key, const QString &value) const
    {
        if (write)
            write(key, value);
    }
};

// The client's settings store ("config.properties"); the store must outlive the windows.
MapSettingsAccess mapSettingsFrom(ConfigStore &store);

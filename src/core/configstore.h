#pragma once
// The client's settings: section "[sys]" of "config.properties" in the program folder.
#include "inifile.h"
#include "textcipher.h"

#include <QString>
#include <functional>

// Every key the client reads or writes. Keys match without regard to case.
namespace ConfigKeys {
inline constexpr auto ServerIp = "serverip";
inline constexpr auto ServerPort = "serverport";
inline constexpr auto DbServerPort = "dbserverport";
inline constexpr auto NetType = "nettype";
inline constexpr auto DataServer = "DataServer";
inline constexpr auto City = "city";
inline constexpr auto UserName = "username";
inline constexpr auto Password = "password";
inline constexpr auto ShowDlg = "showdlg";
inline constexpr auto HeaderColumns = "HeaderColumns";
inline constexpr auto GpsGridWidth = "gpsgridwidth";
inline constexpr auto GpsGridPos = "gpsgridpos";
inline constexpr auto AlarmType = "alarmtype";
inline constexpr auto AlarmStatus = "alarmstatus";
inline constexpr auto AlarmShow = "alarmshow";
inline constexpr auto AlarmReplay = "alarmreplay";
inline constexpr auto AlarmInfoAdd = "alarminfoadd";
inline constexpr auto AutoPos = "autopos";
inline constexpr auto ShowToMap = "showtomap";
inline constexpr auto MapType = "maptype";
inline constexpr auto MapFilename = "MapFilename";
inline constexpr auto MapInfoZoom = "mapinfozoom";
inline constexpr auto WyMapZoom = "wymapzoom";
inline constexpr auto GMapZoom = "gmapzoom";
inline constexpr auto MapCenterX = "mapCenterX";
inline constexpr auto MapCenterY = "mapCenterY";
inline constexpr auto WyMapLeftRight = "wymapleftright";
inline constexpr auto WyMapTopBotton = "wymaptopbotton";
inline constexpr auto GoogleMapLeftRight = "googlemapleftright";
inline constexpr auto GoogleMapTopBotton = "googlemaptopbotton";
// The text cipher key; it must equal the service's key.
inline constexpr auto CipherKey = "cipherkey";
} // namespace ConfigKeys

// The value each key has when it is absent (empty where none is named).
namespace ConfigDefaults {
inline constexpr auto NetType = "0";
inline constexpr auto City = "Dorvel";
inline constexpr auto ShowDlg = "0";
inline constexpr auto AlarmType
    = "超速报警,手动报警,断电报警,驶入报警,驶出报警,盗警,GPS天线短路报警,GPS天线开路报警";
// Absent means sound on; the options window shows it as "1".
inline constexpr auto AlarmReplayInOptions = "1";
inline constexpr auto AutoPos = "0";
inline constexpr auto ShowToMap = "0";
inline constexpr auto MapInfoZoom = "0";
inline constexpr auto WyMapZoom = "10";
inline constexpr auto GMapZoom = "10";
inline constexpr auto MapCenterX = "0";
inline constexpr auto MapCenterY = "0";
inline constexpr auto WyMapLeftRight = "600";
inline constexpr auto WyMapTopBotton = "100";
inline constexpr auto GoogleMapLeftRight = "600";
inline constexpr auto GoogleMapTopBotton = "-120";
inline constexpr auto CipherKey = TextCipher::DefaultKey;

// The default of a key as listed above (case-insensitive), empty for the others.
QString of(const QString &key);
} // namespace ConfigDefaults

class ConfigStore
{
public:
    static constexpr const char *FileName = "config.properties";
    static constexpr const char *Section = "sys";

    explicit ConfigStore(const QString &programDir);

    QString path() const { return m_ini.path(); }
    bool fileExists() const;

    // The key's value, or defaultValue when the key or the file is absent.
    QString read(const QString &key, const QString &defaultValue = {}) const;
    // The key's value, or its listed default (ConfigDefaults::of).
    QString readOrDefault(const QString &key) const;
    // Writes at once, creating the file; an empty value keeps the key. A failed write is logged
    // and reported to the handler set below.
    bool write(const QString &key, const QString &value);
    void setWriteFailedHandler(std::function<void(const QString &key)> handler)
    {
        m_writeFailed = std::move(handler);
    }

    // A hand-written file without "[sys]" as first line gets it; a missing file stays missing.
    bool repairHeader();
    // On the very first start (no file yet) records the built-in query service URL.
    bool firstStart(const QString &dataServerUrl);

private:
    IniFile m_ini;
    std::function<void(const QString &key)> m_writeFailed;
};

// The cipher with the configured key ("mplorva" unless set).
TextCipher cipherFrom(const ConfigStore &config);

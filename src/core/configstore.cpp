/*
 * Keeps the client's settings in one section of an ini file and fills gaps from a table of
 * defaults. Reads and writes go through m_ini, while repairHeader() works on the file's raw bytes.
 * A failed write is logged, then passed to the handler if one is set.
 */
#include "configstore.h"

#include "durablefile.h"
#include "logging.h"
#include "programfolder.h"

#include <QFile>
#include <QHash>

namespace ConfigDefaults {

QString of(const QString &key)
{
    // Built once, at the first call. Keys are lowered both here and in the lookup, so "mapCenterX"
    // and "MAPCENTERX" find the same entry; a key not added gives an empty string.
    static const QHash<QString, QString> defaults = [] {
        QHash<QString, QString> d;
        auto add = [&d](const char *k, const char *v) {
            d.insert(QString::fromUtf8(k).toLower(), QString::fromUtf8(v));
        };
        add(ConfigKeys::NetType, NetType);
        add(ConfigKeys::City, City);
        add(ConfigKeys::ShowDlg, ShowDlg);
        add(ConfigKeys::AlarmType, AlarmType);
        add(ConfigKeys::AutoPos, AutoPos);
        add(ConfigKeys::ShowToMap, ShowToMap);
        add(ConfigKeys::MapInfoZoom, MapInfoZoom);
        add(ConfigKeys::WyMapZoom, WyMapZoom);
        add(ConfigKeys::GMapZoom, GMapZoom);
        add(ConfigKeys::MapCenterX, MapCenterX);
        add(ConfigKeys::MapCenterY, MapCenterY);
        add(ConfigKeys::WyMapLeftRight, WyMapLeftRight);
        add(ConfigKeys::WyMapTopBotton, WyMapTopBotton);
        add(ConfigKeys::GoogleMapLeftRight, GoogleMapLeftRight);
        add(ConfigKeys::GoogleMapTopBotton, GoogleMapTopBotton);
        add(ConfigKeys::CipherKey, CipherKey);
        return d;
    }();
    return defaults.value(key.toLower());
}

} // namespace ConfigDefaults

ConfigStore::ConfigStore(const QString &programDir)
    : m_ini(programPath(programDir, QString::fromLatin1(FileName)))
{ }

bool ConfigStore::fileExists() const
{
    return m_ini.exists();
}

QString ConfigStore::read(const QString &key, const QString &defaultValue) const
{
    return m_ini.read(QString::fromLatin1(Section), key, defaultValue);
}

QString ConfigStore::readOrDefault(const QString &key) const
{
    return read(key, ConfigDefaults::of(key));
}

bool ConfigStore::write(const QString &key, const QString &value)
{
    if (m_ini.write(QString::fromLatin1(Section), key, value))
        return true;
    qCWarning(lcCore) << "could not write" << key << "to" << m_ini.path();
    if (m_writeFailed)
        m_writeFailed(key);
    return false;
}

bool ConfigStore::repairHeader()
{
    QFile file(m_ini.path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    const QByteArray header = QByteArray("[") + Section + "]";
    const qsizetype end = bytes.indexOf('\n');
    // A file without a line feed is one single line. Dropping the CR lets both CR LF and LF files
    // match.
    QByteArray first = end < 0 ? bytes : bytes.left(end);
    if (first.endsWith('\r'))
        first.chop(1);
    if (first == header)
        return true;
    // The old bytes follow the new header unchanged; an empty file becomes the header alone.
    return writeFileDurably(m_ini.path(), header + "\r\n" + bytes);
}

bool ConfigStore::firstStart(const QString &dataServerUrl)
{
    if (fileExists())
        return false;
    // True means the URL was recorded; an existing file and a failed write both give false.
    return write(QString::fromLatin1(ConfigKeys::DataServer), dataServerUrl);
}

TextCipher cipherFrom(const ConfigStore &config)
{
    QString key = config.read(QString::fromLatin1(ConfigKeys::CipherKey));
    // A key that is present but empty also gets the default here, whereas readOrDefault() covers
    // only an absent one.
    if (key.isEmpty())
        key = QString::fromLatin1(ConfigDefaults::CipherKey);
    return TextCipher(key);
}

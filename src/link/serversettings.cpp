#include "link/serversettings.h"

#include "core/formatting.h"


void ServerSettings::setPlaceholders(const QString &address, int queryPort, int monitorPort)
{
    m_address = address;
    m_queryPort = queryPort;
    m_monitorPort = monitorPort;
}

QString ServerSettings::replacePlaceholders(const QString &value) const
{
    QString out = value;
    out.replace(QLatin1String("%addr"), m_address, Qt::CaseInsensitive);
    out.replace(QLatin1String("%port"), QString::number(m_queryPort), Qt::CaseInsensitive);
    out.replace(QLatin1String("%clport"), QString::number(m_monitorPort), Qt::CaseInsensitive);
    return out;
}

QString ServerSettings::lookupSetting(const QString &name) const
{
    const QString wanted = name.toLower();
    for (const QString &entry : m_entries) {
        const qsizetype eq = entry.indexOf(u'=');
        const QStringView entryName = eq < 0 ? QStringView(entry) : QStringView(entry).left(eq);
        if (entryName.compare(wanted, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : replacePlaceholders(entry.mid(eq + 1));
    }
    return {};
}

std::optional<QString> fillTemplate(const QString &tmpl, const QStringList &args)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 >= tmpl.size())
            return std::nullopt;
        const QChar d = tmpl[++i];
        if (d == u'%') {
            out += u'%';
        } else if (d == u's' || d == u'S') {
            if (next >= args.size())
                return std::nullopt;
            out += args[next++];
        } else {
            return std::nullopt;
        }
    }
    return out;
}

namespace {

QString decimal(double v)
{
    return fmt::shortestDouble(v);
}

QString lookupWith(const QString &tmpl, const QString &lon, const QString &lat, const TextFetch &fetch)
{
    if (tmpl.isEmpty())
        return {};
    const auto url = fillTemplate(tmpl, {lon, lat, QStringLiteral("500"), QStringLiteral("gettext")});
    if (!url)
        return {};
    return fetch(*url);
}

} // namespace

QString resolveAddress(const ServerSettings &settings, const QString &selectedService, double lon,
                       double lat, const TextFetch &fetch)
{
    if (!(lon >= 1 && lat >= 1))
        return {};
    QString tmpl = selectedService.trimmed();
    if (tmpl.isEmpty())
        tmpl = settings.lookupSetting(QStringLiteral("getpositionbyself"));
    return lookupWith(tmpl, decimal(lon), decimal(lat), fetch);
}

QString resolveAddress(const ServerSettings &settings, const QString &lonText, const QString &latText,
                       const TextFetch &fetch)
{
    bool okLon = false;
    bool okLat = false;
    const double lon = lonText.trimmed().toDouble(&okLon);
    const double lat = latText.trimmed().toDouble(&okLat);
    if (!okLon || !okLat || !(lon >= 1 && lat >= 1))
        return {};
    const auto units = [](double v) { return QString::number(fmt::roundHalfEven(v * 360000.0)); };
    QString place = lookupWith(settings.lookupSetting(QStringLiteral("getposition")), units(lon), units(lat), fetch);
    if (place.isEmpty())
        place = lookupWith(settings.lookupSetting(QStringLiteral("getpositionbyself")), decimal(lon),
                           decimal(lat), fetch);
    return place;
}

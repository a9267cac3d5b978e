/*
 * Looks up name=value entries and fills placeholders in their values, and separately fills "%s"
 * templates. A lookup inserts the address and ports held at that moment, so setPlaceholders must
 * run before it.
 */
#include "link/serversettings.h"

void ServerSettings::setPlaceholders(const QString &address, int queryPort, int monitorPort)
{
    m_address = address;
    m_queryPort = queryPort;
    m_monitorPort = monitorPort;
}

QString ServerSettings::replacePlaceholders(const QString &value) const
{
    QString out = value;
    // The replacements run in turn over the whole string, so a "%port" inside the inserted address
    // would be filled too.
    out.replace(QLatin1String("%addr"), m_address, Qt::CaseInsensitive);
    out.replace(QLatin1String("%port"), QString::number(m_queryPort), Qt::CaseInsensitive);
    out.replace(QLatin1String("%clport"), QString::number(m_monitorPort), Qt::CaseInsensitive);
    return out;
}

QString ServerSettings::lookupSetting(const QString &name) const
{
    const QString wanted = name.toLower();
    for (const QString &entry : m_entries) {
        // Only the first '=' splits: "Url=a?b=c" gives the value "a?b=c". An entry without '=' is
        // all name and yields an empty value, as a missing one does.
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
        // Steps past the directive letter, so "%%s" gives "%s" and uses no argument.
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

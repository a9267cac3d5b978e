/*
 * Loads and stores the values of two dialogs, each in its own section of the same settings file. A
 * reader starts from the initial values of the result structure and overwrites them key by key,
 * and the writers use the same sections and keys, so what one dialog saves is what it reads next
 * time. Times are checked strictly, while a bad number is replaced quietly.
 */
#include "commands/confini.h"

#include <QDir>

namespace confini {

namespace {
    // Both sections use the keys "time1" and "time2"; only the section name keeps them apart.
    const QString NightSection = QStringLiteral("YJCS");
    const QString ForbiddenSection = QStringLiteral("JXSD");

    QString badTime(const QString &text)
    {
        return QStringLiteral("“") + text + QStringLiteral("”不是有效的时间");
    }

    // Reads a time key into *out; false (with the message) when the stored text is not a time.
    bool readTime(const IniFile &ini, const QString &section, const char *key, const char *fallback,
        QTime *out, QString *error)
    {
        // The fallback is handed over as the default for the read. Stored text that is no time,
        // such as "25:00", is reported instead of replaced, and *out keeps its earlier value.
        const QString text = ini.read(section, QLatin1String(key), QLatin1String(fallback));
        const auto t = parseTime(text);
        if (!t) {
            *error = badTime(text);
            return false;
        }
        *out = *t;
        return true;
    }

    int readNumber(const IniFile &ini, const QString &section, const char *key, int fallback)
    {
        bool ok = false;
        const int v = ini.read(section, QLatin1String(key)).trimmed().toInt(&ok);
        // Text that is no whole number counts like a missing one: "99.5" for "num1" gives 100.
        return ok ? v : fallback;
    }

    QString hourMinute(const QTime &t)
    {
        // Seconds are dropped: 22:00:30 is stored as "22:00".
        return t.toString(QStringLiteral("hh:mm"));
    }
} // namespace

QString path(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("conf.ini"));
}

std::optional<QTime> parseTime(const QString &text)
{
    const QString t = text.trimmed();
    // A format must match the whole text, so "22:00:30" fails the first and is taken by the
    // second.
    for (const char *format : {"H:mm", "H:mm:ss"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

Read<NightSpeedValues> readNightSpeed(const IniFile &ini)
{
    Read<NightSpeedValues> r;
    NightSpeedValues &v = r.values;
    // The || stops at the first bad time. If "time1" is bad, nothing after it is read: the end
    // stays 06:00, the day speed 0 and the percentage 80.
    if (!readTime(ini, NightSection, "time1", "22:00", &v.start, &r.error)
        || !readTime(ini, NightSection, "time2", "06:00", &v.end, &r.error))
        return r;
    v.daySpeed = readNumber(ini, NightSection, "num1", 100);
    v.percent = readNumber(ini, NightSection, "num2", 80);
    return r;
}

Read<ForbiddenValues> readForbidden(const IniFile &ini)
{
    Read<ForbiddenValues> r;
    // The second result needs no test, since nothing is read after it and the error is already in
    // r.
    if (readTime(ini, ForbiddenSection, "time1", "02:00", &r.values.start, &r.error))
        readTime(ini, ForbiddenSection, "time2", "05:00", &r.values.end, &r.error);
    return r;
}

bool writeNightSpeed(IniFile &ini, const NightSpeedValues &v)
{
    // The && chain ends at the first failed write, and the keys after it are not attempted.
    return ini.write(NightSection, QStringLiteral("time1"), hourMinute(v.start))
        && ini.write(NightSection, QStringLiteral("time2"), hourMinute(v.end))
        && ini.write(NightSection, QStringLiteral("num1"), QString::number(v.daySpeed))
        && ini.write(NightSection, QStringLiteral("num2"), QString::number(v.percent));
}

bool writeForbidden(IniFile &ini, const ForbiddenValues &v)
{
    return ini.write(ForbiddenSection, QStringLiteral("time1"), hourMinute(v.start))
        && ini.write(ForbiddenSection, QStringLiteral("time2"), hourMinute(v.end));
}

} // namespace confini

/*
 * Turns the weather service's reply into name=value pairs and derives a picture index and display
 * texts from them. Parsing cuts out two marked parts of the reply and rewrites the object's fields
 * as pairs, which the other functions then look up by name. A missing name reads as an empty
 * string, so the texts still come out, with gaps. Nothing here keeps state between calls.
 */
#include "weather/weather.h"

#include "core/gbk.h"

#include <array>

namespace weather {

namespace {

    struct SymbolEntry
    {
        const char16_t *text;
        int index;
    };

    // The order matters: later entries win.
    constexpr std::array<SymbolEntry, 25> SymbolTable {{
        {u"晴", 0},
        {u"雾霾", 0},
        {u"多云", 1},
        {u"阴", 2},
        {u"阵雨", 3},
        {u"雷阵雨", 4},
        {u"雨夹雪", 5},
        {u"小雨", 6},
        {u"中雨", 7},
        {u"大雨", 8},
        {u"暴雨", 9},
        {u"特大暴雨", 10},
        {u"雷阵雨", 11},
        {u"阵雪", 12},
        {u"小雪", 12},
        {u"中雪", 13},
        {u"大雪", 14},
        {u"暴雪", 15},
        {u"冻雨", 16},
        {u"冰雹", 17},
        {u"雾", 18},
        {u"扬沙", 19},
        {u"沙尘暴", 20},
        {u"浮尘", 20},
        {u"强沙尘暴", 20},
    }};

    // The text between the two markers; nothing when either is missing.
    std::optional<QString> between(const QString &text, const QString &open, const QString &close)
    {
        const qsizetype start = text.indexOf(open);
        if (start < 0)
            return std::nullopt;
        // The closing marker is searched for only behind the opening one; markers that touch give
        // an empty string, not a missing result.
        const qsizetype from = start + open.size();
        const qsizetype end = text.indexOf(close, from);
        if (end < 0)
            return std::nullopt;
        return text.mid(from, end - from);
    }

} // namespace

QString WeatherValues::value(const QString &name) const
{
    // The '=' belongs to the prefix, so looking for "s1" cannot match a pair named "s10".
    const QString prefix = name + u'=';
    for (const QString &pair : m_pairs) {
        if (pair.startsWith(prefix))
            return pair.mid(prefix.size());
    }
    return QString();
}

QString serviceHost(const QString &configured, const QString &serverIp, const QString &queryPort)
{
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    return queryPort.isEmpty() ? serverIp : serverIp + u':' + queryPort;
}

std::optional<WeatherValues> parseWeatherReply(const QString &reply, const QString &city)
{
    const auto time = between(reply, QStringLiteral("update:'"), QStringLiteral("更新"));
    const auto object = between(reply, QStringLiteral("[{"), QStringLiteral("}]"));
    if (!time || !object)
        return std::nullopt;
    QString text = *object;
    // An object text of s1:'晴',t1:'20' becomes the pairs s1=晴 and t1=20. The replacements work on
    // the whole text, so a colon inside a value turns into '=' and a comma inside one splits it.
    text.remove(u'\'');
    text.replace(u':', u'=');
    QStringList pairs = text.split(u',');
    // Added after the replacements, so the colon in a time such as 08:00 survives. Being last,
    // these pairs give way to fields of the same name in the reply.
    pairs.append(QStringLiteral("time=") + *time);
    pairs.append(QStringLiteral("city=") + city);
    return WeatherValues(pairs);
}

QString weatherTextAt(const WeatherValues &values, QTime now)
{
    const int hour = now.hour();
    return values.value(hour < 6 || hour >= 17 ? QStringLiteral("s2") : QStringLiteral("s1"));
}

int symbolIndex(const QString &weatherText)
{
    // "小雨转中雨" first matches 小雨 (6), then 中雨 (7), and ends at 7. Moving or adding table rows can
    // therefore change the picture of texts that already match.
    int index = 0;
    for (const SymbolEntry &entry : SymbolTable) {
        if (weatherText.contains(QString::fromUtf16(entry.text)))
            index = entry.index;
    }
    return index >= 0 && index < SymbolCount ? index : 0;
}

QString weatherHint(const WeatherValues &v)
{
    const QString crlf = QStringLiteral("\r\n");
    auto at = [&v](const char *name) { return v.value(QString::fromLatin1(name)); };
    return QStringLiteral("城市：") + at("city") + crlf + QStringLiteral("更新时间：") + at("time")
        + crlf + at("s1") + u'~' + at("s2") + crlf + at("t1") + QStringLiteral("℃~") + at("t2")
        + QStringLiteral("℃") + crlf + at("d1") + u':' + at("p1") + u'~' + at("d2") + u':'
        + at("p2") + crlf;
}

QString dispatchMessageText(const WeatherValues &v)
{
    // A parsed reply holds at least time and city, so this is true for default-built values,
    // before a lookup has succeeded.
    if (v.isEmpty())
        return QString();
    auto at = [&v](const char *name) { return v.value(QString::fromLatin1(name)); };
    return QStringLiteral("城市：") + at("city") + u';' + QStringLiteral("更新时间：") + at("time")
        + u';' + at("s1") + u'~' + at("s2") + u';' + at("t1") + QStringLiteral("℃~") + at("t2")
        + QStringLiteral("℃") + u';' + at("d1") + u':' + at("p1") + u'~' + at("d2") + u':'
        + at("p2");
}

} // namespace weather

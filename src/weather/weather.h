#pragma once
// The weather lookup: the service's JavaScript reply turned into name=value pairs, the symbol
// table that picks one of the 21 pictures, and the texts built from the values.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace weather {

// The configuration key of the weather service's host ("host" or "host:port"); when it is
// empty the lookup asks the service's own query host.
inline constexpr auto HostKey = "weatherhost";

inline constexpr int SymbolCount = 21;

// The values of one reply: s1, s2 (day and night weather), t1, t2, d1, d2, p1, p2 as the
// service names them, plus "time" and "city".
class WeatherValues
{
public:
    WeatherValues() = default;
    explicit WeatherValues(QStringList pairs)
        : m_pairs(std::move(pairs))
    { }

    bool isEmpty() const { return m_pairs.isEmpty(); }
    // The value of the first pair with this name; empty when there is none.
    QString value(const QString &name) const;
    const QStringList &pairs() const { return m_pairs; }

private:
    QStringList m_pairs; // "name=value"
};

// The host to ask: the configured one, else the service's query host and port.
QString serviceHost(const QString &configured, const QString &serverIp, const QString &queryPort);

// The values of a reply, or nothing when the reply lacks "update:'" ... "更新" or "[{" ... "}]".
std::optional<WeatherValues> parseWeatherReply(const QString &reply, const QString &city);

// s2 before 06:00 and from 17:00 on, else s1.
QString weatherTextAt(const WeatherValues &values, QTime now);

// The picture for a weather text: every table entry whose text occurs in it replaces the index,
// so the last match wins; 0 when none matches.
int symbolIndex(const QString &weatherText);

// The picture's hint: city, update time, weather, temperatures and winds, each line ended by
// CR LF.
QString weatherHint(const WeatherValues &values);

// The text the dispatch message dialog's "天气" puts into the message; empty before any weather
// has been loaded (the button then does nothing).
QString dispatchMessageText(const WeatherValues &values);

} // namespace weather

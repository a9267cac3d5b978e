#include "weather/weatherlookup.h"

#include "core/logging.h"
#include "link/asynccall.h"
#include "service/serviceclient.h"

WeatherLookup::WeatherLookup(QObject *parent)
    : QObject(parent)
{ }

void WeatherLookup::fetchWeather(const QString &host, const QString &city)
{
    const quint64 generation = ++m_generation;
    const ServiceRequest request = ServiceClient::weather(host, city);
    runAsync<std::optional<weather::WeatherValues>>(
        this,
        [request, city] {
            return weather::parseWeatherReply(ServiceClient::fetchText(request), city);
        },
        [this, generation, url = request.url](const std::optional<weather::WeatherValues> &result) {
            if (generation != m_generation)
                return;
            if (!result) {
                qCWarning(lcWeather) << "no weather from" << url;
                Q_EMIT lookupFailed();
                return;
            }
            m_values = *result;
            m_symbol = weather::symbolIndex(weather::weatherTextAt(m_values, QTime::currentTime()));
            m_hint = weather::weatherHint(m_values);
            Q_EMIT weatherChanged();
        });
}

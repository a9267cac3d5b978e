/*
 * Runs one weather lookup at a time in the background and publishes the result. The worker gets
 * copies of the request and city and only fetches and parses; the members are written in the
 * result callback.
 */
#include "weather/weatherlookup.h"

#include "core/logging.h"
#include "link/asynccall.h"
#include "service/serviceclient.h"

WeatherLookup::WeatherLookup(QObject *parent)
    : QObject(parent)
{ }

void WeatherLookup::fetchWeather(const QString &host, const QString &city)
{
    if (m_run)
        m_run->cancel();
    const ServiceRequest request = ServiceClient::weather(host, city);
    m_run = runAsync<std::optional<weather::WeatherValues>>(
        WorkPool::Long, this,
        [request, city](const std::atomic_bool &cancelled) {
            return weather::parseWeatherReply(ServiceClient::fetchText(request, &cancelled), city);
        },
        [this, url = request.url](const std::optional<weather::WeatherValues> &result) {
            // Cleared before the signals, so a slot that starts another lookup keeps its new
            // handle.
            m_run.reset();
            if (!result) {
                // The values of the last success stay in place.
                qCWarning(lcWeather) << "no weather from" << url;
                Q_EMIT lookupFailed();
                return;
            }
            // Values, symbol and hint are all set before the signal, so its receivers read one
            // consistent state.
            m_values = *result;
            m_symbol = weather::symbolIndex(weather::weatherTextAt(m_values, QTime::currentTime()));
            m_hint = weather::weatherHint(m_values);
            Q_EMIT weatherChanged();
        });
}

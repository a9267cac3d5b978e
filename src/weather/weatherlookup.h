#pragma once
// fetchWeather: asks the weather service on a worker thread and keeps the last values. Results
// come back queued to the thread that owns the object and are dropped when it is gone.
#include "link/asynccall.h"
#include "weather/weather.h"

#include <QObject>

class WeatherLookup : public QObject
{
    Q_OBJECT
public:
    explicit WeatherLookup(QObject *parent = nullptr);

    // Starts a lookup of the city's weather on the host; a lookup still running is superseded
    // (its transfer aborted, its result dropped).
    void fetchWeather(const QString &host, const QString &city);

    // The values of the last successful lookup (empty before one has succeeded).
    const weather::WeatherValues &values() const { return m_values; }
    // What the dispatch message dialog's "天气" puts into the message (empty: nothing to put).
    QString dispatchMessageText() const { return weather::dispatchMessageText(m_values); }
    int symbol() const { return m_symbol; }
    QString hint() const { return m_hint; }

Q_SIGNALS:
    // Emitted on the owner's thread after a successful lookup.
    void weatherChanged();
    // Emitted on the owner's thread when a lookup gave nothing (no network, error, bad reply).
    void lookupFailed();

private:
    weather::WeatherValues m_values;
    int m_symbol = 0;
    QString m_hint;
    AsyncHandle m_run;
};

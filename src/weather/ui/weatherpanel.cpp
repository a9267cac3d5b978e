/*
 * Shows the current weather as an icon button and asks for fresh data on a click. The panel keeps
 * no weather itself: a click starts a lookup, and the lookup's change signal makes the panel read
 * symbol and hint again. A failed lookup therefore leaves the old picture standing.
 */
#include "weather/ui/weatherpanel.h"

#include "weather/ui/weathersymbols.h"
#include "weather/weatherlookup.h"

#include <QHBoxLayout>
#include <QToolButton>

WeatherPanel::WeatherPanel(WeatherLookup *lookup, std::function<QString()> host,
    std::function<QString()> city, QWidget *parent)
    : QWidget(parent)
    , m_lookup(lookup)
    , m_host(std::move(host))
    , m_city(std::move(city))
{
    setObjectName(QStringLiteral("weatherpanel"));
    m_picture = new QToolButton(this);
    m_picture->setObjectName(QStringLiteral("weatimg"));
    m_picture->setAutoRaise(true);
    m_picture->setIconSize(QSize(64, 64));
    m_picture->setAccessibleName(QStringLiteral("天气"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_picture);
    // Drawn once before the signal is connected, so the button has a picture before a lookup has
    // succeeded.
    showWeather();
    connect(m_picture, &QToolButton::clicked, this, &WeatherPanel::weatimgClick);
    connect(m_lookup, &WeatherLookup::weatherChanged, this, &WeatherPanel::showWeather);
}

void WeatherPanel::weatimgClick()
{
    m_lookup->fetchWeather(m_host(), m_city());
}

void WeatherPanel::showWeather()
{
    m_picture->setIcon(QIcon(weather::symbolPixmap(m_lookup->symbol(), devicePixelRatioF())));
    m_picture->setToolTip(m_lookup->hint());
}

#pragma once
// weatherpanel: the small panel with the picture weatimg at the main window's top right edge.
// A click on the picture runs fetchWeather again.
#include <QWidget>

class QToolButton;
class WeatherLookup;

class WeatherPanel : public QWidget
{
    Q_OBJECT
public:
    // lookup must outlive the panel; host and city are read at each click.
    WeatherPanel(WeatherLookup *lookup, std::function<QString()> host,
        std::function<QString()> city, QWidget *parent = nullptr);

    QToolButton *weatimg() const { return m_picture; }
    void weatimgClick();

private:
    void showWeather();

    WeatherLookup *m_lookup;
    std::function<QString()> m_host;
    std::function<QString()> m_city;
    QToolButton *m_picture;
};

#pragma once
// The weather: fetched once at creation and on a click on the panel's picture. The panel sits at
// the window's top right edge and stays hidden, as the window is designed.
#include <QObject>

class Session;
class QWidget;
class WeatherLookup;
class WeatherPanel;

class WeatherFeature : public QObject
{
    Q_OBJECT
public:
    WeatherFeature(Session &session, QWidget *window);

    // Its last values feed the dispatch message dialog's "天气".
    WeatherLookup *lookup() const { return m_lookup; }

private:
    WeatherLookup *m_lookup;
    WeatherPanel *m_panel;
};

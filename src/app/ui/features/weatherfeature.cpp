/*
 * Sets up the weather panel on the main window and starts the first fetch. The panel and that
 * fetch share one lookup object and the same two functions for the server host and the city. An
 * event filter on the window keeps the panel at the right edge.
 */
#include "app/ui/features/weatherfeature.h"

#include "app/session.h"
#include "core/configstore.h"
#include "link/loginstate.h"
#include "weather/ui/weatherpanel.h"
#include "weather/weatherlookup.h"

#include <QEvent>
#include <QWidget>

namespace {

// Keeps the panel at the right edge of its window on every resize.
class RightEdgeKeeper : public QObject
{
public:
    // Owned by the panel, so the filter goes when the panel does.
    RightEdgeKeeper(QWidget *panel, QWidget *window)
        : QObject(panel)
        , m_panel(panel)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            // A window 1000 wide with a panel 200 wide puts the panel at x = 800, y = 0.
            const auto *window = static_cast<QWidget *>(watched);
            m_panel->move(window->width() - m_panel->width(), 0);
        }
        // False lets the window handle its own resize as well.
        return false;
    }

private:
    QWidget *m_panel;
};

} // namespace

WeatherFeature::WeatherFeature(Session &session, QWidget *window)
    : QObject(window)
    , m_lookup(new WeatherLookup(window))
{
    // host and city read the session each time they are called, so a changed setting is seen by
    // the next call.
    auto host = [&session] {
        return weather::serviceHost(session.config().read(QString::fromLatin1(weather::HostKey)),
            session.state().serverAddress, QString::number(session.state().queryPort));
    };
    auto city = [&session] {
        return session.config().readOrDefault(QString::fromLatin1(ConfigKeys::City));
    };
    m_panel = new WeatherPanel(m_lookup, host, city, window);
    m_panel->resize(m_panel->sizeHint());
    // An explicitly hidden child stays hidden when its window is shown.
    m_panel->hide();
    new RightEdgeKeeper(m_panel, window);
    m_lookup->fetchWeather(host(), city());
}

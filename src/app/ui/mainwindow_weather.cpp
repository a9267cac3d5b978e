// The main window's weather: fetchWeather once at creation and on a click on weatimg. The panel
// sits at the window's top right edge and stays hidden, as the window is designed.
#include "app/session.h"
#include "app/ui/mainwindow.h"
#include "core/configstore.h"
#include "link/loginstate.h"
#include "weather/ui/weatherpanel.h"
#include "weather/weatherlookup.h"

#include <QEvent>

namespace {

// Keeps the panel at the right edge of its window on every resize.
class RightEdgeKeeper : public QObject
{
public:
    RightEdgeKeeper(QWidget *panel, QWidget *window)
        : QObject(panel)
        , m_panel(panel)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto *window = static_cast<QWidget *>(watched);
            m_panel->move(window->width() - m_panel->width(), 0);
        }
        return false;
    }

private:
    QWidget *m_panel;
};

} // namespace

void MainWindow::wireWeather()
{
    m_weather = new WeatherLookup(this);
    Session &session = m_session;
    auto host = [&session] {
        return weather::serviceHost(session.config().read(QString::fromLatin1(weather::HostKey)),
            session.state().serverAddress, QString::number(session.state().queryPort));
    };
    auto city = [&session] {
        return session.config().readOrDefault(QString::fromLatin1(ConfigKeys::City));
    };
    m_weatherPanel = new WeatherPanel(m_weather, host, city, this);
    m_weatherPanel->resize(m_weatherPanel->sizeHint());
    m_weatherPanel->hide();
    new RightEdgeKeeper(m_weatherPanel, this);
    m_weather->fetchWeather(host(), city());
}

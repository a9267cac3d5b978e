#include "app/ui/application.h"

#include "app/session.h"
#include "app/ui/tfrmlogin.h"
#include "app/ui/tfrmmac.h"
#include "app/ui/tfrmmain.h"
#include "app/ui/tfrmskin.h"
#include "app/ui/tfrmwelcome.h"
#include "app/updatecheck.h"

Application::Application(const QString &programDir, updatecheck::Route route, QObject *parent)
    : QObject(parent)
    , m_route(route)
{
    // A running updater may hold the file; the next start writes it then.
    if (m_route == updatecheck::Route::Updater)
        updatecheck::writeEmbeddedUpdater(programDir);
    m_session = new Session(programDir, this);
    TfrmSkin::applySaved(m_session->config());
    m_main = new Tfrmmain(*m_session);
    m_login = new Tfrmlogin(*m_session, m_route);
    m_welcome = new TfrmWelcome;
    m_mac = new Tfrmmac(*m_session, m_main);
    connect(m_login, &Tfrmlogin::loggedIn, m_welcome, &QWidget::hide);
    connect(m_session, &Session::userSwitched, this, &Application::onUserSwitched);
}

Application::~Application()
{
    delete m_login;
    delete m_welcome;
    delete m_main;
}

void Application::start()
{
    m_welcome->show();
    m_login->show();
    m_login->raise();
    m_login->activateWindow();
}

void Application::onUserSwitched()
{
    m_welcome->show();
    if (!m_login) {
        m_login = new Tfrmlogin(*m_session, m_route);
        connect(m_login, &Tfrmlogin::loggedIn, m_welcome, &QWidget::hide);
    }
    m_login->resetForNextUser();
    m_login->show();
    m_login->raise();
}

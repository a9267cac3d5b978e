/*
 * Creates the program's main objects and switches between them: start() shows the welcome and
 * login windows, a login hides the welcome window, and a user switch brings both back.
 */
#include "app/application.h"

#include "app/tfrmlogin.h"
#include "app/tfrmmac.h"
#include "app/tfrmmain.h"
#include "app/tfrmwelcome.h"

Application::Application(const QString &programDir, QObject *parent) : QObject(parent)
{
    // The embedded updater is written by the updater feature.
    m_main = new Tfrmmain(programDir);
    m_login = new Tfrmlogin(m_main);
    m_welcome = new TfrmWelcome;
    m_mac = new Tfrmmac(m_main, m_main);
    connect(m_login, &Tfrmlogin::loggedIn, m_welcome, &QWidget::hide);
    connect(m_main, &Tfrmmain::userSwitched, this, &Application::onUserSwitched);
}

Application::~Application()
{
    // The login window was given m_main, so it goes while m_main still exists.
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
        m_login = new Tfrmlogin(m_main);
        // The constructor's connection belonged to the earlier login window, so a new one needs
        // its own.
        connect(m_login, &Tfrmlogin::loggedIn, m_welcome, &QWidget::hide);
    }
    m_login->resetForNextUser();
    m_login->show();
    m_login->raise();
}

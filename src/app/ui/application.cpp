/*
 * Builds the session and the windows and moves the operator between them. The windows are
 * constructed around one shared session; start() shows the welcome and login windows, a successful
 * login hides the welcome window, and a user switch brings both back. The web engine is put off
 * until the login window receives its first paint event. openProgramFolder is static, so it can
 * run before an Application exists.
 */
#include "app/ui/application.h"

#include "app/session.h"
#include "app/ui/loginwindow.h"
#include "app/ui/macregistrationdialog.h"
#include "app/ui/mainwindow.h"
#include "app/ui/skindialog.h"
#include "app/ui/splashwindow.h"
#include "app/updatecheck.h"
#include "core/programfolder.h"
#include "widgets/appdialogs.h"

#include <QDir>
#include <QEvent>
#include <QTimer>
#include <QWebEngineProfile>
#include <cstdio>

Application::Application(const QString &programDir, updatecheck::Route route, QObject *parent)
    : QObject(parent)
    , m_route(route)
{
    // A running updater may hold the file; the next start writes it then.
    if (m_route == updatecheck::Route::Updater)
        updatecheck::writeEmbeddedUpdater(programDir);
    // The windows below take a reference to the session, so it has to exist first.
    m_session = new Session(programDir, this);
    SkinDialog::applySaved(m_session->config());
    m_main = new MainWindow(*m_session);
    m_login = new LoginWindow(*m_session, m_route);
    m_welcome = new SplashWindow;
    m_mac = new MacRegistrationDialog(*m_session, m_main);
    connect(m_login, &LoginWindow::loggedIn, m_welcome, &QWidget::hide);
    connect(m_session, &Session::userSwitched, this, &Application::onUserSwitched);
}

Application::~Application()
{
    // The session is a child object and goes only in the QObject destructor, after this body.
    // Deleting the windows here means none of them outlives the session it refers to.
    delete m_login;
    delete m_welcome;
    delete m_main;
}

bool Application::openProgramFolder(const QString &programDir)
{
    if (prepareProgramFolder(programDir))
        return true;
    if (programDir.isEmpty()) {
        appdialogs::error(nullptr,
            QStringLiteral("找不到存放设置的用户文件夹：环境变量 HOME 和 XDG_DATA_HOME "
                           "都没有给出绝对路径。程序将退出。"));
    } else {
        appdialogs::error(nullptr,
            QStringLiteral("无法创建或写入程序文件夹：\n%1\n程序不能保存设置，将退出。")
                .arg(QDir::toNativeSeparators(programDir)));
    }
    return false;
}

void Application::start()
{
    m_welcome->show();
    // The web engine starts once the login window is on the screen, while the operator types:
    // the map after the login needs it, the login window does not.
    m_login->installEventFilter(this);
    m_login->show();
    m_login->raise();
    m_login->activateWindow();
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // Only the first paint counts: the flag is set and the filter removed at once. The zero timer
    // runs startWebEngine from the event loop, after this paint has been delivered, rather than in
    // the middle of it.
    if (watched == m_login && event->type() == QEvent::Paint && !m_engineStarted) {
        m_engineStarted = true;
        m_login->removeEventFilter(this);
        QTimer::singleShot(0, this, &Application::startWebEngine);
    }
    return QObject::eventFilter(watched, event);
}

void Application::startWebEngine()
{
    QWebEngineProfile::defaultProfile();
    // For the start-up benchmark only, like the login window's ready line.
    if (qEnvironmentVariableIsSet("ROVLANE_STARTUP_MARK"))
        std::fprintf(stderr, "rovlane: web engine started\n");
}

void Application::onUserSwitched()
{
    m_welcome->show();
    // The QPointer reads null once the login window has been destroyed. The replacement needs its
    // own loggedIn connection, because the old one went with the old window.
    if (!m_login) {
        m_login = new LoginWindow(*m_session, m_route);
        connect(m_login, &LoginWindow::loggedIn, m_welcome, &QWidget::hide);
    }
    m_login->resetForNextUser();
    m_login->show();
    m_login->raise();
}

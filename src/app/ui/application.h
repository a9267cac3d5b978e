#pragma once
// The program's windows and how they meet: the main window (hidden until login), the login,
// welcome, settings and MAC windows.
#include "app/ui/loginwindow.h"
#include "app/updatecheck.h"

#include <QObject>
#include <QPointer>

class Session;
class MacRegistrationDialog;
class MainWindow;
class SplashWindow;

class Application : public QObject
{
    Q_OBJECT
public:
    // An installed copy (route PackageManager) writes no updater and never starts one.
    explicit Application(const QString &programDir,
        updatecheck::Route route = updatecheck::routeOfThisProgram(), QObject *parent = nullptr);
    ~Application() override;

    // Shows the welcome and the login window.
    void start();

    // Readies the program folder (prepareProgramFolder). When it cannot be made or written, says
    // so in a box naming it and returns false: the client then ends rather than run without
    // saving its settings.
    static bool openProgramFolder(const QString &programDir);

    Session *session() const { return m_session; }
    MainWindow *main() const { return m_main; }
    LoginWindow *login() const { return m_login; }
    SplashWindow *welcome() const { return m_welcome; }
    MacRegistrationDialog *mac() const { return m_mac; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onUserSwitched();
    void startWebEngine();

    updatecheck::Route m_route;
    Session *m_session;
    MainWindow *m_main;
    QPointer<LoginWindow> m_login;
    SplashWindow *m_welcome;
    MacRegistrationDialog *m_mac;
    bool m_engineStarted = false;
};

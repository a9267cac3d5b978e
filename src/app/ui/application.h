#pragma once
// The program's windows and how they meet: the main window (hidden until login), the login,
// welcome, settings and MAC windows.
#include "app/ui/tfrmlogin.h"
#include "app/updatecheck.h"

#include <QObject>
#include <QPointer>

class Session;
class Tfrmmac;
class Tfrmmain;
class TfrmWelcome;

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

    Session *session() const { return m_session; }
    Tfrmmain *main() const { return m_main; }
    Tfrmlogin *login() const { return m_login; }
    TfrmWelcome *welcome() const { return m_welcome; }
    Tfrmmac *mac() const { return m_mac; }

private:
    void onUserSwitched();

    updatecheck::Route m_route;
    Session *m_session;
    Tfrmmain *m_main;
    QPointer<Tfrmlogin> m_login;
    TfrmWelcome *m_welcome;
    Tfrmmac *m_mac;
};

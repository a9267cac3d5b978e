#pragma once
// The login window: user name, password, "记住密码", and the buttons that start the login,
// the updater and the server settings dialog.
#include "app/updatecheck.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Session;
class ServerAddressDialog;
struct LoginOutcome;
class UpdateCheck;

class LoginWindow : public QWidget
{
    Q_OBJECT
public:
    // Route PackageManager: a newer version and "升级" give a notice on how to update instead of
    // starting the updater.
    explicit LoginWindow(Session &session,
        updatecheck::Route route = updatecheck::routeOfThisProgram(), QWidget *parent = nullptr);

    QLineEdit *usernameedit() const { return m_user; }
    QLineEdit *passwordedit() const { return m_password; }
    QCheckBox *savebox() const { return m_save; }
    QPushButton *loginbut() const { return m_login; }
    QPushButton *upgradeButton() const { return m_upgrade; }
    QPushButton *settingsButton() const { return m_settings; }

    void loginbutClick();
    // "取消": ends a running login, else closes the window.
    void cancelClick();
    QPushButton *cancelButton() const { return m_cancel; }
    void upgradeClick();
    // The automatic check found a newer version in the folder: ask, then hand over.
    void newerVersionFound(int version, const QString &folderUrl);
    UpdateCheck *updateCheck() const { return m_updateCheck; }
    // "设置": the server settings dialog (not while a login runs).
    void settingsClick();
    ServerAddressDialog *settingsDialog() const;
    // After switching user: empty boxes, "确定" enabled.
    void resetForNextUser();

Q_SIGNALS:
    void loggedIn();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadSavedUser();
    void loginFinished(const LoginOutcome &outcome);
    void showPackageManagerNotice(int version);
    void setLoginRunning(bool running);

    Session &m_session;
    updatecheck::Route m_route;
    UpdateCheck *m_updateCheck;
    QLabel *m_greeting;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QCheckBox *m_save;
    QPushButton *m_login;
    QPushButton *m_cancel;
    QPushButton *m_upgrade;
    QPushButton *m_settings;
    QPointer<ServerAddressDialog> m_settingsDialog;
    bool m_waiting = false; // for the outcome of the login this window started
};

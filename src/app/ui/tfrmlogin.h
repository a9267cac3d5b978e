#pragma once
// The login window: user name, password, "记住密码", and the buttons that start the login,
// the updater and the server settings dialog.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Session;

class Tfrmlogin : public QWidget
{
    Q_OBJECT
public:
    explicit Tfrmlogin(Session &session, QWidget *parent = nullptr);

    QLineEdit *usernameedit() const { return m_user; }
    QLineEdit *passwordedit() const { return m_password; }
    QCheckBox *savebox() const { return m_save; }
    QPushButton *loginbut() const { return m_login; }
    QPushButton *upgradeButton() const { return m_upgrade; }
    QPushButton *settingsButton() const { return m_settings; }

    void loginbutClick();
    void upgradeClick();
    void settingsClick();
    // After switching user: empty boxes, "确定" enabled.
    void resetForNextUser();

Q_SIGNALS:
    void loggedIn();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadSavedUser();

    Session &m_session;
    QLabel *m_greeting;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QCheckBox *m_save;
    QPushButton *m_login;
    QPushButton *m_cancel;
    QPushButton *m_upgrade;
    QPushButton *m_settings;
};

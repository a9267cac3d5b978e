/*
 * Takes the user name and password, starts the login through the session and reacts to its
 * outcome. A login begins in loginbutClick(), which locks the buttons and sets m_waiting, and ends
 * in loginFinished(), which unlocks them and either hides the window and emits loggedIn or shows
 * the reason. Each show centres the window and, if a user name is filled in, starts the check for
 * a newer version. Closing the window with nobody logged in ends the program.
 */
#include "app/ui/loginwindow.h"

#include "app/session.h"
#include "app/ui/serveraddressdialog.h"
#include "app/updatecheck.h"
#include "core/usersettingsfile.h"
#include "widgets/appdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

LoginWindow::LoginWindow(Session &session, updatecheck::Route route, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_session(session)
    , m_route(route)
{
    setObjectName(QStringLiteral("Tfrmlogin"));
    setWindowTitle(QStringLiteral("登录"));
    m_greeting
        = new QLabel(QStringLiteral("欢迎登录") + QStringLiteral("北斗车辆监控管理信息系统"), this);
    m_greeting->setObjectName(QStringLiteral("Label1"));
    QFont f = m_greeting->font();
    // Relative to the default font, so the greeting follows the system's size: 10 points become
    // 13.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    m_greeting->setFont(f);
    m_greeting->setAlignment(Qt::AlignCenter);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("usernameedit"));
    m_user->setAccessibleName(QStringLiteral("帐号"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordedit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(QStringLiteral("密码"));
    auto *userLabel = new QLabel(QStringLiteral("帐号："), this);
    userLabel->setBuddy(m_user);
    auto *passLabel = new QLabel(QStringLiteral("密码："), this);
    passLabel->setBuddy(m_password);
    m_save = new QCheckBox(QStringLiteral("记住密码"), this);
    m_save->setObjectName(QStringLiteral("savebox"));
    m_login = new QPushButton(QStringLiteral("确定"), this);
    m_login->setObjectName(QStringLiteral("loginbut"));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_upgrade = new QPushButton(QStringLiteral("升级"), this);
    m_settings = new QPushButton(QStringLiteral("设置"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(passLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(m_save, 2, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_login, m_cancel, m_upgrade, m_settings}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_greeting);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setFixedWidth(400);

    connect(m_login, &QPushButton::clicked, this, &LoginWindow::loginbutClick);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginWindow::loginbutClick);
    // Return moves from the name to the password, and from there starts the login through the same
    // slot as the button.
    connect(m_user, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    connect(m_cancel, &QPushButton::clicked, this, &LoginWindow::cancelClick);
    connect(m_upgrade, &QPushButton::clicked, this, &LoginWindow::upgradeClick);
    m_updateCheck = new UpdateCheck(this);
    connect(m_updateCheck, &UpdateCheck::newerVersion, this, &LoginWindow::newerVersionFound);
    connect(m_settings, &QPushButton::clicked, this, &LoginWindow::settingsClick);
    connect(&m_session, &Session::loginFinished, this, &LoginWindow::loginFinished);
    // Comes last because it fills the edits and the check box created above.
    loadSavedUser();
}

void LoginWindow::loadSavedUser()
{
    const ConfigStore &config = m_session.config();
    const TextCipher &cipher = m_session.cipher();
    const QString user = config.read(QLatin1String(ConfigKeys::UserName));
    // Both values are stored encrypted. The password is read only when a user name is stored, and
    // the box is ticked only if the decrypted password is more than blanks.
    if (!user.isEmpty()) {
        m_user->setText(cipher.decryptFromHex(user));
        m_password->setText(
            cipher.decryptFromHex(config.read(QLatin1String(ConfigKeys::Password))));
        m_save->setChecked(!m_password->text().trimmed().isEmpty());
    }
    // Lets the session work with this user's cached settings before any login has taken place.
    if (!m_user->text().isEmpty())
        m_session.loadCachedSettings(m_user->text());
}

void LoginWindow::loginbutClick()
{
    // Return in the password box calls this slot directly, so a disabled button alone would not
    // stop a second login.
    if (!m_login->isEnabled() || m_session.loginRunning())
        return;
    if (m_user->text().isEmpty()) {
        appdialogs::prompt(this, QStringLiteral("请输入您的用户名"));
        m_user->setFocus();
        return;
    }
    // Fewer than three characters are treated as no password: "ab" brings the prompt, "abc" goes
    // on to the login.
    if (m_password->text().size() < 3) {
        appdialogs::prompt(this, QStringLiteral("请输入您的密码"));
        m_password->setFocus();
        return;
    }
    setLoginRunning(true);
    // m_waiting is set only from the return value, so an outcome emitted during the call itself
    // would be ignored. False means that no outcome will be waited for, and the buttons are
    // released at once.
    m_waiting = m_session.login(m_user->text(), m_password->text(), m_save->isChecked());
    if (!m_waiting)
        setLoginRunning(false);
}

void LoginWindow::loginFinished(const LoginOutcome &outcome)
{
    // A login this window did not start (tests, benchmarks) is none of its business.
    if (!m_waiting)
        return;
    // Done before the switch so that every outcome, including those that return early, leaves the
    // buttons usable.
    m_waiting = false;
    setLoginRunning(false);
    switch (outcome.kind) {
    case LoginOutcome::Kind::Success:
        // Hidden and not closed: close() would run closeEvent(), which calls cancelLogin().
        hide();
        Q_EMIT loggedIn();
        return;
    case LoginOutcome::Kind::Cancelled:
        // Left as the operator left it: open after "取消", closed after closing it.
        return;
    case LoginOutcome::Kind::Refused:
        appdialogs::prompt(this, outcome.message);
        break;
    case LoginOutcome::Kind::Error:
        appdialogs::loginError(this, outcome.message);
        break;
    }
    // Reached after a refusal or an error, so the operator can try again even if the window had
    // been hidden meanwhile.
    show();
}

void LoginWindow::setLoginRunning(bool running)
{
    // "确定" and "设置" would start a second login or reload the server settings under this one.
    m_login->setEnabled(!running);
    m_settings->setEnabled(!running);
}

void LoginWindow::cancelClick()
{
    // While a login runs "取消" ends it and keeps the window; otherwise it closes it.
    if (m_session.loginRunning())
        m_session.cancelLogin();
    else
        close();
}

void LoginWindow::upgradeClick()
{
    if (m_route == updatecheck::Route::PackageManager) {
        // Zero stands in for the version, since the button is pressed without a check having
        // reported one.
        showPackageManagerNotice(0);
        return;
    }
    // The client keeps running: the updater ends it. One updater per client: a second press
    // would only start another that finds the first at work.
    if (updatecheck::startUpdater(m_session.programDir(), m_session.state().uploadUrl))
        m_upgrade->setEnabled(false);
}

// Called when the check started by showEvent() reports a version. Where a package manager looks
// after the program, the operator gets only the notice, and neither the question nor the updater
// follows.
void LoginWindow::newerVersionFound(int version, const QString &folderUrl)
{
    if (m_route == updatecheck::Route::PackageManager) {
        showPackageManagerNotice(version);
        return;
    }
    const auto answer = appdialogs::show(this,
        {QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("发现信息版本是否升级？"),
            QMessageBox::Yes | QMessageBox::No});
    // Only Yes goes on; any other answer leaves the login window as it was.
    if (answer != QMessageBox::Yes)
        return;
    updatecheck::startUpdater(m_session.programDir(), folderUrl);
    QApplication::quit();
}

void LoginWindow::showPackageManagerNotice(int version)
{
    appdialogs::show(this,
        {QMessageBox::Information, QStringLiteral("提示"),
            updatecheck::packageManagerNotice(version), QMessageBox::Ok});
}

void LoginWindow::settingsClick()
{
    // Tested here as well as through the disabled button, because the method is public and can be
    // called without it.
    if (m_session.loginRunning())
        return;
    // The dialog deletes itself on close, which sets this QPointer to null. It is therefore
    // non-null only while a dialog exists, and a further press brings that one forward.
    if (m_settingsDialog) {
        m_settingsDialog->raise();
        m_settingsDialog->activateWindow();
        return;
    }
    // Window-modal without a local event loop: nothing runs inside this handler.
    m_settingsDialog = new ServerAddressDialog(m_session, this);
    m_settingsDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_settingsDialog->open();
}

// Null when no settings dialog exists.
ServerAddressDialog *LoginWindow::settingsDialog() const
{
    return m_settingsDialog.data();
}

// Leaves the "记住密码" tick alone. With the user box empty, the next show skips the version check.
void LoginWindow::resetForNextUser()
{
    m_user->clear();
    m_password->clear();
    setLoginRunning(false);
}

// Also reached from "取消" through close() when no login is running.
void LoginWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing while a login runs ends it first; nobody is logged in afterwards.
    m_session.cancelLogin();
    // Nobody logged in: closing the login window ends the program.
    if (!m_session.state().loggedIn)
        QApplication::quit();
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // With 1920 x 1040 available at the origin and a window of 400 x 300, the centres are (959,
    // 519) and (199, 149), so the window moves to (760, 370).
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_user->setFocus();
    // With an empty box loadSavedUser() has loaded no cached settings, and no check is started.
    if (!m_user->text().isEmpty())
        m_updateCheck->start(m_session.state().uploadUrl);
    // For the start-up benchmark only (off unless the variable is set): a line on stderr once
    // the window is up and the user box has focus, after the events of the show are handled.
    if (qEnvironmentVariableIsSet("ROVLANE_STARTUP_MARK")) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && focusWidget() == m_user)
                std::fprintf(stderr, "rovlane: login window ready\n");
        });
    }
}

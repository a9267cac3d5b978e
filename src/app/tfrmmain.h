#pragma once
// The main window: the operator's workplace after login, and the owner of the login sequence,
// the monitoring link, the dispatcher and the server settings.
#include "app/loginsequence.h"
#include "core/configstore.h"
#include "core/textcipher.h"
#include "link/loginstate.h"
#include "link/serversettings.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class Dispatcher;
class CityPanel;
class CityTreeModel;
class FleetModel;
class FleetViews;
class TNtuWGS;
class MonitorLink;
class Notifier;


class Tfrmmain : public QMainWindow
{
    Q_OBJECT
public:

    explicit Tfrmmain(const QString &programDir, QWidget *parent = nullptr);
    ~Tfrmmain() override;

    // The login sequence; the caller shows the outcome's message.
    LoginOutcome login(const QString &userName, const QString &password, bool rememberPassword);
    void switchUser();
    // "刷新": reconnects and asks the server for the whole vehicle list again.
    void refreshVehicleList();
    void reloadServerSettings();
    // Settings refresh from the service (the setting-with-refresh lookup); false when refused or
    // unreachable (the operator has been told).
    bool refreshSettings();
    QString settingWithRefresh(const QString &name);

    // Tests shorten the waits; the program uses the real ones.
    void setLoginWaitMs(int ms) { m_loginSequence->setWaitMs(ms); }
    void setExitConfirmed(bool askFirst) { m_askOnClose = askFirst; }

    ConfigStore &config() { return m_config; }
    const TextCipher &cipher() const { return m_cipher; }
    LoginState &state() { return m_state; }
    ServerSettings &settings() { return m_settings; }
    MonitorLink *monitor() const { return m_monitor; }
    Dispatcher *dispatcher() const { return m_dispatcher; }
    FleetModel *fleet() const { return m_fleet; }
    FleetViews *fleetViews() const { return m_fleetViews; }
    CityPanel *cityPanel() const { return m_cityPanel; }
    // The one WGS-84 / offset-frame converter of the process.
    const TNtuWGS *offsetConverter() const { return m_offset.get(); }
    Notifier *notifier() const { return m_notifier; }
    QString programDir() const { return m_programDir; }

    // Pages other features fill.
    QWidget *groupPage() const { return m_groupPage; }
    QWidget *cityPage() const { return m_cityPage; }
    QWidget *monitorPage() const { return m_monitorPage; }
    QWidget *alarmPage() const { return m_alarmPage; }
    QWidget *picturePage() const { return m_picturePage; }
    QWidget *mapArea() const { return m_mapArea; }
    QPlainTextEdit *logRichEdit() const { return m_log; }
    QPlainTextEdit *mmo1() const { return m_memo; }
    QComboBox *cbbposurl() const { return m_posUrl; }
    QComboBox *picsize1() const { return m_picSize; }
    QCheckBox *CheckBox1() const { return m_showDlg; }
    QCheckBox *showToMapBox() const { return m_showToMap; }
    QCheckBox *alarmReplayBox() const { return m_alarmReplay; }
    QCheckBox *autoPosBox() const { return m_autoPos; }
    QLabel *statusPanel() const { return m_status; }
    QToolBar *mainToolBar() const { return m_toolBar; }
    QAction *action(const QString &caption) const;

Q_SIGNALS:
    // After the success step: features apply their after-login settings (map kind, alarm options).
    void loggedIn();
    // Switching user: the application shows the welcome and login windows again.
    void userSwitched();
    // Exit confirmed, before the program ends (column layout, map detach).
    void exiting();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    QWidget *buildOptionsPage();
    void startupFiles();
    void restoreColumnLayout();
    void saveColumnLayout();
    void succeed(const QString &userName, const QString &password, bool rememberPassword);
    void stopSession();
    void setStatus(const QString &text);
    void updateAddressContext();
    QString credentialsQuery() const;
    QCheckBox *optionBox(const QString &caption, const char *key, QWidget *parent);

    QString m_programDir;
    ConfigStore m_config;
    TextCipher m_cipher;
    LoginState m_state;
    ServerSettings m_settings;
    FleetModel *m_fleet = nullptr;
    FleetViews *m_fleetViews = nullptr;
    std::unique_ptr<TNtuWGS> m_offset;
    CityTreeModel *m_cities = nullptr;
    CityPanel *m_cityPanel = nullptr;
    MonitorLink *m_monitor = nullptr;
    Dispatcher *m_dispatcher = nullptr;
    Notifier *m_notifier = nullptr;
    // What the address lookup worker reads on its own thread: a copy under a lock.
    struct AddressContext;
    std::shared_ptr<AddressContext> m_addressContext;
    std::unique_ptr<LoginSequence> m_loginSequence;
    bool m_askOnClose = true;
    bool m_exiting = false;

    QToolBar *m_toolBar = nullptr;
    QTabWidget *m_sideTabs = nullptr;
    QTabWidget *m_bottomTabs = nullptr;
    QWidget *m_groupPage = nullptr;
    QWidget *m_cityPage = nullptr;
    QWidget *m_monitorPage = nullptr;
    QWidget *m_alarmPage = nullptr;
    QWidget *m_picturePage = nullptr;
    QWidget *m_mapArea = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QComboBox *m_posUrl = nullptr;
    QComboBox *m_picSize = nullptr;
    QCheckBox *m_showToMap = nullptr;
    QCheckBox *m_alarmReplay = nullptr;
    QCheckBox *m_showDlg = nullptr;
    QCheckBox *m_autoPos = nullptr;
    QLabel *m_status = nullptr;
};

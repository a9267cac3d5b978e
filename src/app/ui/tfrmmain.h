#pragma once
// The main window: the operator's workplace after login. It shows what the session reports and
// hands the operator's commands to it and to the feature windows it keeps.
#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class CityPanel;
class CityTreeModel;
class FleetViews;
class Notifier;
class Session;
class AlarmsWiring;
class Tfrmoptions;
class VehicleCommands;

class Tfrmmain : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tfrmmain(Session &session, QWidget *parent = nullptr);
    ~Tfrmmain() override;

    Session &session() const { return m_session; }
    // Tests skip the exit confirmation; the program asks.
    void setExitConfirmed(bool askFirst) { m_askOnClose = askFirst; }
    // A toolbar entry by caption (top toolbar, its drop-down menus, then the map toolbar).
    QAction *action(const QString &caption) const;
    // Terminal commands (tracking set, dispatch message dialog) and the options window.
    VehicleCommands *vehicleCommands() const;
    Tfrmoptions *optionsWindow() const;

Q_SIGNALS:
    // Exit confirmed, before the program ends (column layout, map detach).
    void exiting();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    QWidget *buildOptionsPage();
    void restoreColumnLayout();
    void saveColumnLayout();
    void onLoggedIn();
    void switchUser();
    void chooseSkin();
    void setStatus(const QString &text);
    QCheckBox *optionBox(const QString &caption, const char *key, QWidget *parent);
    void wireAlarms();

    Session &m_session;
    FleetViews *m_fleetViews = nullptr;
    CityTreeModel *m_cities = nullptr;
    CityPanel *m_cityPanel = nullptr;
    Notifier *m_notifier = nullptr;
    bool m_askOnClose = true;
    bool m_exiting = false;
    AlarmsWiring *m_alarms = nullptr;

    QToolBar *m_toolBar = nullptr;
    QToolBar *m_mapBar = nullptr;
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

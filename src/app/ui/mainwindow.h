#pragma once
// The main window: the operator's workplace after login. It shows what the session reports and
// hands the operator's commands to it and to the feature windows it keeps.
#include <QMainWindow>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class ActionRegistry;
class AlarmsFeature;
class CityPanel;
class CityTreeModel;
class CommandsFeature;
class FleetViews;
class MapsFeature;
class MediaFeature;
class Notifier;
class OptionsDialog;
class QueriesFeature;
class Session;
class ToolBarHost;
class VehicleCommands;
class WeatherFeature;
class WeatherLookup;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Session &session, QWidget *parent = nullptr);
    ~MainWindow() override;

    Session &session() const { return m_session; }
    // Tests skip the exit confirmation; the program asks.
    void setExitConfirmed(bool askFirst) { m_askOnClose = askFirst; }
    // Where the features registered their commands.
    ActionRegistry *actions() const { return m_actions; }
    // A toolbar entry by the caption the operator sees (top toolbar, its drop-down menus, then
    // the map toolbar), for tools that drive the window as an operator would.
    QAction *action(const QString &caption) const;
    // Terminal commands (tracking set, dispatch message dialog) and the options window.
    VehicleCommands *vehicleCommands() const;
    OptionsDialog *optionsWindow() const { return m_options; }
    // The weather lookup: its last values feed the dispatch message dialog's "天气".
    WeatherLookup *weather() const;

Q_SIGNALS:
    // Exit confirmed, before the program ends (column layout, map detach).
    void exiting();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void buildToolBar();
    QWidget *buildMapPanel();
    QWidget *buildOptionsPage();
    void addFeatures();
    void restoreColumnLayout();
    void saveColumnLayout();
    void onLoggedIn();
    void chooseSkin();
    QCheckBox *optionBox(const QString &caption, const char *key, QWidget *parent);

    Session &m_session;
    ActionRegistry *m_actions = nullptr;
    std::unique_ptr<ToolBarHost> m_toolBarHost;
    std::unique_ptr<ToolBarHost> m_mapBarHost;
    FleetViews *m_fleetViews = nullptr;
    CityTreeModel *m_cities = nullptr;
    CityPanel *m_cityPanel = nullptr;
    Notifier *m_notifier = nullptr;
    OptionsDialog *m_options = nullptr;
    bool m_askOnClose = true;
    bool m_exiting = false;

    QToolBar *m_toolBar = nullptr;
    QToolBar *m_mapBar = nullptr;
    QAction *m_overspeedLabel = nullptr;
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

    WeatherFeature *m_weather = nullptr;
    CommandsFeature *m_commands = nullptr;
    AlarmsFeature *m_alarms = nullptr;
    MapsFeature *m_maps = nullptr;
    QueriesFeature *m_queries = nullptr;
    MediaFeature *m_media = nullptr;
};

#pragma once
// The main window: the operator's workplace after login. It shows what the session reports and
// hands the operator's commands to it and to the feature windows it keeps.
#include <QMainWindow>
#include <QPointer>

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
class MapWorkbench;
class Notifier;
class TrackingSet;
class Session;
class AlarmsWiring;
class OptionsDialog;
class VehicleCommands;
class WeatherLookup;
class WeatherPanel;
class VehicleRecordWindow;
class UnitRecordWindow;
class UserListWindow;
struct QueryContext;
class PicturePanel;
class PhotoCaptureWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Session &session, QWidget *parent = nullptr);
    ~MainWindow() override;

    Session &session() const { return m_session; }
    // Tests skip the exit confirmation; the program asks.
    void setExitConfirmed(bool askFirst) { m_askOnClose = askFirst; }
    // A toolbar entry by caption (top toolbar, its drop-down menus, then the map toolbar).
    QAction *action(const QString &caption) const;
    // Terminal commands (tracking set, dispatch message dialog) and the options window.
    VehicleCommands *vehicleCommands() const;
    OptionsDialog *optionsWindow() const;
    // The weather lookup: its last values feed the dispatch message dialog's "天气".
    WeatherLookup *weather() const { return m_weather; }

Q_SIGNALS:
    // Exit confirmed, before the program ends (column layout, map detach).
    void exiting();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void wireWeather();
    QWidget *buildOptionsPage();
    void restoreColumnLayout();
    void saveColumnLayout();
    void onLoggedIn();
    void switchUser();
    void chooseSkin();
    void setStatus(const QString &text);
    QCheckBox *optionBox(const QString &caption, const char *key, QWidget *parent);
    void wireAlarms();
    // The map area, the map controls and the windows that hang off the map (mainwindow_maps.cpp).
    void wireMaps();
    // Query, record and user windows (mainwindow_queries.cpp).
    void wireQueries();
    QueryContext queryContext() const;
    // The query, record and user windows open now: closed when the user changes.
    QWidget *keepQueryWindow(QWidget *w);
    void closeQueryWindows();
    // "车辆信息编辑" for a vehicle id, loaded into the window the tree double click and the
    // alarm window share (a new one when that is closed).
    void openVehicleRecord(const QString &vehicleId);
    // A picked vehicle shown centred on the current map, as a list selection does.
    void showVehicleOnMap(const QString &deviceNo);
    // Photographs and video (mainwindow_media.cpp).
    void wireMedia();

    Session &m_session;
    FleetViews *m_fleetViews = nullptr;
    CityTreeModel *m_cities = nullptr;
    CityPanel *m_cityPanel = nullptr;
    Notifier *m_notifier = nullptr;
    MapWorkbench *m_maps = nullptr;
    TrackingSet *m_tracking = nullptr;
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
    WeatherLookup *m_weather = nullptr;
    WeatherPanel *m_weatherPanel = nullptr;
    QPointer<VehicleRecordWindow> m_carWindow; // the one openVehicleRecord loads into
    QPointer<UnitRecordWindow> m_newUnitWindow; // "添加单位": one at a time
    QPointer<UserListWindow> m_userList;
    PicturePanel *m_pictures = nullptr;
    QPointer<PhotoCaptureWindow> m_flow;
    QList<QPointer<QWidget>> m_queryWindows;
};

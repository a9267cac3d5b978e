#pragma once
// What the main window lends its features: the session, the registry where they put their
// commands, the places they fill and the side bar's options. The window keeps the layout; the
// features bring the behaviour.
class ActionRegistry;
class CityPanel;
class FleetViews;
class OptionsDialog;
class QCheckBox;
class QComboBox;
class QAction;
class QToolBar;
class QWidget;
class Session;
struct QueryContext;

struct MainShell
{
    Session &session;
    QWidget *window; // owner of the features' dialogs
    ActionRegistry &actions;
    FleetViews *fleetViews = nullptr;
    CityPanel *cityPanel = nullptr;
    OptionsDialog *options = nullptr; // "系统设置": features add their pages
    QToolBar *mapBar = nullptr;
    QAction *overspeedLabel = nullptr; // the map bar's plain label, until a ticker takes its place
    QWidget *mapArea = nullptr;
    QWidget *alarmPage = nullptr;
    QWidget *picturePage = nullptr;
    QComboBox *pictureSize = nullptr;
    QComboBox *addressServices = nullptr;
    QCheckBox *showToMap = nullptr;
    QCheckBox *alarmReplay = nullptr;

    // The current user's credentials and the address service chosen now, for a window's
    // requests.
    QueryContext queryContext() const;
};

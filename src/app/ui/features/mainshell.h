#pragma once
// What the main window lends its features: the session, its commands by id, the places the
// features fill and the side bar's options. The window keeps the layout; the features bring the
// behaviour.
#include "app/ui/mainactions.h"

class CityPanel;
class FleetViews;
class OptionsDialog;
class QCheckBox;
class QComboBox;
class QToolBar;
class QWidget;
class Session;
struct QueryContext;

struct MainShell
{
    Session &session;
    QWidget *window; // owner of the features' dialogs
    const MainActions &actions;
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

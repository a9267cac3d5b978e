#pragma once
// The map: the current map window in the map area, the map toolbar, the map menu, "区域查车",
// "围栏管理", "轨迹回放", "全车描点", the map page of the options window and what the fleet and
// the side panels hand to the map.
#include "app/ui/features/mainshell.h"

#include <QList>
#include <QObject>

class MapWorkbench;
class VehicleCommands;

class MapsFeature : public QObject
{
    Q_OBJECT
public:
    MapsFeature(const MainShell &shell, VehicleCommands *commands, QObject *parent);

    MapWorkbench *workbench() const { return m_maps; }
    // A picked vehicle shown centred on the current map, as a list selection does.
    void showVehicleCentred(const QString &deviceNo);
    // The program ends: the map windows let go of their pages.
    void detach();

private:
    void buildWorkbench(VehicleCommands *commands);
    void registerToolbars();
    void registerMapMenu();
    void registerPopupEntry();
    void followFleet();

    const MainShell m_shell;
    MapWorkbench *m_maps = nullptr;
    QAction *m_openMapFile = nullptr;
    QList<QAction *> m_kindEntries; // "切换地图"'s entries, the kind in their data
};

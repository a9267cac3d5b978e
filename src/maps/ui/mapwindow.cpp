/*
 * Gives the map window base class its title and destructor.
 */
#include "maps/ui/mapwindow.h"

MapWindow::MapWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("地图"));
}

MapWindow::~MapWindow() = default;

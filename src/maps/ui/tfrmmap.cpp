/*
 * Gives this map base widget its title and destructor.
 */
#include "maps/ui/tfrmmap.h"

Tfrmmap::Tfrmmap(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("地图"));
}

Tfrmmap::~Tfrmmap() = default;

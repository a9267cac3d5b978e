/*
 * Fixes the map kind to Amap and leaves all behaviour to WebMapWindow, so callers need not name a
 * kind.
 */
#pragma once
// The AMap/Gaode web map window.
#include "maps/ui/webmapwindow.h"

class Tfrmwebgdmap : public WebMapWindow
{
    Q_OBJECT
public:
    Tfrmwebgdmap(const QString &programDir, const TNtuWGS &wgs, MapSettingsAccess settings,
        QWidget *parent = nullptr)
        : WebMapWindow(WebMapKind::Amap, programDir, wgs, std::move(settings), parent)
    { }
};

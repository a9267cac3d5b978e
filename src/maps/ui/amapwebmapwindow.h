/*
 * Adds no behaviour of its own: it fixes the map kind and hands the other arguments to
 * WebMapWindow.
 */
#pragma once
// The AMap/Gaode web map window.
#include "maps/ui/webmapwindow.h"

class AmapWebMapWindow : public WebMapWindow
{
    Q_OBJECT
public:
    AmapWebMapWindow(const QString &programDir, const NtuWgsConverter &wgs,
        MapSettingsAccess settings, QWidget *parent = nullptr)
        : WebMapWindow(WebMapKind::Amap, programDir, wgs, std::move(settings), parent)
    { }
};

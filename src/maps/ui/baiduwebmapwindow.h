/*
 * Adds nothing to WebMapWindow but the choice of map kind, made once when the window is
 * constructed.
 */
#pragma once
// The Baidu web map window.
#include "maps/ui/webmapwindow.h"

class BaiduWebMapWindow : public WebMapWindow
{
    Q_OBJECT
public:
    BaiduWebMapWindow(const QString &programDir, const NtuWgsConverter &wgs,
        MapSettingsAccess settings, QWidget *parent = nullptr)
        : WebMapWindow(WebMapKind::Baidu, programDir, wgs, std::move(settings), parent)
    { }
};

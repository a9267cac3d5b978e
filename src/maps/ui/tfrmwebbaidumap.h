/*
 * Fixes the map kind to Baidu and leaves all behaviour to WebMapWindow, so callers need not name a
 * kind.
 */
#pragma once
// The Baidu web map window.
#include "maps/ui/webmapwindow.h"

class Tfrmwebbaidumap : public WebMapWindow
{
    Q_OBJECT
public:
    Tfrmwebbaidumap(const QString &programDir, const TNtuWGS &wgs, MapSettingsAccess settings,
        QWidget *parent = nullptr)
        : WebMapWindow(WebMapKind::Baidu, programDir, wgs, std::move(settings), parent)
    { }
};

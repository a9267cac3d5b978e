/*
 * Fixes the map kind to Generic and leaves all behaviour to WebMapWindow, so callers need not name
 * a kind.
 */
#pragma once
// The generic web map window.
#include "maps/ui/webmapwindow.h"

class Tfrmwebmap : public WebMapWindow
{
    Q_OBJECT
public:
    Tfrmwebmap(const QString &programDir, const TNtuWGS &wgs, MapSettingsAccess settings,
        QWidget *parent = nullptr)
        : WebMapWindow(WebMapKind::Generic, programDir, wgs, std::move(settings), parent)
    { }
};

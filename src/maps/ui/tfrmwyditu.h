/*
 * Fixes the map kind to Wyditu and leaves all behaviour to WebMapWindow, so callers need not name
 * a kind.
 */
#pragma once
// The 51ditu web map window.
#include "maps/ui/webmapwindow.h"

class Tfrmwyditu : public WebMapWindow
{
    Q_OBJECT
public:
    Tfrmwyditu(const QString &programDir, const TNtuWGS &wgs, MapSettingsAccess settings,
        QWidget *parent = nullptr)
        : WebMapWindow(WebMapKind::Wyditu, programDir, wgs, std::move(settings), parent)
    {
    }
};

/*
 * Fixes the map kind to Google and leaves all behaviour to the base window; callers name no kind.
 */
#pragma once
// The Google web map window.
#include "maps/ui/webmapwindow.h"

class Tgmap : public TWebMapWindow
{
    Q_OBJECT
public:
    Tgmap(const QString &programDir, const TNtuWGS &wgs, MapSettingsAccess settings, QWidget *parent = nullptr)
        : TWebMapWindow(WebMapKind::Google, programDir, wgs, std::move(settings), parent)
    {
    }
};

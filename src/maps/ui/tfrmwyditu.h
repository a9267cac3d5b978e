#pragma once
// The 51ditu web map window.
#include "maps/ui/webmapwindow.h"

class Tfrmwyditu : public TWebMapWindow
{
    Q_OBJECT
public:
    Tfrmwyditu(const QString &programDir, const TNtuWGS &wgs, MapSettingsAccess settings, QWidget *parent = nullptr)
        : TWebMapWindow(WebMapKind::Wyditu, programDir, wgs, std::move(settings), parent)
    {
    }
};

#pragma once
// The generic web map window.
#include "maps/ui/webmapwindow.h"

class Tfrmwebmap : public TWebMapWindow
{
    Q_OBJECT
public:
    Tfrmwebmap(const QString &programDir, const TNtuWGS &wgs, MapSettingsAccess settings, QWidget *parent = nullptr)
        : TWebMapWindow(WebMapKind::Generic, programDir, wgs, std::move(settings), parent)
    {
    }
};

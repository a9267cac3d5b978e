/*
 * Fixes WebMapWindow to the Generic kind and passes the remaining arguments through; it has no
 * behaviour of its own.
 */
#pragma once
// The generic web map window.
#include "maps/ui/webmapwindow.h"

class GenericWebMapWindow : public WebMapWindow
{
    Q_OBJECT
public:
    GenericWebMapWindow(const QString &programDir, const NtuWgsConverter &wgs,
        MapSettingsAccess settings, QWidget *parent = nullptr)
        : WebMapWindow(WebMapKind::Generic, programDir, wgs, std::move(settings), parent)
    { }
};

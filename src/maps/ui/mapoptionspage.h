#pragma once
// The map page "地  图" of the options window: the stored map kind and the geoset file. It
// takes effect at the next login; the current map is not switched.
#include "maps/mapsettings.h"

#include <QWidget>

class QLineEdit;
class QRadioButton;

class MapOptionsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MapOptionsPage(MapSettingsAccess settings, QWidget *parent = nullptr);

    static QString pageTitle() { return QStringLiteral("地  图"); }
    // On showing the options window.
    void load();
    // "应用" / "确定".
    void save();

    QRadioButton *wyditu = nullptr, *google = nullptr, *mapinfo = nullptr;
    QLineEdit *fileEdit = nullptr;

private:
    MapSettingsAccess m_settings;
    QString m_loadedKind;
};

#pragma once
// MapWindow: the abstract map window. Every map kind implements the operations of
// MapOperations; callers use them without knowing which map is shown.
#include "maps/mapoperations.h"

#include <QWidget>

class MapWindow : public QWidget, public MapOperations
{
    Q_OBJECT
public:
    explicit MapWindow(QWidget *parent = nullptr);
    ~MapWindow() override;

    void hideMap() override { hide(); }
    void showMap() override { show(); }
    bool mapVisible() const override { return isVisible(); }
};

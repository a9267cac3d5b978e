#pragma once
// What the fence, marker and area search windows need of the main window, without knowing it.
#include "service/serviceclient.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class MapOperations;

struct FenceContext
{
    // The current map window, or null.
    std::function<MapOperations *()> currentMap;
    // A drawing starts from the fence manager: rectangles go to the fence editor again.
    std::function<void()> fenceDrawingStarted;
    // The requests with the credentials of the moment (main thread); ServiceClient sends them.
    std::function<ServiceClient()> service;
    // The checked vehicles of the group tree: device number and plate.
    std::function<QList<QPair<QString, QString>>()> checkedVehicles;
    // The monitoring connection; false when the line could not be written.
    std::function<bool(const QString &line)> sendLine;
    std::function<void(const QString &text)> notify;
    // encryptToHex with the configured key.
    std::function<QString(const QString &text)> encrypt;
};

#pragma once
// What the query, record and user windows get from the main window when they open.
#include "core/textcipher.h"
#include "service/serviceclient.h"

#include <QPointer>

class FleetModel;

struct QueryContext
{
    QueryAccess access;
    TextCipher cipher;
    QPointer<FleetModel> fleet;
    // The upper-level platform list of the vehicle window (configuration "platforms").
    QString platforms;
    // The address service chosen in the main window now (position walk of the alarm window).
    std::function<QString()> addressService;

    // The requests of this window, with the credentials it was opened with.
    ServiceClient service() const { return ServiceClient(access, cipher); }
};

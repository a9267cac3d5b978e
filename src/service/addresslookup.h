#pragma once
// The address services of the settings: which URL asks which service for the place at a
// position, and the lookup itself. Blocking: callers run it on a worker.
#include "link/asynccall.h"
#include "link/serversettings.h"
#include "service/serviceclient.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>

// The HTTP GET of a lookup, the reply as text; none: ServiceClient::fetchText (tests and
// cancellable callers bring their own).
using TextFetch = std::function<QString(const QString &url)>;

namespace addresslookup {

// List form: decimal degrees to the chosen service, or `getpositionbyself` when none is chosen.
// None when the position is unset (below 1 degree) or the template unusable.
QList<ServiceRequest> listForm(
    const ServerSettings &settings, const QString &selectedService, double lon, double lat);
// Coordinate form from texts ("-" is no value): `getposition` in 1/360000 degree first, then
// `getpositionbyself` with decimal degrees.
QList<ServiceRequest> coordinateForm(
    const ServerSettings &settings, const QString &lonText, const QString &latText);

// The first non-empty reply of the requests, tried in order.
QString firstPlace(const QList<ServiceRequest> &requests, const TextFetch &fetch = {});

// httpGet, given up soon after *cancelled turns true: a lookup of a walk or a window that has
// gone does not wait for a slow service.
TextFetch fetchUntilCancelled(const std::atomic_bool *cancelled);

// One list-form lookup as long work; `done` gets the place on `owner`'s thread. The transfer is
// aborted when the call is cancelled or `owner` goes.
AsyncHandle lookUp(QObject *owner, const ServerSettings &settings, const QString &selectedService,
    double lon, double lat, std::function<void(const QString &place)> done);

} // namespace addresslookup

// The place at a position in list form (see addresslookup::listForm).
QString resolveAddress(const ServerSettings &settings, const QString &selectedService, double lon,
    double lat, const TextFetch &fetch = {});
// The place in coordinate form (see addresslookup::coordinateForm).
QString resolveAddress(const ServerSettings &settings, const QString &lonText,
    const QString &latText, const TextFetch &fetch = {});

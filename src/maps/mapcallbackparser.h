#pragma once
// Turns the pseudo-URLs a map page navigates to ("maptoclient:" and "totellvane:") into what
// the window hands its owner. Pure functions: no widgets, no page.
#include "maps/webmapkind.h"

#include <QString>

class NtuWgsConverter;

struct MapCallbackResult
{
    enum class Action { None, Callback, RectangleSearch, VehicleInfo };
    Action action = Action::None;
    quint8 code = 0;
    QString text;
    // VehicleInfo ("maptoclient:info;<device number>", any kind): the page wants the pop-up
    // text of the vehicle whose device number is in `text`.
    // RectangleSearch (51ditu "totellvane:"): corners in WGS-84 degrees.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    bool isCallback() const { return action == Action::Callback; }
};

namespace mapcallbackparser {

// True when the navigation carries a callback marker and must be cancelled.
bool isCallbackUrl(const QString &url, const QString &callbackPrefix);
// Whole URL (percent-decoded) as the page wrote it. Unknown kinds, unaccepted forms and parts
// that are not numbers give Action::None.
MapCallbackResult parse(WebMapKind kind, const QString &url, quint8 drawMode,
    const QString &callbackPrefix, const NtuWgsConverter &wgs);
// "maptoclient:" text after the colon.
MapCallbackResult parseMapToClient(
    WebMapKind kind, const QString &body, const NtuWgsConverter &wgs);
// "totellvane:" text after the prefix, 51ditu form (name=value in 1e-5 degree).
MapCallbackResult parseTellVaneWyditu(const QString &body, const NtuWgsConverter &wgs);
// "totellvane:" text after the prefix, generic map form chosen by the draw mode.
MapCallbackResult parseTellVaneGeneric(
    quint8 drawMode, const QString &body, const NtuWgsConverter &wgs);

} // namespace mapcallbackparser

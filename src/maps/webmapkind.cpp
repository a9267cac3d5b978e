/*
 * Maps each web map kind to its page file, caption, zoom setting and position handling, so that a
 * window can ask here instead of testing the kind.
 */
#include "maps/webmapkind.h"

#include "core/configstore.h"

namespace webmapkind {

QString pageFile(WebMapKind kind)
{
    switch (kind) {
    case WebMapKind::Wyditu:
        return QStringLiteral("51map.htm");
    case WebMapKind::Google:
        return QStringLiteral("gm.htm");
    case WebMapKind::Amap:
        return QStringLiteral("gdmap.html");
    case WebMapKind::Generic:
        return QStringLiteral("icttic.htm");
    case WebMapKind::Baidu:
        return QStringLiteral("baidu.htm");
    }
    // Reached when a number outside the enumeration, such as 2, was cast to the kind; the caller
    // then gets an empty name.
    return {};
}

bool convertsPositions(WebMapKind kind)
{
    return kind == WebMapKind::Wyditu || kind == WebMapKind::Google || kind == WebMapKind::Generic;
}

bool shiftsCentre(WebMapKind kind)
{
    return convertsPositions(kind);
}

bool reportsPickedPoints(WebMapKind kind)
{
    return kind == WebMapKind::Amap || kind == WebMapKind::Generic || kind == WebMapKind::Baidu;
}

// Google has a zoom setting of its own; the other kinds share one stored value.
QString zoomKey(WebMapKind kind)
{
    return QString::fromLatin1(
        kind == WebMapKind::Google ? ConfigKeys::GMapZoom : ConfigKeys::WyMapZoom);
}

QString caption(WebMapKind kind)
{
    return kind == WebMapKind::Wyditu ? QStringLiteral("51地图浏览") : QStringLiteral("地图浏览");
}

} // namespace webmapkind

// The callback URL parser of the map pages, every kind and draw mode.
#include "fuzzsupport.h"
#include "maps/mapcallbackparser.h"
#include "maps/ntuwgsconverter.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    // An empty offset table: the conversion is the identity and needs no resource.
    static const NtuWgsConverter wgs {QByteArray()};
    fuzzsupport::Bytes in(data, size);
    const uint8_t kindByte = in.next();
    const quint8 drawMode = in.next();
    const QString url = QString::fromUtf8(in.rest());
    const auto kind = WebMapKind(kindByte % 8);
    for (const QString &prefix : {QStringLiteral("maptoclient:"), QStringLiteral("totellvane:")}) {
        (void)mapcallbackparser::isCallbackUrl(url, prefix);
        const MapCallbackResult r = mapcallbackparser::parse(kind, url, drawMode, prefix, wgs);
        if (r.action == MapCallbackResult::Action::RectangleSearch
            && !(std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2)
                && std::isfinite(r.y2)))
            std::abort();
    }
    (void)mapcallbackparser::parseMapToClient(kind, url, wgs);
    (void)mapcallbackparser::parseTellVaneWyditu(url, wgs);
    (void)mapcallbackparser::parseTellVaneGeneric(drawMode, url, wgs);
    return 0;
}

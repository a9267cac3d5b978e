/*
 * Recognises the text a map page puts in a navigation address and turns it into a
 * MapCallbackResult. parse looks for the "maptoclient" marker first and the caller's prefix
 * second, cuts off everything up to the body, and hands that to the parser for its form and map
 * kind. Those parsers split the body, check that the fields they need are numbers, and convert
 * coordinates to WGS-84 where the form calls for it. No state is kept between calls, and input
 * that fails a check yields a default result whose action is None.
 */
#include "maps/mapcallbackparser.h"

#include "maps/ntuwgsconverter.h"

#include <QHash>
#include <QStringList>
#include <cmath>
#include <optional>

namespace mapcallbackparser {

namespace {

    const QString kMapToClient = QStringLiteral("maptoclient");
    // The pages keep no pop-up texts of the whole fleet; they ask for one when it is shown.
    const QString kInfo = QStringLiteral("info;");

    std::optional<double> number(const QString &text)
    {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        return v;
    }

    // Default floating-point text, up to 15 significant digits.
    QString numberText(double v)
    {
        // Fifteen digits keep a value like 116.1 as "116.1", where seventeen would expose binary
        // rounding noise.
        return QString::number(v, 'g', 15);
    }

    // "lon,lat" in the page's frame -> WGS-84 text ("back" converts with toWgs).
    std::optional<QString> pointText(const QString &part, bool back, const NtuWgsConverter &wgs)
    {
        const QStringList xy = part.split(QLatin1Char(','));
        // Fields after the second are ignored, so "116.1,39.9,5" still gives a point; a lone
        // number does not.
        if (xy.size() < 2)
            return std::nullopt;
        auto lon = number(xy.at(0));
        auto lat = number(xy.at(1));
        if (!lon || !lat)
            return std::nullopt;
        double outLon = *lon, outLat = *lat;
        if (back)
            wgs.toWgs(*lon, *lat, outLon, outLat);
        return numberText(outLon) + QLatin1Char(',') + numberText(outLat);
    }

    // name=value pairs separated by commas; names compared without case.
    QHash<QString, QString> namedValues(const QString &body)
    {
        QHash<QString, QString> values;
        for (const QString &pair : body.split(QLatin1Char(','))) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            // A pair without "=" or with nothing before it is dropped. If a name occurs twice the
            // later value replaces the earlier one.
            if (eq > 0)
                values.insert(pair.left(eq).trimmed().toLower(), pair.mid(eq + 1).trimmed());
        }
        return values;
    }

    MapCallbackResult callback(quint8 code, const QString &text)
    {
        MapCallbackResult r;
        r.action = MapCallbackResult::Action::Callback;
        r.code = code;
        r.text = text;
        return r;
    }

    // Integer in 1e-5 degree from a value text, truncated toward zero.
    std::optional<int> unitValue(const QString &text)
    {
        auto v = number(text);
        // The bound keeps the cast within int, whose maximum is 2147483647. Within it,
        // "11639123.9" gives 11639123 and "-5.7" gives -5.
        if (!v || std::fabs(*v) > 2e9)
            return std::nullopt;
        return int(std::trunc(*v));
    }

} // namespace

bool isCallbackUrl(const QString &url, const QString &callbackPrefix)
{
    // Every string contains the empty string, so without the isEmpty test an unset prefix would
    // claim each ordinary navigation as a callback.
    return url.contains(kMapToClient, Qt::CaseInsensitive)
        || (!callbackPrefix.isEmpty() && url.contains(callbackPrefix, Qt::CaseInsensitive));
}

MapCallbackResult parseMapToClient(WebMapKind kind, const QString &body, const NtuWgsConverter &wgs)
{
    if (kind != WebMapKind::Wyditu && kind != WebMapKind::Amap && kind != WebMapKind::Baidu)
        return {};
    const QStringList parts = body.split(QLatin1Char(';'));
    if (parts.size() < 2)
        return {};
    // Amap coordinates are passed on in the page's own frame; the other two kinds are converted to
    // WGS-84.
    const bool back = kind != WebMapKind::Amap;
    bool typeOk = false;
    const int type = parts.at(0).trimmed().toInt(&typeOk);
    if (!typeOk)
        return {};
    switch (type) {
    case 0: { // rectangle: two corners
        if (parts.size() < 3 || parts.at(1).trimmed().isEmpty() || parts.at(2).trimmed().isEmpty())
            return {};
        auto a = pointText(parts.at(1), back, wgs);
        auto b = pointText(parts.at(2), back, wgs);
        if (!a || !b)
            return {};
        // The code decides where MapGlue::mapCallBack sends the rectangle: 6 edits an existing
        // fence shape, while 2 is a new fence or a vehicle search, depending on the purpose set
        // there.
        return callback(kind == WebMapKind::Wyditu ? 6 : 2, *a + QLatin1Char(';') + *b);
    }
    case 1: { // circle: radius, centre
        if (parts.size() < 3)
            return {};
        auto radius = number(parts.at(1));
        auto centre = pointText(parts.at(2), back, wgs);
        if (!radius || !centre)
            return {};
        // The radius is checked as a number but forwarded as the page's own text, so its digits
        // are not reformatted.
        return callback(9, parts.at(1).trimmed() + QLatin1Char(';') + *centre);
    }
    case 2: // polygon
    case 3: { // line
        QString text;
        // Empty parts are skipped, so a closing semicolon does no harm, but one malformed vertex
        // rejects the whole shape. From Amap, "2;116.1,39.9;116.2,39.8;" splits into four parts,
        // the last empty, and gives code 7 with "116.1,39.9;116.2,39.8;". The result ends in a
        // semicolon whether or not the input did.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (parts.at(i).trimmed().isEmpty())
                continue;
            auto vertex = pointText(parts.at(i), back, wgs);
            if (!vertex)
                return {};
            text += *vertex + QLatin1Char(';');
        }
        if (text.isEmpty())
            return {};
        return callback(type == 2 ? 7 : 8, text);
    }
    case 4: { // picked point, passed on as the page wrote it
        if (kind == WebMapKind::Wyditu)
            return {};
        const QString point = parts.at(1);
        const QStringList xy = point.split(QLatin1Char(','));
        if (xy.size() < 2 || !number(xy.at(0)) || !number(xy.at(1)))
            return {};
        return callback(0, point);
    }
    default:
        return {};
    }
}

MapCallbackResult parseTellVaneWyditu(const QString &body, const NtuWgsConverter &wgs)
{
    const auto values = namedValues(body);
    // A missing name looks up as an empty text, which is not a number, so all four corners must be
    // present for a result.
    auto x1 = unitValue(values.value(QStringLiteral("x1")));
    auto y1 = unitValue(values.value(QStringLiteral("y1")));
    auto x2 = unitValue(values.value(QStringLiteral("x2")));
    auto y2 = unitValue(values.value(QStringLiteral("y2")));
    if (!x1 || !y1 || !x2 || !y2)
        return {};
    MapCallbackResult r;
    r.action = MapCallbackResult::Action::RectangleSearch;
    wgs.toWgsUnits(*x1, *y1, r.x1, r.y1);
    wgs.toWgsUnits(*x2, *y2, r.x2, r.y2);
    return r;
}

MapCallbackResult parseTellVaneGeneric(
    quint8 drawMode, const QString &body, const NtuWgsConverter &wgs)
{
    // The draw mode says how to read the body, since the text itself carries no shape type. It
    // also becomes the callback code.
    switch (drawMode) {
    case 2: {
        const QStringList v = body.split(QLatin1Char(','));
        if (v.size() < 4)
            return {};
        auto x1 = number(v.at(0)), y1 = number(v.at(1)), x2 = number(v.at(2)), y2 = number(v.at(3));
        if (!x1 || !y1 || !x2 || !y2)
            return {};
        double a, b, c, d;
        wgs.toWgs(*x1, *y1, a, b);
        wgs.toWgs(*x2, *y2, c, d);
        return callback(2, QString::asprintf("%0.6f,%0.6f,%0.6f,%0.6f", a, b, c, d));
    }
    case 3: {
        const QStringList v = body.split(QLatin1Char(','));
        if (v.size() < 3)
            return {};
        auto lon = number(v.at(0)), lat = number(v.at(1)), radius = number(v.at(2));
        if (!lon || !lat || !radius)
            return {};
        double a, b;
        wgs.toWgs(*lon, *lat, a, b);
        return callback(3, QString::asprintf("%0.6f,%0.6f,%0.2f", a, b, *radius));
    }
    case 0: {
        // This form is name=value, unlike the positional lists above; just x1 and y1 are read and
        // other names are ignored.
        const auto values = namedValues(body);
        auto x = number(values.value(QStringLiteral("x1")));
        auto y = number(values.value(QStringLiteral("y1")));
        if (!x || !y)
            return {};
        double a, b;
        wgs.toWgs(*x, *y, a, b);
        return callback(0, QString::asprintf("%0.6f,%0.6f", a, b));
    }
    default:
        // Other modes forward the body unchecked and unconverted, so the receiver gets exactly
        // what the page wrote.
        return callback(drawMode, body);
    }
}

MapCallbackResult parse(WebMapKind kind, const QString &url, quint8 drawMode,
    const QString &callbackPrefix, const NtuWgsConverter &wgs)
{
    const qsizetype m = url.indexOf(kMapToClient, 0, Qt::CaseInsensitive);
    if (m >= 0) {
        // The search starts behind the marker so that an earlier colon, such as the one in
        // "http:", is not taken for the separator.
        const qsizetype colon = url.indexOf(QLatin1Char(':'), m + kMapToClient.size());
        if (colon < 0)
            return {};
        const QString body = url.mid(colon + 1);
        // This is tested before the kind is looked at, because parseMapToClient refuses kinds that
        // may still ask for pop-up text. An empty device number leaves the action at None.
        if (body.startsWith(kInfo)) {
            MapCallbackResult r;
            r.text = body.mid(kInfo.size());
            if (!r.text.isEmpty())
                r.action = MapCallbackResult::Action::VehicleInfo;
            return r;
        }
        return parseMapToClient(kind, body, wgs);
    }
    // An empty prefix would be found at position 0 and the whole address would be parsed as a
    // body.
    if (callbackPrefix.isEmpty())
        return {};
    const qsizetype p = url.indexOf(callbackPrefix, 0, Qt::CaseInsensitive);
    if (p < 0)
        return {};
    const QString body = url.mid(p + callbackPrefix.size());
    if (kind == WebMapKind::Wyditu)
        return parseTellVaneWyditu(body, wgs);
    if (kind == WebMapKind::Generic)
        return parseTellVaneGeneric(drawMode, body, wgs);
    return {};
}

} // namespace mapcallbackparser

/*
 * Finds the place name for a position by asking lookup services whose URLs are made from
 * templates. listForm() and coordinateForm() turn a position into a list of requests, and
 * firstPlace() fetches them in order until one gives a text. The two resolveAddress() overloads
 * join these steps, and lookUp() runs the numeric one on a worker.
 */
#include "service/addresslookup.h"

#include "core/formatting.h"
#include "core/gbk.h"
#include "link/httpclient.h"

namespace {

QString decimal(double v)
{
    return fmt::shortestDouble(v);
}

void addLookup(
    QList<ServiceRequest> &out, const QString &tmpl, const QString &lon, const QString &lat)
{
    // An empty template, or one that fillTemplate() cannot fill, adds no request, so the list may
    // stay empty.
    if (tmpl.isEmpty())
        return;
    if (const auto url
        = fillTemplate(tmpl, {lon, lat, QStringLiteral("500"), QStringLiteral("gettext")}))
        out.append(ServiceRequest(*url));
}

} // namespace

namespace addresslookup {

QList<ServiceRequest> listForm(
    const ServerSettings &settings, const QString &selectedService, double lon, double lat)
{
    QList<ServiceRequest> out;
    // Written as a negation so that NaN, for which each comparison is false, is turned away too,
    // along with values below 1.
    if (!(lon >= 1 && lat >= 1))
        return out;
    // The selected service goes first; the configured template is used only when none is selected.
    QString tmpl = selectedService.trimmed();
    if (tmpl.isEmpty())
        tmpl = settings.lookupSetting(QStringLiteral("getpositionbyself"));
    addLookup(out, tmpl, decimal(lon), decimal(lat));
    return out;
}

QList<ServiceRequest> coordinateForm(
    const ServerSettings &settings, const QString &lonText, const QString &latText)
{
    QList<ServiceRequest> out;
    bool okLon = false;
    bool okLat = false;
    const double lon = lonText.trimmed().toDouble(&okLon);
    const double lat = latText.trimmed().toDouble(&okLat);
    if (!okLon || !okLat || !(lon >= 1 && lat >= 1))
        return out;
    // This template takes the coordinates as whole numbers of 1/360000: 1.5 becomes 540000.
    const auto units = [](double v) { return QString::number(fmt::roundHalfEven(v * 360000.0)); };
    addLookup(out, settings.lookupSetting(QStringLiteral("getposition")), units(lon), units(lat));
    // The decimal form comes second, so it is asked only if the first request gives no place.
    addLookup(out, settings.lookupSetting(QStringLiteral("getpositionbyself")), decimal(lon),
        decimal(lat));
    return out;
}

QString firstPlace(const QList<ServiceRequest> &requests, const TextFetch &fetch)
{
    for (const ServiceRequest &request : requests) {
        // An empty answer moves on to the next request. Without a fetch function the text is
        // fetched directly, with no cancel flag.
        QString place = fetch ? fetch(request.url) : ServiceClient::fetchText(request);
        if (!place.isEmpty())
            return place;
    }
    return {};
}

TextFetch fetchUntilCancelled(const std::atomic_bool *cancelled)
{
    // Only the pointer is captured, so the flag must outlive the returned function.
    return [cancelled](const QString &url) {
        return ServiceClient::fetchText(ServiceRequest(url), cancelled);
    };
}

AsyncHandle lookUp(QObject *owner, const ServerSettings &settings, const QString &selectedService,
    double lon, double lat, std::function<void(const QString &place)> done)
{
    return runAsync<QString>(
        WorkPool::Long, owner,
        [settings, selectedService, lon, lat](const std::atomic_bool &cancelled) {
            return resolveAddress(
                settings, selectedService, lon, lat, fetchUntilCancelled(&cancelled));
        },
        std::move(done));
}

} // namespace addresslookup

QString resolveAddress(const ServerSettings &settings, const QString &selectedService, double lon,
    double lat, const TextFetch &fetch)
{
    return addresslookup::firstPlace(
        addresslookup::listForm(settings, selectedService, lon, lat), fetch);
}

QString resolveAddress(const ServerSettings &settings, const QString &lonText,
    const QString &latText, const TextFetch &fetch)
{
    return addresslookup::firstPlace(
        addresslookup::coordinateForm(settings, lonText, latText), fetch);
}

// Every reply parser of the query service: the envelope, the login settings (and what the
// client makes of them), the post message. Bombs show up as time-outs or the memory limit.
#include "fuzzsupport.h"
#include "link/serversettings.h"
#include "link/xmlreply.h"
#include "service/addresslookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    QDomDocument doc;
    if (xmlreply::parse(bytes, &doc))
        (void)xmlreply::childText(doc, QStringLiteral("msg"));
    (void)xmlreply::postMessage(bytes);

    const xmlreply::SettingsReply reply = xmlreply::parseSettingsReply(bytes);
    ServerSettings settings;
    settings.setPlaceholders(QStringLiteral("127.0.0.1"), 30001, 7101);
    QStringList services;
    for (const auto &[name, text] : reply.settings) {
        if (name.compare(QLatin1String("getaddrurl"), Qt::CaseInsensitive) == 0)
            services << text;
        else
            settings.append(name.toLower() + u'=' + settings.replacePlaceholders(text));
    }
    for (const auto &[name, text] : reply.settings)
        (void)settings.lookupSetting(name);
    for (const QString &service : services)
        (void)fillTemplate(service, {QStringLiteral("113.1"), QStringLiteral("22.2")});
    (void)resolveAddress(
        settings, services.value(0), 113.1, 22.2, [](const QString &url) { return url.left(8); });
    (void)resolveAddress(settings, QStringLiteral("113.1"), QStringLiteral("-"),
        [](const QString &url) { return url.left(8); });
    return 0;
}

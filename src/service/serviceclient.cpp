/*
 * Composes the requests to the query service and the services beside it, sends them and hands the
 * replies to their parsers. The const methods touch no network: they join the addresses, settings
 * and credentials of m_access with the caller's values into a ServiceRequest, whose empty URL
 * marks one that could not be built. The static fetch and post methods take such a request, run it
 * through exchange() and parse the body. They use no member, so a worker needs just the request
 * and not the client.
 */
#include "service/serviceclient.h"

#include "core/gbk.h"
#include "link/httpclient.h"
#include "link/serversettings.h"

using namespace queryrequests;

ServiceClient::ServiceClient(QueryAccess access, TextCipher cipher)
    : m_access(std::move(access))
    , m_cipher(std::move(cipher))
{ }

// `parameters` starts with the query number and may carry more, as in "Q003&fid=12". It is joined
// as it stands, so callers must encode the values they put in; the credentials follow it.
QString ServiceClient::query(const QString &parameters) const
{
    return m_access.query(parameters) + m_access.credentials();
}

// Without an `updata` address the URL is empty and exchange() refuses the request. The document
// must have text, because isPost() goes by it: an empty one would be sent as a GET.
ServiceRequest ServiceClient::post(const QString &document) const
{
    return {m_access.postUrl(), document};
}

ServiceRequest ServiceClient::settings() const
{
    return {query(QStringLiteral("Q001"))};
}

// The URL has fixed text in it, so valid() is true here even without `updata`. The user and
// password go into the URL in their hex forms, while the three registration values travel in the
// document.
ServiceRequest ServiceClient::macRegistration(
    const QString &company, const QString &contact, const QString &mac) const
{
    // The registration goes to `updata`'s "_xy" variant, also when the service named no `updata`
    // (the post then fails and says why).
    return {m_access.setting(QStringLiteral("updata")) + QStringLiteral("_xy?UserName=")
            + m_access.userHex + QStringLiteral("&PassWord=") + m_access.passwordHex,
        http::recordDocument(QStringLiteral("UT001"),
            {{QStringLiteral("cname"), company}, {QStringLiteral("uname"), contact},
                {QStringLiteral("mac"), mac}})};
}

ServiceRequest ServiceClient::alarmKinds() const
{
    // An empty request makes fetchAlarmKinds() parse an empty text instead of asking the service
    // without an address or a user.
    if (m_access.serviceUrl.isEmpty() || m_access.userName.isEmpty())
        return {};
    return {query(QStringLiteral("Q013"))};
}

ServiceRequest ServiceClient::alarmTypes() const
{
    // query() builds on the plain address, so a query on the "_xy" one has to add the credentials
    // itself.
    return {m_access.xyQuery(QStringLiteral("QA013")) + m_access.credentials()};
}

ServiceRequest ServiceClient::alarmSearch(const QString &tmpl, const AlarmCriteria &c) const
{
    // The values fill the template by position: plate, start, end, user. Changing their order here
    // would put them in the wrong places of the configured URL.
    auto url = fillTemplate(tmpl,
        {urlValue(c.plate), dateTimeParam(c.start), dateTimeParam(c.end),
            urlValue(m_access.userName)});
    // A template that cannot be filled ends as an invalid request, which exchange() turns into an
    // error.
    if (!url)
        return {};
    *url += QStringLiteral("&cname=") + m_cipher.encryptToHex(c.unit);
    // overspeedOnly wins over a chosen type: with it set and typeCode "7", only "&alarmtype=100"
    // is sent. With neither, the parameter is left out.
    if (c.overspeedOnly)
        *url += QStringLiteral("&alarmtype=100");
    else if (!c.typeCode.isEmpty())
        *url += QStringLiteral("&alarmtype=") + urlValue(c.typeCode);
    return {*url};
}

ServiceRequest ServiceClient::mileage(const MileageCriteria &c) const
{
    QString url = m_access.query(QStringLiteral("Q008&car=")) + m_cipher.encryptToHex(c.plate)
        + QStringLiteral("&group=") + m_cipher.encryptToHex(c.unit) + m_access.credentials();
    // Pads a month to two decimal digits: 3 becomes "03", 11 stays "11".
    const auto twoDigits
        = [](int m) { return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')); };
    // Each mode reads its own pair of fields in the criteria and ignores the others, and `qtype`
    // names the form of range sent. A new mode needs its own case, or its URL goes out with
    // neither a range nor a `qtype`.
    switch (c.mode) {
    case MileageMode::Day:
        url += QStringLiteral("&st=") + dateParam(c.startDate) + QStringLiteral("&et=")
            + dateParam(c.endDate) + QStringLiteral("&qtype=DAY");
        break;
    case MileageMode::Period:
        url += QStringLiteral("&st=") + dateTimeParam(c.start) + QStringLiteral("&et=")
            + dateTimeParam(c.end) + QStringLiteral("&qtype=TIME");
        break;
    case MileageMode::Month:
        url += QStringLiteral("&year1=") + urlValue(c.year1) + QStringLiteral("&year2=")
            + urlValue(c.year2) + QStringLiteral("&month1=") + twoDigits(c.month1)
            + QStringLiteral("&month2=") + twoDigits(c.month2) + QStringLiteral("&qtype=MONTH");
        break;
    }
    return {url};
}

ServiceRequest ServiceClient::pictures(
    const QString &plate, const QString &unit, const QDateTime &start, const QDateTime &end) const
{
    return {m_access.query(QStringLiteral("Q007&car=")) + m_cipher.encryptToHex(plate)
        + QStringLiteral("&group=") + m_cipher.encryptToHex(unit) + m_access.credentials()
        + QStringLiteral("&st=") + dateTimeParam(start) + QStringLiteral("&et=")
        + dateTimeParam(end)};
}

ServiceRequest ServiceClient::userNames() const
{
    return {query(QStringLiteral("Q005A"))};
}

ServiceRequest ServiceClient::operationLog(
    const QDateTime &start, const QDateTime &end, const QString &user) const
{
    QString url = query(QStringLiteral("Q019")) + QStringLiteral("&startDate=")
        + dateTimeParam(start) + QStringLiteral("&endDate=") + dateTimeParam(end);
    // An empty user leaves the parameter out altogether rather than sending it without a value.
    if (!user.isEmpty())
        url += QStringLiteral("&user=") + urlValue(user);
    return {url};
}

ServiceRequest ServiceClient::driverCards(
    const QString &plate, const QDateTime &start, const QDateTime &end) const
{
    const QString tmpl = m_access.setting(QStringLiteral("qdivinfo"));
    if (tmpl.isEmpty())
        return {};
    // Both a missing setting and a template that cannot be filled come out as an empty URL, so
    // callers have a single case to check.
    return {fillTemplate(tmpl, {urlValue(plate), dateTimeParam(start), dateTimeParam(end)})
                .value_or(QString())};
}

// The plate is trimmed before urlValue, since blanks around it would otherwise be encoded as part
// of it. The two time texts are handed on without urlValue, so the caller must pass them in the
// form the URL needs.
ServiceRequest ServiceClient::trackHistory(
    const QString &plate, const QString &startText, const QString &endText) const
{
    const QString tmpl = m_access.setting(QStringLiteral("historyurl")).trimmed();
    return {
        fillTemplate(tmpl, {urlValue(plate.trimmed()), startText, endText}).value_or(QString())};
}

ServiceRequest ServiceClient::vehicleRead(const QString &vehicleId) const
{
    return {m_access.xyQuery(QStringLiteral("Q004&fid=")) + urlValue(vehicleId)
        + m_access.credentials()};
}

ServiceRequest ServiceClient::unitRead(const QString &unitId) const
{
    return {query(QStringLiteral("Q003&fid=") + urlValue(unitId))};
}

ServiceRequest ServiceClient::userList() const
{
    return {query(QStringLiteral("Q005"))};
}

ServiceRequest ServiceClient::userVehicles(const QString &accountId) const
{
    return {query(QStringLiteral("Q006&key=") + urlValue(accountId))};
}

// An id of 0 gives a document without `fid`; an id of 12 names the record by it.
ServiceRequest ServiceClient::vehicleSave(int id, const records::Fields &fields) const
{
    return post(records::vehicleSaveDocument(id, fields));
}

ServiceRequest ServiceClient::unitSave(int id, const records::Fields &fields) const
{
    return post(records::companySaveDocument(id, fields));
}

ServiceRequest ServiceClient::userSave(const records::UserRecord &user) const
{
    return post(records::userSaveDocument(user));
}

// The caller picks the kind of record through `type`, "U005" or "U006"; the id means nothing
// without the matching type.
ServiceRequest ServiceClient::recordDelete(const QString &type, int id) const
{
    return post(records::deleteDocument(type, id));
}

ServiceRequest ServiceClient::fences() const
{
    return {query(QStringLiteral("Q022"))};
}

ServiceRequest ServiceClient::fenceSave(const FenceRecord &record, const QString &speedTime) const
{
    return post(fence::u021Document(record, speedTime));
}

ServiceRequest ServiceClient::fenceDelete(int areaid) const
{
    return post(fence::u022Document(areaid));
}

ServiceRequest ServiceClient::markerSave(int fid, const QString &name, const QString &point) const
{
    return post(fence::ut003Document(fid, name, point));
}

// The city is turned into GBK before the percent-encoding, which works on bytes: 北京 goes out as
// "%B1%B1%BE%A9", not as its longer UTF-8 form. The host is used as given, and no credentials are
// sent.
ServiceRequest ServiceClient::weather(const QString &host, const QString &city)
{
    return {QStringLiteral("http://") + host
        + QStringLiteral("/iframe/index/w_cl.php?code=js&city=")
        + QString::fromLatin1(gbk::encode(city).toPercentEncoding())};
}

ServiceRequest ServiceClient::versionCheck(const QString &folderUrl)
{
    return {folderUrl + QStringLiteral("/checkver.txt")};
}

http::Result ServiceClient::exchange(
    const ServiceRequest &request, const std::atomic_bool *cancelled)
{
    if (!request.valid()) {
        http::Result result;
        result.error = QStringLiteral("no address for this request");
        return result;
    }
    // The document becomes GBK bytes first, because the form encoding has to escape the bytes that
    // are sent.
    if (request.isPost())
        return http::post(
            request.url, http::formEncodeDocument(gbk::encode(request.document)), cancelled);
    return http::get(request.url, cancelled);
}

// The error of the exchange is dropped here, so a caller that must tell a failure from an empty
// reply has to use exchange() itself.
QString ServiceClient::fetchText(const ServiceRequest &request, const std::atomic_bool *cancelled)
{
    return gbk::decode(exchange(request, cancelled).body);
}

QStringList ServiceClient::fetchAlarmKinds(
    const ServiceRequest &kinds, const std::atomic_bool *cancelled)
{
    return parseAlarmKinds(fetchText(kinds, cancelled));
}

QList<AlarmType> ServiceClient::fetchAlarmTypes(
    const ServiceRequest &types, const std::atomic_bool *cancelled)
{
    return parseAlarmTypes(fetchText(types, cancelled));
}

QStringList ServiceClient::fetchUserNames(
    const ServiceRequest &names, const std::atomic_bool *cancelled)
{
    return parseUserNames(fetchText(names, cancelled));
}

// The parser gets the undecoded bytes and has to deal with their encoding. The same cancel flag
// serves the transfer and the parsing, and `parse` must not be null.
listreply::List ServiceClient::fetchList(const ServiceRequest &request, ListParser parse,
    const std::atomic_bool *cancelled, QByteArray *received)
{
    const QByteArray bytes = exchange(request, cancelled).body;
    // Filled before parsing, so the caller has the bytes even when the parser stops early or finds
    // no rows.
    if (received)
        *received = bytes;
    return parse(bytes, cancelled);
}

QList<FenceRecord> ServiceClient::fetchFences(
    const ServiceRequest &fences, const std::atomic_bool *cancelled)
{
    return fence::parseFenceList(exchange(fences, cancelled).body);
}

fence::PostReply ServiceClient::postFence(
    const ServiceRequest &post, const std::atomic_bool *cancelled)
{
    const http::Result r = exchange(post, cancelled);
    // A default reply stands for a post without an answer; unlike postRecord(), the reason is not
    // passed on.
    return r.ok ? fence::parsePostReply(r.body) : fence::PostReply {};
}

// `recordElement` must fit the request: "CarInfo" for vehicleRead(), "CompanyInfo" for unitRead().
records::RecordRead ServiceClient::fetchRecord(
    const ServiceRequest &read, const QString &recordElement, const std::atomic_bool *cancelled)
{
    return records::parseRecordRead(exchange(read, cancelled).body, recordElement);
}

QList<records::Fields> ServiceClient::fetchUsers(
    const ServiceRequest &users, const std::atomic_bool *cancelled)
{
    return records::parseUserList(exchange(users, cancelled).body);
}

QStringList ServiceClient::fetchIdList(const ServiceRequest &ids, const std::atomic_bool *cancelled)
{
    return records::parseIdList(fetchText(ids, cancelled));
}

records::PostReply ServiceClient::postRecord(
    const ServiceRequest &post, const std::atomic_bool *cancelled)
{
    const http::Result r = exchange(post, cancelled);
    // resultCode stays empty in this reply, so success() is false and transportError tells this
    // case from a refusal by the service.
    if (!r.ok) {
        records::PostReply reply;
        reply.transportError = r.error;
        return reply;
    }
    return records::parsePostReply(r.body);
}

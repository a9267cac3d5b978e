#pragma once
// Every request the program makes of the query service and the services beside it: the URL with
// the credentials, and for a post its document; and the exchange that sends one and reads its
// reply. What the service expects and answers on the wire is here and nowhere else: windows and
// features say what they want, get a ServiceRequest back and hand it to a fetch or post below.
#include "core/textcipher.h"
#include "link/httpclient.h"
#include "service/fencedocuments.h"
#include "service/listreply.h"
#include "service/queryaccess.h"
#include "service/queryrequests.h"
#include "service/recorddocuments.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

struct ServiceRequest
{
    ServiceRequest() = default;
    ServiceRequest(QString url, QString document = {})
        : url(std::move(url))
        , document(std::move(document))
    { }
    QString url; // empty: the request cannot be made (the setting it needs is missing or unusable)
    QString document; // a post's XML document; empty for a GET
    bool valid() const { return !url.isEmpty(); }
    bool isPost() const { return !document.isEmpty(); }
    bool operator==(const ServiceRequest &) const = default;
};

Q_DECLARE_METATYPE(ServiceRequest)

class ServiceClient
{
public:
    ServiceClient() = default;
    ServiceClient(QueryAccess access, TextCipher cipher);

    const QueryAccess &access() const { return m_access; }
    const TextCipher &cipher() const { return m_cipher; }
    // Posts need the `updata` address of the settings.
    bool canPost() const { return !m_access.postUrl().isEmpty(); }

    // Login and settings.
    ServiceRequest settings() const; // Q001
    // "UT001" on `updata`'s "_xy" variant: the machine's registration.
    ServiceRequest macRegistration(
        const QString &company, const QString &contact, const QString &mac) const;

    // Alarms.
    ServiceRequest alarmKinds() const; // Q013, the options page's alarm kinds
    ServiceRequest alarmTypes() const; // QA013, the alarm query's type list
    // `StatAlarmURL` filled with plate, start, end and user, then unit and type.
    ServiceRequest alarmSearch(const QString &tmpl, const queryrequests::AlarmCriteria &c) const;

    // History.
    ServiceRequest mileage(const queryrequests::MileageCriteria &c) const; // Q008
    ServiceRequest pictures(const QString &plate, const QString &unit, const QDateTime &start,
        const QDateTime &end) const; // Q007
    ServiceRequest userNames() const; // Q005A
    ServiceRequest operationLog(
        const QDateTime &start, const QDateTime &end, const QString &user) const; // Q019
    // `qdivinfo` filled with plate, start and end.
    ServiceRequest driverCards(
        const QString &plate, const QDateTime &start, const QDateTime &end) const;
    // `historyurl` filled with the plate and the two time texts. The plate goes out as urlValue
    // gives it, so that no character of it can change the URL's structure.
    ServiceRequest trackHistory(
        const QString &plate, const QString &startText, const QString &endText) const;

    // Records.
    ServiceRequest vehicleRead(const QString &vehicleId) const; // Q004, "_xy"
    ServiceRequest unitRead(const QString &unitId) const; // Q003
    ServiceRequest userList() const; // Q005
    ServiceRequest userVehicles(const QString &accountId) const; // Q006
    ServiceRequest vehicleSave(int id, const records::Fields &fields) const; // U002
    ServiceRequest unitSave(int id, const records::Fields &fields) const; // U001
    ServiceRequest userSave(const records::UserRecord &user) const; // U003
    ServiceRequest recordDelete(const QString &type, int id) const; // U005, U006

    // Fences and markers.
    ServiceRequest fences() const; // Q022
    ServiceRequest fenceSave(const FenceRecord &record, const QString &speedTime) const; // U021
    ServiceRequest fenceDelete(int areaid) const; // U022
    ServiceRequest markerSave(int fid, const QString &name, const QString &point) const; // UT003

    // Beside the query service.
    // The city's GBK bytes are percent-encoded: no city name can change the shape of the query.
    static ServiceRequest weather(const QString &host, const QString &city);
    static ServiceRequest versionCheck(const QString &folderUrl); // "checkver.txt"

    // Sending and reading. Each call blocks until the reply is read, so it belongs on a worker
    // (runAsync), and is aborted soon after *cancelled turns true. An invalid request fails at
    // once without touching the network.

    // The request as it is: a GET, or for a post its document sent GBK and form-encoded.
    static http::Result exchange(
        const ServiceRequest &request, const std::atomic_bool *cancelled = nullptr);
    // The body as GBK text; empty on any failure.
    static QString fetchText(
        const ServiceRequest &request, const std::atomic_bool *cancelled = nullptr);
    // alarmKinds(): the kinds, none when the service gave none.
    static QStringList fetchAlarmKinds(
        const ServiceRequest &kinds, const std::atomic_bool *cancelled = nullptr);
    // alarmTypes(): the code and name of each type.
    static QList<queryrequests::AlarmType> fetchAlarmTypes(
        const ServiceRequest &types, const std::atomic_bool *cancelled = nullptr);
    // userNames(): the names.
    static QStringList fetchUserNames(
        const ServiceRequest &names, const std::atomic_bool *cancelled = nullptr);
    // A list query (alarmSearch, mileage, pictures, operationLog, driverCards) read by its parser
    // (service/historyreplies); `received`, when given, gets the reply's bytes as they came.
    using ListParser = listreply::List (*)(const QByteArray &, const std::atomic_bool *);
    static listreply::List fetchList(const ServiceRequest &request, ListParser parse,
        const std::atomic_bool *cancelled = nullptr, QByteArray *received = nullptr);
    // fences(): no rows on any failure.
    static QList<FenceRecord> fetchFences(
        const ServiceRequest &fences, const std::atomic_bool *cancelled = nullptr);
    // fenceSave(), fenceDelete() or markerSave(): not ok when it got no answer.
    static fence::PostReply postFence(
        const ServiceRequest &post, const std::atomic_bool *cancelled = nullptr);
    // vehicleRead() or unitRead(): the record under `recordElement`.
    static records::RecordRead fetchRecord(const ServiceRequest &read, const QString &recordElement,
        const std::atomic_bool *cancelled = nullptr);
    // userList(): the accounts.
    static QList<records::Fields> fetchUsers(
        const ServiceRequest &users, const std::atomic_bool *cancelled = nullptr);
    // userVehicles(): the vehicle ids.
    static QStringList fetchIdList(
        const ServiceRequest &ids, const std::atomic_bool *cancelled = nullptr);
    // A record post (vehicleSave() ... recordDelete()); `transportError` when it got no answer.
    static records::PostReply postRecord(
        const ServiceRequest &post, const std::atomic_bool *cancelled = nullptr);

private:
    QString query(const QString &parameters) const; // "?QueryNum=" and the credentials
    ServiceRequest post(const QString &document) const; // on `updata`

    QueryAccess m_access;
    TextCipher m_cipher;
};

#pragma once
// Request URLs of the history queries and the record reads. Values the operator typed go out as
// percent-encoded GBK bytes: the service decodes them to the very bytes it expects, and no typed
// "&", "#", "=" or blank can add a parameter or cut the URL short.
#include "queries/queryaccess.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace queryrequests {

// Operator text as one URL value: printable ASCII stays, every other byte of its GBK form and
// "%", "&", "#", "+", "=", "?" become "%XX". Encrypted hex texts pass unchanged.
QString urlValue(const QString &text);
// "yyyy-mm-dd%20hh:mm:ss" and "yyyy-mm-dd".
QString dateTimeParam(const QDateTime &dateTime);
QString dateParam(const QDate &date);

// Start and end instants from a date picker and the time-of-day of its time picker.
QDateTime combine(const QDate &date, const QTime &time);
// The 31-day rule of the alarm and picture windows: empty when the range passes, else the
// message to show ("抱歉！结束时间不能小于开始时间！" or `tooLong`).
QString rangeMessage(const QDateTime &start, const QDateTime &end, const QString &tooLong);

// "QA013" on the "_xy" variant: alarm types, and their reply (code=name per line).
QString alarmTypesUrl(const QueryAccess &access);
struct AlarmType
{
    QString code;
    QString name;
};
QList<AlarmType> parseAlarmTypes(const QString &reply);

// `StatAlarmURL` filled with (plate, start, end, user) and the unit and type parameters. No
// value when the template cannot take four arguments.
struct AlarmCriteria
{
    QString plate; // trimmed by the caller
    QString unit;
    QDateTime start;
    QDateTime end;
    bool overspeedOnly = false;
    QString typeCode; // empty: "全部类型"
};
std::optional<QString> alarmUrl(const QueryAccess &access, const QString &tmpl,
    const AlarmCriteria &c, const TextCipher &cipher);

enum class MileageMode { Day, Month, Period };
struct MileageCriteria
{
    QString plate;
    QString unit;
    MileageMode mode = MileageMode::Month;
    QDate startDate, endDate; // day mode
    QDateTime start, end; // period mode
    QString year1, year2; // month mode, trimmed box texts
    int month1 = 1, month2 = 1; // 1..12
};
// The day mode's own range check (dates only); empty when it passes.
QString mileageRangeMessage(const MileageCriteria &c);
QString mileageUrl(const QueryAccess &access, const MileageCriteria &c, const TextCipher &cipher);

QString pictureUrl(const QueryAccess &access, const QString &plate, const QString &unit,
    const QDateTime &start, const QDateTime &end, const TextCipher &cipher);
QString userNamesUrl(const QueryAccess &access); // Q005A
QStringList parseUserNames(const QString &reply);
QString operationLogUrl(
    const QueryAccess &access, const QDateTime &start, const QDateTime &end, const QString &user);
// `qdivinfo` filled with (plate, start, end); empty when the template is empty or unusable.
QString driverCardUrl(
    const QString &tmpl, const QString &plate, const QDateTime &start, const QDateTime &end);

QString vehicleReadUrl(const QueryAccess &access, const QString &vehicleId); // Q004, "_xy"
QString companyReadUrl(const QueryAccess &access, const QString &unitId); // Q003
QString userListUrl(const QueryAccess &access); // Q005
QString userVehiclesUrl(const QueryAccess &access, const QString &accountId); // Q006

} // namespace queryrequests

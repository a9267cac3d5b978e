#pragma once
// The parts of the query URLs (ServiceClient puts them together), the search criteria and the
// small text replies. Values the operator typed go out as their GBK bytes, as the service reads
// them; only the characters that would change the URL's structure are percent-encoded, so that
// no typed "&", "#", "=" or blank can add a parameter or cut the URL short.
#include "service/queryaccess.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace queryrequests {

// Operator text as one URL value: blanks, control characters and "%", "&", "#", "+", "=", "?"
// become "%XX"; every other character stays (http::wireUrl sends it as its GBK bytes). A
// character GBK cannot hold becomes "%3F". Encrypted hex texts pass unchanged.
QString urlValue(const QString &text);
// "yyyy-mm-dd%20hh:mm:ss" and "yyyy-mm-dd".
QString dateTimeParam(const QDateTime &dateTime);
QString dateParam(const QDate &date);

// Start and end instants from a date picker and the time-of-day of its time picker.
QDateTime combine(const QDate &date, const QTime &time);
// The 31-day rule of the alarm and picture windows: empty when the range passes, else the
// message to show ("抱歉！结束时间不能小于开始时间！" or `tooLong`).
QString rangeMessage(const QDateTime &start, const QDateTime &end, const QString &tooLong);

struct AlarmType
{
    QString code;
    QString name;
};
// The QA013 reply: code=name per line.
QList<AlarmType> parseAlarmTypes(const QString &reply);

struct AlarmCriteria
{
    QString plate; // trimmed by the caller
    QString unit;
    QDateTime start;
    QDateTime end;
    bool overspeedOnly = false;
    QString typeCode; // empty: "全部类型"
};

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

// The Q013 reply: one alarm kind per line, trimmed; blank lines left out.
QStringList parseAlarmKinds(const QString &reply);

// The Q005A reply: names separated by commas.
QStringList parseUserNames(const QString &reply);

} // namespace queryrequests

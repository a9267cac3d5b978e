/*
 * Builds the request URLs of the history queries and record reads, and parses two of the
 * plain-text replies. Typed values pass through urlValue and dates through the two date helpers,
 * while the plate and unit of the mileage and picture queries go out as encrypted hex. The range
 * checks stand apart: they return a message, and the URL builders do not call them.
 */
#include "queries/queryrequests.h"

#include "core/gbk.h"
#include "core/textcipher.h"

namespace queryrequests {

// Works on the GBK bytes, not on the characters, so a two-byte character can give two escapes.
// "A&B" becomes "A%26B", and a byte 0xC4 becomes "%C4" (high half 12, low half 4).
QString urlValue(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    for (const char c : gbk::encode(text)) {
        // Where char is signed, a byte above 0x7f would be negative and the shift below would
        // index before the start of hex.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || u == '%' || u == '&' || u == '#' || u == '+' || u == '='
            || u == '?') {
            out += u'%';
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 15]);
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

QString dateTimeParam(const QDateTime &dateTime)
{
    // The blank is already escaped here, so the result must not pass through urlValue, which would
    // turn its "%" into "%25".
    return dateTime.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("%20")
        + dateTime.toString(QStringLiteral("HH:mm:ss"));
}

QString dateParam(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime combine(const QDate &date, const QTime &time)
{
    // Rebuilding the time from hour, minute and second drops the milliseconds of the picker's
    // value.
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second()));
}

QString rangeMessage(const QDateTime &start, const QDateTime &end, const QString &tooLong)
{
    // Compared as wall-clock times: a month is 31 calendar days whatever the clock change did.
    const qint64 secs = QDateTime(start.date(), start.time(), Qt::UTC)
                            .secsTo(QDateTime(end.date(), end.time(), Qt::UTC));
    // Exactly 31 days, 2,678,400 seconds, still pass; one second more gives tooLong. Equal start
    // and end pass as well.
    if (secs > 31LL * 86400)
        return tooLong;
    if (secs < 0)
        return QStringLiteral("抱歉！结束时间不能小于开始时间！");
    return {};
}

QString alarmTypesUrl(const QueryAccess &access)
{
    return access.xyQuery(QStringLiteral("QA013")) + access.credentials();
}

QList<AlarmType> parseAlarmTypes(const QString &reply)
{
    QList<AlarmType> out;
    const QString text = reply.trimmed();
    if (text.isEmpty())
        return out;
    for (QString line : text.split(u'\n')) {
        // The trim above reaches only the two ends of the reply, so with CR LF line ends each
        // inner line still carries its CR.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Splits at the first "=", so "5=a=b" gives code "5" and name "a=b". A line without "="
        // becomes a name with an empty code.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            out.append({QString(), line});
        else
            out.append({line.left(eq), line.mid(eq + 1)});
    }
    return out;
}

std::optional<QString> alarmUrl(const QueryAccess &access, const QString &tmpl,
    const AlarmCriteria &c, const TextCipher &cipher)
{
    // The order of these values is the order in which the template takes its arguments.
    auto url = fillTemplate(tmpl,
        {urlValue(c.plate), dateTimeParam(c.start), dateTimeParam(c.end),
            urlValue(access.userName)});
    if (!url)
        return std::nullopt;
    *url += QStringLiteral("&cname=") + cipher.encryptToHex(c.unit);
    // The overspeed choice wins: with both set, typeCode is ignored. With neither set no alarmtype
    // goes out.
    if (c.overspeedOnly)
        *url += QStringLiteral("&alarmtype=100");
    else if (!c.typeCode.isEmpty())
        *url += QStringLiteral("&alarmtype=") + urlValue(c.typeCode);
    return url;
}

QString mileageRangeMessage(const MileageCriteria &c)
{
    // Month and period criteria pass unchecked here.
    if (c.mode != MileageMode::Day)
        return {};
    const qint64 days = c.startDate.daysTo(c.endDate);
    // 1 January to 1 February is 31 days and passes; 2 February is refused.
    if (days > 31)
        return QStringLiteral("抱歉！最多可查询一个月数据！");
    if (days < 0)
        return QStringLiteral("抱歉！结束时间不能小于开始时间！");
    return {};
}

QString mileageUrl(const QueryAccess &access, const MileageCriteria &c, const TextCipher &cipher)
{
    QString url = access.query(QStringLiteral("Q008&car=")) + cipher.encryptToHex(c.plate)
        + QStringLiteral("&group=") + cipher.encryptToHex(c.unit) + access.credentials();
    // Pads to two digits: 3 gives "03", 12 stays "12".
    const auto twoDigits
        = [](int m) { return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')); };
    // Each mode sends its own range parameters, and qtype names the mode; the fields of the other
    // modes are not read.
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
    return url;
}

QString pictureUrl(const QueryAccess &access, const QString &plate, const QString &unit,
    const QDateTime &start, const QDateTime &end, const TextCipher &cipher)
{
    return access.query(QStringLiteral("Q007&car=")) + cipher.encryptToHex(plate)
        + QStringLiteral("&group=") + cipher.encryptToHex(unit) + access.credentials()
        + QStringLiteral("&st=") + dateTimeParam(start) + QStringLiteral("&et=")
        + dateTimeParam(end);
}

QString userNamesUrl(const QueryAccess &access)
{
    return access.query(QStringLiteral("Q005A")) + access.credentials();
}

// Blank names are dropped, so "a, b,," gives "a" and "b", and an empty reply gives an empty list
// rather than one empty name.
QStringList parseUserNames(const QString &reply)
{
    QStringList out;
    for (const QString &name : reply.split(u',')) {
        const QString n = name.trimmed();
        if (!n.isEmpty())
            out.append(n);
    }
    return out;
}

QString operationLogUrl(
    const QueryAccess &access, const QDateTime &start, const QDateTime &end, const QString &user)
{
    QString url = access.query(QStringLiteral("Q019")) + access.credentials()
        + QStringLiteral("&startDate=") + dateTimeParam(start) + QStringLiteral("&endDate=")
        + dateTimeParam(end);
    // An empty user leaves the parameter out instead of sending it without a value.
    if (!user.isEmpty())
        url += QStringLiteral("&user=") + urlValue(user);
    return url;
}

QString driverCardUrl(
    const QString &tmpl, const QString &plate, const QDateTime &start, const QDateTime &end)
{
    if (tmpl.isEmpty())
        return {};
    // A template that cannot be filled gives the same empty text as an empty template, so callers
    // have one case to test.
    return fillTemplate(tmpl, {urlValue(plate), dateTimeParam(start), dateTimeParam(end)})
        .value_or(QString());
}

QString vehicleReadUrl(const QueryAccess &access, const QString &vehicleId)
{
    return access.xyQuery(QStringLiteral("Q004&fid=")) + urlValue(vehicleId) + access.credentials();
}

QString companyReadUrl(const QueryAccess &access, const QString &unitId)
{
    return access.query(QStringLiteral("Q003&fid=")) + urlValue(unitId) + access.credentials();
}

QString userListUrl(const QueryAccess &access)
{
    return access.query(QStringLiteral("Q005")) + access.credentials();
}

QString userVehiclesUrl(const QueryAccess &access, const QString &accountId)
{
    return access.query(QStringLiteral("Q006&key=")) + urlValue(accountId) + access.credentials();
}

} // namespace queryrequests

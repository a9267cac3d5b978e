/*
 * Prepares values for the query URLs, checks the chosen date ranges and splits the small text
 * replies. The functions depend on their arguments alone. The range checks return the message to
 * show, where empty means the range passes.
 */
#include "service/queryrequests.h"

#include "core/gbk.h"
#include "core/textcipher.h"

namespace queryrequests {

QString urlValue(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    // Through GBK and back: a character GBK lacks goes out as the "?" it becomes on the wire,
    // escaped like a typed one.
    const QString sendable = gbk::decode(gbk::encode(text));
    QString out;
    out.reserve(sendable.size());
    for (const QChar c : sendable) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7f || u == '%' || u == '&' || u == '#' || u == '+' || u == '='
            || u == '?') {
            // Only characters up to 0x7f get here, so two hex digits are enough: "&" is 0x26 and
            // becomes "%26". As "%" is escaped too, a value must pass through once only, or "%26"
            // turns into "%2526".
            out += u'%';
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 15]);
        } else {
            out += c;
        }
    }
    return out;
}

QString dateTimeParam(const QDateTime &dateTime)
{
    // The blank is already escaped here, so the result must not go through urlValue.
    return dateTime.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("%20")
        + dateTime.toString(QStringLiteral("HH:mm:ss"));
}

QString dateParam(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime combine(const QDate &date, const QTime &time)
{
    // Milliseconds are dropped, so that both ends of a range lie on whole seconds.
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second()));
}

QString rangeMessage(const QDateTime &start, const QDateTime &end, const QString &tooLong)
{
    // Compared as wall-clock times: a month is 31 calendar days whatever the clock change did.
    const qint64 secs = QDateTime(start.date(), start.time(), Qt::UTC)
                            .secsTo(QDateTime(end.date(), end.time(), Qt::UTC));
    // Exactly 31 days, 2678400 seconds, still pass and one second more does not. Equal start and
    // end pass as well.
    if (secs > 31LL * 86400)
        return tooLong;
    if (secs < 0)
        return QStringLiteral("抱歉！结束时间不能小于开始时间！");
    return {};
}

QList<AlarmType> parseAlarmTypes(const QString &reply)
{
    QList<AlarmType> out;
    const QString text = reply.trimmed();
    if (text.isEmpty())
        return out;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the first "=" splits: "3=a=b" gives code "3" and name "a=b". A line without one
        // becomes a name with an empty code.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            out.append({QString(), line});
        else
            out.append({line.left(eq), line.mid(eq + 1)});
    }
    return out;
}

QString mileageRangeMessage(const MileageCriteria &c)
{
    if (c.mode != MileageMode::Day)
        return {};
    // Counts the days between the dates: 1 January to 1 February is 31 and passes, 2 February is
    // 32 and does not. The same day twice gives 0 and passes.
    const qint64 days = c.startDate.daysTo(c.endDate);
    if (days > 31)
        return QStringLiteral("抱歉！最多可查询一个月数据！");
    if (days < 0)
        return QStringLiteral("抱歉！结束时间不能小于开始时间！");
    return {};
}

QStringList parseAlarmKinds(const QString &reply)
{
    QStringList out;
    for (const QString &line : reply.trimmed().split(u'\n')) {
        // An empty reply still splits into one empty line, which is dropped here; trimming also
        // removes a "\r" at the line's end.
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    }
    return out;
}

QStringList parseUserNames(const QString &reply)
{
    QStringList out;
    for (const QString &name : reply.split(u',')) {
        const QString n = name.trimmed();
        // Doubled or trailing commas add no name: "a,,b," gives a and b. Order and duplicates are
        // kept.
        if (!n.isEmpty())
            out.append(n);
    }
    return out;
}

} // namespace queryrequests

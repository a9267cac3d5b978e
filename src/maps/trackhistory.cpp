#include "maps/trackhistory.h"

#include "core/gbk.h"
#include "link/serversettings.h"
#include "link/xmlreply.h"

#include <QXmlStreamReader>
#include <charconv>
#include <cmath>

namespace trackhistory {

SpanCheck checkSpan(const QDateTime &start, const QDateTime &end)
{
    if (end < start)
        return SpanCheck::EndBeforeStart;
    if (start.secsTo(end) > 10LL * 24 * 3600)
        return SpanCheck::TooLong;
    return SpanCheck::Ok;
}

QString spanMessage(SpanCheck check)
{
    switch (check) {
    case SpanCheck::TooLong:
        return QStringLiteral("抱歉！最多可查询十天数据！");
    case SpanCheck::EndBeforeStart:
        return QStringLiteral("抱歉！结束时间不能小于开始时间！");
    case SpanCheck::Ok:
        break;
    }
    return {};
}

TimeTexts timeTexts(const QDateTime &start, const QDateTime &end)
{
    const QString sd = start.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString ed = end.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (start == end)
        return {sd + QStringLiteral("%2000:00:00"), ed + QStringLiteral("%2023:59:00")};
    return {sd + QStringLiteral("%20") + start.time().toString(QStringLiteral("hh:mm:ss")),
        ed + QStringLiteral("%20") + end.time().toString(QStringLiteral("hh:mm:ss"))};
}

namespace {
    // The fields of a point, by the tag of its element.
    enum Field { Plate, Time, Speed, Direction, Mileage, Acc, Lon, Lat, Alarm, FieldCount };

    int fieldOf(QStringView tag)
    {
        static const QString tags[FieldCount]
            = {QStringLiteral("车牌号"), QStringLiteral("GPS时间"), QStringLiteral("速度"),
                QStringLiteral("方向"), QStringLiteral("里程"), QStringLiteral("ACC状态"),
                QStringLiteral("东经"), QStringLiteral("北纬"), QStringLiteral("警情")};
        for (int i = 0; i < FieldCount; ++i) {
            if (tag == tags[i])
                return i;
        }
        return -1;
    }

    double number(const QString &text)
    {
        // The plain decimals the service sends are read here: QString::toDouble's general
        // reading took a good part of a long track's time. Anything else goes to it.
        const QStringView s = QStringView(text).trimmed();
        char plain[32];
        bool digits = false, ok = s.size() < qsizetype(sizeof plain);
        for (qsizetype i = 0, dots = 0; ok && i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            digits = digits || (c >= u'0' && c <= u'9');
            dots += c == u'.';
            ok = (c >= u'0' && c <= u'9') || (c == u'.' && dots == 1) || (c == u'-' && i == 0);
            plain[i] = char(c);
        }
        double v = 0;
        if (ok && digits) {
            const auto [end, error] = std::from_chars(plain, plain + s.size(), v);
            ok = error == std::errc() && end == plain + s.size();
        }
        if (!ok || !digits)
            v = s.toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    }

    // Two digits at `at` of `s`, or -1.
    int twoDigits(QStringView s, int at)
    {
        const char16_t a = s[at].unicode(), b = s[at + 1].unicode();
        return a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9' ? (a - u'0') * 10 + (b - u'0') : -1;
    }

    QDateTime dateTime(const QString &t)
    {
        const QString s = t.trimmed();
        // The form the service sends, read directly: a format string is parsed anew each call,
        // which made up much of a long track's reading.
        if (s.size() == 19 && s[4] == u'-' && s[7] == u'-' && s[10] == u' ' && s[13] == u':'
            && s[16] == u':') {
            const int y1 = twoDigits(s, 0), y2 = twoDigits(s, 2);
            const int mo = twoDigits(s, 5), d = twoDigits(s, 8), h = twoDigits(s, 11),
                      mi = twoDigits(s, 14), se = twoDigits(s, 17);
            if (y1 >= 0 && y2 >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && se >= 0) {
                const QDate date(y1 * 100 + y2, mo, d);
                const QTime time(h, mi, se);
                if (date.isValid() && time.isValid())
                    return QDateTime(date, time);
            }
        }
        for (const char *f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd h:mm:ss", "yyyy/M/d h:mm:ss",
                 "yyyy-MM-ddThh:mm:ss"}) {
            const QDateTime d = QDateTime::fromString(s, QString::fromLatin1(f));
            if (d.isValid())
                return d;
        }
        return {};
    }

    // An element's text as the DOM gives it: all the text below it, none when only blanks.
    QString elementText(QXmlStreamReader &xml)
    {
        QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        return t.trimmed().isEmpty() ? QString() : t;
    }
} // namespace

// Read as a stream: a ten days' track is hundreds of thousands of elements, which a DOM holds
// all at once. The fields are taken as the DOM reading took them: the first element of each
// name below the item, and the whole reply must be well-formed.
ParsedTrack parseReply(const QByteArray &bytes)
{
    ParsedTrack track;
    QXmlStreamReader xml;
    if (!xmlreply::openStream(bytes, &xml) || !xml.readNextStartElement()
        || xml.qualifiedName().compare(QLatin1String("Root"), Qt::CaseInsensitive) != 0
        || !xml.readNextStartElement()
        || xml.qualifiedName().compare(QLatin1String("carPosition"), Qt::CaseInsensitive) != 0)
        return track;
    QString plate;
    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() != QLatin1String("item")) {
            xml.skipCurrentElement();
            continue;
        }
        QString texts[FieldCount];
        bool seen[FieldCount] = {};
        while (xml.readNextStartElement()) {
            const int f = fieldOf(xml.qualifiedName());
            if (f < 0 || seen[f]) {
                xml.skipCurrentElement();
                continue;
            }
            seen[f] = true;
            texts[f] = elementText(xml);
        }
        VehicleRecord p;
        // One vehicle's track: its plate shared by all points rather than copied to each.
        if (texts[Plate] != plate)
            plate = texts[Plate];
        p.plate = plate;
        p.reportTime = dateTime(texts[Time]);
        p.speed = number(texts[Speed]);
        p.direction = texts[Direction];
        p.mileage = texts[Mileage];
        p.state = texts[Acc];
        p.lon = number(texts[Lon]);
        p.lat = number(texts[Lat]);
        // Out-of-range positions are kept as rows but never drawn (the map skips (0, 0)).
        if (std::abs(p.lon) > 180 || std::abs(p.lat) > 90)
            p.lon = p.lat = 0;
        p.alarm = texts[Alarm] == QLatin1String("0") ? QString() : texts[Alarm];
        track.points.push_back(std::move(p));
    }
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return {};
    track.document = true;
    return track;
}

QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

int TrackReplay::start()
{
    m_current = (m_points && !m_points->empty()) ? 0 : -1;
    return m_current;
}

TrackReplay::Step TrackReplay::step(bool baidu)
{
    Step s;
    if (!m_points || m_current < 0 || m_current >= int(m_points->size()) - 1) {
        s.finished = true;
        return s;
    }
    const auto &pts = *m_points;
    int next = m_current + 1;
    // Stops are skipped: while both ends stand still the next point moves on.
    while (pts[m_current].speed < 2.0 && pts[next].speed < 2.0) {
        ++next;
        if (next >= int(pts.size())) {
            s.finished = true;
            s.finishedBox = true;
            return s;
        }
    }
    const VehicleRecord &a = pts[m_current];
    const VehicleRecord &b = pts[next];
    if (a.speed > 2.0 || b.speed > 0) {
        if (a.lon > 0 && a.lat > 0 && b.lon > 0 && b.lat > 0 && !baidu) {
            s.segment = true;
            s.from = m_current;
        }
        s.point = next;
    }
    m_current = next;
    return s;
}

} // namespace trackhistory

#include "maps/trackhistory.h"

#include "core/gbk.h"
#include "link/serversettings.h"
#include "link/xmlreply.h"

#include <QDomElement>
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
    QString text(const QDomElement &item, const QString &name)
    {
        return item.firstChildElement(name).text();
    }

    double number(const QDomElement &item, const QString &name)
    {
        bool ok = false;
        const double v = text(item, name).trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    }

    QDateTime dateTime(const QString &t)
    {
        const QString s = t.trimmed();
        for (const char *f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd h:mm:ss", "yyyy/M/d h:mm:ss",
                 "yyyy-MM-ddThh:mm:ss"}) {
            const QDateTime d = QDateTime::fromString(s, QString::fromLatin1(f));
            if (d.isValid())
                return d;
        }
        return {};
    }
} // namespace

ParsedTrack parseReply(const QByteArray &bytes)
{
    ParsedTrack track;
    QDomDocument doc;
    if (!xmlreply::parse(bytes, &doc))
        return track;
    const QDomElement root = doc.documentElement();
    if (root.tagName().compare(QLatin1String("Root"), Qt::CaseInsensitive) != 0)
        return track;
    const QDomElement set = root.firstChildElement();
    if (set.tagName().compare(QLatin1String("carPosition"), Qt::CaseInsensitive) != 0)
        return track;
    track.document = true;
    for (QDomElement item = set.firstChildElement(QStringLiteral("item")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("item"))) {
        VehicleRecord p;
        p.plate = text(item, QStringLiteral("车牌号"));
        p.reportTime = dateTime(text(item, QStringLiteral("GPS时间")));
        p.speed = number(item, QStringLiteral("速度"));
        p.direction = text(item, QStringLiteral("方向"));
        p.mileage = text(item, QStringLiteral("里程"));
        p.state = text(item, QStringLiteral("ACC状态"));
        p.lon = number(item, QStringLiteral("东经"));
        p.lat = number(item, QStringLiteral("北纬"));
        // Out-of-range positions are kept as rows but never drawn (the map skips (0, 0)).
        if (std::abs(p.lon) > 180 || std::abs(p.lat) > 90)
            p.lon = p.lat = 0;
        const QString alarm = text(item, QStringLiteral("警情"));
        p.alarm = alarm == QLatin1String("0") ? QString() : alarm;
        track.points.push_back(std::move(p));
    }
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

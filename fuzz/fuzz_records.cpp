// The document replies read with the DOM: record posts, record reads and the user list of the
// record windows, the fence list (Q022) and the fence and map marker post replies, and the
// recorded track with its replay. The first byte picks the parser.
// What must hold: no row or field more than the reply has tags, track positions in range and
// a replay that ends, a fence written as the editor posts it reads back the same, and the
// fence's segment and time texts survive their own round trips.
#include "core/gbk.h"
#include "fuzzsupport.h"
#include "maps/fence.h"
#include "maps/trackhistory.h"
#include "maps/vehiclemarker.h"
#include "queries/records.h"
#include "service/fencedocuments.h"
#include "service/recorddocuments.h"

#include <cmath>
#include <cstdlib>

namespace {

// Texts the editor's document carries unchanged: XML characters (a CR would come back as
// LF) that GBK can hold.
bool postable(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return text.isValidUtf16() && gbk::decode(gbk::encode(text)) == text;
}

void fences(const QByteArray &bytes)
{
    const QList<FenceRecord> rows = fence::parseFenceList(bytes);
    FUZZ_CHECK(rows.size() <= bytes.count('<'));
    for (const FenceRecord &r : rows) {
        (void)fence::areaTypeText(r.areatype);
        bool switches[6] = {};
        (void)fence::switchesFrom(r.alarmtype, switches);

        const QStringList segments = fence::segmentValues(r.points, r.gdspeed);
        FUZZ_CHECK(segments.size() == r.points.count(u';') + 1);
        for (const QString &value : segments) {
            (void)fence::segmentDescription(value);
            if (const auto s = fence::segmentFields(value)) {
                const auto again = fence::segmentFields(fence::segmentValue(*s));
                FUZZ_CHECK(again && again->drivingTime == s->drivingTime
                    && again->speedLimit == s->speedLimit && again->tooLong == s->tooLong.trimmed()
                    && again->tooShort == s->tooShort.trimmed()
                    && again->maxSpeed == s->maxSpeed.trimmed()
                    && again->duration == s->duration.trimmed());
            }
        }
        (void)fence::gdspeedFrom(segments);

        for (const QString &stored : {r.starttime, r.endtime}) {
            const fence::TimeBoxes boxes = fence::timeBoxes(stored);
            if (boxes.date && boxes.time)
                FUZZ_CHECK(fence::timeText(boxes.date, boxes.time) == stored);
        }

        const QStringList texts {r.areaname, r.alarmtype, r.points, r.speed, r.starttime, r.endtime,
            r.remark, r.gdspeed};
        if (!std::all_of(texts.begin(), texts.end(), postable))
            continue;
        const QByteArray posted = gbk::encode(fence::u021Document(r, QString::number(r.speedtime)));
        const QList<FenceRecord> back = fence::parseFenceList(posted);
        FUZZ_CHECK(back.size() == 1);
        const FenceRecord &b = back.front();
        FUZZ_CHECK(b.areaid == r.areaid && b.areatype == r.areatype && b.areaname == r.areaname
            && b.alarmtype == r.alarmtype && b.points == r.points && b.speed == r.speed
            && b.speedtime == r.speedtime && b.starttime == r.starttime && b.endtime == r.endtime
            && b.remark == r.remark && b.gdspeed == r.gdspeed);
    }
}

void track(const QByteArray &bytes)
{
    const trackhistory::ParsedTrack t = trackhistory::parseReply(bytes);
    FUZZ_CHECK(t.document || t.points.empty());
    FUZZ_CHECK(t.points.size() <= size_t(bytes.count('<')));
    for (const VehicleRecord &p : t.points) {
        FUZZ_CHECK(std::isfinite(p.lon) && std::abs(p.lon) <= 180);
        FUZZ_CHECK(std::isfinite(p.lat) && std::abs(p.lat) <= 90);
        FUZZ_CHECK(std::isfinite(p.speed));
        // The texts of a point go into the page's HTML as text, never as markup.
        for (const auto kind : {WebMapKind::Baidu, WebMapKind::Google}) {
            FUZZ_CHECK(vehiclemarker::trackPointInfo(kind, p).count(u'<')
                == vehiclemarker::trackPointInfo(kind, VehicleRecord()).count(u'<'));
        }
        (void)vehiclemarker::iconName(WebMapKind::Google, p);
    }
    const auto texts
        = trackhistory::polylineTexts(t.points, [](double &, double &) { /* WGS-84 map */ });
    FUZZ_CHECK(texts.lons.split(u',').size() == qsizetype(std::max<size_t>(t.points.size(), 1)));

    for (const bool baidu : {false, true}) {
        trackhistory::TrackReplay replay;
        replay.setPoints(&t.points);
        const int first = replay.start();
        FUZZ_CHECK(first == (t.points.empty() ? -1 : 0));
        size_t steps = 0;
        for (;;) {
            const auto s = replay.step(baidu);
            if (s.finished)
                break;
            FUZZ_CHECK(++steps < t.points.size());
            FUZZ_CHECK(s.point == -1 || (s.point > 0 && size_t(s.point) < t.points.size()));
            FUZZ_CHECK(!s.segment || (s.from >= 0 && s.from < s.point));
        }
    }
}

void recordReplies(uint8_t selector, const QByteArray &bytes)
{
    const qsizetype tags = bytes.count('<');
    switch (selector % 4) {
    case 0: {
        const records::PostReply r = records::parsePostReply(bytes);
        FUZZ_CHECK(r.parsed || (r.resultCode.isEmpty() && r.fid.isEmpty()));
        FUZZ_CHECK(r.success() ? r.parsed : !r.failureText().isEmpty());
        break;
    }
    case 1:
        for (const QString &element : {QStringLiteral("CarInfo"), QStringLiteral("CompanyInfo")}) {
            const records::RecordRead r = records::parseRecordRead(bytes, element);
            FUZZ_CHECK(r.parsed || (!r.hasRecord && r.fields.isEmpty()));
            FUZZ_CHECK(r.fields.size() <= tags);
        }
        break;
    case 2: {
        const QList<records::Fields> users = records::parseUserList(bytes);
        FUZZ_CHECK(users.size() <= tags);
        for (const records::Fields &f : users)
            FUZZ_CHECK(f.size() <= tags);
        break;
    }
    default: {
        const QString text = gbk::decode(bytes);
        const QStringList ids = records::parseIdList(text);
        FUZZ_CHECK(ids.size() <= text.count(u',') + 1);
        for (const QString &id : ids)
            FUZZ_CHECK(!id.isEmpty() && id == id.trimmed() && !id.contains(u','));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::app();
    fuzzsupport::Bytes in(data, size);
    const uint8_t selector = in.next();
    const QByteArray bytes = in.rest().toByteArray();
    switch (selector % 4) {
    case 0:
        fences(bytes);
        break;
    case 1: {
        // The fence editor's and the map marker window's post reply reads as the record
        // windows read theirs.
        const fence::PostReply r = fence::parsePostReply(bytes);
        const records::PostReply same = records::parsePostReply(bytes);
        FUZZ_CHECK(r.ok == same.success() && r.msg == same.msg);
        bool numeric = false;
        const int fid = same.fid.toInt(&numeric);
        FUZZ_CHECK(r.fid.has_value() == numeric && (!numeric || *r.fid == fid));
        break;
    }
    case 2:
        track(bytes);
        break;
    default:
        recordReplies(selector / 4, bytes);
        break;
    }
    return 0;
}

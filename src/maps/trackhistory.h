#pragma once
// Track playback logic without widgets: the query of the recorded track (time rule, URL, reply)
// and the replay steps.
#include "fleet/vehiclerecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace trackhistory {

enum class SpanCheck { Ok, TooLong, EndBeforeStart };
// At most ten days, and the end not before the start.
SpanCheck checkSpan(const QDateTime &start, const QDateTime &end);
QString spanMessage(SpanCheck check);

struct TimeTexts
{
    QString start;
    QString end;
};
// "yyyy-mm-dd%20hh:mm:ss"; equal start and end ask for the whole day.
TimeTexts timeTexts(const QDateTime &start, const QDateTime &end);

struct ParsedTrack
{
    bool document = false; // the reply was the expected document
    std::vector<VehicleRecord> points;
};
// The reply: Root / carPosition / item per point. Each value is read on its own; a missing or
// unreadable one leaves the field empty (or 0).
ParsedTrack parseReply(const QByteArray &bytes);

// Longitude and latitude texts of every point for addPolyline; converted with `toMapFrame`
// unless the map takes WGS-84.
struct PolylineTexts
{
    QString lons;
    QString lats;
};
template <typename Convert>
PolylineTexts polylineTexts(const std::vector<VehicleRecord> &points, Convert convert);

// Replay of the listed points.
class TrackReplay
{
public:
    struct Step
    {
        bool finished = false; // the replay is over ("重播" becomes available)
        bool finishedBox = false; // "轨迹播放完成！"
        bool segment = false; // addSegment(current, next) first
        int from = -1; // current row of the segment
        int point = -1; // showTrackPoint of this row, -1 none
    };

    void setPoints(const std::vector<VehicleRecord> *points)
    {
        m_points = points;
        m_current = -1;
    }
    // "播放" / "重播": from the first row; -1 when there is none.
    int start();
    int current() const { return m_current; }
    // One step of the replay timer; `baidu` skips segments (that map draws track points only).
    Step step(bool baidu);
    void reset() { m_current = -1; }
    // Goes on from `row` (the operator moved the timeline while it replays).
    void seek(int row)
    {
        if (m_points && row >= 0 && row < int(m_points->size()))
            m_current = row;
    }

private:
    const std::vector<VehicleRecord> *m_points = nullptr;
    int m_current = -1;
};

QString numberText(double v);

template <typename Convert>
PolylineTexts polylineTexts(const std::vector<VehicleRecord> &points, Convert convert)
{
    PolylineTexts t;
    for (size_t i = 0; i < points.size(); ++i) {
        double lon = points[i].lon, lat = points[i].lat;
        convert(lon, lat);
        if (i) {
            t.lons += u',';
            t.lats += u',';
        }
        t.lons += numberText(lon);
        t.lats += numberText(lat);
    }
    return t;
}

} // namespace trackhistory

#pragma once
// The fence and marker documents the service takes (U021, U022, UT003) and its replies (Q022,
// the posts' answers).
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct FenceRecord
{
    int areaid = 0;
    int areatype = 0; // AreaType: 0 rectangle, 1 circle, 2 polygon, 3 route
    QString areaname;
    QString alarmtype; // AlarmSwitches as decimal text
    QString points;
    QString speed;
    int speedtime = 0;
    QString starttime;
    QString endtime;
    QString remark;
    QString gdspeed;
    QString car;
};

namespace fence {

// The U021 document (one line, GBK declaration, body with one "row"); the duration as typed.
QString u021Document(const FenceRecord &record, const QString &speedTime);
// The U022 document.
QString u022Document(int areaid);
// The UT003 document of a map marker.
QString ut003Document(int fid, const QString &name, const QString &point);

// The Q022 reply; an unexpected reply gives no rows.
QList<FenceRecord> parseFenceList(const QByteArray &bytes);

// A post reply's success: `resultCode` trimmed is "1". `fid` is set when the reply carries it.
struct PostReply
{
    bool ok = false;
    QString msg;
    std::optional<int> fid;
};
PostReply parsePostReply(const QByteArray &bytes);

} // namespace fence

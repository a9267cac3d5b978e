#pragma once
// Fences without widgets: the editor's checks and time texts, route segment attributes and the
// fence lines to terminals. The service's records and replies are in service/fencedocuments.
#include "service/fencedocuments.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace fence {

// Bits of `alarmtype`, in the order of the editor's check boxes.
QStringList alarmSwitchCaptions();
// "矩形区域", "圆形区域", "多边形区域", "线路"; empty for other values.
QString areaTypeText(int type);

// What the editor's boxes hold.
struct EditorInput
{
    int areaid = 0;
    int areatype = 0;
    QString points;
    QString gdspeed;
    QString name;
    QString speed;
    QString speedTime;
    QString remark;
    std::optional<QDate> startDate;
    std::optional<QTime> startTime;
    std::optional<QDate> endDate;
    std::optional<QTime> endTime;
    bool switches[6] = {false, false, false, false, false, false};
};

struct Validation
{
    QString error; // empty when the input may be saved
    FenceRecord record;
    QString speedTimeText; // the duration as typed, which is what the service gets
};
// "保存"'s checks in their order, then the record to post.
Validation validate(const EditorInput &input);

// "yymmdd" / "hhmmss" halves of a 12-digit time text.
QString timeText(const std::optional<QDate> &date, const std::optional<QTime> &time);
// The boxes of a stored time text (empty ones stay nullopt).
struct TimeBoxes
{
    std::optional<QDate> date;
    std::optional<QTime> time;
};
TimeBoxes timeBoxes(const QString &stored);
// Sets the six switches from `alarmtype`; false (switches unchanged) when it is no number.
bool switchesFrom(const QString &alarmtype, bool switches[6]);

// Route segment attributes: "flag,long,short,speed,duration".
QString segmentDescription(const QString &value);
struct SegmentFields
{
    bool drivingTime = false;
    bool speedLimit = false;
    QString tooLong = QStringLiteral("0");
    QString tooShort = QStringLiteral("0");
    QString maxSpeed = QStringLiteral("0");
    QString duration = QStringLiteral("0");
};
std::optional<SegmentFields> segmentFields(const QString &value);
QString segmentValue(const SegmentFields &fields);
// One value per item of the route's points (split at ";"), from `gdspeed`.
QStringList segmentValues(const QString &points, const QString &gdspeed);
QString gdspeedFrom(const QStringList &values);

// Fence lines to terminals.
enum class LineKind { Configure, RemoveListed, RemoveAll };
QString fenceLine(LineKind kind, const QString &deviceNo, const QString &ids);
QString lineNotice(LineKind kind, const QString &plate);
QString lineQuestion(LineKind kind);
// The ids of the checked rows, each followed by ";".
QString idList(const QList<int> &ids);

} // namespace fence

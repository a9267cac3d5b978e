#pragma once
// The parameter texts of the terminal parameter dialogs ("CS_SETPAR" / "CS_SETPAR_PUB"), the
// names of the parameters the query answer shows, and the rows of that answer.
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>
#include <array>

namespace parameterlist {

// Upper-case hexadecimal, at least minDigits digits; negative values as 32-bit two's complement.
QString hex(qint64 value, int minDigits);
// A time of day as "hhmm00".
QString timeDigits(const QTime &time);

// "限速设置" (alarm parameters): "0056=" + duration + ";0028=" + interval, both trimmed.
QString alarmParameters(const QString &overspeedSeconds, const QString &alarmInterval);

// "疲劳驾驶参数设置"; minutes as typed. Presets are the dialog's.
struct Fatigue
{
    bool continuousOn = true;
    int continuous = 240;
    bool dailyOn = true;
    int daily = 960;
    bool restOn = true;
    int rest = 20;
    bool warningOn = false;
    int warning = 30;
    bool nightOn = false; // "设置夜间疲劳驾驶参数"
    bool nightSwitch = true; // "夜间开关"
    QTime nightStart {22, 0};
    QTime nightEnd {6, 0};
    int nightContinuous = 120;
    int nightRest = 20;
};
QString fatigue(const Fatigue &f);

// "夜间超速参数设置"
struct NightSpeed
{
    bool nightSwitch = true;
    int percent = 80;
    int daySpeed = 100;
    QTime start {22, 0};
    QTime end {6, 0};
};
QString nightSpeed(const NightSpeed &n);

// "禁行时间段参数设置"
struct ForbiddenHours
{
    bool nightSwitch = true;
    QTime start {2, 0};
    QTime end {5, 0};
};
QString forbiddenHours(const ForbiddenHours &f);

// One group of "图片自动汇报策略" (timed or by distance).
struct PhotoGroup
{
    bool on = false; // the interval check box: the group takes part
    std::array<bool, 4> channels {true, false, false, false};
    int interval = 1;
    bool upload = false;
};
// Channels in bits 0-3, the unit flag in bit 16, the interval from bit 17, 0xF00 for upload.
quint32 photoValue(const PhotoGroup &g);
struct AutoPhoto
{
    QString text; // the parameter text when error is empty
    QString error; // the message to show; the dialog stays open
};
AutoPhoto autoPhoto(const PhotoGroup &timed, const PhotoGroup &distance);

// The names of the answer window, kept as the one text they have always been.
inline constexpr char16_t ParameterNamesText[]
    = u"0001=终端心跳;0029=位置汇报策略s;0028=紧急报警时汇报时间间隔s;0055=超速速度km/h;"
      u"0056=超速持续时间s;0057=连续驾驶时间s;0058=当天累计驾驶时间s;0059=最小休息时间s;;"
      u"005C=疲劳驾驶预警差值s;";
// The display name of an id (without regard to letter case), empty when it has none.
QString parameterName(const QString &id);
// The items of an answer's parameter field with a known name, in order: (name, value).
QList<QPair<QString, QString>> answerRows(const QString &parameterField);

} // namespace parameterlist

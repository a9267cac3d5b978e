#pragma once
// The command lines the client writes to the terminals, the texts of their confirmations and
// notices, and the readings of the values operators type for them.
#include "core/textcipher.h"

#include <QString>
#include <optional>

namespace commandlines {

// Put in front of every confirmation question.
inline constexpr char16_t SelectionPrefix[] = u"确定对“车辆列表”中选择车辆，";
inline constexpr char16_t SinglePrefix[] = u"确定对“监控列表”中选择车辆，";
inline constexpr char16_t NoListVehicle[] = u"请在监控列表中选择你要操作的车辆！";
inline constexpr char16_t ChooseVehicle[] = u"请选择车辆";
inline constexpr char16_t BadInterval[] = u"输入的时间格式错误，请重新设置";
inline constexpr char16_t TrackingSetNotice[] = u"已成功设置监控列表中选中的车辆为跟踪车辆。";

// Success notice: "车辆:" + plate + the command's ending.
QString successText(const QString &plate, const QString &ending);

QString getDistance(const QString &dev);
QString gpsInterval(const QString &dev, qint64 seconds);
QString limitSpeed(const QString &dev, qint64 speed, qint64 seconds);
QString gprsMsg(const QString &dev, const QString &hex);
QString cancelAlarm(const QString &dev);
QString confirmAlarm(const QString &dev);
QString queryPar(const QString &dev);
QString setPar(const QString &dev, const QString &parameterList);
QString setParPub(const QString &dev, const QString &parameterList);

// The trimmed text as a decimal number, rounded half to even; nothing when it is no number.
std::optional<qint64> roundedNumber(const QString &text);
// "限速设置": a speed that is no number is 0; seconds that are no integer are 0.
qint64 alarmSpeed(const QString &text);
qint64 alarmSeconds(const QString &text);

// Longest part of a dispatch message that fits the line: at most 255 GBK bytes, cut between
// characters (a half character would reach the terminal as a broken one).
QString fitDispatchText(const QString &text);
// "CS_GPRSMSG" line of a message already fitted.
QString dispatchLine(const QString &dev, const QString &text, const TextCipher &cipher);

} // namespace commandlines

#include "maps/fence.h"

namespace fence {

QStringList alarmSwitchCaptions()
{
    return {QStringLiteral("根据时间"), QStringLiteral("限速"), QStringLiteral("进区域报给驾驶员"),
        QStringLiteral("进区域报给平台"), QStringLiteral("出区域报给驾驶员"),
        QStringLiteral("出区域报给平台")};
}

QString areaTypeText(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("矩形区域");
    case 1:
        return QStringLiteral("圆形区域");
    case 2:
        return QStringLiteral("多边形区域");
    case 3:
        return QStringLiteral("线路");
    default:
        return {};
    }
}

namespace {
    int toInt(const QString &text)
    {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
} // namespace

QString timeText(const std::optional<QDate> &date, const std::optional<QTime> &time)
{
    const QString d = date && date->isValid() ? date->toString(QStringLiteral("yyMMdd"))
                                              : QStringLiteral("000000");
    const QString t = time && time->isValid() ? time->toString(QStringLiteral("hhmmss"))
                                              : QStringLiteral("000000");
    return d + t;
}

TimeBoxes timeBoxes(const QString &stored)
{
    TimeBoxes boxes;
    if (stored.size() != 12 || stored == QLatin1String("000000000000"))
        return boxes;
    const QString datePart = stored.left(6);
    if (datePart != QLatin1String("000000")) {
        const QDate d
            = QDate::fromString(QStringLiteral("20") + datePart, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            return boxes; // the time box stays empty too
        boxes.date = d;
    }
    const QTime t = QTime::fromString(stored.mid(6), QStringLiteral("hhmmss"));
    if (t.isValid())
        boxes.time = t;
    return boxes;
}

bool switchesFrom(const QString &alarmtype, bool switches[6])
{
    bool ok = false;
    const int v = alarmtype.trimmed().toInt(&ok);
    if (!ok)
        return false;
    for (int i = 0; i < 6; ++i)
        switches[i] = (v >> i) & 1;
    return true;
}

Validation validate(const EditorInput &in)
{
    Validation v;
    if (in.name.trimmed().isEmpty()) {
        v.error = QStringLiteral("请输入区域名称！");
        return v;
    }
    if (in.switches[1]) {
        bool ok = false;
        int n = in.speed.trimmed().toInt(&ok);
        if (!ok || n == 0) {
            v.error = QStringLiteral("请输入整形限速值！");
            return v;
        }
        n = in.speedTime.trimmed().toInt(&ok);
        if (!ok || n == 0) {
            v.error = QStringLiteral("请输入整形超速持续时间值！");
            return v;
        }
    }
    int alarm = 0;
    for (int i = 0; i < 6; ++i)
        if (in.switches[i])
            alarm |= 1 << i;
    if (alarm == 0) {
        v.error = QStringLiteral("请至少选中一种报警开关选项！");
        return v;
    }
    const bool hasStart = in.startDate && in.startDate->isValid();
    const bool hasEnd = in.endDate && in.endDate->isValid();
    if (hasStart != hasEnd) {
        v.error = QStringLiteral("请日期！");
        return v;
    }
    if (hasStart && *in.endDate < *in.startDate) {
        v.error = QStringLiteral("结束日期必须大于或等于开始日期！");
        return v;
    }
    FenceRecord &r = v.record;
    r.areaid = in.areaid;
    r.areatype = in.areatype;
    r.areaname = in.name.trimmed();
    r.points = in.points;
    r.speed = in.speed.trimmed();
    r.speedtime = toInt(in.speedTime);
    r.starttime = timeText(in.startDate, in.startTime);
    r.endtime = timeText(in.endDate, in.endTime);
    r.remark = in.remark.trimmed();
    r.alarmtype = QString::number(alarm);
    r.gdspeed = in.gdspeed.trimmed();
    // The duration goes out as typed (also when it is no number and "限速" is off).
    v.speedTimeText = in.speedTime.trimmed();
    return v;
}

std::optional<SegmentFields> segmentFields(const QString &value)
{
    const QStringList f = value.split(u',');
    if (f.size() < 5)
        return std::nullopt;
    SegmentFields s;
    const QString flag = f[0].trimmed();
    s.drivingTime = flag == QLatin1String("1") || flag == QLatin1String("3");
    s.speedLimit = flag == QLatin1String("2") || flag == QLatin1String("3");
    s.tooLong = f[1];
    s.tooShort = f[2];
    s.maxSpeed = f[3];
    s.duration = f[4];
    return s;
}

QString segmentDescription(const QString &value)
{
    const auto s = segmentFields(value);
    if (!s)
        return {};
    return (s->drivingTime ? QStringLiteral("行驶:开") : QStringLiteral("行驶:关"))
        + (s->speedLimit ? QStringLiteral(";限速:开") : QStringLiteral(";限速:关"))
        + QStringLiteral(";过长:") + s->tooLong + QStringLiteral("秒;不足:") + s->tooShort
        + QStringLiteral("秒;限速:") + s->maxSpeed + QStringLiteral(";持续时间:") + s->duration
        + QStringLiteral("秒");
}

QString segmentValue(const SegmentFields &f)
{
    const int flag = (f.drivingTime ? 1 : 0) + (f.speedLimit ? 2 : 0);
    return QString::number(flag) + u',' + f.tooLong.trimmed() + u',' + f.tooShort.trimmed() + u','
        + f.maxSpeed.trimmed() + u',' + f.duration.trimmed();
}

QStringList segmentValues(const QString &points, const QString &gdspeed)
{
    const QStringList items = points.split(u';');
    const QStringList values = gdspeed.split(u';');
    QStringList out;
    for (qsizetype i = 0; i < items.size(); ++i)
        out.append(items[i].isEmpty() ? QString() : values.value(i));
    return out;
}

QString gdspeedFrom(const QStringList &values)
{
    QString out;
    for (const QString &v : values)
        out += v + u';';
    return out;
}

QString fenceLine(LineKind kind, const QString &deviceNo, const QString &ids)
{
    switch (kind) {
    case LineKind::Configure:
        return QStringLiteral("CS_SETAREAS ") + deviceNo + QStringLiteral(",0,") + ids;
    case LineKind::RemoveListed:
        return QStringLiteral("CS_SETAREAS ") + deviceNo + QStringLiteral(",3,") + ids;
    case LineKind::RemoveAll:
        return QStringLiteral("CS_SETAREAS ") + deviceNo + QStringLiteral(",3");
    }
    return {};
}

QString lineNotice(LineKind kind, const QString &plate)
{
    return QStringLiteral("车辆:") + plate
        + (kind == LineKind::RemoveAll ? QStringLiteral(",删除围栏命令发送成功")
                                       : QStringLiteral(",设置围栏命令发送成功"));
}

QString lineQuestion(LineKind kind)
{
    switch (kind) {
    case LineKind::Configure:
        return QStringLiteral("你是否确认对车辆列表选中车辆并且设置为你选择区域吗？");
    case LineKind::RemoveListed:
        return QStringLiteral("你是否确认对车辆列表选中车辆并且删除你选择区域吗？");
    case LineKind::RemoveAll:
        return QStringLiteral("你是否确认对车辆列表选中车辆删除所有围栏吗？");
    }
    return {};
}

QString idList(const QList<int> &ids)
{
    QString out;
    for (int id : ids)
        out += QString::number(id) + u';';
    return out;
}

} // namespace fence

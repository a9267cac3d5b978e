#include "service/fencedocuments.h"

#include "link/httpclient.h"

namespace fence {

namespace {
    QString element(const QString &name, const QString &value)
    {
        return u'<' + name + u'>' + http::xmlEscape(value) + QStringLiteral("</") + name + u'>';
    }
    const QString kHead
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>");
} // namespace

QString u021Document(const FenceRecord &r, const QString &speedTime)
{
    return kHead + QStringLiteral("U021</type></head><body><row>")
        + element(QStringLiteral("areaid"), QString::number(r.areaid))
        + element(QStringLiteral("areaname"), r.areaname)
        + element(QStringLiteral("areatype"), QString::number(r.areatype))
        + element(QStringLiteral("points"), r.points) + element(QStringLiteral("speed"), r.speed)
        + element(QStringLiteral("speedtime"), speedTime)
        + element(QStringLiteral("starttime"), r.starttime)
        + element(QStringLiteral("endtime"), r.endtime)
        + element(QStringLiteral("remark"), r.remark)
        + element(QStringLiteral("alarmtype"), r.alarmtype)
        + element(QStringLiteral("gdspeed"), r.gdspeed) + QStringLiteral("</row></body></Root>");
}

QString u022Document(int areaid)
{
    return http::recordDocument(
        QStringLiteral("U022"), {{QStringLiteral("areaid"), QString::number(areaid)}});
}

QString ut003Document(int fid, const QString &name, const QString &point)
{
    QList<QPair<QString, QString>> fields;
    if (fid > 0)
        fields.append({QStringLiteral("fid"), QString::number(fid)});
    fields.append({QStringLiteral("fname"), name});
    fields.append({QStringLiteral("fpoint"), point});
    return http::recordDocument(QStringLiteral("UT003"), fields);
}

} // namespace fence

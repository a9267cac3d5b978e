/*
 * Puts the U021, U022 and UT003 documents together as text and reads the fence list and the post
 * answers back. U021 is joined by hand from kHead and element(), while the other two go through
 * http::recordDocument. Both parsers start from xmlreply::envelope and fall back to empty or
 * default results when the reply does not fit. No state is kept between calls.
 */
#include "service/fencedocuments.h"

#include "link/httpclient.h"
#include "link/xmlreply.h"

#include <QDomElement>

namespace fence {

namespace {
    // The value is escaped, so a typed "<" or "&" cannot break the document; the name is written
    // as it is and must be a valid tag.
    QString element(const QString &name, const QString &value)
    {
        return u'<' + name + u'>' + http::xmlEscape(value) + QStringLiteral("</") + name + u'>';
    }
    // Blanks around the number are dropped; empty, non-numeric or out-of-range text gives 0, so "
    // 12 " gives 12 and "12a" gives 0.
    int toInt(const QString &text)
    {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : 0;
    }

    QString optionalText(const QDomElement &row, const QString &name)
    {
        const QDomElement e = row.firstChildElement(name);
        return e.isNull() ? QString() : e.text();
    }

    // Stops inside the open type element: the user of it must add the code and close both type and
    // head. The declaration only holds if the text is later sent as GBK bytes.
    const QString kHead
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><Root><head><type>");
} // namespace

QString u021Document(const FenceRecord &r, const QString &speedTime)
{
    // The duration is taken from speedTime, as text; the record's own speedtime number and its car
    // are not written.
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
    // An fid of 0 or less is left out, so the document then names no existing marker; fid 7 goes
    // first, ahead of fname and fpoint.
    if (fid > 0)
        fields.append({QStringLiteral("fid"), QString::number(fid)});
    fields.append({QStringLiteral("fname"), name});
    fields.append({QStringLiteral("fpoint"), point});
    return http::recordDocument(QStringLiteral("UT003"), fields);
}

QList<FenceRecord> parseFenceList(const QByteArray &bytes)
{
    QList<FenceRecord> rows;
    const xmlreply::Envelope e = xmlreply::envelope(bytes);
    const QDomElement body = e.root.firstChildElement(QStringLiteral("body"));
    // A missing body is a null element whose children are null too, so the loop does not run and
    // the list stays empty.
    for (QDomElement row = body.firstChildElement(QStringLiteral("row")); !row.isNull();
         row = row.nextSiblingElement(QStringLiteral("row"))) {
        FenceRecord r;
        r.areaid = toInt(optionalText(row, QStringLiteral("areaid")));
        // A missing or unreadable type becomes 0, the same value as a rectangle; the row is kept
        // either way.
        r.areatype = toInt(optionalText(row, QStringLiteral("areatype")));
        r.areaname = optionalText(row, QStringLiteral("areaname"));
        r.alarmtype = optionalText(row, QStringLiteral("alarmtype"));
        r.points = optionalText(row, QStringLiteral("points"));
        r.speed = optionalText(row, QStringLiteral("speed"));
        r.speedtime = toInt(optionalText(row, QStringLiteral("speedtime")));
        r.starttime = optionalText(row, QStringLiteral("starttime"));
        r.endtime = optionalText(row, QStringLiteral("endtime"));
        r.remark = optionalText(row, QStringLiteral("remark"));
        r.gdspeed = optionalText(row, QStringLiteral("gdspeed"));
        r.car = optionalText(row, QStringLiteral("car"));
        rows.append(r);
    }
    return rows;
}

PostReply parsePostReply(const QByteArray &bytes)
{
    PostReply r;
    const xmlreply::Envelope e = xmlreply::envelope(bytes);
    // Without a usable root the defaults stand: not ok, no message, no fid.
    if (!e.isRoot())
        return r;
    r.ok = e.resultCode.trimmed() == QLatin1String("1");
    r.msg = e.msg;
    const QDomElement fid = e.root.firstChildElement(QStringLiteral("fid"));
    if (!fid.isNull()) {
        bool ok = false;
        const int id = fid.text().trimmed().toInt(&ok);
        // Text that is no number leaves fid unset, so the caller can tell "no id" from an id of 0.
        if (ok)
            r.fid = id;
    }
    return r;
}

} // namespace fence

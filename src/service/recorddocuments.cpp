/*
 * Builds the save and delete documents of vehicles, companies and users and reads the answers to
 * posts and record queries. The builders collect name and value pairs in a fixed order and leave
 * the XML to http::recordDocument. The parsers start from xmlreply::envelope; the post and record
 * parsers share readEnvelope for the code and message, while the user list goes straight to its
 * element.
 */
#include "service/recorddocuments.h"

#include "link/httpclient.h"
#include "link/xmlreply.h"
#include "service/queryrequests.h"

namespace records {

// Built on the first call and then shared by reference. It decides which fields a vehicle save
// sends and in which order: a name in the map but not here is not sent, except pid, which
// vehicleSaveDocument adds itself.
const QStringList &vehicleElements()
{
    static const QStringList e = {
        QStringLiteral("carno"),
        QStringLiteral("sim"),
        QStringLiteral("gpsno"),
        QStringLiteral("manname"),
        QStringLiteral("mantel"),
        QStringLiteral("drivername"),
        QStringLiteral("drivertel"),
        QStringLiteral("engineno"),
        QStringLiteral("frameno"),
        QStringLiteral("cartype"),
        QStringLiteral("qpsd"),
        QStringLiteral("carsort"),
        QStringLiteral("bxlx"),
        QStringLiteral("yszh"),
        QStringLiteral("xkzh"),
        QStringLiteral("jyqy"),
        QStringLiteral("cjd"),
        QStringLiteral("zcrs"),
        QStringLiteral("hddw"),
        QStringLiteral("f3gno"),
        QStringLiteral("fbjptid"),
        QStringLiteral("carcolor"),
        QStringLiteral("traffi"),
        QStringLiteral("video"),
        QStringLiteral("voice"),
        QStringLiteral("remark"),
        QStringLiteral("xl"),
        QStringLiteral("az"),
        QStringLiteral("insertdate"),
        QStringLiteral("FICdriverName"),
        QStringLiteral("FICdriverCode"),
        QStringLiteral("FICdriverOrgCode"),
        QStringLiteral("FICdriverOrgName"),
    };
    return e;
}

namespace {
    using FieldList = QList<QPair<QString, QString>>;
}

QString vehicleSaveDocument(int id, const Fields &fields)
{
    // The fid is written only for an id above 0; without it the document names no stored vehicle.
    FieldList out;
    if (id > 0)
        out.append({QStringLiteral("fid"), QString::number(id)});
    out.append({QStringLiteral("pid"), fields.value(QStringLiteral("pid"))});
    for (const QString &name : vehicleElements()) {
        QString value = fields.value(name);
        // These two are left out when blank. Any other field goes out even when it is empty or not
        // in the map, as value() then gives an empty text.
        if ((name == u"carcolor" || name == u"traffi") && value.trimmed().isEmpty())
            continue;
        // Only this value loses its surrounding blanks; the others are sent as typed.
        if (name == u"f3gno")
            value = value.trimmed();
        out.append({name, value});
    }
    return http::recordDocument(QStringLiteral("U002"), out);
}

QString companySaveDocument(int id, const Fields &fields)
{
    FieldList out;
    if (id > 0)
        out.append({QStringLiteral("fid"), QString::number(id)});
    // The names are plain ASCII, so fromLatin1 keeps them exactly. A field the map lacks is sent
    // empty.
    for (const char *name : {"pid", "companyname", "manager", "address", "tel", "mobile", "remark"})
        out.append({QString::fromLatin1(name), fields.value(QString::fromLatin1(name))});
    return http::recordDocument(QStringLiteral("U001"), out);
}

// `type` is the document code that selects the kind of record. The id is written whatever its
// value, so the caller must pass that of a stored record.
QString deleteDocument(const QString &type, int id)
{
    return http::recordDocument(type, {{QStringLiteral("fid"), QString::number(id)}});
}

QString userSaveDocument(const UserRecord &u)
{
    FieldList out;
    // The user's id is text, so emptiness takes the place of the "id > 0" test of the other two
    // saves.
    if (!u.id.isEmpty())
        out.append({QStringLiteral("id"), u.id});
    out.append({QStringLiteral("dw"), u.unitId});
    out.append({QStringLiteral("nm"), u.name});
    out.append({QStringLiteral("mm"), u.password});
    out.append({QStringLiteral("xm"), u.contact});
    out.append({QStringLiteral("dh"), u.phone});
    out.append({QStringLiteral("ml"), u.mail});
    out.append({QStringLiteral("lv"), QString::number(u.level)});
    out.append({QStringLiteral("mo"), u.remark});
    out.append({QStringLiteral("sm"), u.systemName.trimmed()});
    // Only level 0 carries a vehicle list; for other levels the element is absent, not empty.
    if (u.level == 0) {
        QString cids;
        // Each id gets a comma in front, the first included: 4 and 9 give ",4,9". With no vehicles
        // an empty cids is still sent.
        for (const QString &id : u.vehicleIds)
            cids += u',' + id;
        out.append({QStringLiteral("cids"), cids});
    }
    out.append({QStringLiteral("fedit"), u.editable ? QStringLiteral("1") : QStringLiteral("0")});
    return http::recordDocument(QStringLiteral("U003"), out);
}

QString PostReply::failureText() const
{
    return msg.isEmpty() ? QStringLiteral("保存失败") : msg;
}

namespace {
    // The envelope's code and message into the reply; false when the bytes are no reply.
    template <typename Reply> bool readEnvelope(const xmlreply::Envelope &e, Reply &r)
    {
        // Leaves the reply untouched, so `parsed` tells bytes that are no reply from a reply that
        // reports a failure. Works for any type with parsed, resultCode and msg.
        if (!e.isRoot())
            return false;
        r.parsed = true;
        r.resultCode = e.resultCode;
        r.msg = e.msg;
        return true;
    }
} // namespace

PostReply parsePostReply(const QByteArray &bytes)
{
    PostReply r;
    const xmlreply::Envelope e = xmlreply::envelope(bytes);
    if (!readEnvelope(e, r))
        return r;
    // The ids stay text here, without surrounding blanks; turning them into numbers is left to the
    // caller.
    r.fid = e.child(QStringLiteral("fid")).trimmed();
    r.pid = e.child(QStringLiteral("pid")).trimmed();
    return r;
}

RecordRead parseRecordRead(const QByteArray &bytes, const QString &recordElement)
{
    RecordRead r;
    const xmlreply::Envelope e = xmlreply::envelope(bytes);
    // readEnvelope has to come first, because refused() is asked of the reply it has just filled.
    // A refused reply returns with its code and message but without fields.
    if (!readEnvelope(e, r) || r.refused())
        return r;
    const QDomElement rec = e.root.firstChildElement(recordElement);
    // Tells a record without children from a missing one, as both leave `fields` empty.
    r.hasRecord = !rec.isNull();
    for (QDomElement f = rec.firstChildElement(); !f.isNull(); f = f.nextSiblingElement()) {
        // The first of several elements with the same name counts, even when it is empty.
        if (!r.fields.contains(f.tagName()))
            r.fields.insert(f.tagName(), f.text());
    }
    return r;
}

QList<Fields> parseUserList(const QByteArray &bytes)
{
    QList<Fields> out;
    const xmlreply::Envelope envelope = xmlreply::envelope(bytes);
    const QDomElement list = envelope.root.firstChildElement(QStringLiteral("UserList"));
    // Each child element of UserList is taken as a user, whatever its name. Without the list the
    // element is null and the result empty.
    for (QDomElement a = list.firstChildElement(); !a.isNull(); a = a.nextSiblingElement()) {
        Fields f;
        for (QDomElement e = a.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (!f.contains(e.tagName()))
                f.insert(e.tagName(), e.text());
        }
        // A user without child elements is added too, as an empty map, so the rows match the
        // list's elements one to one.
        out.append(f);
    }
    return out;
}

// The leading comma that userSaveDocument writes does no harm here: ",4,9" gives 4 and 9.
QStringList parseIdList(const QString &reply)
{
    // The list form of Q005A.
    return queryrequests::parseUserNames(reply);
}

} // namespace records

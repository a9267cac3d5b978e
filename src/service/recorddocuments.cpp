#include "service/recorddocuments.h"

#include "link/httpclient.h"

namespace records {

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
    FieldList out;
    if (id > 0)
        out.append({QStringLiteral("fid"), QString::number(id)});
    out.append({QStringLiteral("pid"), fields.value(QStringLiteral("pid"))});
    for (const QString &name : vehicleElements()) {
        QString value = fields.value(name);
        if ((name == u"carcolor" || name == u"traffi") && value.trimmed().isEmpty())
            continue;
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
    for (const char *name : {"pid", "companyname", "manager", "address", "tel", "mobile", "remark"})
        out.append({QString::fromLatin1(name), fields.value(QString::fromLatin1(name))});
    return http::recordDocument(QStringLiteral("U001"), out);
}

QString deleteDocument(const QString &type, int id)
{
    return http::recordDocument(type, {{QStringLiteral("fid"), QString::number(id)}});
}

QString userSaveDocument(const UserRecord &u)
{
    FieldList out;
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
    if (u.level == 0) {
        QString cids;
        for (const QString &id : u.vehicleIds)
            cids += u',' + id;
        out.append({QStringLiteral("cids"), cids});
    }
    out.append({QStringLiteral("fedit"), u.editable ? QStringLiteral("1") : QStringLiteral("0")});
    return http::recordDocument(QStringLiteral("U003"), out);
}

} // namespace records

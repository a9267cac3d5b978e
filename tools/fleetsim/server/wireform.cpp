/*
 * Turns a record post into a type with named fields, and builds the XML replies. A body goes
 * through decodePostBody to become GBK XML, then through parsePost to become a PostDocument, whose
 * values are read with field. In the other direction envelope escapes its texts with escapeXml and
 * encodes the whole reply as GBK.
 */
#include "server/wireform.h"

#include "core/gbk.h"
#include "core/postbody.h"

#include <QDomDocument>

namespace wireform {

QByteArray decodePostBody(const QByteArray &body)
{
    return postbody::decode(body);
}

QByteArray encodePostBody(const QByteArray &document)
{
    return postbody::encode(document);
}

QString PostDocument::field(const QString &name) const
{
    // The first match wins when a name occurs twice. A missing field and an empty one both read as
    // empty.
    for (const auto &f : fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return f.second;
    }
    return {};
}

std::optional<PostDocument> parsePost(const QByteArray &gbkDocument, QString *error)
{
    QDomDocument doc;
    // Decoded here: the declaration says GBK and the bytes are GBK.
    QString message;
    if (!doc.setContent(gbk::decode(gbkDocument), &message)) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    const QDomElement root = doc.documentElement();
    // Only the root's name may vary in case; head, type and body must be lower case.
    if (root.tagName().compare(QLatin1String("root"), Qt::CaseInsensitive) != 0) {
        if (error)
            *error = QStringLiteral("root element is not Root");
        return std::nullopt;
    }
    PostDocument post;
    // A null element yields null children and empty text, so a missing head, a missing type and a
    // blank type all end in the check below.
    post.type = root.firstChildElement(QStringLiteral("head"))
                    .firstChildElement(QStringLiteral("type"))
                    .text()
                    .trimmed();
    if (post.type.isEmpty()) {
        if (error)
            *error = QStringLiteral("no head/type");
        return std::nullopt;
    }
    const QDomElement body = root.firstChildElement(QStringLiteral("body"));
    // A missing body leaves the list empty and the post still counts as valid. Repeated tags are
    // all kept.
    for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        post.fields.append({e.tagName(), e.text()});
    return post;
}

QString escapeXml(const QString &text)
{
    QString out = text;
    // The ampersand goes first; otherwise "<" would become "&lt;" and then "&amp;lt;".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QByteArray envelope(const QString &resultCode, const QString &msg, const QString &extra)
{
    // Unlike the other two, extra goes in unescaped, so it must already be well-formed XML.
    return gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root><resultCode>")
        + escapeXml(resultCode) + QStringLiteral("</resultCode><msg>") + escapeXml(msg)
        + QStringLiteral("</msg>") + extra + QStringLiteral("</root>"));
}

} // namespace wireform

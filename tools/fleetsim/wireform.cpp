/*
 * Converts between the form-encoded GBK bodies on the wire and the documents inside them. A
 * request goes through decodePostBody() and then parsePost(), whose PostDocument is queried with
 * field(); envelope() builds the XML of a reply.
 */
#include "wireform.h"

#include "core/gbk.h"

#include <QDomDocument>

namespace wireform {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

// Copies everything up to the first '=' unchanged and decodes the rest. A '%' without two hex
// digits after it stays as it is: x=%41+b%4 becomes x=A b%4.
QByteArray decodePostBody(const QByteArray &body)
{
    const qsizetype eq = body.indexOf('=');
    if (eq < 0)
        return body;
    QByteArray out = body.left(eq + 1);
    out.reserve(body.size());
    for (qsizetype i = eq + 1; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < body.size() && hexValue(body[i + 1]) >= 0 &&
                   hexValue(body[i + 2]) >= 0) {
            out += char(hexValue(body[i + 1]) * 16 + hexValue(body[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray encodePostBody(const QByteArray &document)
{
    const qsizetype eq = document.indexOf('=');
    if (eq < 0)
        return document;
    QByteArray out = document.left(eq + 1);
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = eq + 1; i < document.size(); ++i) {
        // Unsigned, because GBK bytes can be above 127 and a negative char would index hex out of
        // range. Byte 0xBD gives hex[11] and hex[13], so %BD.
        const unsigned char c = static_cast<unsigned char>(document[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The first match wins; a missing field gives an empty string.
QString PostDocument::field(const QString &name) const
{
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
    if (root.tagName().compare(QLatin1String("root"), Qt::CaseInsensitive) != 0) {
        if (error)
            *error = QStringLiteral("root element is not Root");
        return std::nullopt;
    }
    PostDocument post;
    // A missing element yields a null one whose text is empty, so the single test below covers a
    // missing head, a missing type and a blank type. Unlike the root name, these names are
    // case-sensitive.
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
    // Keeps document order and repeated names; without a body the list stays empty.
    for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        post.fields.append({e.tagName(), e.text()});
    return post;
}

QString escapeXml(const QString &text)
{
    QString out = text;
    // The ampersand goes first, or the one in &lt; would be escaped again.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

// extra goes in unescaped, so the caller must pass well-formed XML.
QByteArray envelope(const QString &resultCode, const QString &msg, const QString &extra)
{
    return gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><root><resultCode>") +
                       escapeXml(resultCode) + QStringLiteral("</resultCode><msg>") +
                       escapeXml(msg) + QStringLiteral("</msg>") + extra +
                       QStringLiteral("</root>"));
}

} // namespace wireform

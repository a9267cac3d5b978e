#include "link/xmlreply.h"

#include "core/gbk.h"
#include "link/xmlguard.h"

#include <QRegularExpression>

namespace xmlreply {

namespace {
    // Whether the reply is decoded here as GBK rather than by the XML reader after the encoding
    // its declaration names.
    bool decodedAsGbk(const QByteArray &bytes)
    {
        // The declaration, when present, decides the decoding (QXmlStreamReader reads it).
        static const QRegularExpression declaration(
            QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']?([^"'\s?>]*))"));
        const QString head = QString::fromLatin1(bytes.left(200));
        const QRegularExpressionMatch match = declaration.match(head);
        if (!match.hasMatch())
            return true;
        // Servers that declare gb2312 send GBK-only characters too, and a strict gb2312 decoder
        // rejects the whole reply for one of them: read it as GBK, its superset.
        static const QStringList gb2312Names {QStringLiteral("gb2312"),
            QStringLiteral("gb_2312-80"), QStringLiteral("csgb2312"), QStringLiteral("euc-cn")};
        return gb2312Names.contains(match.captured(1).toLower());
    }
} // namespace

bool parse(const QByteArray &bytes, QDomDocument *doc)
{
    if (xmlguard::declaresDocumentType(bytes))
        return false;
    return decodedAsGbk(bytes) ? doc->setContent(gbk::decode(bytes)) : doc->setContent(bytes);
}

bool openStream(const QByteArray &bytes, QXmlStreamReader *reader)
{
    if (xmlguard::declaresDocumentType(bytes))
        return false;
    // Names as written, prefixes and all, as the DOM of parse() has them.
    reader->setNamespaceProcessing(false);
    if (decodedAsGbk(bytes))
        reader->addData(gbk::decode(bytes));
    else
        reader->addData(bytes);
    return true;
}

QString childText(const QDomDocument &doc, const QString &name)
{
    return doc.documentElement().firstChildElement(name).text();
}

Envelope envelope(const QByteArray &bytes)
{
    Envelope e;
    if (bytes.isEmpty() || !parse(bytes, &e.document))
        return e;
    e.parsed = true;
    const QDomElement root = e.document.documentElement();
    if (root.tagName().toLower() != QLatin1String("root"))
        return e;
    e.root = root;
    e.resultCode = e.child(QStringLiteral("resultCode"));
    e.msg = e.child(QStringLiteral("msg"));
    return e;
}

SettingsReply parseSettingsReply(const QByteArray &bytes)
{
    SettingsReply reply;
    const Envelope e = envelope(bytes);
    reply.parsed = e.parsed;
    reply.rootIsRoot = e.isRoot();
    if (!reply.rootIsRoot)
        return reply;
    reply.resultCode = e.resultCode;
    reply.msg = e.msg;
    const QDomElement setting = e.root.firstChildElement(QStringLiteral("Setting"));
    reply.hasSetting = !setting.isNull();
    for (QDomElement e = setting.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        reply.settings.append({e.tagName(), e.text()});
    return reply;
}

QString postMessage(const QByteArray &bytes)
{
    return envelope(bytes).msg;
}

} // namespace xmlreply

/*
 * Streams a query reply into rows of texts and converts single texts to numbers and times. parse()
 * checks the root, then takes the code, the message and the first matching list in whatever order
 * they come, and readItem() places each item's children by their index in the wanted fields.
 * errorMessage() works on the envelope that parse() has stored.
 */
#include "service/listreply.h"

#include "core/gbk.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>

namespace listreply {
namespace {

    // For the root and list names only; field and item names must match exactly.
    bool sameName(QStringView a, const QString &b)
    {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    }

    // Reads the current element's text, skipping any nested markup; the reader ends on its end tag.
    QString elementText(QXmlStreamReader &xml)
    {
        return xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }

    // Enters on the item's start tag and leaves on its end tag. Columns follow `fields`, not the
    // document: with {car, st, url}, an item holding url and then car gives car, "", url.
    void readItem(QXmlStreamReader &xml, const QStringList &fields, QStringList &row)
    {
        row = QStringList(fields.size());
        while (xml.readNextStartElement()) {
            const qsizetype i = fields.indexOf(xml.name().toString());
            // A repeated field only fills a column that is still empty. Whatever is not read must
            // be skipped, or the next readNextStartElement would descend into it.
            if (i >= 0 && row[i].isEmpty())
                row[i] = elementText(xml);
            else
                xml.skipCurrentElement();
        }
    }

} // namespace

List parse(const QByteArray &bytes, const QString &listName, const QStringList &fields,
    const QString &itemName, const std::atomic_bool *cancelled)
{
    List out;
    // [^>]* keeps the match inside the declaration, so the word "encoding" further on in the reply
    // does not count.
    static const QRegularExpression declaration(QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=)"));
    QXmlStreamReader xml;
    // A declared encoding is honoured; without one the bytes are the service's GBK.
    if (declaration.match(QString::fromLatin1(bytes.left(200))).hasMatch())
        xml.addData(bytes);
    else
        xml.addData(gbk::decode(bytes));
    if (!xml.readNextStartElement() || !sameName(xml.name(), QStringLiteral("root")))
        return out;
    out.parsed = true;
    bool listSeen = false;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"resultCode") {
            out.hasEnvelope = true;
            out.resultCode = elementText(xml);
        } else if (name == u"msg") {
            out.hasEnvelope = true;
            out.msg = elementText(xml);
        } else if (!listSeen && sameName(name, listName)) {
            // A second list of the same name is skipped, so its rows are not mixed in.
            listSeen = true;
            while (xml.readNextStartElement()) {
                // Cancelling returns the rows read so far with `parsed` set, so the caller has to
                // check its own flag before taking the list as complete.
                if (cancelled && cancelled->load(std::memory_order_relaxed))
                    return out;
                if (itemName.isEmpty() || xml.name() == itemName) {
                    QStringList row;
                    readItem(xml, fields, row);
                    out.items.append(std::move(row));
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // A broken or truncated document, or one that expands entities beyond the reader's limit,
    // yields nothing: half a list would look like a complete answer.
    if (xml.hasError())
        return {};
    return out;
}

QString errorMessage(const List &list)
{
    if (!list.hasEnvelope)
        return {};
    // The service's message wins; without one, any non-empty resultCode gives the general text,
    // and an empty code gives none.
    if (!list.msg.isEmpty())
        return list.msg;
    if (!list.resultCode.isEmpty())
        return QStringLiteral("查询失败");
    return {};
}

double toNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QDateTime toDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Tried in order, each against the whole text: "2024-3-5 8:01:02" fails the two-digit forms
    // and is taken by "yyyy-M-d H:mm:ss". A date alone gives midnight.
    static const QString forms[] = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy/M/d H:mm:ss"),
        QStringLiteral("yyyy-M-d H:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
        QStringLiteral("yyyy-MM-dd"),
    };
    for (const QString &f : forms) {
        QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid())
            return dt;
    }
    return {};
}

} // namespace listreply

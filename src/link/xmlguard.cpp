#include "link/xmlguard.h"

#include <QXmlStreamReader>

namespace xmlguard {

bool declaresDocumentType(const QByteArray &bytes)
{
    // '<' and '!' are never the trail byte of a GBK pair, so this finds every real one; without
    // the zero bytes, UTF-16 and UTF-32 text reads as ASCII too. No parser sees such a reply.
    QByteArray ascii = bytes.toLower();
    if (ascii.contains("<!doctype") || ascii.replace('\0', QByteArray()).contains("<!doctype"))
        return true;
    // Everything before the root element; the DTD token arrives unexpanded.
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return true;
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return false;
}

} // namespace xmlguard

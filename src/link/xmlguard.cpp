#include "link/xmlguard.h"

#include <QXmlStreamReader>

namespace xmlguard {

bool declaresDocumentType(const QByteArray &bytes)
{
    // '<' and '!' are never the trail byte of a GBK pair, so this finds every real one.
    if (bytes.toLower().contains("<!doctype"))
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

#pragma once
// Replies of the query service never carry a document type declaration; one that does is where
// entity bombs and external entities come from, so it is refused before any parser expands it.
#include <QByteArray>

namespace xmlguard {

// True when the bytes hold a DTD in any reading the reply parser may take: as ASCII-compatible
// bytes (GBK, UTF-8, the declared code page) or as the XML reader decodes them (UTF-16 and such).
bool declaresDocumentType(const QByteArray &bytes);

} // namespace xmlguard

#pragma once
// The wire form of a record post body: the document up to and including its first "=" as it
// is, every later byte form-encoded (letters and digits kept, a blank as "+", the rest "%XX").
// The client encodes it; the simulator decodes it.
#include <QByteArray>

namespace postbody {
QByteArray encode(const QByteArray &gbkDocument);
// Inverse of encode; malformed "%" sequences are kept as they came.
QByteArray decode(const QByteArray &body);
} // namespace postbody

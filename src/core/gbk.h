#pragma once
// The one place where text meets GBK bytes (sockets, HTTP, files, cipher).
#include <QByteArray>
#include <QString>

namespace gbk {
// Text to GBK bytes; characters GBK cannot hold become '?'.
QByteArray encode(const QString &text);
// GBK bytes to text; invalid sequences become U+FFFD and never stop the decoding.
QString decode(const QByteArrayView bytes);
// decode(), appended to `out`.
void decodeAppend(QByteArrayView bytes, QString &out);
} // namespace gbk

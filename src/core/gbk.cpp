#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace gbk {

// Encoder and decoder objects keep state between calls, so each call makes its own: the
// codec is used from the reader thread and the workers at the same time.
QByteArray encode(const QString &text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QString decode(const QByteArrayView bytes)
{
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace gbk

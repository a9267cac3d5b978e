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
    // A stateless decoder silently drops a lead byte at the very end; a blank after it (never
    // a trail byte) makes it show as U+FFFD like any other invalid sequence.
    QByteArray padded(bytes.data(), bytes.size());
    padded.append(' ');
    QString text = decoder.decode(padded);
    text.chop(1);
    return text;
}

} // namespace gbk

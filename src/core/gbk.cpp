#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace gbk {

// Encoder objects keep state between calls, so each call makes its own: the codec is used from
// the reader thread and the workers at the same time. Decoders are per thread.
QByteArray encode(const QString &text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QString decode(const QByteArrayView bytes)
{
    QString text;
    decodeAppend(bytes, text);
    return text;
}

void decodeAppend(QByteArrayView bytes, QString &out)
{
    // Protocol lines are mostly ASCII, which GBK leaves as it is.
    bool ascii = true;
    for (const char c : bytes) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Opening the converter costs more than decoding a line: one per thread, reset per call.
    thread_local QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (ascii || !decoder.isValid()) {
        out.append(QLatin1StringView(bytes.data(), bytes.size()));
        return;
    }
    decoder.resetState();
    // A stateless decoder silently drops a lead byte at the very end; a blank after it (never
    // a trail byte) makes it show as U+FFFD like any other invalid sequence.
    thread_local QByteArray padded;
    thread_local QString buffer;
    padded.resize(0);
    padded.append(bytes.data(), bytes.size());
    padded.append(' ');
    buffer.resize(decoder.requiredSpace(padded.size()));
    const QChar *end = decoder.appendToBuffer(buffer.data(), padded);
    out.append(buffer.constData(), end - buffer.constData() - 1);
}

} // namespace gbk

/*
 * Builds AVI files in one pass: a fixed 224-byte header with placeholder sizes, one chunk per
 * JPEG, then an index. MjpegAviWriter needs its calls in that order, with finish() once at the
 * end, because only then are the sizes known and patched in. The first failed write clears m_ok,
 * and later calls then return false without writing. The free functions reuse the same header for
 * live streams, which are never patched, and for whole files in memory.
 */
#include "core/mjpegavi.h"

#include <QBuffer>
#include <QtEndian>

namespace {
// Byte positions inside the header this writer produces.
constexpr qint64 RiffSizeAt = 4;
// These positions follow from the order of the writes in header(); a field added or removed there
// shifts those behind it.
constexpr qint64 AvihTotalFramesAt = 48;
constexpr qint64 AvihBufferAt = 60;
constexpr qint64 StrhLengthAt = 140;
constexpr qint64 StrhBufferAt = 144;
constexpr qint64 MoviListSizeAt = 216;
// Used twice: as the has-index flag in the main header and as the key frame flag of each index
// entry, which share this value.
constexpr quint32 KeyFrame = 0x10;

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// The list sizes are fixed numbers counted from the byte after the size field: 192 runs from
// position 20 to 212, 116 from 96 to 212. fps must be at least 1, as it is a divisor; callers
// clamp it.
QByteArray header(int width, int height, int fps)
{
    QByteArray h;
    h += "RIFF";
    putU32(h, 0); // patched
    h += "AVI LIST";
    putU32(h, 192);
    h += "hdrlavih";
    putU32(h, 56);
    // Microseconds per frame, cut to a whole number: 25 gives 40000, 30 gives 33333. The exact
    // rate is in the stream header as fps over 1.
    putU32(h, quint32(1000000 / fps));
    putU32(h, 0);
    putU32(h, 0);
    putU32(h, KeyFrame); // AVIF_HASINDEX
    putU32(h, 0); // total frames, patched
    putU32(h, 0);
    putU32(h, 1);
    putU32(h, 0); // suggested buffer, patched
    putU32(h, quint32(width));
    putU32(h, quint32(height));
    for (int i = 0; i < 4; ++i)
        putU32(h, 0);
    h += "LIST";
    putU32(h, 116);
    h += "strlstrh";
    putU32(h, 56);
    h += "vidsMJPG";
    putU32(h, 0);
    putU32(h, 0);
    putU32(h, 0);
    putU32(h, 1);
    putU32(h, quint32(fps));
    putU32(h, 0);
    putU32(h, 0); // length, patched
    putU32(h, 0); // suggested buffer, patched
    putU32(h, 0xffffffff);
    putU32(h, 0);
    putU16(h, 0);
    putU16(h, 0);
    putU16(h, quint16(width));
    putU16(h, quint16(height));
    h += "strf";
    putU32(h, 40);
    putU32(h, 40);
    putU32(h, quint32(width));
    putU32(h, quint32(height));
    putU16(h, 1);
    putU16(h, 24);
    h += "MJPG";
    putU32(h, quint32(width * height * 3));
    for (int i = 0; i < 4; ++i)
        putU32(h, 0);
    h += "LIST";
    putU32(h, 4); // patched
    h += "movi";
    return h;
}
} // namespace

MjpegAviWriter::MjpegAviWriter(QIODevice *device, int width, int height, int framesPerSecond)
    : m_device(device)
    , m_width(width)
    , m_height(height)
    , m_fps(qMax(1, framesPerSecond))
{
    const QByteArray h = header(m_width, m_height, m_fps);
    // The file may begin anywhere on the device, so patches are relative to this position. The
    // "movi" mark is the last 4 bytes of the header, at 220 from the start.
    m_start = m_device->pos();
    m_moviStart = m_start + h.size() - 4;
    m_ok = m_device->write(h) == h.size();
}

bool MjpegAviWriter::addFrame(const QByteArray &jpeg)
{
    if (!m_ok)
        return false;
    QByteArray chunk("00dc");
    putU32(chunk, quint32(jpeg.size()));
    chunk += jpeg;
    // RIFF chunks start at even positions. The pad byte is counted neither in the chunk's size
    // field nor in the index.
    if (jpeg.size() % 2)
        chunk += '\0';
    // Counted from the "movi" mark, so the first frame has offset 4; after a 3-byte JPEG (8 + 3 +
    // 1 bytes) the next has 16.
    const quint32 offset = quint32(m_device->pos() - m_moviStart);
    if (m_device->write(chunk) != chunk.size())
        return m_ok = false;
    m_index.append({offset, quint32(jpeg.size())});
    m_largest = qMax(m_largest, quint32(jpeg.size()));
    return true;
}

// Moves the device position, so it may run only after everything has been appended.
bool MjpegAviWriter::patch(qint64 position, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    return m_device->seek(position) && m_device->write(b, 4) == 4;
}

bool MjpegAviWriter::finish()
{
    if (!m_ok)
        return false;
    // Taken before the index is written, since the index lies outside the "movi" list.
    const qint64 moviEnd = m_device->pos();
    QByteArray idx("idx1");
    putU32(idx, quint32(m_index.size() * 16));
    for (const IndexEntry &e : m_index) {
        idx += "00dc";
        putU32(idx, KeyFrame);
        putU32(idx, e.offset);
        putU32(idx, e.size);
    }
    if (m_device->write(idx) != idx.size())
        return m_ok = false;
    const qint64 end = m_device->pos();
    const qint64 start = m_start;
    // RIFF size leaves out its own 8 bytes. With one 3-byte frame from position 0, the frames end
    // at 236, the list size is 16, the 24-byte index ends at 260 and the RIFF size is 252. The
    // buffer sizes add 8 for the chunk header, and the last seek puts the device back behind the
    // index.
    m_ok = patch(start + RiffSizeAt, quint32(end - start - 8))
        && patch(start + AvihTotalFramesAt, quint32(m_index.size()))
        && patch(start + AvihBufferAt, m_largest + 8)
        && patch(start + StrhLengthAt, quint32(m_index.size()))
        && patch(start + StrhBufferAt, m_largest + 8)
        && patch(start + MoviListSizeAt, quint32(moviEnd - m_moviStart)) && m_device->seek(end);
    return m_ok;
}

QByteArray mjpegAviStreamHeader(int width, int height, int framesPerSecond)
{
    QByteArray h = header(width, height, qMax(1, framesPerSecond));
    const auto set = [&h](qsizetype at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    constexpr quint32 Endless = 0x7fffffff;
    set(RiffSizeAt, Endless);
    set(AvihTotalFramesAt, 0);
    set(44, 0); // no index
    set(MoviListSizeAt, Endless);
    return h;
}

QByteArray mjpegAviChunk(const QByteArray &jpeg)
{
    QByteArray chunk("00dc");
    putU32(chunk, quint32(jpeg.size()));
    chunk += jpeg;
    if (jpeg.size() % 2)
        chunk += '\0';
    return chunk;
}

QByteArray mjpegAvi(const QList<QByteArray> &jpegFrames, int width, int height, int framesPerSecond)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    MjpegAviWriter writer(&buffer, width, height, framesPerSecond);
    for (const QByteArray &f : jpegFrames)
        writer.addFrame(f);
    writer.finish();
    return out;
}

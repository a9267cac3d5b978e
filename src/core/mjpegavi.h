#pragma once
// Motion-JPEG in an AVI file: the form of the video service's recordings and of the client's own
// recordings and local playback. The writer streams frames to a seekable device and fixes the
// header sizes and the index at the end.
#include <QByteArray>
#include <QList>

class QIODevice;

class MjpegAviWriter
{
public:
    // The device must be open for writing and seekable; it is not owned.
    MjpegAviWriter(QIODevice *device, int width, int height, int framesPerSecond);

    bool addFrame(const QByteArray &jpeg);
    // Writes the index and the final sizes; false when the device refused a write.
    bool finish();
    int frameCount() const { return int(m_index.size()); }

private:
    struct IndexEntry
    {
        quint32 offset;
        quint32 size;
    };
    bool patch(qint64 position, quint32 value);

    QIODevice *m_device;
    int m_width;
    int m_height;
    int m_fps;
    qint64 m_start = 0; // position of "RIFF"
    qint64 m_moviStart = 0; // position of the "movi" fourcc
    quint32 m_largest = 0;
    QList<IndexEntry> m_index;
    bool m_ok = true;
};

// A live stream: a header that announces an endless file, then one chunk per frame; players
// read it front to back and never reach an index.
QByteArray mjpegAviStreamHeader(int width, int height, int framesPerSecond);
QByteArray mjpegAviChunk(const QByteArray &jpeg);

// A whole file in memory.
QByteArray mjpegAvi(
    const QList<QByteArray> &jpegFrames, int width, int height, int framesPerSecond);

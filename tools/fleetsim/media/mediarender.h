#pragma once
// The simulated cameras: frames with the plate, the channel and the time burnt in, as JPEG.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

namespace mediarender {

// phase: seconds since the stream began, moves the scene.
QImage cameraFrame(const QString &plate, int channel, const QDateTime &time, double phase,
    const QSize &size = QSize(320, 240));
QByteArray jpeg(const QImage &image, int quality = 70);
// Photo size 0..3 of CS_GETPIC.
QSize photoSize(int sizeIndex);

} // namespace mediarender

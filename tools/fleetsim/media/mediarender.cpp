/*
 * Paints synthetic camera pictures and encodes them as JPEG. cameraFrame draws the road scene
 * first and the caption strips over it; all motion is computed from phase, so no state is kept
 * between frames.
 */
#include "media/mediarender.h"

#include <QBuffer>
#include <QPainter>
#include <cmath>

namespace mediarender {

QImage cameraFrame(
    const QString &plate, int channel, const QDateTime &time, double phase, const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    const int w = size.width();
    const int h = size.height();
    static const QColor skies[] = {
        QColor(120, 170, 220), QColor(200, 150, 100), QColor(110, 190, 140), QColor(170, 130, 200)};
    // The channel is bounded before the modulo, so a negative one cannot index outside the table.
    const QColor sky = skies[qBound(0, channel, 100) % 4];
    p.fillRect(0, 0, w, h / 2, sky);
    p.fillRect(0, h / 2, w, h - h / 2, QColor(70, 70, 75));
    // Lane marks slide toward the viewer; a car crosses the picture.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    // The marks stand 60 pixels apart and move 60 pixels a second, so the pattern repeats each
    // second. A phase of 1.25 gives 75, so shift 15 and a first mark at x = -45, which keeps the
    // left edge filled.
    const double shift = std::fmod(phase * 60.0, 60.0);
    for (double x = -60 + shift; x < w; x += 60)
        p.drawRect(QRectF(x, h * 0.72, 30, h * 0.03));
    // The car runs from just outside the left edge to the right edge and starts over. At a width
    // of 320 the cycle is 400 pixels, about 8.9 seconds; the channel offsets the position so that
    // cameras differ.
    const double carX = std::fmod(phase * 45.0 + channel * 70.0, double(w + 80)) - 80;
    p.setBrush(QColor(200, 40, 40));
    p.drawRoundedRect(QRectF(carX, h * 0.55, 80, h * 0.12), 6, 6);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QRectF(carX + 10, h * 0.64, 16, 16));
    p.drawEllipse(QRectF(carX + 54, h * 0.64, 16, 16));

    p.fillRect(0, 0, w, 22, QColor(0, 0, 0, 150));
    p.fillRect(0, h - 22, w, 22, QColor(0, 0, 0, 150));
    QFont f = p.font();
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(6, 0, w - 12, 22), Qt::AlignVCenter | Qt::AlignLeft, plate);
    p.drawText(QRect(6, 0, w - 12, 22), Qt::AlignVCenter | Qt::AlignRight,
        QStringLiteral("CH%1").arg(channel + 1));
    p.drawText(QRect(6, h - 22, w - 12, 22), Qt::AlignVCenter | Qt::AlignLeft,
        time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return img;
}

QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return out;
}

QSize photoSize(int sizeIndex)
{
    switch (sizeIndex) {
    case 1:
        return {640, 480};
    case 2:
        return {800, 600};
    case 3:
        return {1024, 768};
    // Index 0 and unknown ones get the smallest size.
    default:
        return {320, 240};
    }
}

} // namespace mediarender

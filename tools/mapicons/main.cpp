// mapicons: draws the vehicle markers and page pictures of the map archive.
//   mapicons <output folder> <frames folder>
// writes mapres/images/car2/car0..63.png, poi.ico and point01..07.png below the output folder,
// and the frames alarm-0..3.png of the animated alarm marker into the frames folder (the build
// joins them into alarm.gif).
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>

namespace {

bool savePng(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "mapicons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A car seen from above, nose and arrow up, turned by heading degrees clockwise.
QImage carIcon(const QColor &body, double heading)
{
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(12, 12);
    p.rotate(heading);
    const QColor outline = body.darker(170);
    // arrow ahead of the nose
    QPainterPath arrow;
    arrow.moveTo(0, -11.5);
    arrow.lineTo(4.2, -7.2);
    arrow.lineTo(-4.2, -7.2);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(outline);
    p.drawPath(arrow);
    // body
    p.setPen(QPen(outline, 1.0));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-4.5, -7, 9, 16.5), 3, 3);
    // windscreen and rear window
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 240, 250, 235));
    p.drawRoundedRect(QRectF(-3.4, -4.3, 6.8, 3.4), 1, 1);
    p.setBrush(QColor(225, 240, 250, 190));
    p.drawRect(QRectF(-3.0, 5.2, 6.0, 1.8));
    // roof line
    p.setBrush(body.lighter(125));
    p.drawRect(QRectF(-2.8, -0.4, 5.6, 5.0));
    return img;
}

QImage poiIcon()
{
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    pin.moveTo(12, 23);
    pin.cubicTo(9, 17, 4.5, 13.5, 4.5, 8.5);
    pin.arcTo(QRectF(4.5, 1, 15, 15), 180, -180);
    pin.cubicTo(19.5, 13.5, 15, 17, 12, 23);
    p.setPen(QPen(QColor(120, 20, 20), 1));
    p.setBrush(QColor(220, 45, 40));
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 8.5), 3.2, 3.2);
    return img;
}

// An .ico file holding one PNG picture (accepted by browsers and Windows alike).
QByteArray icoFromPng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray ico(22, '\0');
    uchar *d = reinterpret_cast<uchar *>(ico.data());
    qToLittleEndian<quint16>(0, d); // reserved
    qToLittleEndian<quint16>(1, d + 2); // type: icon
    qToLittleEndian<quint16>(1, d + 4); // one image
    d[6] = uchar(image.width());
    d[7] = uchar(image.height());
    d[8] = 0; // no palette
    d[9] = 0;
    qToLittleEndian<quint16>(1, d + 10); // planes
    qToLittleEndian<quint16>(32, d + 12); // bits per pixel
    qToLittleEndian<quint32>(quint32(png.size()), d + 14);
    qToLittleEndian<quint32>(22, d + 18); // offset of the picture
    return ico + png;
}

QImage pointIcon(const QColor &c)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(160), 1.2));
    p.setBrush(c);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 2.4, 2.4);
    return img;
}

// One frame of the 50x40 alarm marker: a warning sign with pulsing rings.
QImage alarmFrame(int frame)
{
    QImage img(50, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red = frame % 2 ? QColor(255, 60, 40) : QColor(200, 0, 0);
    p.setBrush(Qt::NoBrush);
    for (int ring = 0; ring <= frame % 3; ++ring) {
        p.setPen(QPen(QColor(230, 30, 30, 200 - ring * 60), 2));
        p.drawEllipse(QPointF(25, 21), 12.0 + ring * 5, 9.0 + ring * 4.5);
    }
    QPainterPath sign;
    sign.moveTo(25, 9);
    sign.lineTo(35, 28);
    sign.lineTo(15, 28);
    sign.closeSubpath();
    p.setPen(QPen(QColor(120, 0, 0), 1.2));
    p.setBrush(red);
    p.drawPath(sign);
    p.setPen(Qt::NoPen);
    p.setBrush(frame % 2 ? QColor(255, 240, 90) : Qt::white);
    p.drawRoundedRect(QRectF(23.6, 14, 2.8, 8.5), 1.2, 1.2);
    p.drawEllipse(QPointF(25, 25.2), 1.5, 1.5);
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mapicons <output folder> <frames folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString car2 = out.filePath(QStringLiteral("mapres/images/car2"));
    const QString frames = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(car2) || !QDir().mkpath(frames))
        return 1;
    const QColor bases[4]
        = {QColor(20, 110, 40), QColor(110, 210, 95), QColor(215, 35, 35), QColor(245, 195, 20)};
    for (int set = 0; set < 4; ++set)
        for (int k = 0; k < 16; ++k)
            if (!savePng(carIcon(bases[set], k * 22.5),
                    QStringLiteral("%1/car%2.png").arg(car2).arg(set * 16 + k)))
                return 1;
    QFile ico(car2 + QStringLiteral("/poi.ico"));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(icoFromPng(poiIcon())) < 0)
        return 1;
    ico.close();
    const QColor points[7] = {QColor(220, 40, 40), QColor(240, 140, 20), QColor(230, 200, 20),
        QColor(40, 160, 60), QColor(30, 150, 200), QColor(40, 70, 200), QColor(140, 50, 180)};
    for (int i = 0; i < 7; ++i)
        if (!savePng(pointIcon(points[i]),
                QStringLiteral("%1/point%2.png").arg(car2).arg(i + 1, 2, 10, QLatin1Char('0'))))
            return 1;
    for (int f = 0; f < 4; ++f)
        if (!savePng(alarmFrame(f), QStringLiteral("%1/alarm-%2.png").arg(frames).arg(f)))
            return 1;
    return 0;
}

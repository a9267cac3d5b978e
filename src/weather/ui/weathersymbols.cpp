/*
 * Draws each weather picture with vector shapes on a transparent 64x64 logical canvas. The public
 * function limits the index and prepares the pixmap, then one switch combines a few helpers for
 * sun, cloud and what falls from it. The helpers set their own pen or brush before painting, so no
 * colour carries over from one to the next. Later shapes cover earlier ones, which makes the call
 * order part of each picture.
 */
#include "weather/ui/weathersymbols.h"

#include "weather/weather.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace weather {

namespace {

    const QColor Sun(0xf5, 0xb0, 0x1a);
    const QColor Cloud(0xd9, 0xe1, 0xea);
    const QColor DarkCloud(0x8a, 0x96, 0xa3);
    const QColor Rain(0x2f, 0x7d, 0xd1);
    const QColor Snow(0x6c, 0xb4, 0xe8);
    const QColor Dust(0xc2, 0x8e, 0x4a);

    // Eight rays, 45 degrees apart, start 4 outside the disc and end 9 outside it. With radius 12
    // at (32,32) they reach 21 from the centre, from 11 to 53, so a larger radius or a shifted
    // centre needs checking against the 64 edge.
    void sun(QPainter &p, QPointF c, qreal r)
    {
        p.setPen(QPen(Sun, 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(
                c + QPointF(qCos(a), qSin(a)) * (r + 4), c + QPointF(qCos(a), qSin(a)) * (r + 9));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Sun);
        p.drawEllipse(c, r, r);
    }

    // The cloud covers x 10 to 56 and is 28 high from top: top 10 ends at y 38, which leaves room
    // for drops starting at 46.
    void cloud(QPainter &p, const QColor &color, qreal top = 14)
    {
        QPainterPath path;
        path.addEllipse(QRectF(10, top + 8, 22, 20));
        path.addEllipse(QRectF(20, top, 26, 26));
        path.addEllipse(QRectF(36, top + 8, 20, 20));
        path.addRoundedRect(QRectF(10, top + 16, 46, 12), 6, 6);
        p.setPen(QPen(color.darker(125), 1.5));
        p.setBrush(color);
        // The four shapes overlap; simplified() merges them so that only the outer edge is
        // stroked, not the seams inside.
        p.drawPath(path.simplified());
    }

    // Spreads the drops evenly from x 16 to 50: three give 16, 33 and 50. For a single drop the
    // (count == 1) term makes the divisor 1 instead of 0, and it stands at 16.
    void drops(QPainter &p, int count, const QColor &color = Rain)
    {
        p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < count; ++i) {
            const qreal x = 16 + i * (34.0 / qMax(1, count - 1 + (count == 1)));
            p.drawLine(QPointF(x + 3, 46), QPointF(x - 2, 58));
        }
    }

    // Centres run from x 17 to 47 in the same way, four giving 17, 27, 37 and 47. Three strokes
    // through a centre, 60 degrees apart, make the six arms.
    void flakes(QPainter &p, int count)
    {
        p.setPen(QPen(Snow, 2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < count; ++i) {
            const QPointF c(17 + i * (30.0 / qMax(1, count - 1 + (count == 1))), 53);
            for (int k = 0; k < 3; ++k) {
                const qreal a = k * M_PI / 3;
                const QPointF d(qCos(a) * 5, qSin(a) * 5);
                p.drawLine(c - d, c + d);
            }
        }
    }

    // The bolt stays within x 26 to 40, so it fits between a pair of drops at 16 and 50.
    void bolt(QPainter &p)
    {
        QPainterPath path;
        path.moveTo(34, 40);
        path.lineTo(26, 52);
        path.lineTo(32, 52);
        path.lineTo(28, 62);
        path.lineTo(40, 48);
        path.lineTo(34, 48);
        path.lineTo(38, 40);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Sun);
        p.drawPath(path);
    }

    void lines(QPainter &p, const QColor &color, int from)
    {
        p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
        for (int y = from; y <= 56; y += 8)
            p.drawLine(QPointF(10 + (y % 16 ? 4 : 0), y), QPointF(54 - (y % 16 ? 0 : 4), y));
    }

    void dust(QPainter &p, int rows)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(Dust);
        // Odd rows are shifted right by 4, and the rows are 9 apart: four rows lie at y 24, 33, 42
        // and 51.
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < 6; ++i)
                p.drawEllipse(QPointF(10 + i * 9 + (r % 2) * 4, 24 + r * 9), 2.2, 2.2);
    }

    // The case numbers are the indexes in the symbol table of weather.cpp, so the two must change
    // together.
    void draw(QPainter &p, int index)
    {
        switch (index) {
        case 0:
            sun(p, {32, 32}, 12);
            break;
        case 1:
            // The sun comes first so that the cloud covers its lower part.
            sun(p, {24, 22}, 9);
            cloud(p, Cloud, 22);
            break;
        case 2:
            cloud(p, DarkCloud, 16);
            break;
        case 3:
            sun(p, {22, 16}, 7);
            cloud(p, Cloud, 12);
            drops(p, 2);
            break;
        case 4:
            cloud(p, DarkCloud, 8);
            bolt(p);
            drops(p, 2);
            break;
        case 5:
            cloud(p, Cloud, 10);
            drops(p, 1);
            flakes(p, 2);
            break;
        case 6:
            cloud(p, Cloud, 10);
            drops(p, 1);
            break;
        case 7:
            cloud(p, Cloud, 10);
            drops(p, 2);
            break;
        case 8:
            cloud(p, DarkCloud, 10);
            drops(p, 3);
            break;
        case 9:
            cloud(p, DarkCloud, 10);
            drops(p, 4);
            break;
        case 10:
            cloud(p, DarkCloud.darker(130), 10);
            drops(p, 5, Rain.darker(130));
            break;
        case 11:
            cloud(p, DarkCloud, 8);
            bolt(p);
            break;
        case 12:
            cloud(p, Cloud, 10);
            flakes(p, 1);
            break;
        case 13:
            cloud(p, Cloud, 10);
            flakes(p, 2);
            break;
        case 14:
            cloud(p, Cloud, 10);
            flakes(p, 3);
            break;
        case 15:
            cloud(p, DarkCloud, 10);
            flakes(p, 4);
            break;
        case 16:
            cloud(p, DarkCloud, 10);
            drops(p, 3, Snow);
            break;
        case 17:
            // The hailstones are drawn here directly: circles at x 18, 32 and 46, the middle one 5
            // lower.
            cloud(p, DarkCloud, 10);
            p.setPen(QPen(Snow.darker(120), 1.5));
            p.setBrush(Qt::white);
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(18 + i * 14, 52 + (i % 2) * 5), 4, 4);
            break;
        case 18:
            lines(p, DarkCloud, 16);
            break;
        case 19:
            sun(p, {44, 16}, 7);
            dust(p, 4);
            break;
        case 20:
            lines(p, Dust, 16);
            dust(p, 2);
            break;
        default:
            sun(p, {32, 32}, 12);
            break;
        }
    }

} // namespace

QPixmap symbolPixmap(int index, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels: ratio 1.5 gives 96x96. Its ratio has to be set before
    // the painter starts, so that the drawing code can keep using 64x64 coordinates.
    QPixmap pixmap(QSize(64, 64) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, index >= 0 && index < SymbolCount ? index : 0);
    return pixmap;
}

} // namespace weather

/*
 * Draws vehicle symbols at a constant pixel size over a scene that is scaled and panned. Positions
 * are kept in scene units in a vector, and a hash leads from a plate to its index. Painting
 * converts them to device pixels, skips what lies outside the exposed area and notes how large a
 * pixel is in the scene. Moving a symbol uses that size to repaint just its old and new places.
 */
#include "maps/ui/vehiclelayer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace {
constexpr int Half = VehicleLayer::IconSize / 2;
// Reach to the right of a position: 12 + 2 + 96 = 110 pixels.
constexpr int Right = Half + VehicleLayer::LabelGap + VehicleLayer::LabelWidth;
} // namespace

VehicleLayer::VehicleLayer(const QRectF &area)
    : m_area(area)
{
    // Without this flag exposedRect would be the whole bounding rectangle, and paint could not
    // cull by it.
    setFlag(ItemUsesExtendedStyleOption);
    setZValue(100);
}

QRectF VehicleLayer::boundingRect() const
{
    // Symbols keep their size in pixels, so at a small scale they reach far beyond their
    // positions: the layer claims the whole area and culls by itself.
    return m_area;
}

QRectF VehicleLayer::symbolRect(const QPointF &pos) const
{
    // One pixel of margin on each side covers the rounding in paint. The area is 124 by 26 pixels,
    // so at 0.5 scene units per pixel it is 62 by 13 units.
    return QRectF(pos.x() - (Half + 1) * m_pixel, pos.y() - (Half + 1) * m_pixel,
        (Half + Right + 2) * m_pixel, (IconSize + 2) * m_pixel);
}

void VehicleLayer::place(const QString &plate, const QPointF &scenePos, const QPixmap &icon)
{
    const auto found = m_byPlate.constFind(plate);
    if (found == m_byPlate.constEnd()) {
        // The size before the push is the new symbol's index. Symbols are removed only all
        // together by clear, so stored indexes stay right.
        m_byPlate.insert(plate, int(m_symbols.size()));
        m_symbols.push_back(Symbol {scenePos, icon, plate, {}, false});
    } else {
        Symbol &s = m_symbols[size_t(*found)];
        if (s.pos == scenePos && s.icon.cacheKey() == icon.cacheKey())
            return;
        // The old place must be marked before the position is overwritten.
        if (m_pixel > 0)
            update(symbolRect(s.pos));
        s.pos = scenePos;
        s.icon = icon;
    }
    if (m_pixel > 0)
        update(symbolRect(scenePos));
    else
        update();
}

bool VehicleLayer::position(const QString &plate, QPointF *scenePos) const
{
    const auto found = m_byPlate.constFind(plate);
    if (found == m_byPlate.constEnd())
        return false;
    *scenePos = m_symbols[size_t(*found)].pos;
    return true;
}

void VehicleLayer::clear()
{
    m_symbols.clear();
    m_byPlate.clear();
    update();
}

QRectF VehicleLayer::positionBounds() const
{
    if (m_symbols.empty())
        return {};
    double left = m_symbols.front().pos.x(), right = left;
    double top = m_symbols.front().pos.y(), bottom = top;
    for (const Symbol &s : m_symbols) {
        left = std::min(left, s.pos.x());
        right = std::max(right, s.pos.x());
        top = std::min(top, s.pos.y());
        bottom = std::max(bottom, s.pos.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void VehicleLayer::scaleX(double factor)
{
    for (Symbol &s : m_symbols)
        s.pos.setX(s.pos.x() * factor);
    update();
}

void VehicleLayer::setLabelsShown(bool shown)
{
    if (shown == m_labelsShown)
        return;
    m_labelsShown = shown;
    update();
}

void VehicleLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // The view only scales and pans, so a position maps to the device as x * m11 + dx.
    const QTransform world = painter->worldTransform();
    m_pixel = world.m11() != 0 ? 1.0 / std::abs(world.m11()) : 0;
    const QRectF exposed = world.mapRect(option->exposedRect);
    // A position up to 110 pixels left of the exposed area can still reach it with its plate; on
    // the other sides half a picture, 12 pixels, is enough.
    const double left = exposed.left() - Right, right = exposed.right() + Half;
    const double top = exposed.top() - Half, bottom = exposed.bottom() + Half;
    painter->setWorldTransform(QTransform());
    // The entries point into m_symbols, which may move its storage when it grows, so they hold for
    // one frame.
    m_shown.clear();
    for (Symbol &s : m_symbols) {
        const double x = s.pos.x() * world.m11() + world.dx();
        const double y = s.pos.y() * world.m22() + world.dy();
        if (x < left || x > right || y < top || y > bottom)
            continue;
        const QPoint at(int(std::lround(x)) - Half, int(std::lround(y)) - Half);
        painter->drawPixmap(at, s.icon);
        m_shown.emplace_back(at, &s);
    }
    // Plates are drawn in a second pass, so that no picture covers one.
    if (m_labelsShown && !m_shown.empty()) {
        painter->setPen(Qt::red);
        const QFontMetrics metrics = painter->fontMetrics();
        const int textTop = (IconSize - metrics.height()) / 2;
        for (const auto &[at, s] : m_shown) {
            if (!s->labelReady) {
                // Cut to the room beside the picture, which is all a moved symbol repaints.
                s->label.setText(metrics.elidedText(s->plate, Qt::ElideRight, LabelWidth));
                s->labelReady = true;
            }
            painter->drawStaticText(at + QPoint(IconSize + LabelGap, textTop), s->label);
        }
    }
    painter->setWorldTransform(world);
}

#pragma once
// VehicleLayer: every vehicle symbol of the local map in one scene item. A vehicle is its
// picture with the plate beside it, the same size at any zoom. One item for the whole fleet keeps
// the scene's index and its per-item painting out of frames with thousands of vehicles: a frame
// blits the shared picture of each symbol in the exposed area, in device pixels.
#include <QGraphicsItem>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <vector>

class VehicleLayer : public QGraphicsItem
{
public:
    // The symbol's extent around its position, in device pixels.
    static constexpr int IconSize = 24;
    static constexpr int LabelGap = 2;
    static constexpr int LabelWidth = 96;

    // area: the scene area the symbols may be in (the layer claims all of it).
    explicit VehicleLayer(const QRectF &area);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override;

    // Places the symbol of a plate, or moves it and changes its picture.
    void place(const QString &plate, const QPointF &scenePos, const QPixmap &icon);
    bool position(const QString &plate, QPointF *scenePos) const;
    int count() const { return int(m_symbols.size()); }
    void clear();
    // The area the symbols' positions cover (empty without symbols).
    QRectF positionBounds() const;
    // Stretches the positions east-west (the scene's scale changed with a new map).
    void scaleX(double factor);

    void setLabelsShown(bool shown);
    bool labelsShown() const { return m_labelsShown; }

private:
    struct Symbol
    {
        QPointF pos;
        QPixmap icon;
        QString plate;
        QStaticText label; // laid out at its first showing
        bool labelReady;
    };
    QRectF symbolRect(const QPointF &pos) const;

    const QRectF m_area;
    std::vector<Symbol> m_symbols;
    QHash<QString, int> m_byPlate;
    std::vector<std::pair<QPoint, Symbol *>> m_shown; // of the frame being painted
    bool m_labelsShown = true;
    // Scene units per device pixel at the last frame: the scene area a symbol covers, so that a
    // moved symbol repaints only its old and new places. Zero until the first frame.
    double m_pixel = 0;
};

/*
 * Draws a map file in a graphics scene with vehicles, tracks, drawn regions and measurements above
 * it. The scene uses degrees times 1000 with north upwards, and its east-west axis is narrowed by
 * m_kx, the cosine of the map's middle latitude; toScene and toLonLat convert both ways. Files
 * load on a worker, and showMapData then replaces the base items and refits what was drawn before
 * to the new m_kx. The view sends mouse input to the window according to the current tool. Drawn
 * shapes are tracked in m_shapes, from which clearMap deletes them.
 */
#include "maps/ui/localmapwindow.h"

#include "core/configstore.h"
#include "fleet/vehiclerecord.h"
#include "link/asynccall.h"
#include "maps/ui/vehiclelayer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// At 111.32 km per degree, one scene unit is about 111 m from north to south.
constexpr double SceneUnitsPerDegree = 1000.0;
constexpr double KmPerDegree = 111.32;
constexpr double PlaceNamesBelowKm = 400;
// The map control's blue (its colour value 16711680 is blue in its byte order).
const QColor MapBlue(0, 0, 255);
const QColor LayerColours[] = {QColor(0xf2, 0xef, 0xe6), QColor(0x9a, 0x8c, 0x98),
    QColor(0x5c, 0x6b, 0x73), QColor(0xa3, 0xc4, 0xa8)};

QPen cosmeticPen(const QColor &colour, qreal width)
{
    QPen pen(colour, width);
    pen.setCosmetic(true);
    return pen;
}

// Stretches a shape east-west in the scene, so that it stays on the same degrees when the
// scene's scale changes; marks drawn at a fixed size move only.
void scaleShapeX(QGraphicsItem *item, double factor)
{
    const QTransform t = QTransform::fromScale(factor, 1);
    item->setPos(t.map(item->pos()));
    if (item->flags() & QGraphicsItem::ItemIgnoresTransformations)
        return;
    // These shapes carry scene coordinates in their geometry, so moving pos() alone would not
    // refit them. A new kind of zooming shape passed to addShape needs its own branch here, or it
    // stays at the old scale after another map is loaded.
    if (auto *line = qgraphicsitem_cast<QGraphicsLineItem *>(item))
        line->setLine(t.map(line->line()));
    else if (auto *rect = qgraphicsitem_cast<QGraphicsRectItem *>(item))
        rect->setRect(t.mapRect(rect->rect()));
    else if (auto *polygon = qgraphicsitem_cast<QGraphicsPolygonItem *>(item))
        polygon->setPolygon(t.map(polygon->polygon()));
    else if (auto *path = qgraphicsitem_cast<QGraphicsPathItem *>(item))
        path->setPath(t.map(path->path()));
}

// The comma lists of the playback's marks and lines; an unreadable pair is left out.
QList<QPointF> lonLatList(const QString &lons, const QString &lats)
{
    const QStringList xs = lons.split(u','), ys = lats.split(u',');
    QList<QPointF> out;
    for (qsizetype i = 0; i < std::min(xs.size(), ys.size()); ++i) {
        bool okX = false, okY = false;
        const double x = xs[i].toDouble(&okX), y = ys[i].toDouble(&okY);
        if (okX && okY && std::isfinite(x) && std::isfinite(y))
            out.append(QPointF(x, y));
    }
    return out;
}

// The colours of the web maps' stop marks and highlighted part of a track.
const QColor StopPurple(0x6a, 0x1b, 0x9a);
const QColor HighlightGreen(0x2e, 0x7d, 0x32);
// A highlighted stop or trip is shown at least this close (the web maps' street scale).
constexpr double HighlightWidthKm = 2.0;

} // namespace

// The map view. Mouse input goes to the current tool; the wheel zooms around the pointer.
class LocalMapView : public QGraphicsView
{
public:
    LocalMapView(LocalMapWindow *window, QGraphicsScene *scene)
        : QGraphicsView(scene, window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("mp1"));
        setAccessibleName(QStringLiteral("地图"));
        setRenderHint(QPainter::Antialiasing, false);
        setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
        setOptimizationFlags(
            QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
        // The wheel zoom depends on this anchor to keep the place under the pointer still.
        // applyZoom has to restore the centre itself because of it.
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setBackgroundBrush(QColor(0xc9, 0xdd, 0xf0));
        setFocusPolicy(Qt::StrongFocus);
        // The dashed measuring line follows the pointer with no button held, which needs move
        // events at all times.
        setMouseTracking(true);
    }

    void zoomBy(double factor)
    {
        // The scale is pixels per scene unit. A step that would leave the range is refused, not
        // cut to the limit. The local variable hides the scale() function, hence the this-> below.
        const double scale = transform().m11() * factor;
        if (scale < 1e-4 || scale > 1e4)
            return;
        this->scale(factor, factor);
        m_window->updateLabels();
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // One wheel notch is 120, so a delta of 240 gives two steps and a factor of 1.25 squared,
        // 1.5625. A delta below 120 divides to zero and leaves the zoom alone.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            zoomBy(qPow(1.25, steps));
        event->accept();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // The equals key counts as plus because many keyboards need Shift for the plus sign. The
        // factors 1.25 and 0.8 are reciprocal, so plus and then minus returns to the same zoom.
        if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)
            zoomBy(1.25);
        else if (event->key() == Qt::Key_Minus)
            zoomBy(0.8);
        else if (event->key() == Qt::Key_Escape)
            m_window->selectPanTool();
        else
            QGraphicsView::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QPointF lonLat = m_window->toLonLat(mapToScene(event->position().toPoint()));
        switch (m_window->currentTool()) {
        case LocalMapWindow::ZoomInTool:
        case LocalMapWindow::ZoomOutTool:
            if (event->button() == Qt::LeftButton) {
                centerOn(mapToScene(event->position().toPoint()));
                zoomBy(m_window->currentTool() == LocalMapWindow::ZoomInTool ? 2.0 : 0.5);
                return;
            }
            break;
        case LocalMapWindow::RectangleTool:
        case LocalMapWindow::CircleTool:
            if (event->button() == Qt::LeftButton) {
                // The start is kept in degrees, so it stays on the same place if the view is
                // zoomed during the drag. Returning here keeps the base class from handling the
                // press as well.
                m_dragStart = lonLat;
                m_dragging = true;
                m_preview = new QGraphicsPathItem;
                m_preview->setPen(cosmeticPen(MapBlue, 1.5));
                scene()->addItem(m_preview);
                return;
            }
            break;
        case LocalMapWindow::MeasureTool:
            if (event->button() == Qt::LeftButton) {
                m_window->measureClick(lonLat);
                return;
            }
            break;
        default:
            break;
        }
        QGraphicsView::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPointF lonLat = m_window->toLonLat(mapToScene(event->position().toPoint()));
        if (m_dragging && m_preview) {
            QPainterPath path;
            if (m_window->currentTool() == LocalMapWindow::RectangleTool) {
                // The drag may go in any direction, so the rectangle is normalised before it is
                // drawn.
                path.addRect(QRectF(m_window->toScene(m_dragStart.x(), m_dragStart.y()),
                    m_window->toScene(lonLat.x(), lonLat.y()))
                                 .normalized());
            } else {
                // The radius is the ground distance from the press to the pointer, worked out as
                // circleFinished does, so the preview matches the final region.
                const double km = localmap::distanceKm(
                    m_dragStart.x(), m_dragStart.y(), lonLat.x(), lonLat.y());
                QPolygonF ring;
                for (const QPointF &p : localmap::circleRing(m_dragStart, km))
                    ring.append(m_window->toScene(p.x(), p.y()));
                path.addPolygon(ring);
            }
            m_preview->setPath(path);
            return;
        }
        if (m_window->currentTool() == LocalMapWindow::MeasureTool) {
            m_window->measureMove(lonLat, event->position().toPoint());
            return;
        }
        QGraphicsView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_dragging && event->button() == Qt::LeftButton) {
            m_dragging = false;
            delete m_preview;
            m_preview = nullptr;
            const QPointF lonLat = m_window->toLonLat(mapToScene(event->position().toPoint()));
            // A press and release on one spot is no drag and leaves no shape behind. The preview
            // is deleted in either case, since the finished shape is a new item.
            if (lonLat != m_dragStart) {
                if (m_window->currentTool() == LocalMapWindow::RectangleTool)
                    m_window->rectangleFinished(m_dragStart, lonLat);
                else
                    m_window->circleFinished(m_dragStart, lonLat);
            }
            return;
        }
        QGraphicsView::mouseReleaseEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // Qt sends an ordinary press before the double click, so the last point has already been
        // added by measureClick; this only ends the measurement.
        if (m_window->currentTool() == LocalMapWindow::MeasureTool) {
            m_window->measureDoubleClick();
            return;
        }
        QGraphicsView::mouseDoubleClickEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Shown without a local event loop: the window may go while the menu is open.
        auto *menu = new QMenu(this);
        // popup() returns at once, so no caller is left to delete the menu; it deletes itself when
        // it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("放大"), m_window, &LocalMapWindow::zoomInMap);
        menu->addAction(QStringLiteral("缩小"), m_window, &LocalMapWindow::zoomOutMap);
        menu->addAction(QStringLiteral("移动"), m_window, &LocalMapWindow::selectPanTool);
        menu->addAction(QStringLiteral("全图"), m_window, &LocalMapWindow::showWholeMap);
        menu->addAction(QStringLiteral("清除"), m_window, &LocalMapWindow::clearMap);
        menu->popup(event->globalPos());
    }

    void scrollContentsBy(int dx, int dy) override { QGraphicsView::scrollContentsBy(dx, dy); }

private:
    LocalMapWindow *m_window;
    QPointF m_dragStart;
    bool m_dragging = false;
    // Belongs to the scene but is not listed in m_shapes, so clearMap leaves it alone; the release
    // of the button deletes it. Null outside a drag.
    QGraphicsPathItem *m_preview = nullptr;
};

LocalMapWindow::LocalMapWindow(
    const QString &programDir, MapSettingsAccess settings, QWidget *parent)
    : MapWindow(parent)
    , m_programDir(programDir)
    , m_settings(std::move(settings))
{
    setWindowTitle(QStringLiteral("地图浏览"));
    m_scene = new QGraphicsScene(this);
    // Room to pan anywhere on earth.
    m_scene->setSceneRect(QRectF(QPointF(-180 * SceneUnitsPerDegree, -90 * SceneUnitsPerDegree),
        QPointF(180 * SceneUnitsPerDegree, 90 * SceneUnitsPerDegree)));
    // Its area is the whole scene, so vehicles can be placed anywhere without the layer changing
    // size. The scene owns it from addItem on.
    m_vehicles = new VehicleLayer(m_scene->sceneRect());
    m_scene->addItem(m_vehicles);
    m_view = new LocalMapView(this, m_scene);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->hide();
    buildToolbar();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_status);
    setFocusProxy(m_view);

    // Zoom here means the width of the view in kilometres. The saved values are read before
    // reloadMap because showMapData applies them. Unreadable text becomes 0, which the checks for
    // values above zero treat as not set.
    savedZoom = m_settings
                    .value(QString::fromLatin1(ConfigKeys::MapInfoZoom),
                        QString::fromLatin1(ConfigDefaults::MapInfoZoom))
                    .toDouble();
    savedCentreX = m_settings
                       .value(QString::fromLatin1(ConfigKeys::MapCenterX),
                           QString::fromLatin1(ConfigDefaults::MapCenterX))
                       .toDouble();
    savedCentreY = m_settings
                       .value(QString::fromLatin1(ConfigKeys::MapCenterY),
                           QString::fromLatin1(ConfigDefaults::MapCenterY))
                       .toDouble();
    // Needs the view to exist already, as it sets the drag mode and cursor there.
    setCurrentTool(PanTool);
    reloadMap();
}

// Nothing is freed by hand: the scene, view and toolbar are children of this window, and the items
// go with their scene.
LocalMapWindow::~LocalMapWindow() = default;

QGraphicsView *LocalMapWindow::mapView() const
{
    return m_view;
}

void LocalMapWindow::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->addAction(QStringLiteral("放大"), this, &LocalMapWindow::zoomInMap);
    m_toolbar->addAction(QStringLiteral("缩小"), this, &LocalMapWindow::zoomOutMap);
    m_toolbar->addAction(QStringLiteral("移动"), this, &LocalMapWindow::selectPanTool);
    m_toolbar->addAction(QStringLiteral("全图"), this, &LocalMapWindow::showWholeMap);
    QAction *clear = m_toolbar->addAction(QStringLiteral("清除"), this, &LocalMapWindow::clearMap);
    clear->setToolTip(QStringLiteral("清除"));
    QAction *measure = m_toolbar->addAction(QStringLiteral("测距"), this, [this] {
        // measureDistance() does not touch the running total, so it is set back here first.
        m_measured = 0;
        measureDistance();
    });
    measure->setToolTip(QStringLiteral("测距"));
    m_toolbar->addAction(QStringLiteral("选择地图"), this, &LocalMapWindow::chooseMapFile);
    m_toolbar->hide();
}

QPointF LocalMapWindow::toScene(double lon, double lat) const
{
    // Latitude is negated because scene y grows downwards. With m_kx at 0.766, the cosine of 40
    // degrees, longitude 116 and latitude 40 become x 88856 and y -40000.
    return QPointF(lon * m_kx * SceneUnitsPerDegree, -lat * SceneUnitsPerDegree);
}

QPointF LocalMapWindow::toLonLat(const QPointF &p) const
{
    // Exact inverse of toScene, so the two must change together. The division relies on m_kx never
    // being zero, which the lower limit in showMapData ensures.
    return QPointF(p.x() / (m_kx * SceneUnitsPerDegree), -p.y() / SceneUnitsPerDegree);
}

void LocalMapWindow::setCurrentTool(int tool)
{
    // Leaving the measuring tool drops the open measurement. Choosing it again while it is active
    // does not, which is why measureDistance ends the old one itself.
    if (m_tool == MeasureTool && tool != MeasureTool)
        endMeasurement();
    m_tool = tool;
    m_view->setDragMode(tool == PanTool ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    // Comes after setDragMode, which changes the viewport's cursor on its own and would undo this
    // one.
    m_view->viewport()->setCursor(tool == PanTool ? Qt::OpenHandCursor : Qt::CrossCursor);
}

double LocalMapWindow::viewWidthKm() const
{
    // m_kx cancels out, leaving scene units / 1000 * 111.32. A view 1000 pixels wide at scale 0.5
    // covers 2000 units, about 222.64 km.
    const QRectF visible = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
    const QPointF a = toLonLat(QPointF(visible.left(), visible.center().y()));
    const QPointF b = toLonLat(QPointF(visible.right(), visible.center().y()));
    // Measured with the scene's own east-west scale, so a zoom means the same anywhere on the map.
    return (b.x() - a.x()) * KmPerDegree * m_kx;
}

void LocalMapWindow::updateLabels()
{
    // Plates are readable only when the vehicles are not packed together.
    const double km = viewWidthKm();
    m_vehicles->setLabelsShown(km < 60);
    // Place names pile up into an unreadable blot when a whole country is in view.
    const bool places = km < PlaceNamesBelowKm;
    // A map can hold a great many names, so they are touched only when the 400 km limit is crossed
    // and not on each zoom step.
    if (places != m_placeNamesShown) {
        m_placeNamesShown = places;
        for (QGraphicsSimpleTextItem *name : std::as_const(m_placeNames))
            name->setVisible(places);
    }
}

void LocalMapWindow::zoomOutMap()
{
    // A larger number means a wider view, so zooming out multiplies by more than 1: 100 km becomes
    // 120 km, and a step in from there gives 96 km. The tool stays selected, so later clicks on
    // the map go on zooming.
    applyZoom(currentZoom() * 1.2);
    setCurrentTool(ZoomOutTool);
}

void LocalMapWindow::zoomInMap()
{
    applyZoom(currentZoom() * 0.8);
    setCurrentTool(ZoomInTool);
}

void LocalMapWindow::selectPanTool()
{
    setCurrentTool(PanTool);
}

void LocalMapWindow::measureDistance()
{
    endMeasurement();
    setCurrentTool(MeasureTool);
}

double LocalMapWindow::currentZoom()
{
    return viewWidthKm();
}

void LocalMapWindow::applyZoom(double zoom)
{
    // Written this way round so that NaN is refused too, along with zero and negative widths.
    if (!(zoom > 0))
        return;
    // setTransform may shift the view to hold the point under the mouse. The centre is therefore
    // taken first and put back afterwards.
    const QPointF centre = m_view->mapToScene(m_view->viewport()->rect().center());
    const double sceneWidth = zoom / KmPerDegree * SceneUnitsPerDegree;
    // The reverse of viewWidthKm: 222.64 km are 2000 scene units, and across 1000 pixels that
    // makes a scale of 0.5.
    const double scale = qMax(1, m_view->viewport()->width()) / sceneWidth;
    m_view->setTransform(QTransform::fromScale(scale, scale));
    m_view->centerOn(centre);
    updateLabels();
}

void LocalMapWindow::centreAt(double lon, double lat)
{
    // Zero counts as "no position", so the view moves only for coordinates above zero in both
    // directions.
    if (lon > 0 && lat > 0)
        m_view->centerOn(toScene(lon, lat));
}

double LocalMapWindow::centreLongitude()
{
    return toLonLat(m_view->mapToScene(m_view->viewport()->rect().center())).x();
}

double LocalMapWindow::centreLatitude()
{
    return toLonLat(m_view->mapToScene(m_view->viewport()->rect().center())).y();
}

QPixmap LocalMapWindow::iconFor(const QString &name)
{
    // Each name is resolved once and then served from m_icons, the drawn marker included. A
    // picture added to the folder later is therefore not picked up by this window. The folder name
    // must end with a separator, since the path is simply joined.
    auto it = m_icons.constFind(name);
    if (it != m_icons.constEnd())
        return *it;
    QPixmap pixmap(m_programDir + QStringLiteral("res/map/mapres/images/car2/") + name
        + QStringLiteral(".png"));
    if (pixmap.isNull()) {
        // No unpacked pictures (a fresh folder): a plain marker keeps the vehicle visible.
        pixmap = QPixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(name.startsWith(QLatin1String("car4")) || name.startsWith(QLatin1String("car5"))
                ? Qt::red
                : MapBlue);
        p.drawEllipse(QRectF(3, 3, 18, 18));
    } else if (pixmap.size() != QSize(VehicleLayer::IconSize, VehicleLayer::IconSize)) {
        // Scaled once here, so that a frame only copies pixels.
        pixmap = pixmap.scaled(VehicleLayer::IconSize, VehicleLayer::IconSize,
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_icons.insert(name, pixmap);
    return pixmap;
}

void LocalMapWindow::showVehicle(const VehicleRecord *vehicle, bool centre, bool replace)
{
    // Records without a usable position, here anything below 3 degrees either way, are skipped. A
    // vehicle already on the map then keeps its last place.
    if (!vehicle || vehicle->lon < 3.0 || vehicle->lat < 3.0)
        return;
    Q_UNUSED(replace) // one symbol per plate: a second "add" moves it instead of piling up
    m_vehicles->place(vehicle->plate, toScene(vehicle->lon, vehicle->lat),
        iconFor(localmap::iconBaseName(*vehicle)));
    if (centre)
        centreAt(vehicle->lon, vehicle->lat);
}

int LocalMapWindow::vehicleCount() const
{
    return m_vehicles->count();
}

bool LocalMapWindow::vehiclePosition(const QString &plate, QPointF *lonLat) const
{
    // The result is written only on success; on false the caller's point is untouched. The
    // position comes back out of the scene, so it goes through toLonLat with the current scale.
    QPointF at;
    if (!m_vehicles->position(plate, &at))
        return false;
    *lonLat = toLonLat(at);
    return true;
}

void LocalMapWindow::addShape(QGraphicsItem *item)
{
    // Level 50 lies above the base map. It is set here for every shape, so a caller that wants
    // another level must set it after this call.
    item->setZValue(50);
    m_scene->addItem(item);
    m_shapes.append(item);
}

int LocalMapWindow::shapeCount() const
{
    return int(m_shapes.size());
}

void LocalMapWindow::addSegment(double lon1, double lat1, double lon2, double lat2)
{
    auto *line = new QGraphicsLineItem(QLineF(toScene(lon1, lat1), toScene(lon2, lat2)));
    line->setPen(cosmeticPen(MapBlue, 2));
    addShape(line);
}

void LocalMapWindow::removeShape(QGraphicsItem *item)
{
    // Only an item still listed is deleted, so null or an item that is not a current shape does
    // nothing.
    if (m_shapes.removeOne(item))
        delete item;
}

void LocalMapWindow::showTrackStops(const QString &lons, const QString &lats, const QString &labels)
{
    // Each call replaces the earlier marks; empty lists just remove them.
    for (QGraphicsItem *mark : std::as_const(m_stopMarks))
        removeShape(mark);
    m_stopMarks.clear();
    const QStringList texts = labels.split(u'\n');
    const QList<QPointF> at = lonLatList(lons, lats);
    for (qsizetype i = 0; i < at.size(); ++i) {
        // A numbered disc of a fixed size, its label to the right, on any zoom.
        auto *mark = new QGraphicsEllipseItem(-10, -10, 20, 20);
        // The sizes below are screen pixels around the mark's position. scaleShapeX knows such
        // marks by this flag and only moves them.
        mark->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        mark->setPen(QPen(Qt::white, 2));
        mark->setBrush(StopPurple);
        mark->setPos(toScene(at[i].x(), at[i].y()));
        // The number and the label box are children of the disc, so they move with it and are
        // deleted with it. Numbering starts at 1.
        auto *number = new QGraphicsSimpleTextItem(QString::number(i + 1), mark);
        number->setBrush(Qt::white);
        number->setPos(-number->boundingRect().center());
        // value() gives an empty string past the end of the list, so a stop without text has a
        // number but no box.
        const QString text = texts.value(i);
        if (!text.isEmpty()) {
            auto *box = new QGraphicsRectItem(mark);
            box->setPen(QPen(StopPurple, 1));
            box->setBrush(QColor(255, 255, 255, 230));
            auto *label = new QGraphicsSimpleTextItem(text, box);
            const QRectF r = label->boundingRect();
            box->setRect(r.adjusted(-3, -1, 3, 1));
            // The disc reaches 10 pixels from its centre, so 14 leaves a small gap to its right.
            // Half the text height upwards centres the label on it.
            box->setPos(14, -r.height() / 2);
        }
        addShape(mark);
        mark->setZValue(60); // above the track's lines
        m_stopMarks.append(mark);
    }
}

void LocalMapWindow::highlightTrack(const QString &lons, const QString &lats)
{
    // Done before the lists are read, so an empty or unreadable list clears the highlight. The
    // pointer is set to null at once, as the early return below would otherwise leave it dangling.
    removeShape(m_highlight);
    m_highlight = nullptr;
    const QList<QPointF> at = lonLatList(lons, lats);
    if (at.isEmpty())
        return;
    double west = at.first().x(), east = west, south = at.first().y(), north = south;
    if (at.size() == 1) {
        // A single place has no length to draw, so it gets a ring. With a radius of 12 pixels it
        // shows around a stop mark of radius 10.
        auto *ring = new QGraphicsEllipseItem(-12, -12, 24, 24);
        ring->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        ring->setPen(QPen(HighlightGreen, 4));
        ring->setPos(toScene(at.first().x(), at.first().y()));
        m_highlight = ring;
    } else {
        QPainterPath path(toScene(at.first().x(), at.first().y()));
        for (const QPointF &p : at) {
            path.lineTo(toScene(p.x(), p.y()));
            west = std::min(west, p.x());
            east = std::max(east, p.x());
            south = std::min(south, p.y());
            north = std::max(north, p.y());
        }
        auto *line = new QGraphicsPathItem(path);
        QPen pen = cosmeticPen(HighlightGreen, 6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        line->setPen(pen);
        m_highlight = line;
    }
    addShape(m_highlight);
    m_highlight->setZValue(55); // over the track, under the stop marks
    // As the web maps do: all of it in view with a margin, at least as close as a street scale.
    const double aspect = double(qMax(1, m_view->viewport()->width()))
        / double(qMax(1, m_view->viewport()->height()));
    // Height is turned into the view width needed to show it. A part 0.1 degrees wide and 0.05
    // high, with m_kx 0.766 and a view twice as wide as high, gives 8.5 km against 11.1 km; the
    // larger times 1.4 makes 15.6 km.
    const double fitKm
        = std::max((east - west) * KmPerDegree * m_kx, (north - south) * KmPerDegree * aspect)
        * 1.4;
    // The fit always wins if it is wider. For a short part fitting in 0.5 km, a 50 km view closes
    // in to 2 km, while a view already at 1 km stays as it is.
    applyZoom(std::max(fitKm, std::min(currentZoom(), HighlightWidthKm)));
    centreAt((west + east) / 2, (south + north) / 2);
}

void LocalMapWindow::clearMap()
{
    // The measuring line, the stop marks and the highlight are all listed in m_shapes too. Their
    // extra pointers are dropped around the deletion so that none is used afterwards. The base map
    // stays.
    endMeasurement();
    qDeleteAll(m_shapes);
    m_shapes.clear();
    m_stopMarks.clear();
    m_highlight = nullptr;
    m_vehicles->clear();
}

void LocalMapWindow::showWholeMap()
{
    QRectF bounds;
    // The bounds are in degrees with north up, so the corners come out flipped in the scene and
    // need normalising.
    if (!m_data.bounds.isEmpty())
        bounds = QRectF(toScene(m_data.bounds.left(), m_data.bounds.bottom()),
            toScene(m_data.bounds.right(), m_data.bounds.top()))
                     .normalized();
    // One vehicle alone gives a rectangle without size, which a union ignores and fitInView cannot
    // use; the extra 0.001 keeps it in.
    if (m_vehicles->count() > 0)
        bounds |= m_vehicles->positionBounds().adjusted(0, 0, 1e-3, 1e-3);
    if (bounds.isEmpty())
        return;
    m_view->fitInView(bounds, Qt::KeepAspectRatio);
    updateLabels();
}

void LocalMapWindow::selectRectangleTool()
{
    endMeasurement();
    setCurrentTool(RectangleTool);
}

void LocalMapWindow::reloadMap()
{
    // With no remembered file, or one that no longer exists, the current map stays and mapLoaded
    // is not emitted.
    const QString file = m_settings.value(QString::fromLatin1(ConfigKeys::MapFilename), QString());
    if (!file.isEmpty() && QFileInfo::exists(file))
        openGeoset(file);
}

void LocalMapWindow::setToolbarVisible(bool visible)
{
    m_toolbar->setVisible(visible);
}

void LocalMapWindow::chooseMapFile()
{
    auto *dialog = new QFileDialog(
        this, QStringLiteral("选择地图"), QString(), QStringLiteral("地图(*.gst)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        if (!QFileInfo::exists(file))
            return;
        // Remembered under the same key that reloadMap reads, so the choice holds for the next
        // start.
        m_settings.setValue(QString::fromLatin1(ConfigKeys::MapFilename), file);
        openGeoset(file);
    });
    dialog->open();
}

void LocalMapWindow::openGeoset(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    m_loading = true;
    // Numbers the loads so that only the newest counts. If load 1 finishes after load 2 was
    // started, 1 no longer equals m_loadGeneration and its data is dropped, while m_loading stays
    // true until load 2 arrives.
    const quint64 generation = ++m_loadGeneration;
    runAsync<localmap::MapData>(
        WorkPool::Long, this, [path] { return localmap::loadMap(path); },
        [this, generation](const localmap::MapData &data) {
            if (generation != m_loadGeneration)
                return;
            m_loading = false;
            showMapData(data);
        });
}

void LocalMapWindow::showMapData(const localmap::MapData &data)
{
    qDeleteAll(m_baseItems);
    m_baseItems.clear();
    // Deleting the dots has deleted their labels, so these pointers must go before updateLabels
    // runs again.
    m_placeNames.clear(); // children of the base items
    // Vehicles and shapes keep their places in degrees across the change of scale.
    const double oldKx = m_kx;
    m_data = data;
    const double lat = !data.bounds.isEmpty() ? data.bounds.center().y() : data.geoset.centre.y();
    // One scale for the whole map keeps shapes true near its middle latitude. The floor of 0.05
    // matters near the poles, where the cosine approaches zero and toLonLat would divide by it.
    m_kx = qMax(0.05, qCos(qDegreesToRadians(lat)));
    if (!qFuzzyCompare(oldKx, m_kx)) {
        // Going from 1.0 to 0.766, something at longitude 116 moves from x 116000 to 88856, which
        // is the same longitude on the new scale. The dashed line is not in m_shapes and is
        // handled separately.
        const double factor = m_kx / oldKx;
        m_vehicles->scaleX(factor);
        for (QGraphicsItem *shape : std::as_const(m_shapes))
            scaleShapeX(shape, factor);
        if (m_rubberBand)
            scaleShapeX(m_rubberBand, factor);
    }
    // The same mapping as toScene in matrix form, for whole paths at once. A change to one must be
    // made in the other, or vehicles and map drift apart.
    const QTransform toSceneTransform(m_kx * SceneUnitsPerDegree, 0, 0, -SceneUnitsPerDegree, 0, 0);
    int index = 0;
    for (const localmap::Layer &layer : data.layers) {
        // The colours repeat after the fourth layer. The index is already raised here, so with
        // three layers the regions lie at levels 1 to 3, the lines at 11 to 13 and the dots at 20.
        const QColor colour = LayerColours[index++ % std::size(LayerColours)];
        if (!layer.regions.isEmpty()) {
            QPainterPath path = toSceneTransform.map(layer.regions);
            // With this rule a ring inside another is left unfilled, so holes such as an island in
            // a lake stay open.
            path.setFillRule(Qt::OddEvenFill);
            auto *item = m_scene->addPath(path, cosmeticPen(colour.darker(160), 1), colour);
            item->setZValue(index);
            m_baseItems.append(item);
        }
        if (!layer.lines.isEmpty()) {
            auto *item = m_scene->addPath(
                toSceneTransform.map(layer.lines), cosmeticPen(colour.darker(200), 1.5));
            item->setZValue(10 + index);
            m_baseItems.append(item);
        }
        for (qsizetype i = 0; i < layer.points.size(); ++i) {
            auto *dot = new QGraphicsEllipseItem(-3, -3, 6, 6);
            dot->setBrush(colour.darker(250));
            dot->setPen(Qt::NoPen);
            dot->setFlag(QGraphicsItem::ItemIgnoresTransformations);
            dot->setPos(toSceneTransform.map(layer.points[i]));
            dot->setZValue(20);
            auto *text = new QGraphicsSimpleTextItem(layer.labels.value(i), dot);
            text->setPos(5, -8);
            // updateLabels acts only when the limit is crossed, so a new name must start in the
            // state the others would have.
            text->setVisible(m_placeNamesShown);
            m_placeNames.append(text);
            m_scene->addItem(dot);
            m_baseItems.append(dot);
        }
    }
    const bool ok = !data.layers.isEmpty();
    if (ok) {
        // The zoom comes first and the centre second, so a saved centre also overrides the middle
        // chosen by showWholeMap. Without any layer the view is left where it was.
        if (savedZoom > 0)
            applyZoom(savedZoom);
        else
            showWholeMap();
        if (savedCentreX > 0 && savedCentreY > 0)
            centreAt(savedCentreX, savedCentreY);
    }
    m_status->setText(data.problems.join(u'\n'));
    // Problems can be listed even when the map itself is shown, so the line depends on them and
    // not on ok.
    m_status->setVisible(!data.problems.isEmpty());
    Q_EMIT mapLoaded(ok, data.problems);
}

QString LocalMapWindow::statusText() const
{
    return m_status->text();
}

void LocalMapWindow::rectangleFinished(QPointF a, QPointF b)
{
    endMeasurement();
    const QRectF rect(toScene(a.x(), a.y()), toScene(b.x(), b.y()));
    auto *region = new QGraphicsRectItem(rect.normalized());
    region->setPen(cosmeticPen(MapBlue, 1.5));
    region->setBrush(QColor(0, 0, 255, 40));
    addShape(region);
    // Only here: the map callback would search a second time or open the fence editor.
    Q_EMIT rectangleSearch(a.x(), a.y(), b.x(), b.y());
}

void LocalMapWindow::circleFinished(QPointF centre, QPointF edge)
{
    endMeasurement();
    const double km = localmap::distanceKm(centre.x(), centre.y(), edge.x(), edge.y());
    QPolygonF ring;
    for (const QPointF &p : localmap::circleRing(centre, km))
        ring.append(toScene(p.x(), p.y()));
    // A polygon and not an ellipse item, since the ring is worked out on the ground and then
    // projected, and scaleShapeX can refit a polygon.
    auto *region = new QGraphicsPolygonItem(ring);
    region->setPen(cosmeticPen(MapBlue, 1.5));
    region->setBrush(QColor(0, 0, 255, 40));
    addShape(region);
}

void LocalMapWindow::measureClick(QPointF lonLat)
{
    auto marker = [this](QPointF at, const QColor &colour, const QString &label) {
        auto *dot = new QGraphicsEllipseItem(-4, -4, 8, 8);
        dot->setPen(QPen(Qt::white, 1));
        dot->setBrush(colour);
        dot->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        dot->setPos(toScene(at.x(), at.y()));
        if (!label.isEmpty()) {
            auto *text = new QGraphicsSimpleTextItem(label, dot);
            text->setBrush(MapBlue);
            text->setPos(6, -16);
        }
        addShape(dot);
    };
    m_measurePoints.append(lonLat);
    const qsizetype n = m_measurePoints.size();
    // The first click is only remembered. The green start mark waits for the second, so a lone
    // click leaves nothing on the map.
    if (n < 2)
        return;
    if (m_measured == 0)
        marker(m_measurePoints.first(), Qt::darkGreen, QString());
    const QPointF &last = m_measurePoints[n - 2];
    // The total runs in metres over all legs: legs of 1.2 km and 0.8 km label their end points
    // with 1200 and then 2000 metres, each passed through measureLabel.
    m_measured += localmap::distanceKm(last.x(), last.y(), lonLat.x(), lonLat.y()) * 1000;
    marker(lonLat, Qt::red, localmap::measureLabel(m_measured));
    QPainterPath path;
    path.moveTo(toScene(m_measurePoints.first().x(), m_measurePoints.first().y()));
    for (qsizetype i = 1; i < n; ++i)
        path.lineTo(toScene(m_measurePoints[i].x(), m_measurePoints[i].y()));
    // One item serves the whole measurement and its path is rebuilt from every point on each
    // click. A null pointer therefore means that a new line begins.
    if (!m_measureLine) {
        m_measureLine = new QGraphicsPathItem;
        m_measureLine->setPen(cosmeticPen(MapBlue, 2));
        addShape(m_measureLine);
    }
    m_measureLine->setPath(path);
}

void LocalMapWindow::measureMove(QPointF lonLat, QPoint viewPos)
{
    if (m_measurePoints.isEmpty())
        return;
    // Near an edge the map follows the pointer, so a long distance can be measured in one go.
    const QRect area = m_view->viewport()->rect();
    // The step is in degrees and grows with the view: at 100 km it is 0.05 degrees, about 5.6 km
    // from north to south. It is taken once per mouse move, so a pointer held still does not
    // scroll.
    const double step = currentZoom() * 0.0005;
    double lon = centreLongitude();
    double lat = centreLatitude();
    if (viewPos.x() > area.right() - 10)
        lon += step;
    else if (viewPos.x() < area.left() + 10)
        lon -= step;
    if (viewPos.y() > area.bottom() - 10)
        lat -= step;
    else if (viewPos.y() < area.top() + 10)
        lat += step;
    // centerOn is called directly because centreAt ignores coordinates that are not above zero.
    if (lon != centreLongitude() || lat != centreLatitude())
        m_view->centerOn(toScene(lon, lat));
    // Not passed to addShape: it is a passing aid that endMeasurement deletes, while the finished
    // line stays until the map is cleared.
    if (!m_rubberBand) {
        m_rubberBand = new QGraphicsPathItem;
        QPen pen = cosmeticPen(MapBlue, 1);
        pen.setStyle(Qt::DashLine);
        m_rubberBand->setPen(pen);
        m_rubberBand->setZValue(60);
        m_scene->addItem(m_rubberBand);
    }
    QPainterPath band;
    band.moveTo(toScene(m_measurePoints.last().x(), m_measurePoints.last().y()));
    band.lineTo(toScene(lonLat.x(), lonLat.y()));
    m_rubberBand->setPath(band);
}

void LocalMapWindow::measureDoubleClick()
{
    // Fewer than three points do not end the measurement: the double click is ignored and
    // measuring goes on.
    if (m_measurePoints.size() <= 2)
        return;
    m_measured = 0;
    delete m_rubberBand;
    m_rubberBand = nullptr;
    m_measurePoints.clear();
    m_measureLine = nullptr; // stays on the map as a finished measurement
    m_tool = MeasureTool;
    setCurrentTool(PanTool);
}

void LocalMapWindow::endMeasurement()
{
    m_measurePoints.clear();
    // Only the pointer is dropped. The line and its marks stay in m_shapes, and the next
    // measurement starts a line of its own.
    m_measureLine = nullptr;
    delete m_rubberBand;
    m_rubberBand = nullptr;
}

MapWindow *createLocalMapWindow(
    const QString &programDir, MapSettingsAccess settings, QWidget *parent)
{
    // Callers get the window through the MapWindow interface. Without a parent they own it and
    // must delete it.
    return new LocalMapWindow(programDir, std::move(settings), parent);
}

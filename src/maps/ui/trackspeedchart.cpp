/*
 * Plots a track's speed against time as a curve, a dashed limit line and alarm marks on shared
 * axes, with a vertical cursor line over them. setTrack fills the series and keeps the caller's
 * axis pointer, which must stay valid until the next setTrack because cursor placement and clicks
 * read it later. Chart x values are milliseconds since the epoch while the axis counts seconds
 * from its first point, so m_startMs converts between the two in both directions. A left click
 * runs through positionAtView and showPosition, then emits picked.
 */
#include "maps/ui/trackspeedchart.h"

#include "maps/speedseries.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

TrackSpeedChart::TrackSpeedChart(QWidget *parent)
    : ChartPanel(QStringLiteral("速度曲线"), parent)
{
    m_speed = new QLineSeries(this);
    m_alarmSeries = new QScatterSeries(this);
    m_alarmSeries->setMarkerSize(7);
    m_alarmSeries->setColor(QColor(0xc6, 0x28, 0x28));
    m_alarmSeries->setBorderColor(QColor(0xc6, 0x28, 0x28));
    m_limitSeries = new QLineSeries(this);
    QPen limitPen(QColor(0xe6, 0x51, 0x00));
    limitPen.setStyle(Qt::DashLine);
    m_limitSeries->setPen(limitPen);
    // attachAxis below works only for series and axes the chart already holds, so both are added
    // first.
    for (QAbstractSeries *s :
        std::initializer_list<QAbstractSeries *> {m_speed, m_limitSeries, m_alarmSeries})
        chart()->addSeries(s);
    m_x = new QDateTimeAxis(this);
    m_x->setFormat(QStringLiteral("MM-dd hh:mm"));
    m_x->setTickCount(6);
    m_y = new QValueAxis(this);
    m_y->setLabelFormat(QStringLiteral("%d"));
    // A low chart under the map: few ticks and a short title, so no label is cut short.
    m_y->setTickCount(3);
    m_y->setTitleText(QStringLiteral("公里/小时"));
    chart()->addAxis(m_x, Qt::AlignBottom);
    chart()->addAxis(m_y, Qt::AlignLeft);
    for (QAbstractSeries *s :
        std::initializer_list<QAbstractSeries *> {m_speed, m_limitSeries, m_alarmSeries}) {
        s->attachAxis(m_x);
        s->attachAxis(m_y);
    }
    // A child of the chart item, so it uses the chart's coordinates and is deleted with it.
    m_cursor = new QGraphicsLineItem(chart());
    m_cursor->setZValue(10);
    m_cursor->hide();
    // A graphics view gets its mouse presses on the viewport, so the filter sits there and not on
    // the view.
    view()->viewport()->installEventFilter(this);
    // The line is set in fixed chart coordinates, so it has to be placed again whenever the plot
    // area moves or is resized.
    connect(chart(), &QChart::plotAreaChanged, this, &TrackSpeedChart::placeCursor);
    connect(this, &ChartPanel::skinChanged, this, &TrackSpeedChart::colour);
    colour();
    applySkin();
    chart()->setMargins(QMargins(4, 4, 4, 4));
    setMinimumHeight(150);
}

void TrackSpeedChart::colour()
{
    m_speed->setColor(seriesColor());
    m_cursor->setPen(QPen(textColor(), 1.5));
}

void TrackSpeedChart::setTrack(
    const std::vector<VehicleRecord> &rows, const trackstops::TimeAxis *axis, double limit)
{
    m_axis = axis;
    m_position = -1;
    m_limit = limit > 0 ? limit : 0;
    m_curve.clear();
    m_alarms.clear();
    const int n = axis ? axis->size() : 0;
    m_startMs = n ? rows[size_t(axis->rowAt(0))].reportTime.toMSecsSinceEpoch() : 0;
    std::vector<QPointF> all;
    all.reserve(size_t(n));
    // Starting from the limit keeps its line inside the plot even when the vehicle never came near
    // it.
    double top = m_limit;
    // Alarm marks thinned to one a bucket: thousands of marks on a line say no more than these.
    const double bucketMs = n ? std::max(1.0, double(axis->span()) * 1000.0 / Buckets) : 1.0;
    double lastAlarmBucket = -1;
    for (int i = 0; i < n; ++i) {
        const VehicleRecord &p = rows[size_t(axis->rowAt(i))];
        const QPointF pt(double(m_startMs) + double(axis->secondsAt(i)) * 1000.0, p.speed);
        all.push_back(pt);
        top = std::max(top, p.speed);
        // A span of 3000 s gives buckets of 2000 ms: alarms at 4 s and 5 s both fall in bucket 2,
        // and only the first is marked.
        const double bucket = std::floor((pt.x() - double(m_startMs)) / bucketMs);
        if (!p.alarm.isEmpty() && bucket != lastAlarmBucket) {
            m_alarms.push_back(pt);
            lastAlarmBucket = bucket;
        }
    }
    m_curve = speedseries::decimate(all, Buckets);
    QList<QPointF> curve(m_curve.begin(), m_curve.end());
    m_speed->replace(curve);
    m_alarmSeries->replace(QList<QPointF>(m_alarms.begin(), m_alarms.end()));
    QList<QPointF> limitLine;
    if (m_limit > 0 && n)
        limitLine = {QPointF(all.front().x(), m_limit), QPointF(all.back().x(), m_limit)};
    m_limitSeries->replace(limitLine);
    const qint64 endMs = n ? qint64(all.back().x()) : m_startMs;
    // At least one second wide, so an empty track or a single point still gives a usable range.
    m_x->setRange(QDateTime::fromMSecsSinceEpoch(m_startMs),
        QDateTime::fromMSecsSinceEpoch(std::max(endMs, m_startMs + 1000)));
    // A top of 88 gives 9.68, rounded up to 10, so the scale ends at 100; a track at standstill
    // without a limit gets 0 to 10.
    m_y->setRange(0, std::max(10.0, std::ceil(top * 1.1 / 10.0) * 10.0));
    placeCursor();
}

void TrackSpeedChart::showPosition(int position)
{
    if (!m_axis || position < 0 || position >= m_axis->size())
        return;
    m_position = position;
    placeCursor();
}

void TrackSpeedChart::placeCursor()
{
    // setTrack resets the position to -1, so the cursor stays hidden until a point of the new
    // track is shown.
    if (!m_axis || m_position < 0 || m_position >= m_axis->size()) {
        m_cursor->hide();
        return;
    }
    const QRectF area = chart()->plotArea();
    const double ms = double(m_startMs) + double(m_axis->secondsAt(m_position)) * 1000.0;
    const double x = chart()->mapToPosition(QPointF(ms, 0), m_speed).x();
    m_cursor->setLine(x, area.top(), x, area.bottom());
    m_cursor->show();
}

int TrackSpeedChart::positionAtView(const QPoint &at) const
{
    if (!m_axis || !m_axis->size())
        return -1;
    const QPointF inChart = chart()->mapFromScene(view()->mapToScene(at));
    const double ms = chart()->mapToValue(inChart, m_speed).x();
    // Rounds down, not towards zero: a click 300 ms before the start becomes second -1, not 0.
    return m_axis->positionAt(qint64(std::floor((ms - double(m_startMs)) / 1000.0)));
}

bool TrackSpeedChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            const int position = positionAtView(e->position().toPoint());
            if (position >= 0) {
                showPosition(position);
                // Emitted for clicks only; showPosition is silent, so a listener can call it back
                // without a loop.
                Q_EMIT picked(position);
            }
            return true;
        }
    }
    return ChartPanel::eventFilter(watched, event);
}

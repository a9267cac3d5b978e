#pragma once
// The speed over time of the playback's track, under its map: a cursor at the timeline's point,
// the alarm points marked and the vehicle's speed limit as a line. A click picks a point.
#include "fleet/vehiclerecord.h"
#include "maps/trackstops.h"
#include "widgets/chartpanel.h"

#include <QPointF>
#include <vector>

class QGraphicsLineItem;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QDateTimeAxis;

class TrackSpeedChart : public ChartPanel
{
    Q_OBJECT
public:
    // Buckets of the min/max decimation: more than the chart has pixels across.
    static constexpr int Buckets = 1500;

    explicit TrackSpeedChart(QWidget *parent = nullptr);

    // `axis` stays the caller's; `limit` of 0 or less draws no limit line.
    void setTrack(
        const std::vector<VehicleRecord> &rows, const trackstops::TimeAxis *axis, double limit);
    void showPosition(int position);
    int position() const { return m_position; }

    // What is drawn (x: milliseconds since the epoch, y: km/h).
    const std::vector<QPointF> &curve() const { return m_curve; }
    const std::vector<QPointF> &alarms() const { return m_alarms; }
    double limit() const { return m_limit; }
    // The point of the axis at a place of the chart view (what a click there picks).
    int positionAtView(const QPoint &at) const;

Q_SIGNALS:
    void picked(int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCursor();
    void colour();

    const trackstops::TimeAxis *m_axis = nullptr;
    qint64 m_startMs = 0;
    int m_position = -1;
    double m_limit = 0;
    std::vector<QPointF> m_curve;
    std::vector<QPointF> m_alarms;
    QLineSeries *m_speed = nullptr;
    QScatterSeries *m_alarmSeries = nullptr;
    QLineSeries *m_limitSeries = nullptr;
    QDateTimeAxis *m_x = nullptr;
    QValueAxis *m_y = nullptr;
    QGraphicsLineItem *m_cursor = nullptr;
};

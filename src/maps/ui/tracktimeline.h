#pragma once
// The timeline under the playback map: a slider over the track's time span. Left and right step
// to the previous and next point; Home and End go to the first and last.
#include "maps/trackstops.h"

#include <QSlider>
#include <QWidget>

class QLabel;

class TrackTimelineSlider : public QSlider
{
    Q_OBJECT
public:
    explicit TrackTimelineSlider(QWidget *parent = nullptr);
    void setAxis(const trackstops::TimeAxis *axis) { m_axis = axis; }

Q_SIGNALS:
    // The operator moved it (mouse or keys), to this point of the axis.
    void picked(int position);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    const trackstops::TimeAxis *m_axis = nullptr;
};

class TrackTimeline : public QWidget
{
    Q_OBJECT
public:
    explicit TrackTimeline(QWidget *parent = nullptr);
    TrackTimelineSlider *slider = nullptr;
    QLabel *timeText = nullptr;

    // The axis stays the caller's; `start` is the time of its first point.
    void setAxis(const trackstops::TimeAxis *axis, const QDateTime &start);
    // Moves to a point without reporting it as picked.
    void showPosition(int position);
    int position() const { return m_position; }

Q_SIGNALS:
    void picked(int position);

private:
    void showTime(int position);

    const trackstops::TimeAxis *m_axis = nullptr;
    QDateTime m_start;
    int m_position = -1;
};

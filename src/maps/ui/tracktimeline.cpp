/*
 * Lets the operator move through a track by time. The slider's value is seconds from the first
 * point, and the axis converts between seconds and point indexes in both directions. A move by the
 * operator comes out of the slider as picked with an index, which the widget stores, shows as a
 * time and passes on. A position set by the program moves the slider with its signals blocked.
 */
#include "maps/ui/tracktimeline.h"

#include "core/formatting.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

TrackTimelineSlider::TrackTimelineSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setTracking(true);
    // Every move of the operator's (drag, click, wheel, keys) comes as an action.
    connect(this, &QSlider::actionTriggered, this, [this](int) {
        // sliderPosition already holds where the action goes; value follows after this signal.
        if (m_axis && m_axis->size())
            Q_EMIT picked(m_axis->positionAt(sliderPosition()));
    });
}

void TrackTimelineSlider::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool back = key == Qt::Key_Left || key == Qt::Key_Down;
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Up;
    if (!m_axis || !m_axis->size() || (!back && !forward)) {
        QSlider::keyPressEvent(event);
        return;
    }
    // One point at a time, however unevenly they were reported.
    const int here = m_axis->positionAt(value());
    // The handle can stand between two points. With points at 10 s and 60 s and the handle at 30
    // s, when positionAt gives the earlier one, Left goes back to 10 s and Right on to 60 s.
    const bool between = m_axis->secondsAt(here) < value();
    const int next
        = back && between ? here : std::clamp(here + (back ? -1 : 1), 0, m_axis->size() - 1);
    setValue(int(m_axis->secondsAt(next)));
    event->accept();
    // setValue triggers no slider action, so the step has to be reported here.
    Q_EMIT picked(next);
}

TrackTimeline::TrackTimeline(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    slider = new TrackTimelineSlider(this);
    slider->setAccessibleName(QStringLiteral("时间轴"));
    slider->setEnabled(false);
    timeText = new QLabel(this);
    timeText->setMinimumWidth(
        timeText->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")));
    layout->addWidget(slider, 1);
    layout->addWidget(timeText);
    connect(slider, &TrackTimelineSlider::picked, this, [this](int position) {
        m_position = position;
        showTime(position);
        Q_EMIT picked(position);
    });
}

void TrackTimeline::setAxis(const trackstops::TimeAxis *axis, const QDateTime &start)
{
    m_axis = axis;
    m_start = start;
    // Stays -1 for an empty axis; otherwise showPosition below sets it to 0.
    m_position = -1;
    slider->setAxis(axis);
    const QSignalBlocker block(slider);
    const bool any = axis && axis->size() > 0;
    slider->setRange(0, any ? int(axis->span()) : 0);
    // A page is a twentieth of the span: 180 s in an hour. A 10 s track would give 0, so it is
    // raised to 1.
    slider->setPageStep(any ? std::max(1, int(axis->span() / 20)) : 1);
    slider->setValue(0);
    slider->setEnabled(any);
    timeText->clear();
    if (any)
        showPosition(0);
}

void TrackTimeline::showPosition(int position)
{
    if (!m_axis || position < 0 || position >= m_axis->size())
        return;
    m_position = position;
    const QSignalBlocker block(slider);
    slider->setValue(int(m_axis->secondsAt(position)));
    showTime(position);
}

void TrackTimeline::showTime(int position)
{
    timeText->setText(fmt::dateTimeText(m_start.addSecs(m_axis->secondsAt(position))));
}

/*
 * Paints a fixed label and, beside it, a red text that scrolls to the left. setText() stores the
 * text with its pixel width, and tick() moves it through ticker::nextLeft(), repainting only when
 * the position changed. The constructor prepares the timer without starting it.
 */
#include "alarms/ui/overspeedticker.h"

#include "alarms/overspeedlist.h"

#include <QPainter>

OverspeedTicker::OverspeedTicker(QWidget *parent)
    : QWidget(parent)
    , m_left(ticker::LabelEnd)
{
    setObjectName(QStringLiteral("overspeedTicker"));
    setAccessibleName(QStringLiteral("超速报警车辆"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(ticker::IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &OverspeedTicker::tick);
}

QSize OverspeedTicker::sizeHint() const
{
    return {400, fontMetrics().height() + 4};
}

void OverspeedTicker::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_textWidth = text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text);
    setAccessibleDescription(text);
    // A changed but non-empty text keeps its position, so a new plate does not restart the
    // scrolling.
    if (text.isEmpty())
        m_left = ticker::LabelEnd;
    update();
}

void OverspeedTicker::tick()
{
    const int next = ticker::nextLeft(m_left, m_textWidth, width());
    if (next != m_left) {
        m_left = next;
        update();
    }
}

void OverspeedTicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Centres the text vertically: height 20, ascent 12 and descent 4 give 14, so the glyphs span
    // 2 to 18.
    const int baseline = (height() + fontMetrics().ascent() - fontMetrics().descent()) / 2;
    p.drawText(0, baseline, QStringLiteral("超速报警车辆："));
    // The scrolling text passes under nothing: it is cut off where the label ends.
    p.setClipRect(ticker::LabelEnd, 0, width() - ticker::LabelEnd, height());
    p.setPen(Qt::red);
    p.drawText(m_left, baseline, m_text);
}

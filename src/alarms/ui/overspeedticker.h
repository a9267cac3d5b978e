/*
 * A widget that keeps its text, position and measured width between timer ticks, so that painting
 * only has to read them.
 */
#pragma once
// The scrolling list of overspeeding vehicles beside "超速报警车辆：", moved by `Timer1`.
#include <QTimer>
#include <QWidget>

class OverspeedTicker : public QWidget
{
    Q_OBJECT
public:
    explicit OverspeedTicker(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    int textLeft() const { return m_left; }
    QTimer *scrollTimer() { return &m_timer; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    QString m_text;
    int m_left;
    // Measured in setText(); 0 without text, which makes nextLeft() return LabelEnd.
    int m_textWidth = 0;
    QTimer m_timer;
};

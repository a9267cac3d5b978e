#pragma once
// The plates of overspeeding vehicles shown beside "超速报警车辆：", and how that text scrolls.
#include <QString>
#include <QStringList>

class OverspeedList
{
public:
    static constexpr int MaxPlates = 50;

    // Appends a plate not yet listed, dropping the oldest beyond 50; true when the text changed.
    bool add(const QString &plate);
    void clear() { m_plates.clear(); }
    QString text() const { return m_plates.join(u','); }
    const QStringList &plates() const { return m_plates; }

private:
    QStringList m_plates; // oldest first
};

// `Timer1`: the text moves 2 pixels left per tick and starts again at the right edge of its
// panel once its right edge has passed the end of the label (96 pixels); no text stays at 96.
namespace ticker {
inline constexpr int LabelEnd = 96;
inline constexpr int Step = 2;
inline constexpr int IntervalMs = 100;
int nextLeft(int left, int textWidth, int panelWidth);
} // namespace ticker

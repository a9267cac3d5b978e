/*
 * Keeps a capped list of distinct plates and computes the scroll position.
 */
#include "alarms/overspeedlist.h"

bool OverspeedList::add(const QString &plate)
{
    if (m_plates.contains(plate))
        return false;
    m_plates.append(plate);
    while (m_plates.size() > MaxPlates)
        m_plates.removeFirst();
    return true;
}

namespace ticker {
int nextLeft(int left, int textWidth, int panelWidth)
{
    if (textWidth <= 0)
        return LabelEnd;
    left -= Step;
    // With a text 50 wide and a panel of 400, 46 becomes 44, the text would end at 94, and it
    // restarts at 400.
    if (left + textWidth < LabelEnd)
        left = panelWidth;
    return left;
}
} // namespace ticker

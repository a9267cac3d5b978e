#pragma once
// Which record a window holds, counted: every record it takes (a load, a new record, another
// fence, a new walk over its rows) is the next one. A request notes the record it was asked for
// and its answer is applied only while the window still holds that record.
#include <QtGlobal>

class HeldRecord
{
public:
    using Ticket = quint64;

    // The window takes another record: answers asked for until now find nothing to apply to.
    Ticket take() { return ++m_current; }
    // The record held now, for a request to carry.
    Ticket ticket() const { return m_current; }
    bool holds(Ticket asked) const { return asked == m_current; }

private:
    Ticket m_current = 0;
};

#include "link/lineframer.h"

void LineFramer::appendByte(char c)
{
    if (m_cut)
        return;
    if (c == '\0' || m_line.size() >= m_cap) {
        m_cut = true;
        return;
    }
    m_line.append(c);
}

void LineFramer::feed(QByteArrayView data, QList<QByteArray> *lines)
{
    for (const char c : data) {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                lines->append(m_line);
                m_line.clear();
                m_cut = false;
                continue;
            }
            appendByte('\r');
        }
        if (c == '\r')
            m_pendingCr = true;
        else
            appendByte(c);
    }
}

QByteArray LineFramer::takePartial()
{
    if (m_pendingCr)
        appendByte('\r');
    QByteArray line = m_line;
    m_line.clear();
    m_pendingCr = false;
    m_cut = false;
    return line;
}

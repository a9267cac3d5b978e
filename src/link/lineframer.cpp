/*
 * Splits a byte stream into CR LF lines across chunks of any size. feed() copies a line that lies
 * whole in one chunk straight out; other pieces gather in m_line, with the pending CR and the cut
 * state carried to the next call. takePartial() hands over what is left and resets all three.
 */
#include "link/lineframer.h"

#include <algorithm>
#include <cstring>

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

void LineFramer::appendSpan(const char *data, qsizetype size)
{
    if (m_cut || size == 0)
        return;
    qsizetype take = size;
    if (const void *zero = std::memchr(data, '\0', size_t(size)))
        take = static_cast<const char *>(zero) - data;
    // With a cap of 4 and "ab" held, "cdef" adds only "cd" and sets the cut.
    take = std::min(take, m_cap - m_line.size());
    m_line.append(data, take);
    if (take < size)
        m_cut = true;
}

void LineFramer::feed(QByteArrayView data, QList<QByteArray> *lines)
{
    const char *p = data.data();
    const char *const end = p + data.size();
    while (p < end) {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (*p == '\n') {
                lines->append(m_line);
                m_line.clear();
                m_cut = false;
                ++p;
                continue;
            }
            // The held CR was data after all: "a", CR, CR, LF gives the line "a" plus one CR, as
            // the second CR pairs with the LF.
            appendByte('\r');
        }
        // Bytes up to the next CR are data; they go over as one piece, not byte by byte.
        const auto *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
        const char *stop = cr ? cr : end;
        // A whole line within the chunk (the usual case) is copied once, at its size.
        if (cr && m_line.isEmpty() && !m_cut && cr + 1 < end && cr[1] == '\n' && stop - p <= m_cap
            && !std::memchr(p, '\0', size_t(stop - p))) {
            lines->append(QByteArray(p, stop - p));
            p = cr + 2;
            continue;
        }
        appendSpan(p, stop - p);
        p = stop;
        if (cr) {
            m_pendingCr = true;
            ++p;
        }
    }
}

QByteArray LineFramer::takePartial()
{
    // No LF can follow now, so the held CR counts as data.
    if (m_pendingCr)
        appendByte('\r');
    QByteArray line = m_line;
    m_line.clear();
    m_pendingCr = false;
    m_cut = false;
    return line;
}

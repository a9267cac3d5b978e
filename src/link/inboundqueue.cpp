#include "link/inboundqueue.h"

namespace {
qsizetype textBytes(const QString &line)
{
    return line.size() * qsizetype(sizeof(QChar));
}
} // namespace

void InboundQueue::append(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    m_lines.enqueue(line);
    m_bytes += textBytes(line);
}

void InboundQueue::append(const QList<QString> &lines)
{
    QMutexLocker lock(&m_mutex);
    m_lines.append(lines);
    for (const QString &line : lines)
        m_bytes += textBytes(line);
}

bool InboundQueue::append(const QList<QString> &lines, qsizetype capBytes)
{
    qsizetype bytes = 0;
    for (const QString &line : lines)
        bytes += textBytes(line);
    QMutexLocker lock(&m_mutex);
    if (m_bytes + bytes > capBytes)
        return false;
    m_lines.append(lines);
    m_bytes += bytes;
    return true;
}

std::optional<QString> InboundQueue::peek() const
{
    QMutexLocker lock(&m_mutex);
    if (m_lines.isEmpty())
        return std::nullopt;
    return m_lines.head();
}

void InboundQueue::removeFront()
{
    QMutexLocker lock(&m_mutex);
    if (!m_lines.isEmpty())
        m_bytes -= textBytes(m_lines.dequeue());
}

void InboundQueue::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
    m_bytes = 0;
    ++m_generation;
}

quint64 InboundQueue::generation() const
{
    QMutexLocker lock(&m_mutex);
    return m_generation;
}

qsizetype InboundQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines.size();
}

qsizetype InboundQueue::bytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

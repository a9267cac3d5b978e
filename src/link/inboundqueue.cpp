#include "link/inboundqueue.h"

void InboundQueue::append(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    m_lines.enqueue(line);
}

void InboundQueue::append(const QList<QString> &lines)
{
    QMutexLocker lock(&m_mutex);
    m_lines.append(lines);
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
        m_lines.dequeue();
}

void InboundQueue::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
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

/*
 * Keeps received text as whole blocks and hands it out line by line. A block joins at the back
 * under the lock; the front one is walked by an offset and dropped once its last line is out. The
 * line and byte counts change under that same lock, so they always match the blocks.
 */
#include "link/inboundqueue.h"

void InboundQueue::Block::addLine(QStringView line)
{
    const qsizetype start = text.size();
    text.append(line);
    endLine(start);
}

void InboundQueue::Block::endLine(qsizetype start)
{
    // Counted before the separator goes in: "ab" adds 4 bytes, not 6.
    bytes += (text.size() - start) * qsizetype(sizeof(QChar));
    text.append(QChar(0));
    ++lines;
}

bool InboundQueue::append(Block block, qsizetype capBytes)
{
    if (block.lines == 0)
        return true;
    QMutexLocker lock(&m_mutex);
    if (m_bytes + block.bytes > capBytes)
        return false;
    m_lines += block.lines;
    m_bytes += block.bytes;
    m_blocks.push_back(std::move(block));
    return true;
}

std::optional<QString> InboundQueue::takeFront()
{
    QMutexLocker lock(&m_mutex);
    if (m_blocks.empty())
        return std::nullopt;
    const QString &text = m_blocks.front().text;
    // endLine() closes each line with a zero, so even a block's last line is found.
    const qsizetype end = QStringView(text).indexOf(QChar(0), m_offset);
    QString line(text.constData() + m_offset, end - m_offset);
    m_offset = end + 1;
    if (m_offset >= text.size()) {
        m_blocks.pop_front();
        m_offset = 0;
    }
    --m_lines;
    m_bytes -= line.size() * qsizetype(sizeof(QChar));
    return line;
}

void InboundQueue::clear()
{
    QMutexLocker lock(&m_mutex);
    m_blocks.clear();
    m_offset = 0;
    m_lines = 0;
    m_bytes = 0;
}

qsizetype InboundQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

qsizetype InboundQueue::bytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

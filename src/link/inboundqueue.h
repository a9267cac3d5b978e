#pragma once
// Received lines on their way from the reader thread to the main thread, in the blocks the reader
// decoded them in: one allocation per block, not per line, and none of them freed line by line on
// the other thread. The lock is held only for an append and for taking a line, never while a
// line is handled.
#include <QMutex>
#include <QString>
#include <deque>
#include <optional>

class InboundQueue
{
public:
    // Decoded lines, each followed by a zero character (a line holds none: the framer cuts at a
    // zero byte). `bytes` is the memory of the lines' texts, separators not counted.
    struct Block
    {
        QString text;
        qsizetype lines = 0;
        qsizetype bytes = 0;
        void addLine(QStringView line);
        // Ends the line that was appended to `text` from `start` on.
        void endLine(qsizetype start);
    };

    // Appends all or nothing: false, and nothing added, when the block would take the queue past
    // `capBytes`.
    bool append(Block block, qsizetype capBytes);
    // Removes the front line and returns it.
    std::optional<QString> takeFront();
    void clear();
    qsizetype size() const;
    // Memory held by the queued texts.
    qsizetype bytes() const;

private:
    mutable QMutex m_mutex;
    std::deque<Block> m_blocks;
    qsizetype m_offset = 0; // where the front line starts in the front block
    qsizetype m_lines = 0;
    qsizetype m_bytes = 0;
};

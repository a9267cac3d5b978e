#pragma once
// Received lines on their way from the reader thread to the main thread. The lock is held only
// for an append, a peek at the front and a removal, never while a line is handled.
#include <QMutex>
#include <QQueue>
#include <QString>
#include <optional>

class InboundQueue
{
public:
    void append(const QString &line);
    void append(const QList<QString> &lines);
    // Appends all or nothing: false, and nothing added, when the texts would take the queue
    // past `capBytes`.
    bool append(const QList<QString> &lines, qsizetype capBytes);
    std::optional<QString> peek() const;
    void removeFront();
    void clear();
    qsizetype size() const;
    // Memory held by the queued texts.
    qsizetype bytes() const;
    // Changes with every clear(), so a consumer can tell that its front line has gone.
    quint64 generation() const;

private:
    mutable QMutex m_mutex;
    QQueue<QString> m_lines;
    quint64 m_generation = 0;
    qsizetype m_bytes = 0;
};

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
    std::optional<QString> peek() const;
    void removeFront();
    void clear();
    qsizetype size() const;
    // Changes with every clear(), so a consumer can tell that its front line has gone.
    quint64 generation() const;

private:
    mutable QMutex m_mutex;
    QQueue<QString> m_lines;
    quint64 m_generation = 0;
};

#pragma once
// Cuts the byte stream of the monitoring connection into lines: CR LF ends a line, a lone CR or
// LF is data, a zero byte cuts the line there, and a line longer than the cap keeps only its
// first `cap` bytes (the rest up to CR LF is dropped) so a bad peer cannot exhaust memory.
#include <QByteArray>
#include <QList>

class LineFramer
{
public:
    static constexpr qsizetype DefaultCap = 4 * 1024 * 1024;
    explicit LineFramer(qsizetype cap = DefaultCap)
        : m_cap(cap)
    { }

    // Appends the complete lines in `data` to `lines` (an empty entry is a CR LF alone).
    void feed(QByteArrayView data, QList<QByteArray> *lines);
    // The bytes of an unfinished line when the stream ends (possibly empty); resets the framer.
    QByteArray takePartial();
    bool hasPartial() const { return !m_line.isEmpty() || m_pendingCr; }

private:
    void appendByte(char c);
    void appendSpan(const char *data, qsizetype size);
    QByteArray m_line;
    qsizetype m_cap;
    bool m_pendingCr = false; // last byte seen was CR
    bool m_cut = false; // zero byte or cap reached: drop until CR LF
};

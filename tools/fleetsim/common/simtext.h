#pragma once
// Small helpers for protocol texts: line arguments carry no blanks and no commas of their own.
#include <QByteArray>
#include <QSet>
#include <QString>

namespace simtext {
// GBK bytes of a text made safe for one comma-separated item.
QByteArray field(const QString &text);
// Appends a number with exactly `decimals` decimals, without locale or grouping.
void appendFixed(QByteArray &out, double value, int decimals);
void appendInt(QByteArray &out, qint64 value);
// The CR LF lines of a chunk whose device (the second item of a position line, the first of
// any other) is one of `devices`; *lines counts them (devicefilter.cpp).
QByteArray linesOfDevices(const QByteArray &chunk, const QSet<QByteArray> &devices, int *lines);
} // namespace simtext

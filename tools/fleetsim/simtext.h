#pragma once
// Small helpers for protocol texts: line arguments carry no blanks and no commas of their own.
#include <QByteArray>
#include <QString>

namespace simtext {
// GBK bytes of a text made safe for one comma-separated item.
QByteArray field(const QString &text);
// Appends a number with exactly `decimals` decimals, without locale or grouping.
void appendFixed(QByteArray &out, double value, int decimals);
void appendInt(QByteArray &out, qint64 value);
}

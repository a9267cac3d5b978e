#pragma once
// Allocation-free helpers for the comma-separated arguments of the monitoring lines.
#include <QDateTime>
#include <QStringView>

namespace fleetparse {

// Splits at every ',' into out[0..max); returns the number of fields of the whole argument
// (an empty argument has one empty field). Fields beyond max are counted, not stored.
int splitFields(QStringView argument, QStringView *out, int max);

// Decimal number as sent ("12.5", "-3", "1e2"); surrounding blanks allowed. false leaves value.
bool parseDouble(QStringView text, double &value);
// Whole number; surrounding blanks allowed. false leaves value.
bool parseInt(QStringView text, int &value);

// A report time: "_" (else "/") become blanks, then year-first numeric forms with "-", "/" or
// "." between the date parts and an optional time of day. false leaves value.
bool parseReportTime(QStringView text, QDateTime &value);

// A local date-time pinned to its offset from UTC, so later reads need no time-zone lookup.
QDateTime localDateTime(QDate date, QTime time);

// A parsed report time: the moment and the local offset it was written in.
struct Stamp
{
    qint64 msecs = 0; // since the epoch
    int offset = 0; // seconds east of UTC
};
bool parseReportStamp(QStringView text, Stamp &stamp);
// Sets dst to the stamp, reusing its storage when it already carries that offset.
void assignStamp(QDateTime &dst, const Stamp &stamp);

// Copies src into dst, reusing dst's buffer when it is not shared.
void assignText(QString &dst, QStringView src);

} // namespace fleetparse

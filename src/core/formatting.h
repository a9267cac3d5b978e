#pragma once
// Texts of dates, times and numbers as the client shows and sends them (locale-independent).
#include <QDateTime>
#include <QString>
#include <QTime>

namespace fmt {
QString dateTimeText(const QDateTime &dateTime); // "yyyy-MM-dd hh:mm:ss"
QString timeText(const QDateTime &dateTime); // "hh:mm:ss"
QString timeText(const QTime &time); // "hh:mm:ss"
QString hourMinuteText(const QDateTime &dateTime); // "hh:mm"

// "%.2f" in the C locale, rounded like printf (from the exact binary value).
QString fixed2(double value);

// Round half to even ("banker's rounding"): 2.5 -> 2, 3.5 -> 4, -2.5 -> -2. Values beyond
// the qint64 range are clamped; NaN gives 0.
qint64 roundHalfEven(double value);
// The same at the given number of decimals (0..15), taken on the value's shortest decimal
// form, so 2.675 -> 2.68 and 0.125 -> 0.12 as written.
double roundHalfEven(double value, int decimals);

// Shortest text that reads back as the same double, without exponent for ordinary
// magnitudes: 116.3975 -> "116.3975", 0 -> "0", 120 -> "120".
QString shortestDouble(double value);
} // namespace fmt
